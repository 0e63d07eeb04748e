// The Win32 backend behind RawDevice and DeviceMonitor.
#include "hid/PlatformBackend.h"
#include "hid/ReportRouting.h"
#include "hid/preparsed/PreparsedData.h"
#include "hid/windows/CollectionInterfaces.h"
#include "hid/windows/DeviceInfoSet.h"
#include "hid/windows/PreparsedDataHandle.h"
#include "hid/windows/Win32Device.h"
#include "hid/windows/Win32Hotplug.h"
#include "misc/Log.h"
#include "misc/windows/ErrorCategory.h"
#include "misc/windows/Utf16.h"

#include <cctype>
#include <cstring>
#include <set>

namespace HID::platform {

namespace {

// A device string: UTF-16 up to its NUL, never past the 256-byte buffer.
std::string deviceString(HANDLE file, BOOLEAN (*get)(HANDLE, void *, ULONG), const char *call)
{
    WCHAR buffer[128] = {};
    if (!get(file, buffer, sizeof(buffer)))
        throw windows::systemError(GetLastError(), call);
    std::size_t length = 0;
    // The bound is tested first, so that a string filling all 128 units without a NUL ends the
    // loop before buffer[128] is read.
    while (length < 128 && buffer[length] != 0)
        ++length;
    return windows::toUtf8(buffer, length);
}

// A plain function gives deviceString() a pointer of the type it takes; the HidD function itself
// has the Windows calling convention, which is a different type on 32-bit x86.
BOOLEAN getManufacturer(HANDLE file, void *buffer, ULONG size)
{
    return HidD_GetManufacturerString(file, buffer, size);
}

BOOLEAN getProduct(HANDLE file, void *buffer, ULONG size)
{
    return HidD_GetProductString(file, buffer, size);
}

// Identity of the device, from its first opened collection.
void readIdentity(HANDLE file, OpenedDevice &device)
{
    HIDD_ATTRIBUTES attributes = {};
    // The caller has to fill in the size before HidD_GetAttributes.
    attributes.Size = sizeof(attributes);
    if (!HidD_GetAttributes(file, &attributes))
        throw windows::systemError(GetLastError(), "HidD_GetAttributes");
    device.vendorID = attributes.VendorID;
    device.productID = attributes.ProductID;
    std::string manufacturer = deviceString(file, getManufacturer, "HidD_GetManufacturerString");
    std::string product = deviceString(file, getProduct, "HidD_GetProductString");
    device.name = manufacturer + " " + product;
    logOpenedDevice(device);
}

// The path is the instance id of the node above the HID interfaces; its
// enumerator names the bus.
Bus busOf(const std::string &path)
{
    // Only the path's letters are raised, so the prefix must be given in upper case. Its closing
    // backslash makes the whole enumerator match: "usb\VID_1" is USB, "USBSTOR\DISK" is not.
    auto startsWith = [&](const char *prefix) {
        const std::size_t n = std::strlen(prefix);
        if (path.size() < n)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::toupper(static_cast<unsigned char>(path[i])) != prefix[i])
                return false;
        return true;
    };
    if (startsWith("USB\\"))
        return Bus::USB;
    if (startsWith("BTHLEDEVICE\\") || startsWith("BTHENUM\\"))
        return Bus::Bluetooth;
    return Bus::Unknown;
}

} // namespace

// Opens the collections one by one and builds three things in step: the handles, the descriptor
// and the routing check. An exception from any step closes what was opened so far, as `handles`
// owns it until the backend takes over.
OpenedDevice open(const std::string &path)
{
    OpenedDevice device;
    device.bus = busOf(path);
    std::vector<CollectionHandle> handles;
    // Checked as each collection is added, so that a clash ends the open
    // before any further collection is opened.
    ReportRouting routing;
    forEachCollectionInterface(path, [&](const windows::WString &interfacePath) {
        windows::KernelHandle file = openCollection(interfacePath);
        if (!file) {
            // Saved first, because the calls made for logging may change the last error.
            DWORD error = GetLastError();
            Log::debug() << "Failed to open device " << windows::toUtf8(interfacePath) << ": "
                         << windows::category().message(int(error)) << std::endl;
            // A skipped collection takes no index: if the second of three cannot be opened, the
            // third becomes index 1 in both the handles and the descriptor.
            return;
        }
        windows::KernelHandle event = createReadEvent();
        handles.emplace_back(std::move(file), std::move(event));
        // Valid only until the next emplace_back, which may move the elements; it is not used
        // beyond this call.
        const CollectionHandle &handle = handles.back();
        if (handles.size() == 1)
            readIdentity(handle.file.get(), device);
        PreparsedDataHandle preparsed(handle.file.get(), handle.readEvent.get());
        device.descriptor.push_back(reconstructCollection(preparsed.data(), preparsed.size()));
        // The index is the collection's position in the descriptor and equally in `handles`, which
        // is what writeReport() expects as `collection`. Pushing to one without the other would
        // send reports to the wrong handle.
        routing.add(device.descriptor.back(), device.descriptor.size() - 1);
    });
    device.backend = std::make_unique<Win32Device>(std::move(handles));
    return device;
}

// Device instance ids are case-insensitive.
std::string canonicalPath(const std::string &path)
{
    // Raises ASCII letters only, so that two spellings of one id compare equal: "usb\vid_1" and
    // "USB\Vid_1" both give "USB\VID_1".
    std::string canonical = path;
    for (char &c : canonical)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return canonical;
}

void enumerate(const PathCallback &addDevice)
{
    GUID guid = {};
    HidD_GetHidGuid(&guid);
    DeviceInfoSet set(guid);
    std::set<windows::WString> reported;
    set.forEachInterface([&](const windows::WString &, const windows::WString &device) {
        // The listing goes by interface, so a device with three collections turns up three times;
        // insert() reports true only for the first, which makes one callback.
        if (reported.insert(device).second)
            addDevice(windows::toUtf8(device));
    });
}

std::unique_ptr<Hotplug> createHotplug()
{
    try {
        return std::make_unique<Win32Hotplug>(std::chrono::milliseconds(Win32Hotplug::DefaultSettleMs));
    }
    catch (const std::system_error &e) {
        // Failed registration or listing is not an error for the caller: null means that there are
        // no notifications. Exceptions other than system_error pass through.
        Log::debug() << "No device notifications: " << e.what() << std::endl;
        return nullptr;
    }
}

} // namespace HID::platform
