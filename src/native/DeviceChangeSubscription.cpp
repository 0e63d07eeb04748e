#include "native/DeviceChangeSubscription.h"

#include "hid/DeviceMonitor.h"
#include "misc/Log.h"
#include "hidpp/SimpleDispatcher.h"
#include "hidpp20/Device.h"
#include "hidpp20/IRoot.h"
#include "native/BatteryState.h"
#include "native/DeviceFailures.h"
#include "native/DeviceSession.h"
#include "native/HIDPPDeviceManager.h"
#include "native/DeviceWatch.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace TavloNative {

namespace {

// What the monitor reports, in order; the worker acts on it.
struct PathEvent
{
    enum Kind { Added, Removed, Enumerated, Linked, Unlinked, Battery } kind;
    std::string path;
    uint8_t index = 0;           // Linked, Unlinked, Battery: the device behind the path
    std::vector<uint8_t> params; // Battery: the notification's parameters
};

using Clock = std::chrono::steady_clock;

// A burst of battery notifications reaches the host as at most one change
// per device in this time, its last state within it.
constexpr std::chrono::milliseconds BatteryInterval{500};

// What the worker keeps of one device's battery while battery changes are
// asked for.
struct BatteryWatch
{
    uint16_t featureId = 0;
    HIDPP::Dispatcher::listener_iterator handler;
    BatteryInfo last;                   // the last state told, zeros before any
    std::optional<Clock::time_point> reported; // when the last change went out
    std::optional<BatteryInfo> pending; // a state held back, due at reported + interval
};

} // namespace

struct DeviceChangeSubscription::State
{
    // Hands the monitor's reports to the worker: they come from run()'s
    // thread and from whichever thread changes the virtual bus, and must not
    // wait for a device to be probed.
    class Monitor : public HID::DeviceMonitor
    {
    public:
        explicit Monitor(State &state) : state_(state) {}

    protected:
        void addDevice(const char *path) override { state_.post({PathEvent::Added, path, 0, {}}); }
        void removeDevice(const char *path) override { state_.post({PathEvent::Removed, path, 0, {}}); }
        void enumerated() override { state_.post({PathEvent::Enumerated, {}, 0, {}}); }

    private:
        State &state_;
    };

    State(Handler h, uint32_t kinds) : handler(std::move(h)), battery(kinds & BatteryChanges), monitor(*this) {}

    void post(PathEvent event)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (closed)
                return;
            queue.push_back(std::move(event));
        }
        cv.notify_all();
    }

    bool isClosed()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return closed;
    }

    void runMonitor()
    {
        try {
            monitor.run();
        }
        catch (const std::exception &e) {
            // A failure of the listing goes to the subscriber, a later one
            // to the log.
            if (!reportStart(std::current_exception()) || !startAwaited)
                Log::error() << "Device changes no longer watched: " << e.what() << std::endl;
        }
        // Stopped before it listed anything (unsubscribed at once).
        reportStart(nullptr);
    }

    // The end of the start, once: the devices present probed, or the listing
    // failed. False when it was reported already.
    bool reportStart(std::exception_ptr failure)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (begun)
            return false;
        begun = true;
        if (failure)
            started.set_exception(failure);
        else
            started.set_value();
        return true;
    }

    void work()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            workerId = std::this_thread::get_id();
        }
        for (;;) {
            PathEvent event;
            {
                std::unique_lock<std::mutex> lock(mutex);
                const std::optional<Clock::time_point> due = nextBatteryDue();
                auto ready = [this] { return closed || !queue.empty(); };
                if (due)
                    cv.wait_until(lock, *due, ready);
                else
                    cv.wait(lock, ready);
                if (closed)
                    break;
                if (queue.empty()) {
                    lock.unlock();
                    reportDueBatteries();
                    continue;
                }
                event = std::move(queue.front());
                queue.pop_front();
            }
            switch (event.kind) {
            case PathEvent::Added:
                pathAdded(event.path);
                break;
            case PathEvent::Removed:
                pathRemoved(event.path);
                break;
            case PathEvent::Enumerated:
                listedStart = true;
                reportStart(nullptr);
                break;
            case PathEvent::Linked:
            case PathEvent::Unlinked:
                linkChanged(event.path, event.index, event.kind == PathEvent::Linked);
                break;
            case PathEvent::Battery:
                batteryChanged(event.path, event.index, event.params);
                break;
            }
        }
        // The receivers' notification flags go back as they were.
        watches.clear();
        {
            std::lock_guard<std::mutex> lock(mutex);
            workerDone = true;
        }
        cv.notify_all();
    }

    // Unsubscribes; see DeviceChangeSubscription::Unsubscribe. Several
    // threads may call it at once, the worker (inside the handler) too.
    void stop()
    {
        bool onWorker;
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
            onWorker = workerId == std::this_thread::get_id();
        }
        cv.notify_all();
        // Inside the handler: the receivers' flags go back now, as a join
        // would have them, and the worker ends once the handler returns.
        if (onWorker)
            watches.clear();
        // Neither the handler itself nor a thread that holds a device (the
        // worker may wait for that device) waits for the worker: it ends
        // by itself, and gives the receivers' flags back as it does.
        const bool mayWait = !onWorker && !DeviceSession::heldByThisThread();
        {
            // Whoever else is stopping finishes first.
            std::unique_lock<std::mutex> lock(stopping, std::defer_lock);
            if (mayWait)
                lock.lock();
            else if (!lock.try_lock())
                return;
            if (!stopped) {
                stopped = true;
                stopThreads();
                if (!mayWait)
                    worker.detach();
                else if (worker.joinable())
                    worker.join();
            }
        }
        if (!mayWait)
            return;
        // Stopped from inside the handler, which may still be running.
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return workerDone; });
    }

    void stopThreads()
    {
        // The monitor only queues, so it never waits for the worker.
        monitor.stop();
        if (monitorThread.joinable())
            monitorThread.join();
    }

    // A receiver's link changes, and with battery changes asked for every
    // device's battery notifications, come from a watch opened before its
    // devices are listed, so that none is missed in between.
    void watch(const std::string &path)
    {
        if (watches.count(path))
            return;
        try {
            auto watch = DeviceWatch::open(
                path,
                [this, path](HIDPP::DeviceIndex index, bool linked) {
                    post({linked ? PathEvent::Linked : PathEvent::Unlinked, path, uint8_t(index), {}});
                },
                battery);
            if (watch)
                watches[path] = std::move(watch);
        }
        catch (const std::exception &e) {
            Log::warning() << "Link changes of " << path << " not watched: " << e.what() << std::endl;
        }
    }

    // A paired device switched on or off (or paired): acted on when its
    // state changes, so that the notifications a listing makes the receiver
    // send change nothing.
    void linkChanged(const std::string &path, uint8_t index, bool linked)
    {
        std::optional<bool> &state = links[path][index];
        if (state == linked)
            return;
        state = linked;
        std::vector<std::shared_ptr<DeviceInfo>> &devices = known[path];
        for (auto it = devices.begin(); it != devices.end(); ++it) {
            if ((*it)->Index != index)
                continue;
            if (!linked) {
                std::shared_ptr<DeviceInfo> gone = *it;
                devices.erase(it);
                unwatchBattery(path, index);
                report(DeviceChangedCallbackType::DeviceRemoved, gone);
            }
            return;
        }
        if (linked)
            listPath(path);
    }

    // The devices behind a path that has come, listed as enumeration lists
    // them; those present at the start are known but no change.
    void pathAdded(const std::string &path)
    {
        watch(path);
        listPath(path);
    }

    void listPath(const std::string &path)
    {
        std::shared_ptr<DeviceInfoList> found;
        try {
            found = HIDPPDeviceManager().EnumeratePath(path.c_str());
        }
        catch (const std::exception &e) {
            // As enumeration would end with it; here it hides no other device.
            Log::error() << "Device " << path << " not listed: " << e.what() << std::endl;
            return;
        }
        std::vector<std::shared_ptr<DeviceInfo>> &devices = known[path];
        for (const std::shared_ptr<DeviceInfo> &device : *found) {
            bool listed = false;
            for (const auto &d : devices)
                listed = listed || d->Index == device->Index;
            if (listed)
                continue;
            devices.push_back(device);
            watchBattery(path, *device);
            if (listedStart)
                report(DeviceChangedCallbackType::DeviceAdded, device);
        }
    }

    void pathRemoved(const std::string &path)
    {
        batteries.erase(path);
        watches.erase(path);
        links.erase(path);
        auto it = known.find(path);
        if (it == known.end())
            return;
        std::vector<std::shared_ptr<DeviceInfo>> devices = std::move(it->second);
        known.erase(it);
        for (const std::shared_ptr<DeviceInfo> &device : devices)
            report(DeviceChangedCallbackType::DeviceRemoved, device);
    }

    // Which battery feature GetBatteryVoltage reads for the device, and its
    // notifications from then on. A device without one, or that does not
    // answer now, gives no battery changes.
    void watchBattery(const std::string &path, const DeviceInfo &device)
    {
        auto w = watches.find(path);
        if (!battery || w == watches.end())
            return;
        std::optional<std::pair<uint16_t, uint8_t>> feature;
        unlessDeviceFails(false, [&] {
            DeviceSession session(path, static_cast<HIDPP::DeviceIndex>(device.Index));
            HIDPP20::Device dev(&session.link(), session.index());
            HIDPP20::IRoot root(&dev);
            for (uint16_t id : BatteryState::Features) {
                if (const uint8_t index = root.getFeature(id, nullptr, nullptr)) {
                    feature.emplace(id, index);
                    break;
                }
            }
            return true;
        });
        if (!feature)
            return;
        BatteryWatch &watch = batteries[path][device.Index];
        watch.featureId = feature->first;
        const uint8_t index = device.Index;
        watch.handler = w->second->watchFeature(static_cast<HIDPP::DeviceIndex>(index), feature->second,
                                                [this, path, index](const std::vector<uint8_t> &params) {
                                                    post({PathEvent::Battery, path, index, params});
                                                });
    }

    void unwatchBattery(const std::string &path, uint8_t index)
    {
        auto byPath = batteries.find(path);
        if (byPath == batteries.end())
            return;
        auto it = byPath->second.find(index);
        if (it == byPath->second.end())
            return;
        auto w = watches.find(path);
        if (w != watches.end())
            w->second->unwatchFeature(it->second.handler);
        byPath->second.erase(it);
    }

    // A battery notification: the state it tells goes out at once, or when
    // the device's interval since its last change has passed.
    void batteryChanged(const std::string &path, uint8_t index, const std::vector<uint8_t> &params)
    {
        auto byPath = batteries.find(path);
        if (byPath == batteries.end() || !byPath->second.count(index))
            return;
        BatteryWatch &watch = byPath->second[index];
        const std::optional<BatteryInfo> state = BatteryState::fromNotification(watch.featureId, params, watch.last);
        if (!state)
            return;
        const Clock::time_point now = Clock::now();
        if (watch.reported && now < *watch.reported + BatteryInterval) {
            watch.pending = state;
            return;
        }
        reportBattery(path, index, watch, *state, now);
    }

    void reportBattery(const std::string &path, uint8_t index, BatteryWatch &watch, const BatteryInfo &state,
                       Clock::time_point now)
    {
        watch.last = state;
        watch.reported = now;
        watch.pending.reset();
        for (const std::shared_ptr<DeviceInfo> &known : this->known[path]) {
            if (known->Index != index)
                continue;
            auto changed = std::make_shared<DeviceInfo>(*known);
            changed->BatteryInfo = std::make_shared<BatteryInfo>(state);
            report(DeviceChangedCallbackType::BatteryChanged, changed);
            return;
        }
    }

    std::optional<Clock::time_point> nextBatteryDue() const
    {
        std::optional<Clock::time_point> due;
        for (const auto &byPath : batteries)
            for (const auto &entry : byPath.second)
                if (entry.second.pending && entry.second.reported) {
                    const Clock::time_point at = *entry.second.reported + BatteryInterval;
                    if (!due || at < *due)
                        due = at;
                }
        return due;
    }

    void reportDueBatteries()
    {
        const Clock::time_point now = Clock::now();
        for (auto &byPath : batteries)
            for (auto &entry : byPath.second)
                if (entry.second.pending && entry.second.reported &&
                    now >= *entry.second.reported + BatteryInterval)
                    reportBattery(byPath.first, entry.first, entry.second, *entry.second.pending, now);
    }

    void report(DeviceChangedCallbackType type, const std::shared_ptr<DeviceInfo> &device)
    {
        if (isClosed())
            return;
        try {
            handler(type, device->Path, device->Index, device);
        }
        catch (const std::exception &e) {
            Log::error() << "Device change handler failed: " << e.what() << std::endl;
        }
    }

    Handler handler;
    const bool battery; // battery changes asked for
    Monitor monitor;
    std::mutex mutex; // guards queue, closed, workerId and workerDone
    std::condition_variable cv;
    std::deque<PathEvent> queue;
    bool closed = false;
    bool begun = false; // `started` is set
    bool startAwaited = true; // the subscriber waits for `started`; set before the threads start
    std::promise<void> started;
    std::thread monitorThread;
    std::thread worker;
    std::thread::id workerId; // set by the worker itself
    bool workerDone = false;  // the handler never runs again
    // One caller stops the threads; others wait for the worker to end.
    std::mutex stopping;
    bool stopped = false; // guarded by stopping
    // The worker's alone.
    bool listedStart = false;
    std::map<std::string, std::vector<std::shared_ptr<DeviceInfo>>> known;
    std::map<std::string, std::unique_ptr<DeviceWatch>> watches;
    std::map<std::string, std::map<uint8_t, BatteryWatch>> batteries;
    std::map<std::string, std::map<uint8_t, std::optional<bool>>> links;
};

DeviceChangeSubscription::DeviceChangeSubscription(Handler handler, uint32_t kinds)
    : state_(std::make_shared<State>(std::move(handler), kinds))
{
    // Each thread holds the state, which so outlives a worker that was left
    // to end by itself (unsubscribed from inside the handler).
    std::shared_ptr<State> state = state_;
    state_->worker = std::thread([state] { state->work(); });
    try {
        std::future<void> started = state_->started.get_future();
        state_->startAwaited = !DeviceSession::heldByThisThread();
        state_->monitorThread = std::thread([state] { state->runMonitor(); });
        // Once the devices present are known, every change is reported, their
        // removal too. A thread that holds a device does not wait for the
        // listing, which may need that device: it starts as the subscription
        // returns, and a failure of it goes to the log.
        if (state_->startAwaited)
            started.get();
    }
    catch (...) {
        Unsubscribe();
        throw;
    }
}

DeviceChangeSubscription::~DeviceChangeSubscription() { Unsubscribe(); }

void DeviceChangeSubscription::Unsubscribe() { state_->stop(); }

} // namespace TavloNative
