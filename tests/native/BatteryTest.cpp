// HIDPPWrapper::GetBatteryInfo end to end over device models.
#include "SimDevices.h"

#include "hidpp/Device.h"
#include "native/HIDPPWrapper.h"
#include "native/NullReferenceException.h"

using namespace TavloNative;
using D = sim::Hidpp20Device;

namespace {

struct BatteryCase
{
    uint16_t feature;
    uint16_t voltage;
    uint8_t flagsOrStatus; // 0x1001 and 0x1F20 flags, or the 0x1004 and 0x1000 status
    uint8_t stateOfCharge;
    uint16_t reportedVoltage;
    uint16_t level;
    ChargeStatusFlags status;
    ChargeSpeedStatusFlags speed;
};

class Battery : public SimBus, public ::testing::WithParamInterface<BatteryCase>
{
};

class SimBusBattery : public SimBus
{
};

TEST_P(Battery, Mapping)
{
    const BatteryCase &b = GetParam();
    auto c = mouse();
    c.features = {{D::DeviceFWVersion, 1}, {b.feature, 2}};
    c.voltage = b.voltage;
    c.batteryStatus = b.flagsOrStatus;
    c.voltageFlags = b.flagsOrStatus;
    c.adcFlags = b.flagsOrStatus;
    c.stateOfCharge = b.stateOfCharge;
    std::string path = add("mouse", model(c));

    auto info = std::make_shared<BatteryInfo>();
    ASSERT_TRUE(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 0xFF, info));
    EXPECT_EQ(info->Voltage, b.reportedVoltage);
    EXPECT_EQ(info->Level, b.level);
    EXPECT_EQ(info->ChargeStatus, b.status);
    EXPECT_EQ(info->ChargeSpeedStatus, b.speed);
}

using S = ChargeStatusFlags;
using P = ChargeSpeedStatusFlags;
INSTANTIATE_TEST_SUITE_P(
    Table, Battery,
    ::testing::Values(
        // Battery-voltage feature: level from the table, speed from the flags.
        BatteryCase{D::BatteryVoltage, 3950, 0x00, 0, 3950, 76, S::Discharging, P::Standard},
        BatteryCase{D::BatteryVoltage, 3600, 0x00, 0, 3600, 7, S::Discharging, P::Standard},
        BatteryCase{D::BatteryVoltage, 3300, 0x00, 0, 3300, 0, S::Discharging, P::Standard},
        BatteryCase{D::BatteryVoltage, 4250, 0x80, 0, 4250, 100, S::Charging, P::Standard},
        BatteryCase{D::BatteryVoltage, 4200, 0x81, 0, 4200, 100, S::ChargeComplete, P::Standard},
        BatteryCase{D::BatteryVoltage, 4000, 0x88, 0, 4000, 81, S::Charging, P::Fast},
        BatteryCase{D::BatteryVoltage, 4000, 0x90, 0, 4000, 81, S::Charging, P::Slow},  // slow charging
        BatteryCase{D::BatteryVoltage, 4000, 0x10, 0, 4000, 81, S::Charging, P::Slow},  // slow bit alone
        // Above the last row (4300 mV) a battery is full.
        BatteryCase{D::BatteryVoltage, 4400, 0x00, 0, 4400, 100, S::Discharging, P::Standard},
        // Unified battery: level is the state of charge. It reports no
        // voltage: function 0 is its capabilities, never read as millivolts.
        BatteryCase{D::UnifiedBattery, 3800, 2, 55, 0, 55, S::Charging, P::Standard},
        BatteryCase{D::UnifiedBattery, 3800, 0, 80, 0, 80, S::Discharging, P::Unknown},
        BatteryCase{D::UnifiedBattery, 4100, 3, 100, 0, 100, S::ChargeComplete, P::Unknown},
        BatteryCase{D::UnifiedBattery, 3800, 4, 40, 0, 40, S::Charging, P::Slow},
        BatteryCase{D::UnifiedBattery, 3800, 9, 40, 0, 40, S::Error, P::Unknown},
        // Battery level status: the level as reported (0 unknown), no voltage.
        BatteryCase{D::BatteryLevelStatus, 3800, 0, 50, 0, 50, S::Discharging, P::Unknown},
        BatteryCase{D::BatteryLevelStatus, 3800, 1, 80, 0, 80, S::Charging, P::Standard},
        BatteryCase{D::BatteryLevelStatus, 3800, 2, 90, 0, 90, S::Charging, P::Standard},  // almost full
        BatteryCase{D::BatteryLevelStatus, 3800, 3, 100, 0, 100, S::ChargeComplete, P::Unknown},
        BatteryCase{D::BatteryLevelStatus, 3800, 4, 20, 0, 20, S::Charging, P::Slow},
        BatteryCase{D::BatteryLevelStatus, 3800, 5, 0, 0, 0, S::Error, P::Unknown},        // invalid battery
        BatteryCase{D::BatteryLevelStatus, 3800, 6, 0, 0, 0, S::Error, P::Unknown},        // thermal error
        // Measured voltage: the level from the same table as 0x1001.
        BatteryCase{D::ADCMeasurement, 3950, 0x01, 0, 3950, 76, S::Discharging, P::Unknown},
        BatteryCase{D::ADCMeasurement, 4100, 0x03, 0, 4100, 93, S::Charging, P::Standard}));

// The first battery feature of 0x1001, 0x1004, 0x1000 and 0x1F20 that the
// device has is the one read.
TEST_F(SimBusBattery, FeaturesAreAskedInOrder)
{
    struct Case
    {
        std::vector<uint16_t> features;
        uint16_t level;
    };
    // 0x1001 at 3950 mV gives 76, 0x1004 and 0x1000 the state of charge
    // 55, 0x1F20 at 3600 mV gives 7 (voltage 3600 is seen by 0x1001 too).
    const Case cases[] = {
        {{D::ADCMeasurement, D::BatteryLevelStatus, D::UnifiedBattery, D::BatteryVoltage}, 76},
        {{D::ADCMeasurement, D::BatteryLevelStatus, D::UnifiedBattery}, 55},
        {{D::ADCMeasurement, D::BatteryLevelStatus}, 55},
        {{D::ADCMeasurement}, 7},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.features.size());
        HID::VirtualBus::instance().clear();
        auto c = mouse();
        c.features = {{D::DeviceFWVersion, 1}};
        uint8_t index = 2;
        for (uint16_t id : k.features)
            c.features.push_back({id, index++});
        c.voltage = k.features.size() == 4 ? 3950 : 3600;
        c.stateOfCharge = 55;
        std::string path = add("mouse", model(c));
        auto info = std::make_shared<BatteryInfo>();
        ASSERT_TRUE(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 0xFF, info));
        EXPECT_EQ(info->Level, k.level);
    }
}

class BatteryFailures : public SimBus
{
};

TEST_F(BatteryFailures, NoBatteryFeatureResetsTheRecord)
{
    auto c = mouse();
    c.features = {{D::DeviceFWVersion, 1}, {D::DeviceTypeName, 2}};
    std::string path = add("mouse", model(c));
    auto info = std::make_shared<BatteryInfo>();
    info->Level = 33;
    info->ChargeStatus = ChargeStatusFlags::Charging;
    EXPECT_FALSE(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 0xFF, info));
    EXPECT_EQ(info->Level, 0);
    EXPECT_EQ(info->ChargeStatus, ChargeStatusFlags::Unknown);
}

TEST_F(BatteryFailures, NoAnswerLeavesTheRecordUntouched)
{
    std::string path = add("receiver", receiver(6, {{1, model(mouse())}}));
    auto info = std::make_shared<BatteryInfo>();
    info->Level = 33;
    EXPECT_FALSE(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 3, info)); // empty slot
    EXPECT_EQ(info->Level, 33);
    EXPECT_FALSE(HIDPPWrapper::GetBatteryInfo(HostString(u"sim:nothing-here"), 0xFF, info));
    EXPECT_EQ(info->Level, 33);
    EXPECT_TRUE(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 1, info));
    EXPECT_EQ(info->Level, 76);
}

TEST_F(BatteryFailures, ReceiverIndexIsBelowHidpp20)
{
    std::string path = add("receiver", receiver(6, {{1, model(mouse())}}));
    EXPECT_THROW(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 0xFF, std::make_shared<BatteryInfo>()),
                 HIDPP::Device::InvalidProtocolVersion);
    EXPECT_THROW(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 1, nullptr), NullReferenceException);
}

// A connected headset that is idle answers 0x1F20 with an error, or without
// a measurement: it has no battery state, and nothing fails.
TEST_F(BatteryFailures, HeadsetWithoutMeasurementHasNoBatteryState)
{
    for (const bool error : {true, false}) {
        SCOPED_TRACE(error);
        HID::VirtualBus::instance().clear();
        auto c = mouse("headset");
        c.features = {{D::DeviceFWVersion, 1}, {D::DeviceTypeName, 2}, {D::ADCMeasurement, 3}};
        if (error)
            c.adcError = 5;
        else
            c.adcFlags = 0x02;
        std::string path = add("headset", model(c));
        auto info = std::make_shared<BatteryInfo>();
        info->Level = 33;
        EXPECT_FALSE(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 0xFF, info));
        EXPECT_EQ(info->Level, 0);
        EXPECT_EQ(info->Voltage, 0);
        EXPECT_EQ(info->ChargeStatus, ChargeStatusFlags::Unknown);
        // Listed all the same, with an empty battery state.
        auto list = HIDPPWrapper::EnumrateDevices(true);
        ASSERT_EQ(list->Count(), 1u);
        EXPECT_EQ((*list)[0]->BatteryInfo->ChargeStatus, ChargeStatusFlags::Unknown);
    }
}

TEST_F(BatteryFailures, PlainKeyboardAnswersFalse)
{
    std::string path = addKeyboard("keyboard");
    EXPECT_FALSE(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 0xFF, std::make_shared<BatteryInfo>()));
}

} // namespace
