#include "hid/DeviceMonitor.h"

#include "hid/PlatformBackend.h"
#include "hid/virtual/VirtualBus.h"
#include "misc/Log.h"

#include <condition_variable>
#include <mutex>

namespace HID {

struct DeviceMonitor::PrivateImpl
{
    std::mutex mutex; // guards stopRequested and hotplug
    std::condition_variable cv;
    bool stopRequested = false;
    platform::Hotplug *hotplug = nullptr; // the one run() is in, if any

    // Serialises the deliveries to addDevice/removeDevice, which come from the
    // platform on run()'s thread and from whichever thread changes the
    // virtual bus. Recursive: a subclass may add virtual devices, or call
    // stop(), from them.
    std::recursive_mutex delivery;
    // Whether changes are delivered; guarded by `delivery`. stop() clears it
    // once a delivery in progress has ended, so none comes after it returns.
    bool delivering = false;

    // Blocks until a stop request is there, and consumes it.
    void waitForStop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return stopRequested; });
        stopRequested = false;
    }

    // Delivers the source's changes until a stop request, which it consumes;
    // returns at once for one made already.
    void runHotplug(platform::Hotplug &source, const platform::PathCallback &added,
                    const platform::PathCallback &removed)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopRequested) {
                stopRequested = false;
                return;
            }
            hotplug = &source;
        }
        struct Leave
        {
            PrivateImpl &p;
            ~Leave()
            {
                std::lock_guard<std::mutex> lock(p.mutex);
                p.hotplug = nullptr;
                p.stopRequested = false;
            }
        } leave{*this};
        source.run(added, removed);
    }
};

namespace {

// Unsubscribes from the virtual bus when run() leaves, however it leaves.
class BusSubscription
{
public:
    BusSubscription(VirtualBus::Listener listener, std::vector<std::string> &present)
        : _id(VirtualBus::instance().subscribe(std::move(listener), present))
    {
    }
    ~BusSubscription() { VirtualBus::instance().unsubscribe(_id); }
    BusSubscription(const BusSubscription &) = delete;
    BusSubscription &operator=(const BusSubscription &) = delete;

private:
    int _id;
};

} // namespace

DeviceMonitor::DeviceMonitor() : _p(std::make_unique<PrivateImpl>()) {}

DeviceMonitor::~DeviceMonitor() = default;

void DeviceMonitor::enumerate()
{
    platform::enumerate([this](const std::string &path) { addDevice(path.c_str()); });
    for (const std::string &path : VirtualBus::instance().paths())
        addDevice(path.c_str());
}

void DeviceMonitor::run()
{
    // The enumeration is the hot-plug source's own list, so that a device
    // that comes or goes meanwhile is neither missed nor reported twice.
    std::unique_ptr<platform::Hotplug> hotplug = platform::createHotplug();

    auto deliver = [this](const std::string &path, bool added) {
        std::lock_guard<std::recursive_mutex> lock(_p->delivery);
        if (!_p->delivering)
            return;
        if (added)
            addDevice(path.c_str());
        else
            removeDevice(path.c_str());
    };

    // Deliveries from the bus wait until the enumeration is reported. After
    // a stop() made already, run() enumerates and returns, delivering no
    // change: stop() has returned.
    std::unique_lock<std::recursive_mutex> listing(_p->delivery);
    {
        std::lock_guard<std::mutex> lock(_p->mutex);
        _p->delivering = !_p->stopRequested;
    }
    auto report = [this](const std::string &path) { addDevice(path.c_str()); };
    if (hotplug)
        hotplug->enumerate(report);
    else
        platform::enumerate(report);
    // Subscribing and listing at once: every virtual change after the list
    // reaches the listener, none before it does, so no device is missed or
    // reported twice.
    std::vector<std::string> present;
    BusSubscription subscription(deliver, present);
    try {
        for (const std::string &path : present)
            addDevice(path.c_str());
        enumerated();
    }
    catch (...) {
        // A bus change waiting for this lock holds the subscription's: let
        // it through before the subscription ends.
        listing.unlock();
        throw;
    }
    listing.unlock();

    if (!hotplug) {
        Log::warning() << "Hot plug monitoring not supported" << std::endl;
        _p->waitForStop();
        return;
    }
    _p->runHotplug(*hotplug, [&deliver](const std::string &path) { deliver(path, true); },
                   [&deliver](const std::string &path) { deliver(path, false); });
}

void DeviceMonitor::stop()
{
    {
        std::lock_guard<std::mutex> lock(_p->mutex);
        _p->stopRequested = true;
        // Under the lock: run() clears the pointer under it before the
        // hot-plug object goes away.
        if (_p->hotplug)
            _p->hotplug->stop();
    }
    _p->cv.notify_all();
    // Waits for a delivery on another thread; one on this thread (stop()
    // called from addDevice or removeDevice) holds the lock already.
    std::lock_guard<std::recursive_mutex> lock(_p->delivery);
    _p->delivering = false;
}

} // namespace HID
