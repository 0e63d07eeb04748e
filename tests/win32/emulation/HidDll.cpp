// hid.dll: the HID class driver's attributes, strings and preparsed data.

#include "emulation/EmulatedTree.h"

using win32emu::Emulation;
using win32emu::emu;
using win32emu::Lock;

void HidD_GetHidGuid(GUID *guid)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("HidD_GetHidGuid()");
    *guid = win32emu::hidGuid();
}

BOOLEAN HidD_GetAttributes(HANDLE handle, HIDD_ATTRIBUTES *attributes)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("HidD_GetAttributes()");
    if (e.failWin32("HidD_GetAttributes"))
        return FALSE;
    // The handle leads to an open file object and from there, by index, to its interface. A closed
    // handle or one of another kind, such as an event, gives null.
    win32emu::Iface *iface = e.ifaceOf(handle);
    if (!iface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    attributes->Size = sizeof(HIDD_ATTRIBUTES);
    attributes->VendorID = iface->spec.vendorID;
    attributes->ProductID = iface->spec.productID;
    attributes->VersionNumber = 0x1201;
    return TRUE;
}

namespace {

// The shared body of the string calls. `member` selects which text of the interface's spec is
// returned, and `name` serves both as the log entry and as the key for injected faults.
BOOLEAN deviceString(const char *name, HANDLE handle, void *buffer, ULONG length,
                     std::u16string win32emu::InterfaceSpec::*member)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record(std::string(name) + "(" + std::to_string(length) + ")");
    if (e.failWin32(name))
        return FALSE;
    win32emu::Iface *iface = e.ifaceOf(handle);
    if (!iface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::u16string &text = iface->spec.*member;
    // `length` is in bytes and must also cover the terminator: a text of 3 characters needs (3 +
    // 1) * 2 = 8 bytes, so 7 are refused and nothing is written. An empty text still needs 2.
    if ((text.size() + 1) * sizeof(WCHAR) > length) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    auto *out = static_cast<WCHAR *>(buffer);
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return TRUE;
}

} // namespace

BOOLEAN HidD_GetManufacturerString(HANDLE handle, void *buffer, ULONG length)
{
    return deviceString("HidD_GetManufacturerString", handle, buffer, length,
                        &win32emu::InterfaceSpec::manufacturer);
}

BOOLEAN HidD_GetProductString(HANDLE handle, void *buffer, ULONG length)
{
    return deviceString("HidD_GetProductString", handle, buffer, length,
                        &win32emu::InterfaceSpec::product);
}

// Every successful call hands out a new copy, which stays owned by `e.preparsed` until
// HidD_FreePreparsedData gets the same pointer back. Win32Test expects none to be left when a test
// ends.
BOOLEAN HidD_GetPreparsedData(HANDLE handle, PHIDP_PREPARSED_DATA *data)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("HidD_GetPreparsedData()");
    if (e.failWin32("HidD_GetPreparsedData"))
        return FALSE;
    win32emu::Iface *iface = e.ifaceOf(handle);
    if (!iface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Exactly the blob's size, so that a read past it shows under the sanitizers.
    const auto &blob = iface->spec.preparsed;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[blob.size()]);
    std::copy(blob.begin(), blob.end(), copy.get());
    *data = reinterpret_cast<PHIDP_PREPARSED_DATA>(copy.get());
    // std::move is only a cast here; ownership passes inside emplace, after both arguments are
    // evaluated, so the key is still the copy's address.
    e.preparsed.emplace(copy.get(), std::move(copy));
    return TRUE;
}

BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("HidD_FreePreparsedData()");
    // The pointer is only compared with the stored keys, not read through. Null, a foreign pointer
    // or a second release of the same data erases nothing and counts as a bad release.
    if (e.preparsed.erase(data) == 0) {
        ++e.badReleases;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

