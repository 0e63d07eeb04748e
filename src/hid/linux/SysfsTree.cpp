/*
 * Finds the hidraw nodes of a sysfs tree and works out which physical device carries each one. The
 * constructor resolves the root once; nodes() then follows the links under class/hidraw and passes
 * each target to node(), which climbs from the node's directory to its HID device and, for USB, on
 * to the USB device. deviceNodes() picks from that same listing by physical device. Node listings
 * are not cached, so each call shows sysfs as it is at that moment.
 */
#include "hid/linux/SysfsTree.h"

#include "misc/Hex.h"
#include "misc/linux/FileDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace HID {

namespace {

// HID_ID of such a device starts with "0003".
constexpr uint16_t BusUSB = 0x0003;

std::string parentOf(const std::string &path)
{
    // Works on the text alone: "/a/b" gives "/a", while "/a" and a path without a slash give "/".
    // Climbing therefore ends at "/" and never yields an empty path.
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An absolute path without empty, "." or ".." components and without a
// trailing slash: what a canonical path looks like before any file is asked.
bool lexicallyCanonical(const std::string &path)
{
    // A NUL is refused because the C calls would stop at it and see a shorter path than the one
    // checked here.
    if (path.size() < 2 || path[0] != '/' || path.back() == '/' || path.find('\0') != std::string::npos)
        return false;
    std::size_t start = 1;
    while (start <= path.size()) {
        // For "/a//b" the first round takes "a" and moves start to 3, where the next slash is
        // found at once; the empty component ends the check.
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The bus number of a HID device, from HID_ID=BBBB:VVVVVVVV:PPPPPPPP.
std::optional<uint16_t> hidBus(const std::string &hidDevice)
{
    std::optional<std::string> id = SysfsTree::ueventValue(hidDevice, "HID_ID");
    if (!id || id->size() < 4)
        return std::nullopt;
    // Only the bus field is parsed, and four hex digits fit the 16-bit result.
    const std::optional<uint64_t> bus = Hex::parse(std::string_view(*id).substr(0, 4));
    if (!bus)
        return std::nullopt;
    return uint16_t(*bus);
}

// The message shows control characters of a refused path as '?'.
[[noreturn]] void refuse(const std::string &path, const char *why)
{
    std::string shown = path;
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    throw std::runtime_error("Refused device path " + shown + ": " + why);
}

} // namespace

SysfsTree::SysfsTree(const std::string &root)
{
    // A missing root is no error: both paths stay empty, nodes() lists nothing and deviceNodes()
    // refuses every path.
    _root = canonical(root).value_or(std::string());
    // With an empty root the next line would resolve "/devices" of the real file system.
    if (!_root.empty())
        _devices = canonical(_root + "/devices").value_or(std::string());
}

bool SysfsTree::below(const std::string &path) const
{
    // The length check demands something after the slash, so the devices root itself is not below
    // itself. The slash check keeps "/sys/devices2/x" from matching "/sys/devices". Dots and links
    // are not resolved here, so callers pass canonical paths or check them separately.
    return !_devices.empty() && path.size() > _devices.size() + 1 &&
           path.compare(0, _devices.size(), _devices) == 0 && path[_devices.size()] == '/';
}

std::optional<HidrawNode> SysfsTree::node(const std::string &nodeDir) const
{
    if (!below(nodeDir))
        return std::nullopt;
    // From ".../H/hidraw/hidraw3" the group is ".../H/hidraw" and the HID device ".../H".
    std::string group = parentOf(nodeDir);
    if (baseName(group) != "hidraw")
        return std::nullopt;
    HidrawNode node;
    node.sysfsPath = nodeDir;
    node.name = baseName(nodeDir);
    node.hidDevice = parentOf(group);
    node.physicalDevice = node.hidDevice;
    // Fails when the hidraw directory sits directly in the devices root, since the parent is then
    // the root itself.
    if (!below(node.hidDevice))
        return std::nullopt;
    // A HID device below another one is a device that a receiver driver
    // made for one of its paired devices. It is reached through
    // the receiver at its slot index, and its node echoes the receiver's
    // HID++ reports, so it is not a device of its own.
    if (ueventValue(parentOf(node.hidDevice), "HID_ID"))
        return std::nullopt;
    // A USB HID device sits on an interface of the USB device; the USB
    // device names them all.
    std::string interface = parentOf(node.hidDevice);
    // All three conditions must hold, or the HID device stays its own physical device. A virtual
    // device may give the USB bus in its HID_ID without having a USB interface as parent. For
    // ".../1-2/1-2:1.0/H" the physical device becomes ".../1-2".
    if (hidBus(node.hidDevice) == BusUSB && ueventValue(interface, "DEVTYPE") == "usb_interface" &&
        below(parentOf(interface))) {
        node.physicalDevice = parentOf(interface);
        node.usb = true;
    }
    return node;
}

std::vector<HidrawNode> SysfsTree::nodes() const
{
    std::vector<HidrawNode> found;
    if (_root.empty())
        return found;
    std::string classDir = _root + "/class/hidraw";
    // The deleter closes the directory on each way out, and is not called for a null pointer.
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(classDir.c_str()), ::closedir);
    if (!dir)
        return found;
    while (dirent *entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        // The class entries are links into the devices tree. A node unplugged since readdir()
        // returned it no longer resolves and is skipped.
        std::optional<std::string> target = canonical(classDir + "/" + entry->d_name);
        if (!target)
            continue;
        if (std::optional<HidrawNode> node = this->node(*target))
            found.push_back(std::move(*node));
    }
    // readdir() gives no useful order.
    std::sort(found.begin(), found.end(), [](const HidrawNode &a, const HidrawNode &b) {
        return naturalLess(a.sysfsPath, b.sysfsPath);
    });
    return found;
}

std::vector<HidrawNode> SysfsTree::deviceNodes(const std::string &path) const
{
    if (!lexicallyCanonical(path))
        refuse(path, "not an absolute canonical path");
    if (!below(path))
        refuse(path, "not below the sysfs devices root");
    // Resolving must give back the same text. This refuses a path that leads through a symbolic
    // link, and also one that does not exist, as an empty optional compares unequal to a string.
    if (canonical(path) != path)
        refuse(path, "not a canonical sysfs path");
    std::vector<HidrawNode> found;
    for (HidrawNode &node : nodes())
        if (node.physicalDevice == path)
            found.push_back(std::move(node));
    // Also reached for a real directory that is not the physical device, such as the interface of
    // a USB device.
    if (found.empty())
        refuse(path, "no hidraw device");
    return found;
}

std::vector<std::string> SysfsTree::devicesOf(const std::vector<HidrawNode> &nodes)
{
    std::set<std::string> distinct;
    for (const HidrawNode &node : nodes)
        distinct.insert(node.physicalDevice);
    // The set removes duplicates but sorts by bytes, putting "1-10" before "1-2", so a second sort
    // is needed.
    std::vector<std::string> devices(distinct.begin(), distinct.end());
    std::sort(devices.begin(), devices.end(), naturalLess);
    return devices;
}

bool SysfsTree::naturalLess(const std::string &a, const std::string &b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // The casts matter because std::isdigit is undefined for negative char values.
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            // Compare by value: skip leading zeros, then length, then digits.
            std::size_t si = i, sj = j;
            // The "+ 1" keeps the last digit, so that "000" is compared as "0" and not as an empty
            // run.
            while (si + 1 < ei && a[si] == '0')
                ++si;
            while (sj + 1 < ej && b[sj] == '0')
                ++sj;
            // Without leading zeros the longer run is the larger number: 2 < 10 because one digit
            // is fewer than two. No run is converted to an integer, so its length cannot overflow
            // anything.
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            int order = a.compare(si, ei - si, b, sj, ej - sj);
            if (order != 0)
                return order < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // One path is a prefix of the other by value, and the shorter goes first: "1-2" before
    // "1-2.1".
    if (i < a.size() || j < b.size())
        return j < b.size();
    return a < b; // equal by value, e.g. "01" and "1": plain order keeps it strict
}

std::optional<std::string> SysfsTree::canonical(const std::string &path)
{
    // With a null buffer realpath() allocates the result with malloc, hence std::free as the
    // deleter.
    std::unique_ptr<char, void (*)(void *)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

std::vector<uint8_t> SysfsTree::readFile(const std::string &file, std::size_t limit)
{
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        throw std::system_error(errno, std::generic_category(), "open " + file);
    std::vector<uint8_t> content;
    uint8_t chunk[4096];
    // Reads until end of file, since the size sysfs reports for an attribute need not be the
    // length of its content.
    for (;;) {
        ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "read " + file);
        }
        if (n == 0)
            break;
        // Checked before appending, so the content never grows past the limit; a file of exactly
        // `limit` bytes is still accepted.
        if (content.size() + std::size_t(n) > limit)
            throw std::runtime_error("File too long: " + file);
        content.insert(content.end(), chunk, chunk + n);
    }
    return content;
}

std::optional<std::string> SysfsTree::readText(const std::string &file)
{
    try {
        std::vector<uint8_t> content = readFile(file);
        std::string text(content.begin(), content.end());
        // Strips every newline and NUL at the end but leaves other white space alone.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
            text.pop_back();
        return text;
    }
    catch (const std::exception &) {
        // A file over the default limit ends here too, and looks the same to the caller as a
        // missing one.
        return std::nullopt;
    }
}

std::optional<std::string> SysfsTree::ueventValue(const std::string &dir, const std::string &key)
{
    std::optional<std::string> text = readText(dir + "/uevent");
    if (!text)
        return std::nullopt;
    std::istringstream lines(*text);
    // With the "=" in the prefix, a key does not match a longer key that starts with it. The first
    // matching line wins, and "KEY=" gives an empty string rather than none.
    const std::string prefix = key + "=";
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    return std::nullopt;
}

} // namespace HID
