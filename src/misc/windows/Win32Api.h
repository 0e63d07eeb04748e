/*
 * Gives the Windows code one set of Win32 names on every platform. Under _WIN32 they come from the
 * SDK headers; elsewhere the types, constants and prototypes of the second branch take their
 * place, so callers compile unchanged. The part after the #endif is shared: it declares, in
 * namespace windows, the HID collection query and the device notification interface under the
 * library's own names. That part may use only names that both branches provide.
 */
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
#include <dbt.h>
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
using UINT = unsigned;
using LONG = int32_t;
using ATOM = uint16_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HMODULE = void *;
using HINSTANCE = void *;
using HDEVNOTIFY = void *;
using HICON = void *;
using HCURSOR = void *;
using HBRUSH = void *;
using HMENU = void *;
using FARPROC = intptr_t (*)();

#define WINAPI
#define CALLBACK

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif

// A macro, because reinterpret_cast is not allowed in the constant expression that a constexpr
// would need.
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
    // The structure and the transfer's buffer must stay in place until the operation has
    // completed, even after it was cancelled.
    ULONG_PTR Internal;     // status of the operation
    ULONG_PTR InternalHigh; // bytes transferred
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

struct SP_DEVINFO_DATA
{
    // The caller fills in cbSize before the call, here and in the structures below; the system
    // uses it to tell which layout it was given.
    DWORD cbSize;
    GUID ClassGuid;
    // The node that the CM_ functions take; they need no device information set.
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
    // The size of this fixed structure, not of the allocation with the path, which is passed
    // separately as detailSize.
    DWORD cbSize;
    // The first unit of a null-terminated path that runs on past the structure. In this branch it
    // starts at offset 4 while sizeof is 8, so lengths must be counted from the member's offset.
    WCHAR DevicePath[1];
};

struct HIDD_ATTRIBUTES
{
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSEXW
{
    UINT cbSize;
    UINT style;
    // Already called while CreateWindowExW runs, before the caller has the window's handle.
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const WCHAR *lpszMenuName;
    const WCHAR *lpszClassName;
    HICON hIconSm;
};

struct POINT
{
    LONG x;
    LONG y;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// The header every WM_DEVICECHANGE broadcast starts with, and the one for
// device interfaces.
struct DEV_BROADCAST_HDR
{
    DWORD dbch_size;
    // To be checked before the header is cast to a longer structure: only
    // DBT_DEVTYP_DEVICEINTERFACE announces the one below.
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};

struct DEV_BROADCAST_DEVICEINTERFACE_W
{
    // The first three fields match DEV_BROADCAST_HDR, so the same pointer can be read as either.
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    WCHAR dbcc_name[1];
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
// The normal end of an enumeration by index, not a failure.
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
// An overlapped call that returns FALSE with this code has started and will complete later.
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_NOT_FOUND = 1168;
// configManagerError() writes this value as the literal 1287, so the two must agree.
constexpr DWORD ERROR_UNIDENTIFIED_ERROR = 1287;
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;
// Does not fit a positive int: systemError() turns it into -536870389, and the cast back to DWORD
// in message() restores it.
constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020B;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD OPEN_EXISTING = 3;
// Has the same bit as GENERIC_WRITE but belongs in the flags argument, not in access; the compiler
// cannot tell them apart.
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
// Makes the name argument an address inside the module, which is why ProcessExit.cpp casts a
// function pointer to a WCHAR pointer.
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

constexpr DWORD INFINITE = 0xFFFFFFFF;
// The base of a range: the result minus this value is the index of the signalled handle.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

constexpr DWORD DIGCF_PRESENT = 0x2;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

constexpr CONFIGRET CR_SUCCESS = 0x0;
// CONFIGRET numbers overlap Win32 codes with other meanings: 0xD is a missing node here, but
// invalid data as a Win32 error.
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0xD;
constexpr CONFIGRET CR_FAILURE = 0x13;

constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;

constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;

// The parent of a message-only window. Such a window gets no broadcasts, so device events reach it
// only after RegisterDeviceNotificationW.
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<intptr_t>(-3)))
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;

// kernel32
DWORD GetLastError();
// The last error is kept per thread, and later calls may overwrite it, so it has to be read right
// after the failure.
void SetLastError(DWORD error);
BOOL CloseHandle(HANDLE handle);
HANDLE CreateFileW(const WCHAR *path, DWORD access, DWORD share, void *security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
HANDLE ReOpenFile(HANDLE original, DWORD access, DWORD share, DWORD flags);
BOOL ReadFile(HANDLE file, void *buffer, DWORD length, DWORD *read, OVERLAPPED *overlapped);
BOOL WriteFile(HANDLE file, const void *buffer, DWORD length, DWORD *written,
               OVERLAPPED *overlapped);
// With wait set it blocks until the operation has ended; only then may its OVERLAPPED and buffer
// be reused.
BOOL GetOverlappedResult(HANDLE file, OVERLAPPED *overlapped, DWORD *transferred, BOOL wait);
// Only asks for cancellation: the operation may still complete normally, so its result has to be
// collected either way.
BOOL CancelIoEx(HANDLE file, OVERLAPPED *overlapped);
BOOL DeviceIoControl(HANDLE device, DWORD code, void *in, DWORD inSize, void *out,
                     DWORD outSize, DWORD *returned, OVERLAPPED *overlapped);
HANDLE CreateEventW(void *security, BOOL manualReset, BOOL initialState, const WCHAR *name);
BOOL SetEvent(HANDLE event);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds);
DWORD FormatMessageW(DWORD flags, const void *source, DWORD messageId, DWORD languageId,
                     WCHAR *buffer, DWORD size, void *arguments);
HMODULE GetModuleHandleW(const WCHAR *name);
BOOL GetModuleHandleExW(DWORD flags, const WCHAR *name, HMODULE *module);
FARPROC GetProcAddress(HMODULE module, const char *name);

// user32
ATOM RegisterClassExW(const WNDCLASSEXW *windowClass);
// Fails while a window of the class still exists, so windows are destroyed first.
BOOL UnregisterClassW(const WCHAR *className, HINSTANCE instance);
HWND CreateWindowExW(DWORD exStyle, const WCHAR *className, const WCHAR *windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void *param);
// Works only on the thread that created the window; other threads have to post a message instead.
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Returns 0 for WM_QUIT but -1 on an error, so a loop that tests for nonzero would run on after a
// failure.
BOOL GetMessageW(MSG *message, HWND window, UINT first, UINT last);
LRESULT DispatchMessageW(const MSG *message);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, void *filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

// setupapi
HDEVINFO SetupDiGetClassDevsW(const GUID *classGuid, const WCHAR *enumerator, HWND parent,
                              DWORD flags);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA *device, const GUID *interfaceClass,
                                 DWORD index, SP_DEVICE_INTERFACE_DATA *data);
// Usually called twice: first without a buffer to learn requiredSize, then with one of that size.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA *data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W *detail, DWORD detailSize,
                                      DWORD *requiredSize, SP_DEVINFO_DATA *device);
BOOL SetupDiOpenDeviceInfoW(HDEVINFO set, const WCHAR *instanceId, HWND parent, DWORD flags,
                            SP_DEVINFO_DATA *device);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
HDEVINFO SetupDiCreateDeviceInfoList(const GUID *classGuid, HWND parent);
BOOL SetupDiOpenDeviceInterfaceW(HDEVINFO set, const WCHAR *path, DWORD flags,
                                 SP_DEVICE_INTERFACE_DATA *data);

// cfgmgr32
CONFIGRET CM_Get_DevNode_Status(ULONG *status, ULONG *problem, DEVINST node, ULONG flags);
CONFIGRET CM_Get_Parent(DEVINST *parent, DEVINST node, ULONG flags);
// The length leaves out the terminating null, so the buffer for CM_Get_Device_IDW needs one unit
// more.
CONFIGRET CM_Get_Device_ID_Size(ULONG *length, DEVINST node, ULONG flags);
CONFIGRET CM_Get_Device_IDW(DEVINST node, WCHAR *buffer, ULONG length, ULONG flags);

// hid
void HidD_GetHidGuid(GUID *guid);
BOOLEAN HidD_GetAttributes(HANDLE device, HIDD_ATTRIBUTES *attributes);
// The length is in bytes although the text is UTF-16: 128 units are 256 bytes.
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
    // Keeps VendorID at offset 6, after 4 + 1 + 1 bytes.
    UCHAR Reserved1[1];
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
};

// CTL_CODE(FILE_DEVICE_KEYBOARD, 106, METHOD_BUFFERED, FILE_ANY_ACCESS)
constexpr DWORD IoctlHidGetCollectionInformation = (0x0Bu << 16) | (106u << 2) | 0u;

// Configuration Manager notifications (cfgmgr32, Windows 8 and later). Not
// every SDK declares them, and Windows 7 and Wine lack them: the library
// looks the two functions up at run time, under these names of its own.
enum class CmNotifyFilterType : DWORD
{
    DeviceInterface = 0,
    DeviceHandle = 1,
    DeviceInstance = 2,
};

enum class CmNotifyAction : DWORD
{
    DeviceInterfaceArrival = 0,
    DeviceInterfaceRemoval = 1,
};

// CM_NOTIFY_FILTER: a fixed size, whatever the filter type.
struct CmNotifyFilter
{
    DWORD cbSize;
    DWORD Flags;
    CmNotifyFilterType FilterType;
    DWORD Reserved;
    // FilterType tells which member is in use.
    union {
        GUID interfaceClass; // DeviceInterface
        HANDLE target;       // DeviceHandle
        WCHAR instanceId[200];
    } u;
};

// The start of CM_NOTIFY_EVENT_DATA for a device interface; the symbolic
// link (the interface path) follows up to the event data's size.
struct CmNotifyInterfaceEvent
{
    CmNotifyFilterType FilterType;
    DWORD Reserved;
    GUID interfaceClass;
    // Starts at offset 4 + 4 + 16 = 24, so an event of size bytes has room for (size - 24) / 2
    // units.
    WCHAR symbolicLink[1];
};

using HCMNOTIFICATION = struct CmNotification *;
using CmNotifyCallback = DWORD(CALLBACK *)(HCMNOTIFICATION notification, void *context,
                                           CmNotifyAction action, CmNotifyInterfaceEvent *data,
                                           DWORD size);
using CmRegisterNotification = CONFIGRET(WINAPI *)(CmNotifyFilter *filter, void *context,
                                                   CmNotifyCallback callback,
                                                   HCMNOTIFICATION *notification);
using CmUnregisterNotification = CONFIGRET(WINAPI *)(HCMNOTIFICATION notification);

// Four leading fields take 16 bytes and the longest union member 200 * 2 = 400.
static_assert(sizeof(CmNotifyFilter) == 416, "the size the system checks");

} // namespace windows
