#pragma once

#include "misc/windows/Handles.h"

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

private:
    GUID _guid; // a copy: the set may outlive the caller's GUID
    windows::DeviceInfoList _set;
};

} // namespace HID
