// The operations meant for other threads, under pressure: interruptRead while
// reads come and go, a device removed under a blocked wait, DeviceMonitor
// run/stop with the bus changing from several threads, and host operations
// on different devices at the same time. The ThreadSanitizer leg runs these.

#include "FaultBus.h"

#include "hid/DeviceMonitor.h"
#include "hidpp/SimpleDispatcher.h"
#include "support/QueuedAnswerDevice.h"
#include "support/Watchdog.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <numeric>
#include <mutex>
#include <system_error>
#include <thread>

using namespace TavloNative;

namespace {

using Threads = FaultBus;

TEST_F(Threads, InterruptionsFromAnotherThreadEndEveryUnlimitedRead)
{
    QueuedAnswerDevice dev(false); // real waits
    HIDPP::SimpleDispatcher dispatcher(dev.path().c_str());
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        while (!done)
            dispatcher.interruptRead();
    });
    // Each report carries its number, so that a report lost, read twice or
    // out of turn under the interruptions shows.
    std::atomic<int> sent{0};
    std::thread sender([&] {
        for (uint8_t n = 0; n < 50 && !done; ++n, ++sent)
            dev.queueUnsolicited({0x10, 0x01, 0x41, 0x04, n, 0x00, 0x00});
    });
    std::vector<int> numbers;
    int timeouts = 0;
    for (int i = 0; i < 200; ++i) {
        try {
            numbers.push_back(dispatcher.readReport(-1).parametersBegin()[0]);
        }
        catch (const HIDPP::Dispatcher::TimeoutError &) {
            ++timeouts;
        }
    }
    done = true;
    interrupter.join();
    sender.join();
    EXPECT_GT(timeouts, 0);

    // What was sent and not read yet is still there: one interruption may be
    // left over for the next read.
    for (int timedOut = 0; int(numbers.size()) < sent && timedOut < 2;) {
        try {
            numbers.push_back(dispatcher.readReport(1000).parametersBegin()[0]);
        }
        catch (const HIDPP::Dispatcher::TimeoutError &) {
            ++timedOut;
        }
    }
    std::vector<int> expected(sent);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(numbers, expected);
}

TEST_F(Threads, RemovalFromAnotherThreadEndsABlockedWait)
{
    for (int i = 0; i < 20; ++i) {
        auto device = add("silent", std::make_shared<FaultyModel>(nullptr));
        // The wait has to block for real; with immediate timeouts it could end before the removal
        // arrives.
        device->setImmediateTimeouts(false);
        HIDPP::SimpleDispatcher dispatcher(device->path().c_str());
        // The request is sent before the remover starts, so the write still meets a present device
        // and ENODEV can come from the wait alone.
        auto response = dispatcher.sendRequest(HIDPP::Report(HIDPP::Report::Short, HIDPP::Direct, 0, 1, 1));
        std::thread remover([&] { HID::VirtualBus::instance().remove(device->path()); });
        try {
            response->wait(-1);
            ADD_FAILURE() << "a removed device answered";
        }
        catch (const std::system_error &e) {
            EXPECT_EQ(e.code().value(), ENODEV);
        }
        // The join also makes sure that "silent" has left the bus before the next round adds a
        // device of the same name.
        remover.join();
    }
}

// Keeps what the monitor reports about virtual devices, per path, and lets
// the test wait until the devices present at the start are listed.
class Recorder : public HID::DeviceMonitor
{
public:
    std::map<std::string, std::string> events() const
    {
        // The copy is made under the lock, since record() may be appending on a thread that
        // changes the bus.
        std::lock_guard<std::mutex> lock(_mutex);
        return _events;
    }

    // Waits up to ten seconds until run() has listed the devices present.
    bool waitUntilListed()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _cv.wait_for(lock, std::chrono::seconds(10), [this] { return _listed; });
    }

protected:
    void addDevice(const char *path) override { record(path, '+'); }
    void removeDevice(const char *path) override { record(path, '-'); }
    void enumerated() override
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _listed = true;
        }
        _cv.notify_all();
    }

private:
    // Appends one character per event, so a device that came and went reads "+-" and a doubled
    // arrival would read "++". Paths outside "sim:" are dropped, which keeps the machine's own
    // devices out of the result.
    void record(const std::string &path, char what)
    {
        if (path.compare(0, 4, "sim:") != 0)
            return;
        std::lock_guard<std::mutex> lock(_mutex);
        _events[path] += what;
    }

    mutable std::mutex _mutex;
    std::condition_variable _cv;
    bool _listed = false;
    std::map<std::string, std::string> _events;
};

TEST_F(Threads, TheMonitorSeesEveryChangeOnceWhileTheBusChangesFromSeveralThreads)
{
    Recorder monitor;
    std::thread runner([&] { monitor.run(); });
    // From here on every change of the bus is delivered before it returns.
    const bool listed = monitor.waitUntilListed();
    std::map<std::string, std::string> expected;
    if (listed) {
        std::vector<std::thread> changers;
        for (int t = 0; t < 3; ++t) {
            changers.emplace_back([t] {
                for (int i = 0; i < 30; ++i) {
                    const std::string name = "hot" + std::to_string(t) + "-" + std::to_string(i);
                    HID::VirtualBus::instance().add(
                        {name, 0x1209, 0x5201, "Fjell", name, {{sim::Collections::keyboard()}}}, nullptr);
                    if (i % 3 != 2)
                        HID::VirtualBus::instance().remove("sim:" + name);
                }
            });
            for (int i = 0; i < 30; ++i)
                expected["sim:hot" + std::to_string(t) + "-" + std::to_string(i)] = i % 3 != 2 ? "+-" : "+";
        }
        for (auto &t : changers)
            t.join();
    }
    monitor.stop();
    runner.join();
    ASSERT_TRUE(listed) << "run() never listed the devices present";

    // Every device once on arrival and, if it left, once on removal after it.
    EXPECT_EQ(monitor.events(), expected);
}

TEST_F(Threads, StopFromAnotherThreadAlwaysEndsRun)
{
    runWithWatchdog("stop() from another thread while run() starts", std::chrono::seconds(20), [] {
        for (int i = 0; i < 30; ++i) {
            Recorder monitor;
            std::thread runner([&] { monitor.run(); });
            std::thread stopper([&] { monitor.stop(); });
            stopper.join();
            runner.join();
        }
    });
}

TEST_F(Threads, HostOperationsOnDifferentDevicesRunAtTheSameTime)
{
    std::vector<std::shared_ptr<HID::VirtualDevice>> devices;
    for (int t = 0; t < 3; ++t)
        devices.push_back(add("mouse" + std::to_string(t),
                              std::make_shared<sim::Hidpp20Device>(mouse("Mouse " + std::to_string(t)))));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            const HostString path = hostPath(devices[t]);
            for (int i = 0; i < 15; ++i) {
                auto battery = std::make_shared<BatteryInfo>();
                auto props = std::make_shared<DevicePropertyInfo>();
                // The property query is skipped when the battery query fails or gives another
                // voltage, so a round adds at most one failure; 3 threads of 15 rounds make 45
                // rounds.
                if (!HIDPPWrapper::GetBatteryInfo(path, 0xFF, battery) || battery->Voltage != 3950 ||
                    !HIDPPWrapper::GetDeviceProperty(path, 0xFF, props))
                    ++failures;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    // Checked after the joins, when no host operation is running any more.
    for (auto &device : devices)
        expectNothingOpen(device);
}

} // namespace
