#pragma once

#include "hid/windows/DeviceData.h"

#include <memory>

namespace HID {

// One device interface of a set: its path and the device node it belongs to.
class DeviceInterfaceData : public DeviceData
{
public:
    DeviceInterfaceData(HDEVINFO set, SP_DEVICE_INTERFACE_DATA &interfaceData);
    ~DeviceInterfaceData() override;

    // The interface path, as CreateFileW takes it.
    windows::WString devicePath() const;

private:
    std::unique_ptr<DWORD[]> _buffer; // SP_DEVICE_INTERFACE_DETAIL_DATA_W, DWORD-aligned
    DWORD _size = 0;
};

} // namespace HID
