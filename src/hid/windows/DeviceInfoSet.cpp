/*
 * Holds a snapshot of the present interfaces of one class and walks it by index from 0 until
 * enumInterface() returns null. Each step yields an object of its own, from which the path and the
 * parent node are read.
 */
#include "hid/windows/DeviceInfoSet.h"

#include "hid/windows/DeviceInstanceId.h"
#include "hid/windows/DeviceInterfaceData.h"
#include "misc/windows/ErrorCategory.h"

namespace HID {

// _guid is declared before _set, so the copy is filled before its address is passed on. Failure
// shows as INVALID_HANDLE_VALUE, not null.
DeviceInfoSet::DeviceInfoSet(const GUID &interfaceClass)
    : _guid(interfaceClass),
      _set(SetupDiGetClassDevsW(&_guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE))
{
    if (_set.get() == INVALID_HANDLE_VALUE)
        throw windows::systemError(GetLastError(), "SetupDiGetClassDevs");
}

std::unique_ptr<DeviceInterfaceData> DeviceInfoSet::enumInterface(DWORD index)
{
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInterfaces(_set.get(), nullptr, &_guid, index, &data)) {
        DWORD error = GetLastError();
        // Only this error means the end; others throw, so that a failed walk is not taken for a
        // complete one.
        if (error == ERROR_NO_MORE_ITEMS)
            return nullptr;
        throw windows::systemError(error, "SetupDiEnumDeviceInterfaces");
    }
    return std::make_unique<DeviceInterfaceData>(_set.get(), data);
}

void DeviceInfoSet::forEachInterface(const InterfaceCallback &callback)
{
    for (DWORD index = 0;; ++index) {
        std::unique_ptr<DeviceInterfaceData> iface = enumInterface(index);
        if (!iface)
            return;
        auto [parent, present] = iface->parentDevInst();
        if (present)
            callback(iface->devicePath(), deviceInstanceId(parent));
    }
}

} // namespace HID
