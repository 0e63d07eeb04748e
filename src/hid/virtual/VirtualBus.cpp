/*
 * Keeps the list of present virtual devices and tells listeners about arrivals and removals. A
 * change is made under the bus lock, which also covers copying the listener list; the listeners
 * are then called from that copy with the bus lock released. Each subscription has its own lock
 * and active flag, so unsubscribing can wait for a running call and also stop calls still pending
 * in older copies.
 */
#include "hid/virtual/VirtualBus.h"

#include "misc/Log.h"

#include <algorithm>
#include <stdexcept>

namespace HID {

// Held while the listener runs, so that unsubscribe can wait for a call in
// progress; recursive so that a listener may change the bus or unsubscribe.
struct VirtualBus::Subscription
{
    explicit Subscription(Listener l) : listener(std::move(l)) {}
    std::recursive_mutex mutex;
    bool active = true;
    Listener listener;
};

VirtualBus &VirtualBus::instance()
{
    static VirtualBus bus;
    return bus;
}

// The caller must hold _mutex. The shared pointers keep a subscription alive even if it is
// unsubscribed before its turn in notify.
std::vector<std::shared_ptr<VirtualBus::Subscription>> VirtualBus::listenersLocked() const
{
    std::vector<std::shared_ptr<Subscription>> out;
    out.reserve(_listeners.size());
    for (const auto &entry : _listeners)
        out.push_back(entry.second);
    return out;
}

void VirtualBus::notify(const std::vector<std::shared_ptr<Subscription>> &to,
                        const std::string &path, bool added)
{
    for (const auto &sub : to) {
        std::lock_guard<std::recursive_mutex> lock(sub->mutex);
        // The copy may predate an unsubscribe, so the flag is checked under the subscription's
        // lock.
        if (!sub->active)
            continue;
        // The change has happened; a failing listener must not undo it or
        // keep the others from hearing of it.
        try {
            sub->listener(path, added);
        }
        catch (const std::exception &e) {
            Log::error() << "Virtual device " << (added ? "arrival" : "removal") << " of " << path
                         << " not delivered: " << e.what() << std::endl;
        }
    }
}

std::shared_ptr<VirtualDevice> VirtualBus::add(VirtualDeviceInfo info,
                                               std::shared_ptr<VirtualDeviceModel> model)
{
    if (info.name.empty())
        throw std::invalid_argument("A virtual device needs a name");
    auto device = std::make_shared<VirtualDevice>(std::move(info), std::move(model));
    const std::string path = device->path();
    std::vector<std::shared_ptr<Subscription>> to;
    {
        // The duplicate check and the insertion share one lock, so two threads cannot both add the
        // same path.
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto &d : _devices)
            if (d->path() == path)
                throw std::invalid_argument("Virtual device " + path + " is already present");
        _devices.push_back(device);
        // Copied in the same locked section as the insertion: a concurrent subscriber either finds
        // the device in its present list or gets the notification, not both.
        to = listenersLocked();
    }
    // The bus lock must be free here, since _mutex is not recursive and a listener may call find
    // or remove.
    notify(to, path, true);
    return device;
}

bool VirtualBus::remove(const std::string &path)
{
    std::vector<std::shared_ptr<Subscription>> to;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = std::find_if(_devices.begin(), _devices.end(),
                               [&](const auto &d) { return d->path() == path; });
        if (it == _devices.end())
            return false;
        (*it)->markRemoved();
        // The device is already marked removed, so its open readers fail before any listener hears
        // of the removal. Marking takes the device lock inside the bus lock; keep that order.
        _devices.erase(it);
        to = listenersLocked();
    }
    notify(to, path, false);
    return true;
}

void VirtualBus::clear()
{
    std::vector<std::shared_ptr<VirtualDevice>> gone;
    std::vector<std::shared_ptr<Subscription>> to;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The swap empties the bus in one step, while gone keeps the devices alive so that their
        // paths can still be reported.
        gone.swap(_devices);
        for (const auto &d : gone)
            d->markRemoved();
        to = listenersLocked();
    }
    // By the first notification all the devices have left the bus, so a listener does not find the
    // others still present.
    for (const auto &d : gone)
        notify(to, d->path(), false);
}

std::shared_ptr<VirtualDevice> VirtualBus::find(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto &d : _devices)
        if (d->path() == path)
            return d;
    return nullptr;
}

std::vector<std::string> VirtualBus::paths() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> out;
    out.reserve(_devices.size());
    for (const auto &d : _devices)
        out.push_back(d->path());
    return out;
}

int VirtualBus::subscribe(Listener listener)
{
    std::vector<std::string> ignored;
    return subscribe(std::move(listener), ignored);
}

int VirtualBus::subscribe(Listener listener, std::vector<std::string> &present)
{
    auto sub = std::make_shared<Subscription>(std::move(listener));
    // One lock covers listing the paths and registering the listener, so no change can fall
    // between the two.
    std::lock_guard<std::mutex> lock(_mutex);
    present.clear();
    for (const auto &d : _devices)
        present.push_back(d->path());
    // Ids count up from 1 and are not reused, so a stale id cannot remove a newer listener.
    int id = _next_listener++;
    _listeners.emplace_back(id, std::move(sub));
    return id;
}

void VirtualBus::unsubscribe(int id)
{
    std::shared_ptr<Subscription> sub;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = std::find_if(_listeners.begin(), _listeners.end(),
                               [id](const auto &entry) { return entry.first == id; });
        if (it == _listeners.end())
            return;
        // Holds the subscription past the erase, because its lock is needed below. The bus lock is
        // released before that wait; otherwise a running listener that calls the bus would
        // deadlock with it.
        sub = it->second;
        _listeners.erase(it);
    }
    // Waits for a call in progress on another thread.
    std::lock_guard<std::recursive_mutex> lock(sub->mutex);
    // Reaches the copies that other threads are still working through, as they share this object.
    sub->active = false;
}

} // namespace HID
