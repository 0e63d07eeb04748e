// The names tavlo prints for the host enumerations, in text and JSON alike.

#include "HostOutput.h"

#include <gtest/gtest.h>

using namespace TavloNative;

// Each row pairs the text a name function returned with the text expected, and one loop compares
// them. Rows with an enumerator check its name. Rows built by casting a number check the fallback,
// which prints that number in decimal: DeviceTypeFlags(20) gives Unknown(20).
TEST(HostOutput, EnumerationNamesAndCodesOutsideTheTables)
{
    struct Case
    {
        std::string shown;
        std::string expected;
    };
    // A cast number must stay outside its enumeration's table: naming it later breaks its row.
    const Case cases[] = {
        {deviceTypeName(DeviceTypeFlags::Keyboard), "Keyboard"},
        {deviceTypeName(DeviceTypeFlags::CarSimPedals), "CarSimPedals"},
        {deviceTypeName(DeviceTypeFlags(20)), "Unknown(20)"},
        {connectionTypeName(ConnectionTypeFlags::Unknown), "Unknown"},
        {connectionTypeName(ConnectionTypeFlags::BTLE), "BTLE"},
        {connectionTypeName(ConnectionTypeFlags(3)), "Unknown(3)"},
        {firmwareTypeName(FirmwareTypeFlags::RFCompanionMCU), "RFCompanionMCU"},
        {firmwareTypeName(FirmwareTypeFlags(15)), "Unknown(15)"},
        {chargeStatusName(ChargeStatusFlags::ChargeComplete), "ChargeComplete"},
        {chargeStatusName(ChargeStatusFlags(9)), "Unknown(9)"},
        {chargeSpeedName(ChargeSpeedStatusFlags::Slow), "Slow"},
        {chargeSpeedName(ChargeSpeedStatusFlags(4)), "Unknown(4)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.shown, c.expected);
}
