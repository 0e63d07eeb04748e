// HIDPPWrapper::SubscribeDeviceChanges: devices that arrive and leave after
// subscribing, reported one by one as enumeration lists them, on the
// subscription's own thread.
#include "SimDevices.h"

#include "support/ChangeRecorder.h"
#include "support/LogCapture.h"

#include "misc/Log.h"
#include "native/HIDPPWrapper.h"
#include "sim/Receiver.h"
#include "sim/Scenario.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace TavloNative;
using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

using Changes = ChangeRecorder;

// Puts a device named marker on the bus before each test, so that a test can cause a removal
// whenever it likes. The map owns the device, and erasing the entry takes it off the bus.
class DeviceChangesThreads : public SimBus
{
protected:
    // A device present when the subscription started: its removal is the
    // first change.
    void removeMarker(Changes &changes)
    {
        bus_.erase("marker");
        // The counts given to waitFor are totals since the recorder was made, not further changes.
        // A failed ASSERT here leaves just this helper, and the calling test goes on.
        ASSERT_TRUE(changes.waitFor(1));
    }

    void SetUp() override
    {
        // The base class sets up first, so the marker joins a bus that is ready for the test.
        SimBus::SetUp();
        bus_.emplace("marker", std::make_unique<BusDevice>(busDeviceInfo("marker"),
                                                          model(mouse("Marker")), true));
    }

    std::map<std::string, std::unique_ptr<BusDevice>> bus_;
};

// The inner block sets the lifetime of the two devices. The marker's removal is change 1, the
// receiver's two paired devices make it 3, and their removal at the end of the block makes it 5.
TEST_F(DeviceChangesThreads, DevicesThatArriveAndLeaveAreReportedAsEnumerationListsThem)
{
    Changes changes;
    auto subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler());
    removeMarker(changes);

    std::string receiverPath;
    {
        BusDevice receiverOnBus(busDeviceInfo("receiver"),
                                receiver(3, {{1, model(mouse("Fjell One"))}, {3, model(mouse("Fjell Three"))}}),
                                true);
        receiverPath = receiverOnBus.path();
        BusDevice keyboard(busDeviceInfo("keyboard", {sim::Collections::keyboard()}, 0x5207),
                           std::make_shared<sim::PlainDevice>(), true);
        // Waits while both devices still exist. Without this the block could end before the
        // subscription had looked at them, and there would be no arrivals to report.
        ASSERT_TRUE(changes.waitFor(3));
    }
    ASSERT_TRUE(changes.waitFor(5));
    subscription->Unsubscribe();
    EXPECT_NE(changes.thread(), std::this_thread::get_id());
    // No change for the plain keyboard: it lists no HID++ device.
    EXPECT_THAT(changes.lines(),
                ElementsAre("-sim:marker 255 Marker", "+sim:receiver 1 Fjell One", "+sim:receiver 3 Fjell Three",
                            "-sim:receiver 1 Fjell One", "-sim:receiver 3 Fjell Three"));
}

TEST_F(DeviceChangesThreads, NothingIsReportedAfterUnsubscribing)
{
    Changes changes;
    auto subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler());
    removeMarker(changes);
    subscription->Unsubscribe();
    subscription->Unsubscribe(); // again: nothing happens
    add("late", model(mouse("Late")));
    // Silence can't be waited for, so this gives a subscription that wrongly lives on 50 ms to
    // report the late device.
    std::this_thread::sleep_for(50ms);
    EXPECT_THAT(changes.lines(), ElementsAre("-sim:marker 255 Marker"));
}

TEST_F(DeviceChangesThreads, UnsubscribingFromInsideTheHandlerDoesNotDeadlock)
{
    Changes changes;
    std::unique_ptr<DeviceChangeSubscription> subscription;
    std::promise<void> unsubscribed;
    subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler([&](const std::string &) {
        // Destroys the subscription on its own thread, while that thread is still inside the
        // handler. Waiting for the handler to finish here would be waiting for itself.
        subscription.reset();
        unsubscribed.set_value();
    }));
    // The marker leaves after the assignment above, so the handler finds the pointer set.
    bus_.erase("marker");
    // The limit turns a deadlock into a failed check instead of an endless wait.
    ASSERT_EQ(unsubscribed.get_future().wait_for(10s), std::future_status::ready);
    add("late", model(mouse("Late")));
    std::this_thread::sleep_for(50ms);
    EXPECT_THAT(changes.lines(), ElementsAre("-sim:marker 255 Marker"));
}

TEST_F(DeviceChangesThreads, UnsubscribeWaitsForTheHandlerOnAnotherThread)
{
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished{false};
    Changes changes;
    auto subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler([&](const std::string &) {
        entered.set_value();
        released.wait();
        finished = true;
    }));
    bus_.erase("marker");
    // Unsubscribing must begin while the handler is running, otherwise there would be nothing for
    // it to wait for.
    entered.get_future().wait();
    // Runs on another thread because the call is expected to block, and this thread has to stay
    // free to release the handler.
    auto unsubscribing = std::async(std::launch::async, [&] { subscription->Unsubscribe(); });
    EXPECT_EQ(unsubscribing.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    unsubscribing.get();
    // The handler sets this as its last step, so it must be true once Unsubscribe has returned.
    EXPECT_TRUE(finished);
}

TEST_F(DeviceChangesThreads, AnotherThreadUnsubscribingAfterTheHandlerWaitsForIt)
{
    // The handler unsubscribes first; another thread's call then returns
    // only once the handler is done, though the handler would wait for it.
    std::promise<void> handlerUnsubscribed, otherReturned;
    std::shared_future<void> returned = otherReturned.get_future().share();
    std::atomic<bool> finished{false};
    Changes changes;
    std::unique_ptr<DeviceChangeSubscription> subscription;
    subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler([&](const std::string &) {
        subscription->Unsubscribe();
        handlerUnsubscribed.set_value();
        // The two threads wait for each other here, and the 200 ms limit breaks the circle. If the
        // other call returned too early, it would have read finished as false by the time this
        // wait ends.
        returned.wait_for(200ms);
        finished = true;
    }));
    auto other = std::async(std::launch::async, [&] {
        handlerUnsubscribed.get_future().wait();
        subscription->Unsubscribe();
        // Read before otherReturned is set. The other way round, the handler could wake and set
        // finished first, and an early return would go unnoticed.
        const bool handlerDone = finished;
        otherReturned.set_value();
        return handlerDone;
    });
    bus_.erase("marker");
    EXPECT_TRUE(other.get());
}

TEST_F(DeviceChangesThreads, AHandlerThatThrowsMissesNoLaterChange)
{
    LogCapture log;
    Changes changes;
    auto subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler([](const std::string &line) {
        // Lines for removals start with a minus sign, so the marker's removal throws and the later
        // arrival does not. The recorder lists the line even when the handler throws.
        if (line[0] == '-')
            throw std::runtime_error("host failure");
    }));
    removeMarker(changes);
    add("mouse", model(mouse("Fjell Mouse")));
    ASSERT_TRUE(changes.waitFor(2));
    // Ends the subscription before the lines and the log are compared, so neither can still grow.
    subscription.reset();
    EXPECT_THAT(changes.lines(), ElementsAre("-sim:marker 255 Marker", "+sim:mouse 255 Fjell Mouse"));
    EXPECT_THAT(log.lines(), ElementsAre("[error] Device change handler failed: host failure"));
}

TEST_F(DeviceChangesThreads, APairedDeviceSwitchingOffAndOnLeavesAndArrives)
{
    // The receiver tells of link changes only while its wireless
    // notifications are on: the subscription switches them on, and back off.
    // A pairing slot's device, and the one at index 7 of a one-slot receiver.
    struct Case
    {
        int maxDevices;
        unsigned index;
    };
    for (const Case c : {Case{2, 2}, Case{1, 7}}) {
        SCOPED_TRACE(c.index);
        // Waits last as long as on a real receiver: its slots are asked side
        // by side, and the register's refusals for index 7 may be held while
        // the other slot's answers come.
        const std::vector<std::string> added = sim::Scenario::loadText(
            R"({"devices": [{"kind": "receiver", "name": "linked", "maxDevices": )" + std::to_string(c.maxDevices) +
                R"(, "paired": [{"index": 1, "deviceName": "Fjell Stays"},
                {"index": )" + std::to_string(c.index) + R"(, "deviceName": "Fjell Sleeps"}]}]})",
            "linked.json");
        auto device = HID::VirtualBus::instance().find(added[0]);
        // The cast is unchecked and relies on the scenario's kind being receiver.
        auto *receiver = static_cast<sim::Receiver *>(device->model());
        ASSERT_EQ(receiver->notificationFlags(), 0u);
        // What a switch event of a scenario does.
        auto switchOne = [&](bool on) {
            // The state changes first, so that the notification built next tells of the new one.
            receiver->pairedModel(c.index)->setOnline(on);
            auto notification = receiver->linkNotification(c.index);
            // A failure returns from the lambda alone; the waitFor after the call then stops the
            // test.
            ASSERT_TRUE(notification);
            device->queueInput(*notification);
        };

        Changes changes;
        auto subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler());
        // The flag is already on when subscribing returns, so the switch-off that follows at once
        // can't be missed.
        EXPECT_EQ(receiver->notificationFlags(), 0x000100u);
        switchOne(false);
        // Waits for the departure before switching on again, so that the two changes are seen
        // separately and in this order.
        ASSERT_TRUE(changes.waitFor(1));
        switchOne(true);
        ASSERT_TRUE(changes.waitFor(2));
        subscription.reset();
        EXPECT_EQ(receiver->notificationFlags(), 0u);
        EXPECT_FALSE(receiver->linkNotification(c.index)) << "none while the notifications are off";
        // Removed after the subscription has ended, so this departure adds no lines, and the next
        // case can use the same name again.
        HID::VirtualBus::instance().remove(added[0]);
        const std::string line = "sim:linked " + std::to_string(c.index) + " Fjell Sleeps";
        EXPECT_THAT(changes.lines(), ElementsAre("-" + line, "+" + line));
    }
}

// The receiver's flags are the subscriptions' together: the first to end
// leaves them on for the other, the last puts them back.
TEST_F(DeviceChangesThreads, TwoSubscribersOnOneReceiverKeepHearingUntilTheLastEnds)
{
    const std::vector<std::string> added = sim::Scenario::loadText(R"({"devices": [
        {"kind": "receiver", "name": "shared", "maxDevices": 2, "knobs": {"immediateTimeouts": true},
         "paired": [{"index": 1, "deviceName": "Fjell Stays"}, {"index": 2, "deviceName": "Fjell Sleeps"}]}]})",
                                                                   "shared.json");
    auto device = HID::VirtualBus::instance().find(added[0]);
    auto *receiver = static_cast<sim::Receiver *>(device->model());
    Changes first, second;
    auto one = HIDPPWrapper::SubscribeDeviceChanges(first.handler());
    auto other = HIDPPWrapper::SubscribeDeviceChanges(second.handler());
    // The first subscriber found the flags at 0, the second at 0x000100. If each simply put back
    // what it had found, this reset would silence the second, and the second's end would leave the
    // flags on.
    one.reset();
    EXPECT_EQ(receiver->notificationFlags(), 0x000100u);
    receiver->pairedModel(2)->setOnline(false);
    auto notification = receiver->linkNotification(2);
    ASSERT_TRUE(notification) << "the notifications were switched off under the second subscriber";
    device->queueInput(*notification);
    // A recorded change proves that the second subscription still hears the receiver, which the
    // flag value alone would not.
    ASSERT_TRUE(second.waitFor(1));
    other.reset();
    EXPECT_EQ(receiver->notificationFlags(), 0u);
    HID::VirtualBus::instance().remove(added[0]);
    EXPECT_THAT(second.lines(), ElementsAre("-sim:shared 2 Fjell Sleeps"));
}

TEST_F(DeviceChangesThreads, UnsubscribingFromInsideTheHandlerRestoresTheReceiversFlagsBeforeItReturns)
{
    // Nothing of the subscription is left to run once the host may think it
    // is gone (and exit).
    const std::vector<std::string> added = sim::Scenario::loadText(R"({"devices": [
        {"kind": "receiver", "name": "flagged", "maxDevices": 1, "knobs": {"immediateTimeouts": true},
         "paired": [{"index": 1, "deviceName": "Fjell Flag"}]}]})",
                                                                   "flagged.json");
    auto device = HID::VirtualBus::instance().find(added[0]);
    auto *receiver = static_cast<sim::Receiver *>(device->model());
    Changes changes;
    std::unique_ptr<DeviceChangeSubscription> subscription;
    // Carries the flags from the subscription's thread to the test, which compares them there.
    std::promise<uint32_t> flagsAfter;
    subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler([&](const std::string &) {
        subscription.reset();
        flagsAfter.set_value(receiver->notificationFlags());
    }));
    // Makes sure that the flags were on, so that a 0 read later means they were put back, not that
    // they were never set.
    ASSERT_EQ(receiver->notificationFlags(), 0x000100u);
    // The marker triggers the handler while the receiver stays on the bus, so its flags can still
    // be written and read.
    bus_.erase("marker");
    std::future<uint32_t> flags = flagsAfter.get_future();
    ASSERT_EQ(flags.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(flags.get(), 0u);
    HID::VirtualBus::instance().remove(added[0]);
}

} // namespace
