/*
 * Checks how four battery feature clients turn the bytes of a device's answer into numbers and
 * status values. A test scripts the feature look-up and the answers first, then builds the client
 * and calls it, so both the decoded result and the request that went out can be compared. The
 * look-up answer gives the index that later calls must use, so the index in a test's scripted
 * calls has to match the one given there. The tables hold one answer per row and reuse one client
 * for all rows.
 */
#include "DeviceFixture.h"

#include "hidpp20/IADCMeasurement.h"
#include "hidpp20/IBatteryLevelStatus.h"
#include "hidpp20/IBatteryVoltage.h"
#include "hidpp20/IUnifiedBattery.h"
#include "hidpp20/UnsupportedFeature.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using HIDPP20::BatteryStatus;
using HIDPP20::IADCMeasurement;
using HIDPP20::IBatteryLevelStatus;
using HIDPP20::IBatteryVoltage;
using HIDPP20::IUnifiedBattery;

using Battery = DeviceFixture;

// Bit 7 gates the low bits: with it set, 0, 1 and 2 give Charging, Complete and Other, and 3 gives
// Invalid; with it clear the charge status is Invalid. Bit 3 selects Fast and bit 4 Slow. Example:
// 0x91 has bits 7, 4 and 0 set, so the charge is Complete, yet bit 4 turns the status from Full
// into ChargingSlow.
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
    // Answering the look-up with 4 is what makes the calls below go to index 0x04.
    auto battery = client<IBatteryVoltage>(0x04);
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.flags));
        // The voltage is big-endian: 0x0F6E is 15 * 256 + 110 = 3950. It is the same in each row,
        // so only the flags byte varies.
        expectCall(0x04, 0, {}, {answer(0x04, 0, {0x0F, 0x6E, c.flags})});
        const auto info = battery.getBatteryVoltage();
        EXPECT_EQ(info.voltage, 3950);
        EXPECT_EQ(info.status, c.status);
        EXPECT_EQ(info.chargeStatus, c.chargeStatus);
        EXPECT_EQ(info.chargeType, c.chargeType);
        EXPECT_EQ(sent().back(), shortCall(0x04, 0));
    }
}

TEST_F(Battery, UnifiedBatteryStatusAndCapabilities)
{
    // The status answers are scripted in the order in which they are read: the first call must see
    // 0x37, the second the error code 9.
    auto battery = client<IUnifiedBattery>(0x05);
    expectCall(0x05, 1, {}, {answer(0x05, 1, {0x37, 0x08, 0x02})});
    expectCall(0x05, 1, {}, {answer(0x05, 1, {0x10, 0x00, 0x09})});
    // Function 0 is the capabilities query: levels critical to full, and
    // rechargeable with state of charge. Read as millivolts it would be 3843.
    expectCall(0x05, 0, {}, {answer(0x05, 0, {0x0F, 0x03})});

    const auto status = battery.getBatteryStatus();
    // 0x37 is 55, taken as a plain binary number.
    EXPECT_EQ(status.stateOfCharge, 55);
    EXPECT_EQ(status.levels, 0x08);
    EXPECT_EQ(status.status, BatteryStatus::ChargingOther);
    // Error codes pass through untouched.
    EXPECT_EQ(battery.getBatteryStatus().status, BatteryStatus::Status(9));
    // 0x0F sets the four level bits and 0x03 both flag bits. Each byte is a separate mask, which
    // is why the two are compared separately.
    const auto capabilities = battery.getCapabilities();
    EXPECT_EQ(capabilities.supportedLevels, IUnifiedBattery::Critical | IUnifiedBattery::Low |
                                                IUnifiedBattery::Good | IUnifiedBattery::Full);
    EXPECT_EQ(capabilities.flags,
              IUnifiedBattery::Rechargeable | IUnifiedBattery::StateOfChargeReported);

    // The probe and the look-up are left out, so this list also shows that no further request was
    // made.
    EXPECT_THAT(sentAfterLookup(),
                ElementsAre(shortCall(0x05, 1), shortCall(0x05, 1), shortCall(0x05, 0)));
}

// The three answer bytes are the level, the next level and the status, in that order: 0x32, 0x1E,
// 0x00 reads as 50, 30, Discharging.
TEST_F(Battery, LevelStatusReadsLevelNextLevelAndStatus)
{
    struct Case
    {
        wire::Bytes params;
        uint8_t level;
        uint8_t next;
        BatteryStatus::Status status;
    };
    const Case cases[] = {
        {{0x32, 0x1E, 0x00}, 50, 30, BatteryStatus::Discharging},
        {{0x50, 0x5A, 0x01}, 80, 90, BatteryStatus::Charging},
        {{0x5A, 0x64, 0x02}, 90, 100, BatteryStatus::ChargingOther}, // almost full
        {{0x64, 0x64, 0x03}, 100, 100, BatteryStatus::Full},
        {{0x14, 0x1E, 0x04}, 20, 30, BatteryStatus::ChargingSlow},
        // Unknown level; invalid battery and thermal error pass through.
        {{0x00, 0x00, 0x05}, 0, 0, BatteryStatus::Status(5)},
        {{0x00, 0x00, 0x06}, 0, 0, BatteryStatus::Status(6)},
    };
    // The feature number is spelled out here instead of going through `client`, which takes it
    // from the class and would agree with a wrong ID.
    expectCall(0x00, 0, {0x10, 0x00}, {answer(0x00, 0, {0x07, 0x00, 0x00})});
    IBatteryLevelStatus battery(&device);
    // The lookup asked for 0x1000.
    EXPECT_EQ(sent().back(), shortCall(0x00, 0, {0x10, 0x00}));
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.params[2]));
        expectCall(0x07, 0, {}, {answer(0x07, 0, c.params)});
        const auto info = battery.getBatteryLevelStatus();
        EXPECT_EQ(sent().back(), shortCall(0x07, 0));
        EXPECT_EQ(info.level, c.level);
        EXPECT_EQ(info.nextLevel, c.next);
        EXPECT_EQ(info.status, c.status);
    }
}

// Bytes 0 and 1 are a big-endian voltage, 0x1004 being 4100. In byte 2, bit 0 means present and
// bit 1 charging, so 0x03 gives both and 0x01 only the first. In the 0xFC row both are clear and
// the upper six bits have no effect, while the voltage is still decoded as 3600.
TEST_F(Battery, ADCMeasurementVoltageAndFlags)
{
    struct Case
    {
        wire::Bytes params;
        uint16_t voltage;
        bool present;
        bool charging;
    };
    const Case cases[] = {
        {{0x0F, 0x6E, 0x01}, 3950, true, false},
        {{0x10, 0x04, 0x03}, 4100, true, true},
        // Without a measurement the other bits mean nothing.
        {{0x00, 0x00, 0x00}, 0, false, false},
        {{0x0E, 0x10, 0xFC}, 3600, false, false},
    };
    expectCall(0x00, 0, {0x1F, 0x20}, {answer(0x00, 0, {0x09, 0x00, 0x00})});
    IADCMeasurement adc(&device);
    EXPECT_EQ(sent().back(), shortCall(0x00, 0, {0x1F, 0x20}));
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.params[2]));
        expectCall(0x09, 0, {}, {answer(0x09, 0, c.params)});
        const auto m = adc.getADCMeasurement();
        EXPECT_EQ(sent().back(), shortCall(0x09, 0));
        EXPECT_EQ(m.voltage, c.voltage);
        EXPECT_EQ(m.present, c.present);
        EXPECT_EQ(m.charging, c.charging);
    }
}

// Index 0 in the look-up answer means that the device lacks the feature, since 0 is the root
// feature itself. The constructor must then throw, with the feature number as lowercase hex and
// the feature's name in the message.
TEST_F(Battery, NewClientsNameTheirFeatureWhenMissing)
{
    expectCall(0x00, 0, {0x10, 0x00}, {answer(0x00, 0, {0x00, 0x00, 0x00})});
    expectCall(0x00, 0, {0x1F, 0x20}, {answer(0x00, 0, {0x00, 0x00, 0x00})});
    try {
        IBatteryLevelStatus battery(&device);
        // FAIL() returns from the test function instead of throwing, so the handler below does not
        // hide it.
        FAIL() << "constructed";
    }
    catch (const HIDPP20::UnsupportedFeature &e) {
        EXPECT_STREQ(e.what(), "Feature [0x1000] BatteryLevelStatus unsupported.");
    }
    try {
        IADCMeasurement adc(&device);
        FAIL() << "constructed";
    }
    catch (const HIDPP20::UnsupportedFeature &e) {
        EXPECT_STREQ(e.what(), "Feature [0x1f20] ADCMeasurement unsupported.");
    }
}
