#pragma once

#include <functional>
#include <string>

namespace HID {

// Where the hidraw backend looks for devices and how it opens them. The
// defaults are the real system; tests point them at a tree of their own.
struct HidrawSettings
{
    // Opens a hidraw node for reading and writing; returns an owned
    // descriptor, or -1 with errno set.
    using NodeOpener = std::function<int(const std::string &node)>;
    // Opens the source of kernel uevents; returns an owned descriptor from
    // which each message is one datagram, or -1 with errno set.
    using UeventOpener = std::function<int()>;

    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
    NodeOpener openNode;      // empty: open(2), read-write, non-blocking, close-on-exec
    UeventOpener openUevents; // empty: a NETLINK_KOBJECT_UEVENT socket
    // How long a new device may keep adding nodes (one per HID interface)
    // before its arrival is reported.
    int hotplugSettleMs = 250;

    static HidrawSettings current();
    static void set(HidrawSettings settings);
    // Back to the defaults.
    static void reset();

    // The node opened as configured.
    int open(const std::string &node) const;
};

} // namespace HID
