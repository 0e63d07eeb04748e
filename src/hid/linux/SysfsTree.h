#pragma once

#include "hid/linux/HidrawNode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace HID {

// The hidraw nodes below one sysfs root (/sys, or a tree built by tests),
// grouped by physical device: for USB the USB device, whose HID interfaces
// each carry a node; for other buses (Bluetooth, I2C, uhid) the HID device.
class SysfsTree
{
public:
    explicit SysfsTree(const std::string &root);

    // The canonical <root>/devices; empty when it does not exist.
    const std::string &devicesRoot() const { return _devices; }
    // The canonical root; empty when it does not exist.
    const std::string &root() const { return _root; }

    // Every node, in natural order of its sysfs path (so the nodes of a
    // device come in interface order).
    std::vector<HidrawNode> nodes() const;
    // The node whose canonical directory is `nodeDir`, if it is one below
    // the devices root.
    std::optional<HidrawNode> node(const std::string &nodeDir) const;
    // The nodes of the device named by `path`, which must be the canonical
    // path of a device below the devices root that carries hidraw nodes;
    // any other string is refused with std::runtime_error, and the checks
    // that need no file come first.
    std::vector<HidrawNode> deviceNodes(const std::string &path) const;

    // The devices the nodes belong to, each once, in natural order of their
    // paths (a USB device before one on a hub behind it).
    static std::vector<std::string> devicesOf(const std::vector<HidrawNode> &nodes);
    // Natural order: runs of digits compare by value (hidraw2 < hidraw10).
    static bool naturalLess(const std::string &a, const std::string &b);
    // The path with symbolic links and dots resolved; none when it does not exist.
    static std::optional<std::string> canonical(const std::string &path);
    // A whole sysfs attribute file; std::system_error when it cannot be
    // read, std::runtime_error when it is longer than `limit`.
    static std::vector<uint8_t> readFile(const std::string &file, std::size_t limit = 65536);
    // A text attribute without its trailing newline; none when unreadable.
    static std::optional<std::string> readText(const std::string &file);
    // The value of KEY=value in the directory's uevent file.
    static std::optional<std::string> ueventValue(const std::string &dir, const std::string &key);

private:
    bool below(const std::string &path) const;

    std::string _root;
    std::string _devices;
};

} // namespace HID
