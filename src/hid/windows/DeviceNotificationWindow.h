#pragma once

#include "hid/windows/InterfaceChanges.h"
#include "misc/windows/Win32Api.h"

#include <future>
#include <string>
#include <thread>

namespace HID {

// Arrivals and removals of one device interface class through
// RegisterDeviceNotificationW: the way that every Windows (and Wine) has. A
// message-only window on a thread of its own takes the WM_DEVICECHANGE
// messages and puts the changes into an InterfaceChanges queue.
class DeviceNotificationWindow
{
public:
    // Returns once the window is registered; throws std::system_error when
    // the window or the registration cannot be made.
    DeviceNotificationWindow(const GUID &interfaceClass, InterfaceChanges &changes);
    DeviceNotificationWindow(const DeviceNotificationWindow &) = delete;
    DeviceNotificationWindow &operator=(const DeviceNotificationWindow &) = delete;
    ~DeviceNotificationWindow();

    // Unregisters, destroys the window and ends its thread. Any thread.
    void close();

private:
    void loop(std::promise<void> &ready);
    void open();
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void deviceChange(WPARAM event, LPARAM data);

    GUID _interfaceClass;
    InterfaceChanges &_changes;
    windows::WString _className;
    HWND _window = nullptr;
    HDEVNOTIFY _notification = nullptr;
    std::thread _thread;
};

} // namespace HID
