/*
 * Fetches the variable-length detail of one interface at construction: a first call asks for the
 * size, a second fills the buffer and the base class's _data. devicePath() then reads the path out
 * of that buffer, while the inherited parentDevInst() relies on the node stored in _data.
 */
#include "hid/windows/DeviceInterfaceData.h"

#include "misc/windows/ErrorCategory.h"

#include <cstddef>

namespace HID {

DeviceInterfaceData::DeviceInterfaceData(HDEVINFO set, SP_DEVICE_INTERFACE_DATA &interfaceData)
{
    DWORD required = 0;
    if (SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &required, nullptr) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        throw windows::systemError(GetLastError(), "SetupDiGetDeviceInterfaceDetail");

    // Never smaller than the fixed part that is written below.
    _size = required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)
                ? DWORD(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
                : required;
    // Rounded up to whole DWORDs and zeroed: 10 bytes take (10 + 3) / 4 = 3 elements.
    _buffer.reset(new DWORD[(_size + sizeof(DWORD) - 1) / sizeof(DWORD)]());
    auto *detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W *>(_buffer.get());
    // The size of the fixed structure, not of the buffer; the platform rejects other values.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, required, nullptr, &_data))
        throw windows::systemError(GetLastError(), "SetupDiGetDeviceInterfaceDetail");
}

DeviceInterfaceData::~DeviceInterfaceData() = default;

windows::WString DeviceInterfaceData::devicePath() const
{
    // The path runs to its NUL, but never past the buffer the platform filled.
    const std::size_t offset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    // DevicePath starts at byte 4, so a size of 48 leaves (48 - 4) / 2 = 22 characters.
    const std::size_t capacity = _size > offset ? (_size - offset) / sizeof(WCHAR) : 0;
    const auto *path =
        reinterpret_cast<const WCHAR *>(reinterpret_cast<const char *>(_buffer.get()) + offset);
    std::size_t length = 0;
    while (length < capacity && path[length] != 0)
        ++length;
    return windows::WString(path, length);
}

} // namespace HID
