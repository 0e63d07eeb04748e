#pragma once

#include "hid/virtual/VirtualDevice.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace HID {

// The process-wide bus of virtual devices. Code adds and removes devices;
// RawDevice("sim:NAME") opens one, DeviceMonitor reports them after the
// platform's devices in the order they were added.
class VirtualBus
{
public:
    static VirtualBus &instance();

    // Adds a device; its path is "sim:" + info.name. Throws
    // std::invalid_argument when a device of that name is present.
    std::shared_ptr<VirtualDevice> add(VirtualDeviceInfo info,
                                       std::shared_ptr<VirtualDeviceModel> model);
    // Removes a device; RawDevices open on it fail from then on. Returns false
    // when no such device is present.
    bool remove(const std::string &path);
    // Removes every device.
    void clear();

    std::shared_ptr<VirtualDevice> find(const std::string &path) const;
    // Paths of the present devices, in the order they were added.
    std::vector<std::string> paths() const;

    // Arrival and removal notifications, for DeviceMonitor::run. The returned
    // id unsubscribes. Listeners run on the thread that changed the bus, after
    // the change and without the bus lock (they may open the device).
    using Listener = std::function<void(const std::string &path, bool added)>;
    int subscribe(Listener listener);
    // The same, also filling `present` with the paths present at the moment of
    // subscribing: every later change reaches the listener, no earlier one does.
    int subscribe(Listener listener, std::vector<std::string> &present);
    // Once it returns, the listener is not running and is never called again
    // (unless called from within the listener itself).
    void unsubscribe(int id);

private:
    VirtualBus() = default;
    struct Subscription;
    void notify(const std::vector<std::shared_ptr<Subscription>> &to, const std::string &path,
                bool added);
    std::vector<std::shared_ptr<Subscription>> listenersLocked() const;

    mutable std::mutex _mutex;
    std::vector<std::shared_ptr<VirtualDevice>> _devices;
    std::vector<std::pair<int, std::shared_ptr<Subscription>>> _listeners;
    int _next_listener = 1;
};

} // namespace HID
