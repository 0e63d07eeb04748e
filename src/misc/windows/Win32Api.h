#pragma once

// The Win32 API as the Windows code of this library uses it. On Windows this
// is the SDK. Elsewhere it declares the small subset that code calls, so that
// the same code runs over the emulation in tests/win32/; the declarations
// follow the documented behaviour and are not meant to be complete.

#include <cstdint>

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

extern "C" {
#include <hidsdi.h>
}

#else // emulated

using BOOL = int;
using BOOLEAN = unsigned char;
using BYTE = uint8_t;
using UCHAR = uint8_t;
using USHORT = uint16_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using ULONG = uint32_t;
using ULONG_PTR = uintptr_t;
using WCHAR = char16_t;
using HANDLE = void *;
using HWND = void *;
using HDEVINFO = void *;
using DEVINST = DWORD;
using CONFIGRET = DWORD;

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

struct OVERLAPPED
{
    ULONG_PTR Internal;     // status of the operation
    ULONG_PTR InternalHigh; // bytes transferred
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

struct SP_DEVINFO_DATA
{
    DWORD cbSize;
    GUID ClassGuid;
    DEVINST DevInst;
    ULONG_PTR Reserved;
};

struct SP_DEVICE_INTERFACE_DATA
{
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};

struct SP_DEVICE_INTERFACE_DETAIL_DATA_W
{
    DWORD cbSize;
    WCHAR DevicePath[1];
};

struct HIDD_ATTRIBUTES
{
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
};

struct _HIDP_PREPARSED_DATA;
using PHIDP_PREPARSED_DATA = _HIDP_PREPARSED_DATA *;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_UNIDENTIFIED_ERROR = 1287;
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;
constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020B;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

constexpr DWORD DIGCF_PRESENT = 0x2;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

constexpr CONFIGRET CR_SUCCESS = 0x0;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0xD;
constexpr CONFIGRET CR_FAILURE = 0x13;

constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;

// kernel32
DWORD GetLastError();
void SetLastError(DWORD error);
BOOL CloseHandle(HANDLE handle);
HANDLE CreateFileW(const WCHAR *path, DWORD access, DWORD share, void *security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
HANDLE ReOpenFile(HANDLE original, DWORD access, DWORD share, DWORD flags);
BOOL ReadFile(HANDLE file, void *buffer, DWORD length, DWORD *read, OVERLAPPED *overlapped);
BOOL WriteFile(HANDLE file, const void *buffer, DWORD length, DWORD *written,
               OVERLAPPED *overlapped);
BOOL GetOverlappedResult(HANDLE file, OVERLAPPED *overlapped, DWORD *transferred, BOOL wait);
BOOL CancelIoEx(HANDLE file, OVERLAPPED *overlapped);
BOOL DeviceIoControl(HANDLE device, DWORD code, void *in, DWORD inSize, void *out,
                     DWORD outSize, DWORD *returned, OVERLAPPED *overlapped);
HANDLE CreateEventW(void *security, BOOL manualReset, BOOL initialState, const WCHAR *name);
BOOL SetEvent(HANDLE event);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds);
DWORD FormatMessageW(DWORD flags, const void *source, DWORD messageId, DWORD languageId,
                     WCHAR *buffer, DWORD size, void *arguments);

// setupapi
HDEVINFO SetupDiGetClassDevsW(const GUID *classGuid, const WCHAR *enumerator, HWND parent,
                              DWORD flags);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA *device, const GUID *interfaceClass,
                                 DWORD index, SP_DEVICE_INTERFACE_DATA *data);
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA *data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W *detail, DWORD detailSize,
                                      DWORD *requiredSize, SP_DEVINFO_DATA *device);
BOOL SetupDiOpenDeviceInfoW(HDEVINFO set, const WCHAR *instanceId, HWND parent, DWORD flags,
                            SP_DEVINFO_DATA *device);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

// cfgmgr32
CONFIGRET CM_Get_DevNode_Status(ULONG *status, ULONG *problem, DEVINST node, ULONG flags);
CONFIGRET CM_Get_Parent(DEVINST *parent, DEVINST node, ULONG flags);
CONFIGRET CM_Get_Device_ID_Size(ULONG *length, DEVINST node, ULONG flags);
CONFIGRET CM_Get_Device_IDW(DEVINST node, WCHAR *buffer, ULONG length, ULONG flags);

// hid
void HidD_GetHidGuid(GUID *guid);
BOOLEAN HidD_GetAttributes(HANDLE device, HIDD_ATTRIBUTES *attributes);
BOOLEAN HidD_GetManufacturerString(HANDLE device, void *buffer, ULONG length);
BOOLEAN HidD_GetProductString(HANDLE device, void *buffer, ULONG length);
BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA *data);
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data);

#endif // _WIN32

namespace windows {

// The HID class driver's collection information (IOCTL_HID_GET_COLLECTION_INFORMATION):
// the only documented way to learn the size of a collection's preparsed data.
struct HidCollectionInformation
{
    ULONG DescriptorSize;
    BOOLEAN Polled;
    UCHAR Reserved1[1];
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
};

// CTL_CODE(FILE_DEVICE_KEYBOARD, 106, METHOD_BUFFERED, FILE_ANY_ACCESS)
constexpr DWORD IoctlHidGetCollectionInformation = (0x0Bu << 16) | (106u << 2) | 0u;

} // namespace windows
