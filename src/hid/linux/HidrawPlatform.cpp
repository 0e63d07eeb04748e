// The hidraw backend behind RawDevice and DeviceMonitor.
#include "hid/PlatformBackend.h"

#include "hid/DescriptorParser.h"
#include "hid/linux/HidrawDevice.h"
#include "hid/linux/HidrawSettings.h"
#include "hid/linux/SysfsTree.h"
#include "hid/linux/UeventHotplug.h"
#include "misc/Hex.h"
#include "misc/Log.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <stdexcept>
#include <system_error>

namespace HID::platform {

namespace {

// The kernel never hands out a longer one (HID_MAX_DESCRIPTOR_SIZE).
constexpr std::size_t DescriptorLimit = 4096;

// Vendor and product id from HID_ID=BBBB:VVVVVVVV:PPPPPPPP, which every bus
// fills in (for USB it equals idVendor and idProduct).
void readIds(const HidrawNode &node, OpenedDevice &opened)
{
    std::optional<std::string> id = SysfsTree::ueventValue(node.hidDevice, "HID_ID");
    auto fail = [&]() -> void { throw std::runtime_error("Invalid HID_ID in " + node.hidDevice + "/uevent"); };
    if (!id || id->size() != 22 || (*id)[4] != ':' || (*id)[13] != ':')
        fail();
    auto number = [&](std::size_t pos, std::size_t length) {
        std::optional<uint64_t> value = Hex::parse(std::string_view(*id).substr(pos, length));
        if (!value || *value > 0xFFFF)
            fail();
        return uint16_t(*value);
    };
    opened.vendorID = number(5, 8);
    opened.productID = number(14, 8);
    // The kernel's bus numbers (BUS_USB, BUS_BLUETOOTH).
    switch (number(0, 4)) {
    case 0x03: opened.bus = Bus::USB; break;
    case 0x05: opened.bus = Bus::Bluetooth; break;
    default: break;
    }
}

// For USB the device's own string descriptors, as the other platform
// reports them; HID_NAME where they are missing and on the other buses.
std::string readName(const HidrawNode &node)
{
    if (node.usb) {
        std::optional<std::string> manufacturer = SysfsTree::readText(node.physicalDevice + "/manufacturer");
        std::optional<std::string> product = SysfsTree::readText(node.physicalDevice + "/product");
        if (manufacturer && product)
            return *manufacturer + " " + *product;
    }
    return SysfsTree::ueventValue(node.hidDevice, "HID_NAME").value_or(std::string());
}

} // namespace

OpenedDevice open(const std::string &path)
{
    const HidrawSettings settings = HidrawSettings::current();
    const SysfsTree tree(settings.sysfsRoot);
    std::vector<HidrawNode> nodes = tree.deviceNodes(path);

    OpenedDevice opened;
    std::vector<HidrawDevice::Node> open;
    std::vector<std::size_t> collectionNodes;
    for (const HidrawNode &node : nodes) {
        std::string nodePath = settings.devRoot + "/" + node.name;
        FileDescriptor fd(settings.open(nodePath));
        if (!fd) {
            int error = errno;
            Log::debug() << "Failed to open device " << nodePath << ": "
                         << std::generic_category().message(error) << std::endl;
            continue;
        }
        ReportDescriptor collections;
        try {
            collections = DescriptorParser::parse(
                SysfsTree::readFile(node.hidDevice + "/report_descriptor", DescriptorLimit));
        }
        catch (const std::system_error &) {
            throw; // the device went away while it was being opened
        }
        catch (const std::runtime_error &e) {
            // One odd interface should not cost the device its others.
            Log::warning() << "Ignoring " << nodePath << ": " << e.what() << std::endl;
            continue;
        }
        if (open.empty()) {
            readIds(node, opened);
            opened.name = readName(node);
            logOpenedDevice(opened);
        }
        bool numbered = false;
        for (ReportCollection &collection : collections) {
            for (const auto &report : collection.reports)
                numbered = numbered || report.first.id != 0;
            opened.descriptor.push_back(std::move(collection));
            collectionNodes.push_back(open.size());
        }
        open.push_back({std::move(fd), nodePath, numbered});
    }
    opened.backend = std::make_unique<HidrawDevice>(std::move(open), std::move(collectionNodes));
    return opened;
}

// open() takes only canonical sysfs paths, so every path it takes is already
// the device's one spelling.
std::string canonicalPath(const std::string &path)
{
    return path;
}

void enumerate(const PathCallback &addDevice)
{
    const SysfsTree tree(HidrawSettings::current().sysfsRoot);
    for (const std::string &device : SysfsTree::devicesOf(tree.nodes()))
        addDevice(device);
}

std::unique_ptr<Hotplug> createHotplug()
{
    try {
        return std::make_unique<UeventHotplug>(HidrawSettings::current());
    }
    catch (const std::system_error &e) {
        Log::debug() << "No kernel uevents: " << e.what() << std::endl;
        return nullptr;
    }
}

} // namespace HID::platform
