/*
 * Builds a throwaway sysfs tree in a temporary folder and points the hidraw backend's settings at
 * it, so that the backend's opens land here instead of in the kernel. Interfaces, Bluetooth
 * devices and paired devices all end in addNode, which numbers the node and links it into the
 * class folder. Opening a node or the uevent source makes a socket pair: the backend gets one end,
 * and the other is kept for sending, receiving and unplugging. The kept ends are shared under
 * _mutex, as the backend may open from another thread. A USB device has to be added before its
 * interfaces, which read its ids and names back from its files.
 */
#include "FakeSysfs.h"

#include "hid/linux/HidrawSettings.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr const char *HostController = "/devices/pci0000:00/0000:00:14.0/usb1";

// The folder has to exist already: a file that cannot be opened leaves the stream failed, and that
// throws.
void writeFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Uppercase, padded with zeros to at least `digits`; longer values are not cut. hex(1, 4) gives
// "0001", and 0 digits means no padding, so hex(1, 0) gives "1".
std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

} // namespace

FakeSysfs::FakeSysfs(int hotplugSettleMs)
{
    // mkdtemp overwrites the six X's in place, so it needs a string it may write to.
    std::string pattern = (fs::temp_directory_path() / "tavlo-sysfs-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // The temporary folder may itself be reached through a symlink. Resolving it here makes the
    // paths handed to tests equal to the canonical ones the backend reports and insists on.
    _root = fs::canonical(pattern).string();
    fs::create_directories(_root + HostController);
    fs::create_directories(_root + "/devices/virtual/misc/uhid");
    fs::create_directories(_root + "/class/hidraw");

    HID::HidrawSettings settings;
    settings.sysfsRoot = _root;
    settings.devRoot = _root + "/dev";
    // Both callbacks hold `this`, so they are valid only until the destructor resets the settings.
    settings.openNode = [this](const std::string &path) { return openNode(path); };
    settings.openUevents = [this] { return openUevents(); };
    settings.hotplugSettleMs = hotplugSettleMs;
    HID::HidrawSettings::set(settings);
}

FakeSysfs::~FakeSysfs()
{
    // Reset first, so that opens through the settings no longer lead to an object being torn down.
    HID::HidrawSettings::reset();
    for (auto &entry : _ends)
        for (int fd : entry.second)
            if (fd >= 0)
                ::close(fd);
    if (_uevent_end >= 0)
        ::close(_uevent_end);
    // The overload with an error code keeps a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(_root, ignored);
}

std::string FakeSysfs::addUsbDevice(const std::string &port, uint16_t vendorID, uint16_t productID,
                                    const std::string &manufacturer, const std::string &product)
{
    std::string dir = _root + HostController + "/" + port;
    fs::create_directories(dir);
    // PRODUCT carries the ids unpadded, idVendor and idProduct always four digits: 0x0A12 is "A12"
    // here and "0A12" there.
    writeFile(dir + "/uevent", "DEVTYPE=usb_device\nDRIVER=usb\nPRODUCT=" + hex(vendorID, 0) + "/" +
                                   hex(productID, 0) + "/1201\n");
    writeFile(dir + "/idVendor", hex(vendorID, 4) + "\n");
    writeFile(dir + "/idProduct", hex(productID, 4) + "\n");
    // An empty string leaves the file out altogether, so a test can have a device without that
    // attribute.
    if (!manufacturer.empty())
        writeFile(dir + "/manufacturer", manufacturer + "\n");
    if (!product.empty())
        writeFile(dir + "/product", product + "\n");
    return dir;
}

std::string FakeSysfs::addUsbInterface(const std::string &usbDevice, int interface,
                                       const std::vector<uint8_t> &descriptor)
{
    // Only the last folder counts: for a device on a hub, "1-2/1-2.1", the port is "1-2.1" and
    // interface 0 becomes "1-2.1:1.0".
    std::string port = fs::path(usbDevice).filename().string();
    std::string dir = usbDevice + "/" + port + ":1." + std::to_string(interface);
    fs::create_directories(dir);
    writeFile(dir + "/uevent", "DEVTYPE=usb_interface\nDRIVER=usbhid\nINTERFACE=3/0/0\n");
    // The ids are taken as text, already four uppercase digits, and go into the names below
    // unchanged.
    std::ifstream in(usbDevice + "/idVendor"), inp(usbDevice + "/idProduct");
    std::string vid, pid;
    in >> vid;
    inp >> pid;
    std::string manufacturer, product;
    // Without the file the read fails and the string stays empty.
    std::getline(std::ifstream(usbDevice + "/manufacturer"), manufacturer);
    std::getline(std::ifstream(usbDevice + "/product"), product);
    // The last part counts HID devices over the whole tree, so that no two folders clash. The
    // third one added, with ids 1209 and 5201, is "0003:1209:5201.0003".
    std::string hid = dir + "/0003:" + vid + ":" + pid + "." + hex(_next_hid++, 4);
    fs::create_directories(hid);
    writeFile(hid + "/uevent", "DRIVER=hid-generic\nHID_ID=0003:0000" + vid + ":0000" + pid +
                                   "\nHID_NAME=" + manufacturer + " " + product +
                                   "\nHID_PHYS=usb-0000:00:14.0-" + port + "/input" +
                                   std::to_string(interface) + "\nHID_UNIQ=\nMODALIAS=hid:b0003g0000v0000" +
                                   vid + "p0000" + pid + "\n");
    // Built from a byte range, not a C string, as descriptors may hold zero bytes.
    writeFile(hid + "/report_descriptor", std::string(descriptor.begin(), descriptor.end()));
    return addNode(hid);
}

std::string FakeSysfs::addBluetoothDevice(uint16_t vendorID, uint16_t productID, const std::string &name,
                                          const std::vector<uint8_t> &descriptor)
{
    // Bus 0005 and no USB device above it: the HID folder is the topmost one that stands for this
    // device, which is why its path is returned.
    std::string hid = _root + "/devices/virtual/misc/uhid/0005:" + hex(vendorID, 4) + ":" +
                      hex(productID, 4) + "." + hex(_next_hid++, 4);
    fs::create_directories(hid);
    writeFile(hid + "/uevent", "DRIVER=hid-generic\nHID_ID=0005:0000" + hex(vendorID, 4) + ":0000" +
                                   hex(productID, 4) + "\nHID_NAME=" + name +
                                   "\nHID_PHYS=00:11:22:33:44:55\nHID_UNIQ=66:77:88:99:aa:bb\n");
    writeFile(hid + "/report_descriptor", std::string(descriptor.begin(), descriptor.end()));
    addNode(hid);
    return hid;
}

std::string FakeSysfs::addPairedDevice(const std::string &receiverNode, uint16_t productID,
                                       const std::vector<uint8_t> &descriptor)
{
    // Nested in the receiver's own HID folder, so the paired device's node also lies below the
    // receiver's USB device.
    std::string hid = hidDevice(receiverNode) + "/0003:1209:" + hex(productID, 4) + "." + hex(_next_hid++, 4);
    fs::create_directories(hid);
    writeFile(hid + "/uevent", "DRIVER=hidpp-device\nHID_ID=0003:00001209:0000" + hex(productID, 4) +
                                   "\nHID_NAME=Fjell Wireless Mouse\nHID_UNIQ=4101-12-34-56-78\n");
    writeFile(hid + "/report_descriptor", std::string(descriptor.begin(), descriptor.end()));
    return addNode(hid);
}

std::string FakeSysfs::addNode(const std::string &hidDevice)
{
    std::string name = "hidraw" + std::to_string(_next_node++);
    std::string dir = hidDevice + "/hidraw/" + name;
    fs::create_directories(dir);
    // substr(6) drops "hidraw" and leaves the number: "hidraw3" has minor 3.
    writeFile(dir + "/uevent", "MAJOR=240\nMINOR=" + name.substr(6) + "\nDEVNAME=" + name + "\n");
    writeFile(dir + "/dev", "240:" + name.substr(6) + "\n");
    // Relative, as the kernel makes them.
    fs::create_symlink(fs::relative(dir, _root + "/class/hidraw"), _root + "/class/hidraw/" + name);
    _node_dirs[name] = dir;
    _last_node = name;
    return name;
}

std::string FakeSysfs::nodeDir(const std::string &node) const
{
    return _node_dirs.at(node);
}

std::string FakeSysfs::devpath(const std::string &node) const
{
    return nodeDir(node).substr(_root.size());
}

std::string FakeSysfs::hidDevice(const std::string &node) const
{
    // Two levels up from <hid>/hidraw/hidrawN.
    return fs::path(nodeDir(node)).parent_path().parent_path().string();
}

// _node_dirs keeps its entry, because a "remove" uevent sent afterwards still needs the node's
// DEVPATH. Ends that are already open stay open too; unplugEnds closes those.
void FakeSysfs::removeNode(const std::string &node)
{
    fs::remove(_root + "/class/hidraw/" + node);
    fs::remove_all(nodeDir(node));
}

void FakeSysfs::refuse(const std::string &node, int error)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _refused[node] = error;
}

int FakeSysfs::openCount(const std::string &node) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _ends.find(node);
    // Closed ends keep their place in the list, so the count never goes down.
    return found == _ends.end() ? 0 : int(found->second.size());
}

int FakeSysfs::deviceEnd(const std::string &node, std::size_t index) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Throws std::out_of_range when the node has not been opened that often.
    return _ends.at(node).at(index);
}

void FakeSysfs::unplugEnds(const std::string &node)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (int &fd : _ends.at(node)) {
        ::close(fd);
        // The slot is kept so that later indexes still match their openings, and -1 tells the
        // destructor not to close the descriptor again.
        fd = -1;
    }
}

void FakeSysfs::send(const std::string &node, const std::vector<uint8_t> &report)
{
    int fd;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        fd = _ends.at(node).back();
    }
    if (::send(fd, report.data(), report.size(), 0) != ssize_t(report.size()))
        throw std::runtime_error("send failed");
}

std::optional<std::vector<uint8_t>> FakeSysfs::receive(const std::string &node, std::size_t index) const
{
    std::vector<uint8_t> buffer(256);
    // Does not wait: an empty queue is an error and gives nullopt. deviceEnd takes _mutex itself,
    // so the lock must not be held here.
    ssize_t n = ::recv(deviceEnd(node, index), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0)
        return std::nullopt;
    buffer.resize(std::size_t(n));
    return buffer;
}

std::string FakeSysfs::nodeName(const std::string &path) const
{
    return fs::path(path).filename().string();
}

int FakeSysfs::openNode(const std::string &path)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The 5 is the length of "/dev/". Failures set errno and return -1 as open(2) does, so the
    // backend can log the reason.
    if (path.compare(0, _root.size() + 5, _root + "/dev/") != 0) {
        errno = ENOENT;
        return -1;
    }
    std::string name = nodeName(path);
    auto refused = _refused.find(name);
    if (refused != _refused.end()) {
        errno = refused->second;
        return -1;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) < 0)
        return -1;
    // Added at the back, so that the index is the order of opening and send() reaches the newest
    // one.
    _ends[name].push_back(pair[1]);
    return pair[0];
}

int FakeSysfs::openUevents()
{
    std::lock_guard<std::mutex> lock(_mutex);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) < 0)
        return -1;
    // Only the latest source is served; an earlier one sees its peer closed.
    if (_uevent_end >= 0)
        ::close(_uevent_end);
    _uevent_end = pair[1];
    _uevent_opened.notify_all();
    return pair[0];
}

void FakeSysfs::uevent(const std::string &action, const std::string &node)
{
    std::string path = devpath(node);
    // Laid out as the kernel sends it: a header "add@/devices/...", then KEY=value strings, each
    // ended by a NUL, the last one included. The NULs are added as single characters, since one
    // inside a C string would end it.
    std::string text = action + "@" + path + '\0' + "ACTION=" + action + '\0' + "DEVPATH=" + path + '\0' +
                       "SUBSYSTEM=hidraw" + '\0' + "MAJOR=240" + '\0' + "DEVNAME=" + node + '\0' +
                       "SEQNUM=1234" + '\0';
    rawUevent(std::vector<char>(text.begin(), text.end()));
}

void FakeSysfs::rawUevent(const std::vector<char> &message)
{
    std::unique_lock<std::mutex> lock(_mutex);
    // The wait releases _mutex, which openUevents needs to store the end. The 10 seconds keep a
    // test from hanging when the backend does not open the source.
    if (!_uevent_opened.wait_for(lock, std::chrono::seconds(10), [this] { return _uevent_end >= 0; }))
        throw std::runtime_error("the uevent source was never opened");
    if (::send(_uevent_end, message.data(), message.size(), 0) != ssize_t(message.size()))
        throw std::runtime_error("uevent send failed");
}
