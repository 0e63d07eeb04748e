#pragma once

#include "misc/UniqueHandle.h"
#include "misc/windows/Win32Api.h"

// The Win32 handles the library owns, each closed by its own function.
namespace windows {

// A kernel object (file, event), closed with CloseHandle. Null and
// INVALID_HANDLE_VALUE both mean "no handle": CreateFileW fails with
// INVALID_HANDLE_VALUE, CreateEventW with null.
struct KernelHandleTraits
{
    using Handle = HANDLE;
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool valid(HANDLE handle) noexcept
    {
        return handle != nullptr && handle != INVALID_HANDLE_VALUE;
    }
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};
using KernelHandle = UniqueHandle<KernelHandleTraits>;

// A device information set (SetupDiGetClassDevsW), which is no kernel handle:
// only SetupDiDestroyDeviceInfoList frees it.
struct DeviceInfoListTraits
{
    using Handle = HDEVINFO;
    static HDEVINFO invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool valid(HDEVINFO set) noexcept { return set != nullptr && set != INVALID_HANDLE_VALUE; }
    static void close(HDEVINFO set) noexcept { SetupDiDestroyDeviceInfoList(set); }
};
using DeviceInfoList = UniqueHandle<DeviceInfoListTraits>;

// A collection's preparsed data (HidD_GetPreparsedData).
struct HidPreparsedDataTraits
{
    using Handle = PHIDP_PREPARSED_DATA;
    static PHIDP_PREPARSED_DATA invalid() noexcept { return nullptr; }
    static bool valid(PHIDP_PREPARSED_DATA data) noexcept { return data != nullptr; }
    static void close(PHIDP_PREPARSED_DATA data) noexcept { HidD_FreePreparsedData(data); }
};
using HidPreparsedData = UniqueHandle<HidPreparsedDataTraits>;

} // namespace windows
