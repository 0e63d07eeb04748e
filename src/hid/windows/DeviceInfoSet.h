#pragma once

#include "misc/windows/Handles.h"

#include "misc/windows/Utf16.h"

#include <functional>
#include <memory>

namespace HID {

class DeviceInterfaceData;

// The present device interfaces of one interface class (SetupDiGetClassDevsW),
// destroyed with the object.
class DeviceInfoSet
{
public:
    explicit DeviceInfoSet(const GUID &interfaceClass);
    DeviceInfoSet(const DeviceInfoSet &) = delete;
    DeviceInfoSet &operator=(const DeviceInfoSet &) = delete;

    HDEVINFO get() const { return _set.get(); }

    // The interface at `index`, or null past the last one.
    std::unique_ptr<DeviceInterfaceData> enumInterface(DWORD index);

    // Every interface of the set whose node is present and has a parent, in
    // the platform's order: its path and the parent's instance id, which
    // names the physical device.
    using InterfaceCallback =
        std::function<void(const windows::WString &path, const windows::WString &device)>;
    void forEachInterface(const InterfaceCallback &callback);

private:
    GUID _guid; // a copy: the set may outlive the caller's GUID
    windows::DeviceInfoList _set;
};

} // namespace HID
