#pragma once

#include "hid/windows/InterfaceChanges.h"
#include "misc/windows/Win32Api.h"

#include <memory>
#include <mutex>

namespace HID {

// Arrivals and removals of one device interface class through
// CM_Register_Notification. The system calls back on threads of its own;
// the changes go to an InterfaceChanges queue.
class ConfigManagerNotification
{
public:
    // Null when the system lacks the function (Windows 7, Wine): it is looked
    // up at run time. Throws std::system_error when registering fails.
    static std::unique_ptr<ConfigManagerNotification> tryRegister(const GUID &interfaceClass,
                                                                  InterfaceChanges &changes);
    ConfigManagerNotification(const ConfigManagerNotification &) = delete;
    ConfigManagerNotification &operator=(const ConfigManagerNotification &) = delete;
    ~ConfigManagerNotification();

    // Once it returns, no callback runs and none is made again. Any thread
    // but the callback's.
    void unregister();

private:
    ConfigManagerNotification(InterfaceChanges &changes, windows::CmUnregisterNotification unregister);
    static DWORD CALLBACK callback(windows::HCMNOTIFICATION notification, void *context,
                                   windows::CmNotifyAction action,
                                   windows::CmNotifyInterfaceEvent *data, DWORD size);

    InterfaceChanges &_changes;
    windows::CmUnregisterNotification _unregister;
    std::mutex _mutex; // guards _handle
    windows::HCMNOTIFICATION _handle = nullptr;
};

} // namespace HID
