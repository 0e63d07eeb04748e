#include "hid/windows/ConfigManagerNotification.h"

#include "misc/Log.h"
#include "misc/windows/ErrorCategory.h"

#include <cstddef>

namespace HID {

namespace {

template <typename Function>
Function lookUp(HMODULE module, const char *name)
{
    FARPROC address = module ? GetProcAddress(module, name) : nullptr;
    // Through the type that stands for any function, as GetProcAddress's
    // own result does.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

} // namespace

ConfigManagerNotification::ConfigManagerNotification(InterfaceChanges &changes,
                                                     windows::CmUnregisterNotification unregister)
    : _changes(changes), _unregister(unregister)
{
}

std::unique_ptr<ConfigManagerNotification>
ConfigManagerNotification::tryRegister(const GUID &interfaceClass, InterfaceChanges &changes)
{
    // Loaded already: the library imports other functions of it.
    HMODULE module = GetModuleHandleW(windows::toUtf16("cfgmgr32.dll").c_str());
    auto registerNotification =
        lookUp<windows::CmRegisterNotification>(module, "CM_Register_Notification");
    auto unregisterNotification =
        lookUp<windows::CmUnregisterNotification>(module, "CM_Unregister_Notification");
    if (!registerNotification || !unregisterNotification)
        return nullptr;

    std::unique_ptr<ConfigManagerNotification> registration(
        new ConfigManagerNotification(changes, unregisterNotification));
    windows::CmNotifyFilter filter = {};
    filter.cbSize = sizeof(filter);
    filter.FilterType = windows::CmNotifyFilterType::DeviceInterface;
    filter.u.interfaceClass = interfaceClass;
    // Under the lock: a callback may come before the handle is stored, and
    // unregister() must find it.
    std::lock_guard<std::mutex> lock(registration->_mutex);
    if (registerNotification(&filter, registration.get(), &ConfigManagerNotification::callback,
                             &registration->_handle) != CR_SUCCESS) {
        registration->_handle = nullptr;
        throw windows::configManagerError("CM_Register_Notification");
    }
    return registration;
}

ConfigManagerNotification::~ConfigManagerNotification() { unregister(); }

void ConfigManagerNotification::unregister()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_handle)
        return;
    // Waits for callbacks in progress, which take no lock of ours but the
    // queue's.
    _unregister(_handle);
    _handle = nullptr;
}

DWORD CALLBACK ConfigManagerNotification::callback(windows::HCMNOTIFICATION, void *context,
                                                   windows::CmNotifyAction action,
                                                   windows::CmNotifyInterfaceEvent *data, DWORD size)
{
    auto *self = static_cast<ConfigManagerNotification *>(context);
    const bool arrived = action == windows::CmNotifyAction::DeviceInterfaceArrival;
    if ((!arrived && action != windows::CmNotifyAction::DeviceInterfaceRemoval) || !data ||
        data->FilterType != windows::CmNotifyFilterType::DeviceInterface)
        return ERROR_SUCCESS;
    // The link runs to its NUL, never past the event data.
    const std::size_t offset = offsetof(windows::CmNotifyInterfaceEvent, symbolicLink);
    const std::size_t capacity = size > offset ? (size - offset) / sizeof(WCHAR) : 0;
    std::size_t length = 0;
    while (length < capacity && data->symbolicLink[length] != 0)
        ++length;
    try {
        self->_changes.push({arrived, windows::WString(data->symbolicLink, length)});
    }
    catch (const std::exception &e) {
        // Nothing may leave into the system's thread.
        Log::error() << "Device interface change lost: " << e.what() << std::endl;
    }
    return ERROR_SUCCESS;
}

} // namespace HID
