/*
 * Turns the kernel's messages about hidraw nodes into calls for devices that arrive or go. The
 * constructor opens the source and then takes a snapshot of sysfs, which enumerate() hands out.
 * run() loops over poll(), passing each message through receive() and handle() to the device
 * table, and delivers arrivals once they have settled. The callbacks are called on the thread that
 * is in run(), while stop() only signals an eventfd to end the loop. When messages were lost,
 * sysfs is read again and compared with the table.
 */
#include "hid/linux/UeventHotplug.h"

#include "misc/Log.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace HID {

namespace {

constexpr unsigned KernelEventGroup = 1; // udev's own messages go to group 2

[[noreturn]] void throwErrno(const std::string &what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

int openNetlink()
{
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return -1;
    // The result of setsockopt() is not checked, as a smaller buffer still works and an overrun is
    // recovered from in receive().
    int size = 1 << 20; // bursts of many nodes at boot or resume
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_nl address = {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = KernelEventGroup;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
        // close() may change errno, which the constructor reads for its exception.
        int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A kernel DEVPATH: absolute, below /devices, without dot components.
bool plausibleDevpath(const std::string &devpath)
{
    // The nine characters include the second slash, so "/devices" alone and "/devicesX/y" are
    // refused.
    if (devpath.compare(0, 9, "/devices/") != 0)
        return false;
    return devpath.find("/../") == std::string::npos && devpath.find("/./") == std::string::npos &&
           devpath.find("//") == std::string::npos &&
           (devpath.size() < 3 || devpath.compare(devpath.size() - 3, 3, "/..") != 0);
}

} // namespace

UeventHotplug::UeventHotplug(const HidrawSettings &settings)
    : _tree(settings.sysfsRoot), _devices(std::chrono::milliseconds(settings.hotplugSettleMs))
{
    _socket = FileDescriptor(settings.openUevents ? settings.openUevents() : openNetlink());
    if (!_socket)
        throwErrno("socket NETLINK_KOBJECT_UEVENT");
    _stop = FileDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!_stop)
        throwErrno("eventfd");
    // After the socket: a device that arrives in between is known and its
    // message is then ignored, never missed.
    const std::vector<HidrawNode> nodes = _tree.nodes();
    for (const HidrawNode &node : nodes)
        _devices.present(node.sysfsPath, node.physicalDevice);
    _present = SysfsTree::devicesOf(nodes);
}

void UeventHotplug::enumerate(const platform::PathCallback &addDevice)
{
    // This is the list taken at construction; it is not updated while run() works.
    for (const std::string &device : _present)
        addDevice(device);
}

void UeventHotplug::stop()
{
    // An eventfd takes writes of eight bytes. Its counter stays set until it is read, so a stop()
    // that comes before run(), or during a callback, still ends the loop at its next poll().
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(_stop.get(), &one, sizeof one);
}

void UeventHotplug::run(const platform::PathCallback &added, const platform::PathCallback &removed)
{
    std::vector<char> buffer(16384);
    for (;;) {
        pollfd fds[2] = {{_stop.get(), POLLIN, 0}, {_socket.get(), POLLIN, 0}};
        int ready = ::poll(fds, 2, settleWait());
        // After EINTR both descriptor checks are skipped, and the next round computes a fresh
        // timeout.
        if (ready < 0 && errno != EINTR)
            throwErrno("poll");
        // Checked ahead of the socket, so that a steady flow of messages cannot delay the stop.
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            uint64_t count;
            // Resets the counter; otherwise a later run() would return at once.
            [[maybe_unused]] ssize_t n = ::read(_stop.get(), &count, sizeof count);
            return;
        }
        // An overrun shows as POLLERR alone when nothing is queued: the read
        // then reports it.
        if (ready > 0 && (fds[1].revents & (POLLIN | POLLERR)))
            receive(buffer, fds[1].revents, removed);
        else if (ready > 0 && (fds[1].revents & (POLLHUP | POLLNVAL)))
            throw std::system_error(EPIPE, std::generic_category(), "uevent source closed");
        // Runs after messages as well as after timeouts, so traffic from other devices does not
        // hold back a settled arrival.
        _devices.deliverSettled(added);
    }
}

int UeventHotplug::settleWait() const
{
    const auto next = _devices.nextSettled();
    // A negative timeout lets poll() wait without limit, which is right while no arrival is
    // pending.
    if (!next)
        return -1;
    // Rounded up: with 0.4 ms left, rounding down would give 0 and the loop would spin until the
    // time is reached.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now()).count();
    // A time already past must become 0, because poll() takes a negative value as no limit.
    return left > 0 ? static_cast<int>(left) : 0;
}

void UeventHotplug::receive(std::vector<char> &buffer, short revents, const platform::PathCallback &removed)
{
    // Starts zeroed, so a configured source that supplies no netlink address is treated like the
    // kernel.
    sockaddr_nl sender = {};
    iovec data = {buffer.data(), buffer.size()};
    msghdr message = {};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    ssize_t n = ::recvmsg(_socket.get(), &message, 0);
    // Only the kernel (port 0) speaks on this group; anything else, or a
    // message cut short, is dropped.
    bool fromKernel = !(message.msg_namelen >= sizeof sender && sender.nl_family == AF_NETLINK &&
                        sender.nl_pid != 0);
    if (n < 0) {
        // The kernel reports with ENOBUFS that the receive buffer overflowed and messages were
        // dropped.
        if (errno == ENOBUFS)
            recoverLostMessages(buffer, removed);
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            throwErrno("recvmsg");
        }
    }
    else if (n == 0 && (revents & POLLHUP)) {
        // Zero bytes alone may be an empty datagram; only together with the hangup do they mean
        // that the source has ended.
        throw std::system_error(EPIPE, std::generic_category(), "uevent source closed");
    }
    else if (fromKernel && !(message.msg_flags & MSG_TRUNC)) {
        handle(buffer.data(), std::size_t(n), removed);
    }
}

std::optional<std::string> UeventHotplug::field(const char *message, std::size_t size, const std::string &key)
{
    const std::string prefix = key + "=";
    std::size_t pos = 0;
    while (pos < size) {
        const char *start = message + pos;
        const void *nul = std::memchr(start, '\0', size - pos);
        // A last string without a NUL ends at `size`, so nothing past the message is read. In
        // "add@/devices/x\0ACTION=add\0" the first string does not start with "ACTION=" and is
        // passed over; the second gives "add".
        std::size_t length = nul ? static_cast<const char *>(nul) - start : size - pos;
        if (length >= prefix.size() && std::memcmp(start, prefix.data(), prefix.size()) == 0)
            return std::string(start + prefix.size(), length - prefix.size());
        pos += length + 1;
    }
    return std::nullopt;
}

void UeventHotplug::handle(const char *message, std::size_t size, const platform::PathCallback &removed)
{
    // An absent field compares unequal too, so a message without SUBSYSTEM is ignored.
    if (field(message, size, "SUBSYSTEM") != std::string("hidraw"))
        return;
    std::optional<std::string> action = field(message, size, "ACTION");
    std::optional<std::string> devpath = field(message, size, "DEVPATH");
    if (!action || !devpath || !plausibleDevpath(*devpath))
        return;
    // Other actions, such as "change" or "bind", leave the set of nodes as it is.
    if (*action == "add")
        nodeAdded(*devpath);
    else if (*action == "remove")
        nodeRemoved(*devpath, removed);
}

void UeventHotplug::nodeAdded(const std::string &devpath)
{
    // The table is keyed by canonical path, and nodeRemoved() has to build the same key later.
    std::optional<std::string> dir = SysfsTree::canonical(_tree.root() + devpath);
    if (!dir)
        return; // gone again already
    if (std::optional<HidrawNode> node = _tree.node(*dir))
        _devices.nodeAdded(node->sysfsPath, node->physicalDevice);
}

void UeventHotplug::nodeRemoved(const std::string &devpath, const platform::PathCallback &removed)
{
    // The directory may be gone by now, so it cannot be resolved as in nodeAdded(). Joining the
    // canonical root and the DEVPATH gives the key without asking the file system.
    if (std::optional<std::string> device = _devices.nodeRemoved(_tree.root() + devpath))
        removed(*device);
}

void UeventHotplug::recoverLostMessages(std::vector<char> &buffer, const platform::PathCallback &removed)
{
    Log::debug() << "Lost kernel uevents; reading sysfs again" << std::endl;
    // Bounded, so that a source that never runs dry cannot hold the loop.
    for (int dropped = 0; dropped < 100000; ++dropped) {
        // MSG_DONTWAIT ends the loop on an empty queue even if a configured source is a blocking
        // descriptor.
        ssize_t n = ::recv(_socket.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        // A further overrun or an interrupted call does not end the draining, though both count
        // towards the bound.
        if (n < 0 && errno != ENOBUFS && errno != EINTR)
            break; // EAGAIN: empty
        if (n == 0)
            break;
    }
    // Comes after the draining, so sysfs is read later than the messages thrown away, and a change
    // after the reading brings a message of its own.
    resync(removed);
}

void UeventHotplug::resync(const platform::PathCallback &removed)
{
    std::map<std::string, std::string> nodes;
    for (const HidrawNode &node : _tree.nodes())
        nodes[node.sysfsPath] = node.physicalDevice;
    // Only removals are reported from here; arrivals reach the caller through deliverSettled() in
    // run().
    for (const std::string &device : _devices.resync(std::move(nodes)))
        removed(device);
}

} // namespace HID
