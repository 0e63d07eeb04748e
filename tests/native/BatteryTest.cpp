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
    bool unified;
    uint16_t voltage;
    uint8_t flagsOrStatus; // voltage flags, or the unified status
    uint8_t stateOfCharge;
    uint16_t level;
    ChargeStatusFlags status;
    ChargeSpeedStatusFlags speed;
};

class Battery : public SimBus, public ::testing::WithParamInterface<BatteryCase>
{
};

TEST_P(Battery, Mapping)
{
    const BatteryCase &b = GetParam();
    auto c = mouse();
    c.features = {{D::DeviceFWVersion, 1}, {b.unified ? D::UnifiedBattery : D::BatteryVoltage, 2}};
    c.voltage = b.voltage;
    if (b.unified)
        c.batteryStatus = b.flagsOrStatus;
    else
        c.voltageFlags = b.flagsOrStatus;
    c.stateOfCharge = b.stateOfCharge;
    std::string path = add("mouse", model(c));

    auto info = std::make_shared<BatteryInfo>();
    ASSERT_TRUE(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 0xFF, info));
    EXPECT_EQ(info->Voltage, b.voltage);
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
        BatteryCase{false, 3950, 0x00, 0, 76, S::Discharging, P::Standard},
        BatteryCase{false, 3600, 0x00, 0, 7, S::Discharging, P::Standard},
        BatteryCase{false, 3300, 0x00, 0, 0, S::Discharging, P::Standard},
        BatteryCase{false, 4250, 0x80, 0, 100, S::Charging, P::Standard},
        BatteryCase{false, 4200, 0x81, 0, 100, S::ChargeComplete, P::Standard},
        BatteryCase{false, 4000, 0x88, 0, 81, S::Charging, P::Fast},
        BatteryCase{false, 4000, 0x90, 0, 81, S::Charging, P::Slow},  // slow charging
        BatteryCase{false, 4000, 0x10, 0, 81, S::Charging, P::Slow},  // slow bit alone
        // Above the last row (4300 mV) a battery is full.
        BatteryCase{false, 4400, 0x00, 0, 100, S::Discharging, P::Standard},
        // Unified battery: level is the state of charge.
        BatteryCase{true, 3800, 2, 55, 55, S::Charging, P::Standard},
        BatteryCase{true, 3800, 0, 80, 80, S::Discharging, P::Unknown},
        BatteryCase{true, 4100, 3, 100, 100, S::ChargeComplete, P::Unknown},
        BatteryCase{true, 3800, 4, 40, 40, S::Charging, P::Slow},
        BatteryCase{true, 3800, 9, 40, 40, S::Error, P::Unknown}));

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

TEST_F(BatteryFailures, PlainKeyboardAnswersFalse)
{
    std::string path = addKeyboard("keyboard");
    EXPECT_FALSE(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 0xFF, std::make_shared<BatteryInfo>()));
}

} // namespace
