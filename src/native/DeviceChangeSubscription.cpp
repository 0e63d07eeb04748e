#include "native/DeviceChangeSubscription.h"

#include "hid/DeviceMonitor.h"
#include "misc/Log.h"
#include "native/DeviceSession.h"
#include "native/KnownDevices.h"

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
        void addDevice(const char *path) override { state_.post({DeviceEvent::Added, path, 0, {}}); }
        void removeDevice(const char *path) override { state_.post({DeviceEvent::Removed, path, 0, {}}); }
        void enumerated() override { state_.post({DeviceEvent::Enumerated, {}, 0, {}}); }

    private:
        State &state_;
    };

    State(Handler h, uint32_t kinds)
        : handler(std::move(h)), monitor(*this),
          devices(
              kinds & BatteryChanges, [this](DeviceEvent event) { post(std::move(event)); },
              [this](DeviceChangedCallbackType type, const std::shared_ptr<DeviceInfo> &device) { report(type, device); })
    {
    }

    void post(DeviceEvent event)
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
            DeviceEvent event;
            {
                std::unique_lock<std::mutex> lock(mutex);
                const auto due = devices.nextDue();
                auto ready = [this] { return closed || !queue.empty(); };
                if (due)
                    cv.wait_until(lock, *due, ready);
                else
                    cv.wait(lock, ready);
                if (closed)
                    break;
                if (queue.empty()) {
                    lock.unlock();
                    devices.reportDue();
                    continue;
                }
                event = std::move(queue.front());
                queue.pop_front();
            }
            if (event.kind == DeviceEvent::Enumerated) {
                devices.startReporting();
                reportStart(nullptr);
            }
            else {
                devices.apply(event);
            }
        }
        // The receivers' notification flags go back as they were.
        devices.endWatches();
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
            devices.endWatches();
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
    Monitor monitor;
    std::mutex mutex; // guards queue, closed, workerId and workerDone
    std::condition_variable cv;
    std::deque<DeviceEvent> queue;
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
    KnownDevices devices;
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
