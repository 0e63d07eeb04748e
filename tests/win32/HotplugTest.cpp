// DeviceMonitor::run on the Win32 backend: arrivals and removals from the
// Configuration Manager's notifications, or from a message-only window where
// the system lacks them, reported as enumerate() names devices.

#include "Win32Fixture.h"
#include "hid/DeviceMonitor.h"
#include "hid/PlatformBackend.h"
#include "hid/windows/Win32Hotplug.h"
#include "support/Descriptors.h"
#include "support/RecordingMonitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Where the monitor's notifications come from; every test below runs once with each.
enum class Source { ConfigManager, Window };

class Win32HotplugThreads : public Win32Test, public testing::WithParamInterface<Source>
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        // Set before any monitor runs, since run() has to find the system in this state when it
        // registers.
        emu().setConfigManagerNotifications(GetParam() == Source::ConfigManager);
    }

    // A physical device with `collections` HID interfaces; returns their paths.
    std::vector<std::u16string> plug(const std::u16string &id, int collections = 1)
    {
        HID::ReportDescriptor descriptor;
        // One descriptor entry per collection, which addDevice turns into one interface path each,
        // all under the same parent.
        for (int i = 0; i < collections; ++i)
            descriptor.push_back(descriptors::keyboard());
        return addDevice(id, descriptor);
    }

    // Runs the monitor on a thread of its own until stopped, once the
    // devices present before, one more added here, show that it is registered.
    void start(RecordingMonitor &monitor, std::size_t present = 0)
    {
        // present must be the number of devices plugged before this call: with two, the wait below
        // is for three events.
        plug(u"USB\\VID_1209&PID_0001\\BEFORE");
        // The thread uses the caller's monitor by reference, so run() must have ended before the
        // test's monitor is destroyed.
        _running = std::async(std::launch::async, [&monitor] { monitor.run(); });
        ASSERT_TRUE(monitor.waitFor(present + 1));
        ASSERT_THAT(monitor.events(), Contains("+USB\\VID_1209&PID_0001\\BEFORE"));
    }

    void stop(RecordingMonitor &monitor)
    {
        monitor.stop();
        // A run() that does not return in time is reported as a failure; get() then passes on
        // whatever exception run() threw.
        ASSERT_EQ(_running.wait_for(10s), std::future_status::ready);
        _running.get();
    }

    std::future<void> _running;
};

INSTANTIATE_TEST_SUITE_P(, Win32HotplugThreads, testing::Values(Source::ConfigManager, Source::Window),
                         [](const auto &info) {
                             return info.param == Source::ConfigManager ? "ConfigManager" : "Window";
                         });

TEST_P(Win32HotplugThreads, RegistersForTheHidClassInTheWayTheSystemHas)
{
    RecordingMonitor monitor;
    start(monitor);
    if (GetParam() == Source::ConfigManager) {
        EXPECT_THAT(emu().calls("CM_Register_Notification"), ElementsAre("CM_Register_Notification(416, 0)"));
        EXPECT_THAT(emu().calls("CreateWindowExW"), IsEmpty());
    }
    else {
        EXPECT_THAT(emu().calls("CM_Register_Notification"), IsEmpty());
        EXPECT_THAT(emu().calls("CreateWindowExW"), ElementsAre("CreateWindowExW(HWND_MESSAGE)"));
        EXPECT_THAT(emu().calls("RegisterDeviceNotificationW"), ElementsAre("RegisterDeviceNotificationW(0)"));
    }
    stop(monitor);
    // Unregistered, the window gone with its class (the fixture checks that
    // no handle is left).
    if (GetParam() == Source::ConfigManager)
        EXPECT_THAT(emu().calls("CM_Unregister_Notification"), ElementsAre("CM_Unregister_Notification()"));
    else
        EXPECT_THAT(emu().calls("UnregisterDeviceNotification"), ElementsAre("UnregisterDeviceNotification()"));
}

TEST_P(Win32HotplugThreads, AnArrivalIsReportedOnceAsTheParentNodeThatEnumerationGives)
{
    RecordingMonitor monitor;
    start(monitor);
    // Three interfaces arrive under one parent, and they must add one event, not three.
    plug(u"USB\\VID_1209&PID_5201\\RECEIVER", 3);
    ASSERT_TRUE(monitor.waitFor(2));

    std::vector<std::string> listed;
    // Lists the devices independently of the monitor, to show that both give the same names.
    HID::platform::enumerate([&](const std::string &path) { listed.push_back(path); });
    EXPECT_THAT(listed, ElementsAre("USB\\VID_1209&PID_0001\\BEFORE", "USB\\VID_1209&PID_5201\\RECEIVER"));
    stop(monitor);
    EXPECT_THAT(monitor.events(),
                ElementsAre("+USB\\VID_1209&PID_0001\\BEFORE", "+USB\\VID_1209&PID_5201\\RECEIVER"));
}

TEST_P(Win32HotplugThreads, ADeviceIsRemovedWithItsLastInterface)
{
    const std::vector<std::u16string> receiver = plug(u"USB\\RECEIVER", 2);
    const std::vector<std::u16string> mouse = plug(u"USB\\MOUSE");
    RecordingMonitor monitor;
    // The two devices above and the one added by start() make three events, so the mouse's removal
    // is the fourth and the receiver's the fifth.
    start(monitor, 2);

    // One of two interfaces leaves: the device stays. The mouse's removal
    // after it shows that the first one was taken and reported nothing.
    emu().removeInterface(receiver[0]);
    emu().removeInterface(mouse[0]);
    ASSERT_TRUE(monitor.waitFor(4));
    emu().removeInterface(receiver[1]);
    ASSERT_TRUE(monitor.waitFor(5));
    stop(monitor);
    EXPECT_THAT(monitor.events(), ElementsAre("+USB\\RECEIVER", "+USB\\MOUSE",
                                              "+USB\\VID_1209&PID_0001\\BEFORE", "-USB\\MOUSE",
                                              "-USB\\RECEIVER"));
}

TEST_P(Win32HotplugThreads, AnInterfaceThatCannotBeLookedUpHidesNoOtherDevice)
{
    RecordingMonitor monitor;
    start(monitor);
    // Gone again before its node was read: skipped.
    emu().failCall("SetupDiOpenDeviceInterfaceW", 0xE0000216); // no such device interface
    // The injected failure hits the first open after it, which is this device's; the one for the
    // next device succeeds. It is set after start() so that the device added there does not use it
    // up.
    plug(u"USB\\GONE");
    plug(u"USB\\KEPT");
    ASSERT_TRUE(monitor.waitFor(2));
    stop(monitor);
    EXPECT_THAT(monitor.events(), ElementsAre("+USB\\VID_1209&PID_0001\\BEFORE", "+USB\\KEPT"));
}

TEST_P(Win32HotplugThreads, ADeviceThatComesAndGoesBeforeItSettlesIsNotReported)
{
    RecordingMonitor monitor;
    start(monitor);
    emu().removeInterface(plug(u"USB\\BRIEF")[0]);
    // Serves as a marker: it arrives after the brief device has left, so once it is reported there
    // is something to wait for, and the full event list shows that nothing else came.
    plug(u"USB\\KEPT");
    ASSERT_TRUE(monitor.waitFor(2));
    stop(monitor);
    EXPECT_THAT(monitor.events(), ElementsAre("+USB\\VID_1209&PID_0001\\BEFORE", "+USB\\KEPT"));
}

// Blocks in addDevice for one path until released.
class BlockingMonitor : public RecordingMonitor
{
public:
    explicit BlockingMonitor(std::string blockOn) : _blockOn(std::move(blockOn)) {}

    // Returns once addDevice has been entered for the chosen path. The flag is kept, so it also
    // works if that happened before this call.
    void waitUntilBlocked()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _cv.wait(lock, [&] { return _blocked; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _released = true;
        _cv.notify_all();
    }
    // Set at the end of the blocked section, and atomic because the test reads it without taking
    // the mutex.
    std::atomic<bool> finished{false};

protected:
    void addDevice(const char *path) override
    {
        if (path == _blockOn) {
            std::unique_lock<std::mutex> lock(_mutex);
            _blocked = true;
            _cv.notify_all();
            // Waiting gives up the mutex, without which release() could not set the flag. The
            // predicate covers a release that came first.
            _cv.wait(lock, [&] { return _released; });
            finished = true;
        }
        // Reached with the mutex free again, and for the blocked path only after the release, so
        // its event is recorded late.
        RecordingMonitor::addDevice(path);
    }

private:
    const std::string _blockOn;
    std::mutex _mutex;
    std::condition_variable _cv;
    bool _blocked = false;
    bool _released = false;
};

TEST_P(Win32HotplugThreads, StopWaitsForADeliveryInProgressAndNoneComesAfterIt)
{
    BlockingMonitor monitor("USB\\SLOW");
    start(monitor);
    plug(u"USB\\SLOW");
    monitor.waitUntilBlocked();

    std::atomic<bool> stopped{false};
    // stop() is expected to block here, so it needs its own thread: this one has to call
    // release().
    std::thread stopping([&] {
        monitor.stop();
        stopped = true;
    });
    // Gives a stop() that does not wait the time to return. One that does wait passes however long
    // the sleep is.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(stopped) << "stop() returned while addDevice was running";
    monitor.release();
    stopping.join();
    // join() has shown that stop() returned, so the delivery must have got past its wait by now.
    EXPECT_TRUE(monitor.finished);
    ASSERT_EQ(_running.wait_for(10s), std::future_status::ready);
    _running.get();

    // Plugged after run() has returned; the list below must not contain it.
    plug(u"USB\\LATE");
    EXPECT_THAT(monitor.events(), ElementsAre("+USB\\VID_1209&PID_0001\\BEFORE", "+USB\\SLOW"));
}

// Here stop() is called on the thread that makes the delivery, so waiting for that delivery to
// end, as in the test above, would never finish.
TEST_P(Win32HotplugThreads, StopFromInsideADeliveryEndsRun)
{
    class StoppingMonitor : public RecordingMonitor
    {
    protected:
        void addDevice(const char *path) override
        {
            // Recorded before stopping, so that the last event is in the list once run() has
            // returned.
            RecordingMonitor::addDevice(path);
            if (std::string(path) == "USB\\LAST")
                stop();
        }
    } monitor;
    start(monitor);
    plug(u"USB\\LAST");
    // The test does not call stop() itself: run() has to end through the call made in addDevice.
    ASSERT_EQ(_running.wait_for(10s), std::future_status::ready);
    _running.get();
    EXPECT_THAT(monitor.events(), ElementsAre("+USB\\VID_1209&PID_0001\\BEFORE", "+USB\\LAST"));
}

} // namespace
