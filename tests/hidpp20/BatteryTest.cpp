#include "DeviceFixture.h"

#include "hidpp20/IBatteryVoltage.h"
#include "hidpp20/IUnifiedBattery.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using HIDPP20::BatteryStatus;
using HIDPP20::IBatteryVoltage;
using HIDPP20::IUnifiedBattery;

using Battery = DeviceFixture;

TEST_F(Battery, VoltageFlagsDecoding)
{
    struct Case
    {
        uint8_t flags;
        BatteryStatus::Status status;
        IBatteryVoltage::ChargeStatus chargeStatus;
        IBatteryVoltage::ChargeType chargeType;
    };
    const Case cases[] = {
        {0x00, BatteryStatus::Discharging, IBatteryVoltage::Invalid, IBatteryVoltage::Standard},
        {0x80, BatteryStatus::Charging, IBatteryVoltage::Charging, IBatteryVoltage::Standard},
        {0x81, BatteryStatus::Full, IBatteryVoltage::Complete, IBatteryVoltage::Standard},
        {0x82, BatteryStatus::Charging, IBatteryVoltage::Other, IBatteryVoltage::Standard},
        {0x83, BatteryStatus::Charging, IBatteryVoltage::Invalid, IBatteryVoltage::Standard},
        {0x88, BatteryStatus::Charging, IBatteryVoltage::Charging, IBatteryVoltage::Fast},
        // Fast wins over slow, and the status stays.
        {0x98, BatteryStatus::Charging, IBatteryVoltage::Charging, IBatteryVoltage::Fast},
        // Slow applies without external power and overrides Full.
        {0x10, BatteryStatus::ChargingSlow, IBatteryVoltage::Invalid, IBatteryVoltage::Slow},
        {0x91, BatteryStatus::ChargingSlow, IBatteryVoltage::Complete, IBatteryVoltage::Slow},
        // Bits 5 and 6 mean nothing.
        {0x60, BatteryStatus::Discharging, IBatteryVoltage::Invalid, IBatteryVoltage::Standard},
        {0x08, BatteryStatus::Discharging, IBatteryVoltage::Invalid, IBatteryVoltage::Fast},
    };
    auto battery = client<IBatteryVoltage>(0x04);
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.flags));
        dev.queueAnswer({answer(0x04, 0, {0x0F, 0x6E, c.flags})});
        const auto info = battery.getBatteryVoltage();
        EXPECT_EQ(info.voltage, 3950);
        EXPECT_EQ(info.status, c.status);
        EXPECT_EQ(info.chargeStatus, c.chargeStatus);
        EXPECT_EQ(info.chargeType, c.chargeType);
        EXPECT_EQ(sent().back(), shortCall(0x04, 0));
    }
}

TEST_F(Battery, UnifiedBatteryStatusAndVoltage)
{
    auto battery = client<IUnifiedBattery>(0x05);
    dev.queueAnswer({answer(0x05, 1, {0x37, 0x08, 0x02})});
    dev.queueAnswer({answer(0x05, 1, {0x10, 0x00, 0x09})});
    dev.queueAnswer({answer(0x05, 0, {0x0E, 0x10})});

    const auto status = battery.getBatteryStatus();
    EXPECT_EQ(status.stateOfCharge, 55);
    EXPECT_EQ(status.levels, 0x08);
    EXPECT_EQ(status.status, BatteryStatus::ChargingOther);
    // Error codes pass through untouched.
    EXPECT_EQ(battery.getBatteryStatus().status, BatteryStatus::Status(9));
    EXPECT_EQ(battery.getBatteryVoltage(), 3600);

    EXPECT_THAT(sentAfterLookup(),
                ElementsAre(shortCall(0x05, 1), shortCall(0x05, 1), shortCall(0x05, 0)));
}
