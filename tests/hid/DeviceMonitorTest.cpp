// DeviceMonitor: enumeration order, run/stop, and virtual hot-plug while running.

#include "hid/DeviceMonitor.h"
#include "hid/PlatformBackend.h"
#include "hid/virtual/VirtualBus.h"
#include "misc/Log.h"
#include "support/Descriptors.h"
#include "support/LogCapture.h"
#include "support/RecordingMonitor.h"

#ifdef __linux__
#include "hid/linux/HidrawSettings.h"
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

// The virtual devices only: the machine's own (if it has any) are left out.
class SimMonitor : public RecordingMonitor
{
public:
    SimMonitor() : RecordingMonitor("sim:") {}
};

class DeviceMonitorTest : public testing::Test
{
protected:
    // The bus is one instance shared by all tests, so devices left on it would show up in the next
    // test's enumeration.
    ~DeviceMonitorTest() override { HID::VirtualBus::instance().clear(); }

    // Static, so that the monitor class local to the last test can call it without a fixture
    // object. The device has no model, as these tests look at arrivals and removals alone.
    static void add(const std::string &name)
    {
        HID::VirtualBus::instance().add(descriptors::virtualDevice(name, {descriptors::keyboard()}),
                                        nullptr);
    }
};

// run() with the platform's hot-plug notifications, and without them.
enum class Hotplug { Platform, None };

class DeviceMonitorRunThreads : public DeviceMonitorTest, public testing::WithParamInterface<Hotplug>
{
protected:
    // Brings the platform into the state the parameter asks for, then checks that it got there. On
    // Linux the None case is forced by settings whose openUevents fails with EACCES; elsewhere
    // nothing is forced, and a case that does not match the platform is skipped.
    void SetUp() override
    {
        if (GetParam() == Hotplug::None) {
#ifdef __linux__
            HID::HidrawSettings settings = HID::HidrawSettings::current();
            settings.openUevents = [] {
                errno = EACCES;
                return -1;
            };
            HID::HidrawSettings::set(settings);
#endif
        }
        // The created object is dropped at once; what counts is whether it is null, which stands
        // for no hot-plug support.
        const bool hasHotplug = HID::platform::createHotplug() != nullptr;
        if (hasHotplug != (GetParam() == Hotplug::Platform))
            GTEST_SKIP() << "this platform cannot run the case";
    }
    void TearDown() override
    {
#ifdef __linux__
        // The settings are global, so the failing openUevents must not reach the next test. This
        // also runs when SetUp() has skipped the case.
        HID::HidrawSettings::reset();
#endif
    }

    // What run() alone writes to the log.
    std::vector<std::string> expectedRunLog() const
    {
        // Without hot-plug support run() gives one warning and goes on, so virtual devices are
        // still delivered.
        if (GetParam() == Hotplug::None)
            return {"[warning] Hot plug monitoring not supported"};
        return {};
    }
};

INSTANTIATE_TEST_SUITE_P(, DeviceMonitorRunThreads, testing::Values(Hotplug::Platform, Hotplug::None),
                         [](const auto &info) {
                             return info.param == Hotplug::Platform ? "PlatformHotplug" : "NoHotplug";
                         });

} // namespace

TEST_F(DeviceMonitorTest, EnumeratesVirtualDevicesInTheOrderAddedOncePerCall)
{
    SimMonitor none;
    none.enumerate();
    EXPECT_TRUE(none.events().empty());

    add("b");
    add("a");
    add("c");
    // Removing and adding "a" again moves it to the end, so the order becomes b, c, a. The second
    // enumerate() lists the same three again, since enumeration does not remember what it has
    // reported.
    HID::VirtualBus::instance().remove("sim:a");
    add("a");
    SimMonitor monitor;
    monitor.enumerate();
    monitor.enumerate();
    EXPECT_THAT(monitor.events(),
                ElementsAre("+sim:b", "+sim:c", "+sim:a", "+sim:b", "+sim:c", "+sim:a"));
}

TEST_P(DeviceMonitorRunThreads, StopBeforeRunLetsRunReturnAfterItsEnumeration)
{
    add("kbd");
    LogCapture log;
    Log::init("warning");
    SimMonitor monitor;
    // No run() is active yet, so the request has to be kept until the next one; otherwise the call
    // below would not return.
    monitor.stop();
    monitor.run();
    EXPECT_THAT(monitor.events(), ElementsAre("+sim:kbd"));
    EXPECT_EQ(log.lines(), expectedRunLog());
}

TEST_P(DeviceMonitorRunThreads, AfterAStopBeforeRunNoChangeIsDelivered)
{
    // A device that arrives once the enumeration is reported would come
    // after stop() has returned.
    class ArrivingMonitor : public SimMonitor
    {
    protected:
        // Called after the enumeration has been reported, which puts the arrival inside run() and
        // after the stop request.
        void enumerated() override
        {
            HID::VirtualBus::instance().add(descriptors::virtualDevice("late", {descriptors::keyboard()}),
                                            nullptr);
        }
    };
    add("kbd");
    ArrivingMonitor monitor;
    monitor.stop();
    monitor.run();
    EXPECT_THAT(monitor.events(), ElementsAre("+sim:kbd"));
    // Shows that the late device did reach the bus, so its missing event is due to the stop and
    // not to a failed add.
    EXPECT_TRUE(HID::VirtualBus::instance().find("sim:late"));
}

TEST_P(DeviceMonitorRunThreads, RunConsumesTheStopRequest)
{
    SimMonitor monitor;
    monitor.stop();
    monitor.run();
    // A second run waits for a stop of its own.
    auto second = std::async(std::launch::async, [&] { monitor.run(); });
    // Had the first run left the stop request in place, the second would return right after its
    // enumeration and be ready within this time.
    EXPECT_EQ(second.wait_for(20ms), std::future_status::timeout);
    monitor.stop();
    EXPECT_EQ(second.wait_for(10s), std::future_status::ready);
    // get() passes on an exception thrown by run(), which waiting alone would hide.
    second.get();
}

TEST_P(DeviceMonitorRunThreads, DeliversVirtualArrivalsAndRemovalsWhileRunning)
{
    add("first");
    SimMonitor monitor;
    auto running = std::async(std::launch::async, [&] { monitor.run(); });
    ASSERT_TRUE(monitor.waitFor(1)); // enumerated, so listening

    add("second");
    HID::VirtualBus::instance().remove("sim:first");
    // Delivered on the thread that changed the bus, before it goes on.
    EXPECT_THAT(monitor.events(), ElementsAre("+sim:first", "+sim:second", "-sim:first"));

    monitor.stop();
    ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
    running.get();
    // These changes come after run() has returned, so the count stays at the three events seen
    // above.
    add("late");
    HID::VirtualBus::instance().remove("sim:second");
    EXPECT_EQ(monitor.events().size(), 3u);
}

TEST_P(DeviceMonitorRunThreads, NoDeviceIsMissedOrReportedTwiceWhileRunStarts)
{
    // Devices arrive while run() enumerates: each must be reported exactly once.
    SimMonitor monitor;
    auto running = std::async(std::launch::async, [&] { monitor.run(); });
    // These adds race with the enumeration, so a device may be both listed and announced as an
    // arrival; the monitor has to report it once.
    for (int i = 0; i < 50; ++i)
        add("d" + std::to_string(i));
    ASSERT_TRUE(monitor.waitFor(50));
    monitor.stop();
    running.get();
    std::vector<std::string> events = monitor.events();
    // Sorting puts equal events side by side, where adjacent_find sees them. No duplicates
    // together with a size of 50 means one event for each of the 50 devices.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(std::adjacent_find(events.begin(), events.end()), events.end());
    EXPECT_EQ(events.size(), 50u);
}

TEST_P(DeviceMonitorRunThreads, AnAddDeviceThatThrowsWhileTheBusChangesEndsRunWithoutAHang)
{
    // addDevice throws for a device present at the start while another
    // thread's arrival is waiting to be delivered.
    class ThrowingMonitor : public HID::DeviceMonitor
    {
    public:
        // Fulfilled once the other thread's add() has returned, which tells the test that the
        // arrival is not stuck behind the failed delivery.
        std::promise<void> arrived;

    protected:
        void addDevice(const char *path) override
        {
            if (std::string(path) != "sim:present")
                return;
            // Detached because this call is about to leave by an exception, while the thread's
            // add() may still be waiting for it to end.
            std::thread([this] {
                add("arriving");
                arrived.set_value();
            }).detach();
            std::this_thread::sleep_for(100ms); // the arrival waits for this delivery
            throw std::runtime_error("host failure");
        }
        void removeDevice(const char *) override {}
    };
    add("present");
    ThrowingMonitor monitor;
    // Taken before run(), so the future is ready for use once the exception has come through.
    std::future<void> arrival = monitor.arrived.get_future();
    EXPECT_THROW(monitor.run(), std::runtime_error);
    // The detached thread still uses the monitor's promise, so this wait comes before the monitor
    // goes out of scope.
    EXPECT_EQ(arrival.wait_for(10s), std::future_status::ready) << "the arriving device's add hangs";
}
