// Battery changes for a subscriber that asks for them: the notifications a
// device sends from its battery feature, as GetBatteryInfo would read the
// state, at most one per device in 500 ms.
#include "SimDevices.h"

#include "support/ChangeRecorder.h"

#include "native/HIDPPWrapper.h"

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

using namespace TavloNative;
using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

using D = sim::Hidpp20Device;
using Bytes = std::vector<uint8_t>;

// A battery notification: from the feature's index, function 0, software id 0.
Bytes notification(uint8_t index, uint8_t featureIndex, Bytes params)
{
    // A 20-byte report with id 0x11: a four-byte header, then room for 16 parameter bytes. Byte 3
    // stays zero, which gives function 0 and software id 0, and parameters left out read as zero.
    Bytes report(20, 0);
    report[0] = 0x11;
    report[1] = index;
    report[2] = featureIndex;
    // The copy has no bounds check, so params must hold at most 16 bytes.
    std::copy(params.begin(), params.end(), report.begin() + 4);
    return report;
}

class BatteryEventsThreads : public SimBus
{
protected:
    // The recorded lines carry the status as a number, so the expected text is built from the enum
    // value.
    static std::string status(ChargeStatusFlags s) { return std::to_string(int(s)); }
};

TEST_F(BatteryEventsThreads, ANotificationOfTheBatteryFeatureIsAChange)
{
    const std::string mouse = add("mouse", model(samples::mouse("Fjell Mouse")));
    ChangeRecorder changes, devicesOnly;
    auto subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler(), DeviceChangeSubscription::BatteryChanges);
    auto plain = HIDPPWrapper::SubscribeDeviceChanges(devicesOnly.handler());
    auto device = HID::VirtualBus::instance().find(mouse);
    // 3850 mV, discharging; then an answer-like report (software id 7) of
    // the same feature, which no event is.
    device->queueInput(notification(0xFF, samples::Battery, {0x0F, 0x0A, 0x00}));
    // 0x0E10 would read as 3600 mV, so this report differs from the first and would be a change of
    // its own if it were taken for an event.
    Bytes answerLike = notification(0xFF, samples::Battery, {0x0E, 0x10, 0x00});
    answerLike[3] = 0x07;
    device->queueInput(answerLike);
    ASSERT_TRUE(changes.waitFor(1));
    // Longer than the 500 ms interval, so a second change held back by the rate limit would still
    // arrive before the count is checked.
    std::this_thread::sleep_for(700ms);
    subscription.reset();
    plain.reset();
    ASSERT_EQ(changes.lines().size(), 1u);
    // Index 0xFF of the notification appears in decimal, as 255.
    EXPECT_THAT(changes.lines().front(), testing::StartsWith("~" + mouse + " 255 "));
    // 3850 is 0x0F0A, the first two parameter bytes with the high byte first.
    EXPECT_THAT(changes.lines().front(), testing::HasSubstr(" 3850 mV status " + status(ChargeStatusFlags::Discharging)));
    EXPECT_TRUE(devicesOnly.lines().empty()) << "a subscriber that did not ask gets no battery change";
}

TEST_F(BatteryEventsThreads, ABurstGivesAtMostOneChangePerIntervalEndingWithItsLastState)
{
    const std::string mouse = add("mouse", model(samples::mouse("Fjell Mouse")));
    ChangeRecorder changes;
    auto subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler(), DeviceChangeSubscription::BatteryChanges);
    auto device = HID::VirtualBus::instance().find(mouse);
    // Ten reports, from 3900 down to 3810 mV; 3800 ends the loop and is not sent.
    for (uint16_t mv = 3900; mv > 3800; mv -= 10)
        device->queueInput(notification(0xFF, samples::Battery, {uint8_t(mv >> 8), uint8_t(mv), 0x00}));
    ASSERT_TRUE(changes.waitFor(2));
    // Leaves time for a third change, which would break the count of two.
    std::this_thread::sleep_for(700ms);
    subscription.reset();
    const auto lines = changes.lines();
    EXPECT_EQ(lines.size(), 2u) << "the first at once, the last once the interval has passed";
    EXPECT_THAT(lines.back(), testing::HasSubstr(" 3810 mV "));
}

TEST_F(BatteryEventsThreads, AStateOfChargeKeepsTheLastVoltage)
{
    D::Config c = samples::mouse("Fjell Unified");
    // The replaced list puts the unified battery feature at the index samples::Battery, so the
    // same notification helper reaches it with a different parameter layout.
    c.features = {{D::DeviceFWVersion, samples::Firmware}, {D::DeviceTypeName, samples::TypeName},
                  {D::UnifiedBattery, samples::Battery}};
    const std::string path = add("unified", model(c));
    ChangeRecorder changes;
    auto subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler(), DeviceChangeSubscription::BatteryChanges);
    auto device = HID::VirtualBus::instance().find(path);
    // 64 %, charging.
    device->queueInput(notification(0xFF, samples::Battery, {64, 0x04, 0x01, 0x01}));
    ASSERT_TRUE(changes.waitFor(1));
    subscription.reset();
    // No voltage was notified before this state of charge, hence 0 mV beside the 64%.
    EXPECT_THAT(changes.lines(), ElementsAre("~" + path + " 255 64% 0 mV status " + status(ChargeStatusFlags::Charging)));
}

TEST_F(BatteryEventsThreads, APairedDevicesBatteryIsHeardOnItsReceiver)
{
    const std::string path = add("receiver", receiver(2, {{2, model(samples::mouse("Fjell Paired"))}}));
    ChangeRecorder changes;
    auto subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler(), DeviceChangeSubscription::BatteryChanges);
    // The report is queued on the receiver's path, and its index byte 2 picks the paired device,
    // so the expected line joins that path with 2. 0x0F3C is 3900 mV.
    HID::VirtualBus::instance().find(path)->queueInput(notification(0x02, samples::Battery, {0x0F, 0x3C, 0x00}));
    ASSERT_TRUE(changes.waitFor(1));
    subscription.reset();
    EXPECT_THAT(changes.lines().front(), testing::StartsWith("~" + path + " 2 "));
    EXPECT_THAT(changes.lines().front(), testing::HasSubstr(" 3900 mV "));
}

} // namespace
