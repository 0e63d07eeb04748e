// Device changes over the Win32 backend: a HID++ device plugged in and out
// (device notifications), and a receiver's device whose link goes down, told
// by the receiver's notification on its HID++ collection.

#include "Win32Fixture.h"
#include "support/ChangeRecorder.h"
#include "support/Descriptors.h"
#include "support/SampleDevices.h"

#include "native/HIDPPWrapper.h"
#include "sim/Receiver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

namespace {

class Win32DeviceChangesThreads : public Win32Test
{
protected:
    // A HID++ device of two collections (short, long) whose requests the
    // model answers, on the collection of each answer's report id.
    void plug(const std::u16string &id, std::shared_ptr<sim::HidppModel> model)
    {
        const std::vector<std::u16string> paths = addDevice(id, descriptors::receiverHIDPP());
        _models.push_back({paths, std::move(model)});
        // Set anew by each call, but it searches the whole list, so devices plugged earlier are
        // still answered. It holds this fixture's pointer, which is why the tests take it off
        // again before they end.
        emu().onWrite([this](const std::u16string &path, const std::vector<uint8_t> &request) {
            for (auto &served : _models)
                if (path == served.paths[0] || path == served.paths[1]) {
                    Sink sink(served.paths);
                    served.model->receive(request, sink);
                }
        });
    }

    struct Sink : sim::HidppModel::Sink
    {
        explicit Sink(std::vector<std::u16string> p) : paths(std::move(p)) {}
        void send(std::vector<uint8_t> report, std::chrono::milliseconds) override
        {
            // Report id 0x10 goes to the short collection, other ids to the long one. The delay is
            // ignored, so answers arrive at once.
            emu().deliverInput(report[0] == 0x10 ? paths[0] : paths[1], report);
        }
        std::vector<std::u16string> paths;
    };

    struct Served
    {
        std::vector<std::u16string> paths;
        std::shared_ptr<sim::HidppModel> model;
    };
    std::vector<Served> _models;
};

TEST_F(Win32DeviceChangesThreads, AHidppDeviceArrivesAndLeavesThroughDeviceNotifications)
{
    // Declared before the subscription so that it outlives it, even if an assertion ends the test
    // early.
    ChangeRecorder changes;
    auto subscription = TavloNative::HIDPPWrapper::SubscribeDeviceChanges(changes.handler());
    plug(u"USB\\VID_1209&PID_5210\\WIRED", std::make_shared<sim::Hidpp20Device>(samples::mouse("Fjell Wired")));
    ASSERT_TRUE(changes.waitFor(1));
    // The device has two interfaces, and both are removed, yet the list below holds a single
    // departure.
    for (const std::u16string &path : _models[0].paths)
        emu().removeInterface(path);
    // The count is a total since the start: the arrival and the departure.
    ASSERT_TRUE(changes.waitFor(2));
    subscription.reset();
    emu().onWrite(nullptr);
    EXPECT_THAT(changes.lines(), ElementsAre("+USB\\VID_1209&PID_5210\\WIRED 255 Fjell Wired",
                                             "-USB\\VID_1209&PID_5210\\WIRED 255 Fjell Wired"));
}

TEST_F(Win32DeviceChangesThreads, AReceiversDeviceThatSwitchesOffLeaves)
{
    auto mouse = std::make_shared<sim::Hidpp20Device>(samples::mouse("Fjell Paired"));
    auto receiver = samples::receiver(2, {{1, mouse}});
    plug(u"USB\\VID_1209&PID_5201\\RECEIVER", receiver);

    ChangeRecorder changes;
    // Subscribed only after the receiver is plugged in, so the mouse is already there and the
    // expected list has no arrival for it.
    auto subscription = TavloNative::HIDPPWrapper::SubscribeDeviceChanges(changes.handler());
    // Subscribing has switched the receiver's notifications on; they are what tells of the link.
    ASSERT_EQ(receiver->notificationFlags(), 0x000100u);
    // The model goes offline first, so that the notification built from it reports the link as
    // down; it is then delivered by hand.
    mouse->setOnline(false);
    emu().deliverInput(_models[0].paths[0], *receiver->linkNotification(1));
    ASSERT_TRUE(changes.waitFor(1));
    // Ends before the write handler is removed, because putting the receiver's flags back to 0 is
    // itself a request the model must receive.
    subscription.reset();
    emu().onWrite(nullptr);
    EXPECT_EQ(receiver->notificationFlags(), 0u);
    EXPECT_THAT(changes.lines(), ElementsAre("-USB\\VID_1209&PID_5201\\RECEIVER 1 Fjell Paired"));
}

} // namespace
