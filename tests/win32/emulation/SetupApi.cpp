// setupapi: device information sets and the HID interfaces they list.

#include "emulation/EmulatedTree.h"

using win32emu::Emulation;
using win32emu::emu;
using win32emu::Lock;

// A device information set holds a list of indexes into the emulated tree's interfaces, filled
// either at once from the HID class or one by one by path. Enumerating or opening an interface
// puts its index plus one into the Reserved field of the caller's structure. The detail call turns
// that number back into the path and the device node. The checks run in a fixed order: injected
// fault, then handle, then the caller's structures, and a failure sets the last error. Sets live
// in the shared object table until they are destroyed.
HDEVINFO SetupDiGetClassDevsW(const GUID *classGuid, const WCHAR *enumerator, HWND parent,
                              DWORD flags)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("SetupDiGetClassDevsW(" + std::string(enumerator ? "enumerator" : "null") + ", " +
             (parent ? "hwnd" : "null") + ", " + win32emu::hex(flags) + ")");
    if (e.failWin32("SetupDiGetClassDevsW"))
        return INVALID_HANDLE_VALUE;
    auto set = std::make_unique<win32emu::SetObject>();
    // Another class or an enumerator is no error: the caller gets a valid set with nothing in it.
    if (classGuid && win32emu::sameGuid(*classGuid, win32emu::hidGuid()) && !enumerator) {
        // The list is taken now and does not follow later arrivals. Only the removed flag counts,
        // so an interface whose node vanished is still listed, although CreateFileW refuses it.
        for (std::size_t i = 0; i < e.ifaces.size(); ++i)
            if (!e.ifaces[i].removed)
                set->interfaces.push_back(i);
    }
    return e.add(std::move(set));
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, SP_DEVINFO_DATA *device, const GUID *interfaceClass,
                                 DWORD index, SP_DEVICE_INTERFACE_DATA *data)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("SetupDiEnumDeviceInterfaces(" + std::string(device ? "device" : "null") + ", " +
             std::to_string(index) + ")");
    if (e.failWin32("SetupDiEnumDeviceInterfaces"))
        return FALSE;
    auto *set = e.object<win32emu::SetObject>(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The caller must fill in cbSize before the call; a structure left at zero is refused.
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || !interfaceClass) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // This is how an enumeration ends: with two interfaces, indexes 0 and 1 succeed and index 2
    // gives ERROR_NO_MORE_ITEMS. A class other than HID ends it at index 0.
    if (index >= set->interfaces.size() || !win32emu::sameGuid(*interfaceClass, win32emu::hidGuid())) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->InterfaceClassGuid = *interfaceClass;
    data->Flags = 1;
    // One is added so that 0 can mean a structure never filled in: interface 4 is stored as 5. The
    // number refers to the tree, not to the position in this set.
    data->Reserved = set->interfaces[index] + 1;
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO handle, SP_DEVICE_INTERFACE_DATA *data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W *detail, DWORD detailSize,
                                      DWORD *requiredSize, SP_DEVINFO_DATA *device)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("SetupDiGetDeviceInterfaceDetailW(" + std::string(detail ? "buffer" : "null") + ", " +
             std::to_string(detailSize) + ", " + (requiredSize ? "size" : "null") + ", " +
             (device ? "device" : "null") + ")");
    if (e.failWin32("SetupDiGetDeviceInterfaceDetailW"))
        return FALSE;
    if (!e.object<win32emu::SetObject>(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data || data->Reserved == 0 || data->Reserved > e.ifaces.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const win32emu::Iface &iface = e.ifaces[data->Reserved - 1];
    // Counted in bytes with the terminating null: with DevicePath at offset 4 and two-byte
    // characters, a path of 10 characters needs 4 + 11 * 2 = 26.
    const DWORD needed = DWORD(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                               (iface.spec.path.size() + 1) * sizeof(WCHAR));
    // Written before the buffer is checked, so a caller can ask with no buffer and size 0, take
    // the size despite ERROR_INSUFFICIENT_BUFFER, and call again.
    if (requiredSize)
        *requiredSize = needed;
    if (!detail) {
        SetLastError(detailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // This is the size of the fixed structure; the size of the whole buffer comes in detailSize.
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (detailSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Checked before the path is copied, so a refused call leaves the detail buffer untouched.
    if (device && device->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // The path runs past the array the structure declares, so its address is worked out from the
    // start of the buffer, with the same offset as in the size above.
    auto *path = reinterpret_cast<WCHAR *>(reinterpret_cast<char *>(detail) +
                                           offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath));
    std::copy(iface.spec.path.begin(), iface.spec.path.end(), path);
    path[iface.spec.path.size()] = 0;
    if (device) {
        device->ClassGuid = win32emu::hidGuid();
        device->DevInst = iface.node;
    }
    return TRUE;
}

BOOL SetupDiOpenDeviceInfoW(HDEVINFO handle, const WCHAR *instanceId, HWND parent, DWORD flags,
                            SP_DEVINFO_DATA *device)
{
    auto &e = emu();
    Lock lock(e.mutex);
    std::u16string id(instanceId);
    e.record("SetupDiOpenDeviceInfoW(" + win32emu::narrow(id) + ", " + (parent ? "hwnd" : "null") +
             ", " + win32emu::hex(flags) + ")");
    if (e.failWin32("SetupDiOpenDeviceInfoW"))
        return FALSE;
    if (!e.object<win32emu::SetObject>(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!device || device->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    for (std::size_t i = 0; i < e.nodes.size(); ++i) {
        // Nodes that have vanished are passed over, as if the instance were unknown.
        if (e.nodes[i].present && win32emu::sameName(e.nodes[i].id, id)) {
            // Device numbers are positions in the node list plus one, the same numbers addNode
            // returned: the first node is 1.
            device->DevInst = DEVINST(i + 1);
            return TRUE;
        }
    }
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("SetupDiDestroyDeviceInfoList()");
    // A handle of another kind, or one already destroyed, counts as a bad release, which tests
    // read through badReleases.
    if (!e.object<win32emu::SetObject>(handle)) {
        ++e.badReleases;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e.objects.erase(handle);
    return TRUE;
}

HDEVINFO SetupDiCreateDeviceInfoList(const GUID *classGuid, HWND parent)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("SetupDiCreateDeviceInfoList(" + std::string(classGuid ? "guid" : "null") + ", " +
             (parent ? "hwnd" : "null") + ")");
    if (e.failWin32("SetupDiCreateDeviceInfoList"))
        return INVALID_HANDLE_VALUE;
    // The set starts empty; SetupDiOpenDeviceInterfaceW adds to it.
    return e.add(std::make_unique<win32emu::SetObject>());
}

BOOL SetupDiOpenDeviceInterfaceW(HDEVINFO handle, const WCHAR *path, DWORD flags,
                                 SP_DEVICE_INTERFACE_DATA *data)
{
    auto &e = emu();
    Lock lock(e.mutex);
    const std::u16string name(path ? path : u"");
    e.record("SetupDiOpenDeviceInterfaceW(" + win32emu::narrow(name) + ", " + win32emu::hex(flags) + ")");
    if (e.failWin32("SetupDiOpenDeviceInterfaceW"))
        return FALSE;
    auto *set = e.object<win32emu::SetObject>(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    for (std::size_t i = 0; i < e.ifaces.size(); ++i) {
        if (e.ifaces[i].removed || !win32emu::sameName(e.ifaces[i].spec.path, name))
            continue;
        // The interface joins the set, so a later enumeration of the same set returns it too.
        set->interfaces.push_back(i);
        data->InterfaceClassGuid = win32emu::hidGuid();
        data->Flags = 1;
        data->Reserved = i + 1;
        return TRUE;
    }
    SetLastError(win32emu::ErrorNoSuchDeviceInterface);
    return FALSE;
}
