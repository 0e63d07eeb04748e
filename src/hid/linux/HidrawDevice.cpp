#include "hid/linux/HidrawDevice.h"

#include "hid/linux/HidrawSettings.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>

namespace HID {

namespace {

[[noreturn]] void throwErrno(const std::string &what, int error = errno)
{
    throw std::system_error(error, std::generic_category(), what);
}

FileDescriptor makeEventFd()
{
    FileDescriptor fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd)
        throwErrno("eventfd");
    return fd;
}

// One report from a readable node; 0 when it had none after all.
int readNode(const HidrawDevice::Node &node, uint8_t *buffer, std::size_t size)
{
    const std::size_t idByte = node.numbered ? 0 : 1;
    uint8_t scratch = 0; // a one-byte buffer keeps only the id
    uint8_t *data = size > idByte ? buffer + idByte : &scratch;
    std::size_t room = size > idByte ? size - idByte : 1;
    ssize_t n = ::read(node.fd.get(), data, room);
    if (n > 0) {
        if (idByte)
            buffer[0] = 0;
        return static_cast<int>(std::min(size, std::size_t(n) + idByte));
    }
    if (n == 0)
        throwErrno("read " + node.path, ENODEV); // the other end is gone
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        throwErrno("read " + node.path);
    return 0;
}

// The first node in opening order that poll() found readable and that
// yields a report; 0 when none does.
int readReady(const std::vector<HidrawDevice::Node> &nodes, const std::vector<pollfd> &fds,
              uint8_t *buffer, std::size_t size)
{
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        short events = fds[i + 1].revents;
        if (events & POLLIN) {
            if (int n = readNode(nodes[i], buffer, size))
                return n;
        }
        else if (events & (POLLERR | POLLHUP | POLLNVAL)) {
            // Unplugged: hidraw reports an error or hang-up with nothing to read.
            throwErrno("read " + nodes[i].path, ENODEV);
        }
    }
    return 0;
}

} // namespace

HidrawDevice::HidrawDevice(std::vector<Node> nodes, std::vector<std::size_t> collectionNodes)
    : _nodes(std::move(nodes)), _collection_nodes(std::move(collectionNodes)), _interrupt(makeEventFd())
{
}

int HidrawDevice::writeReport(std::size_t collection, const uint8_t *report, std::size_t size)
{
    const Node &node = _nodes.at(_collection_nodes.at(collection));
    for (;;) {
        ssize_t written = ::write(node.fd.get(), report, size);
        if (written >= 0)
            return static_cast<int>(written);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throwErrno("write " + node.path);
        pollfd ready = {node.fd.get(), POLLOUT, 0};
        int result = ::poll(&ready, 1, WriteLimitMs);
        if (result < 0 && errno != EINTR)
            throwErrno("poll " + node.path);
        if (result == 0)
            throwErrno("write " + node.path, ETIMEDOUT);
    }
}

int HidrawDevice::readReport(uint8_t *buffer, std::size_t size, int timeout)
{
    using Clock = std::chrono::steady_clock;
    if (size == 0)
        throw std::logic_error("readReport needs a buffer");
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);

    // The interruption first, then the nodes in opening order: poll()
    // reports all that are ready, and the first one in this list wins.
    std::vector<pollfd> fds(_nodes.size() + 1);
    fds[0] = {_interrupt.get(), POLLIN, 0};
    for (std::size_t i = 0; i < _nodes.size(); ++i)
        fds[i + 1] = {_nodes[i].fd.get(), POLLIN, 0};

    // A report that is already there is taken before a pending interruption
    // is looked at, as a read that completes at once is elsewhere; the
    // interruption then ends the next read that has to wait.
    int ready = ::poll(fds.data() + 1, fds.size() - 1, 0);
    if (ready > 0) {
        if (int n = readReady(_nodes, fds, buffer, size))
            return n;
    }
    for (;;) {
        int wait = -1;
        if (timeout >= 0) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        ready = ::poll(fds.data(), fds.size(), wait);
        if (ready < 0) {
            if (errno != EINTR)
                throwErrno("poll");
        }
        else if (ready > 0) {
            if (fds[0].revents & POLLIN) {
                uint64_t count;
                if (::read(_interrupt.get(), &count, sizeof count) < 0 && errno != EAGAIN)
                    throwErrno("read eventfd");
                return 0;
            }
            if (int n = readReady(_nodes, fds, buffer, size))
                return n;
        }
        if (timeout >= 0 && Clock::now() >= deadline)
            return 0;
    }
}

void HidrawDevice::interruptRead()
{
    uint64_t one = 1;
    // Only a counter at its maximum fails, and that is still signalled.
    [[maybe_unused]] ssize_t n = ::write(_interrupt.get(), &one, sizeof one);
}

std::unique_ptr<DeviceBackend> HidrawDevice::clone() const
{
    HidrawSettings settings = HidrawSettings::current();
    std::vector<Node> nodes;
    for (const Node &node : _nodes) {
        FileDescriptor fd(settings.open(node.path));
        if (!fd)
            throwErrno("open " + node.path);
        nodes.push_back({std::move(fd), node.path, node.numbered});
    }
    return std::make_unique<HidrawDevice>(std::move(nodes), _collection_nodes);
}

} // namespace HID
