/*
 * Checks how the firmware version client splits its answers into fields by fixed byte offsets, and
 * that it refuses answers too short to hold them. Each test scripts an answer to function 0, 1 or
 * 2, calls the matching getter and compares the fields. Errors reported by the device itself take
 * another path and arrive as the HID++ 2.0 exception.
 */
#include "DeviceFixture.h"

#include "hidpp20/Error.h"
#include "hidpp20/IDeviceFWVersion.h"

#include <gmock/gmock.h>

#include <stdexcept>

using ::testing::ElementsAre;
using wire::Bytes;
using HIDPP20::IDeviceFWVersion;

// Building the client here runs the look-up before each test body, so `sentAfterLookup` starts
// with the test's own first call.
class DeviceFWVersion : public DeviceFixture
{
protected:
    IDeviceFWVersion fw = client<IDeviceFWVersion>(0x01);
};

// Layout by offset: 0 entity count, 1 to 4 unit ID, 6 transports, 7 to 12 model IDs, 13 extended
// model ID, 14 capabilities. Offset 5 is skipped, so the second round, which differs only there,
// must give the same fields.
TEST_F(DeviceFWVersion, DeviceInfo)
{
    const Bytes r = {0x03, 0x11, 0x22, 0x33, 0x44, 0x00, 0x0A, 0x52,
                     0x05, 0xC5, 0x42, 0x00, 0x00, 0x07, 0x01};
    Bytes r5 = r;
    r5[5] = 0x99; // not a field
    for (const Bytes &answerBytes : {r, r5}) {
        expectCall(0x01, 0, {}, {answer(0x01, 0, answerBytes)});
        const auto info = fw.getDeviceInfo();
        EXPECT_EQ(info.entityCount, 3);
        EXPECT_THAT(info.unitId, ElementsAre(0x11, 0x22, 0x33, 0x44));
        EXPECT_EQ(info.transports, IDeviceFWVersion::BTLE | IDeviceFWVersion::USB);
        EXPECT_THAT(info.modelIds, ElementsAre(0x52, 0x05, 0xC5, 0x42, 0x00, 0x00));
        EXPECT_EQ(info.extendedModelId, 7);
        EXPECT_EQ(info.capabilities, 1);
    }
    EXPECT_THAT(sentAfterLookup(), ElementsAre(shortCall(0x01, 0), shortCall(0x01, 0)));
}

// Layout by offset: 0 type, 1 to 3 prefix, 4 number, 5 revision, 6 and 7 build, 8 active, 9 and 10
// transport ID, 11 to 15 extra. The two-byte fields are big-endian: 0x00, 0x2A is build 42. The
// number is kept as the raw byte 0x12, not turned into decimal 12.
TEST_F(DeviceFWVersion, FirmwareInfo)
{
    expectCall(0x01, 1, {0x02},
               {answer(0x01, 1, {0x00, 0x4E, 0x52, 0x4B, 0x12, 0x03, 0x00, 0x2A, 0x01, 0xC5,
                                 0x42, 0x01, 0x02, 0x03, 0x04, 0x05})});
    const auto info = fw.getFirmwareInfo(2);

    EXPECT_THAT(sentAfterLookup(), ElementsAre(shortCall(0x01, 1, {0x02})));
    EXPECT_EQ(info.type, IDeviceFWVersion::FirmwareType::Firmware);
    EXPECT_EQ(std::string(info.prefix.begin(), info.prefix.end()), "NRK");
    EXPECT_EQ(info.number, 0x12);
    EXPECT_EQ(info.revision, 3);
    EXPECT_EQ(info.build, 42);
    EXPECT_EQ(info.active, 1);
    EXPECT_EQ(info.transportId, 0xC542);
    EXPECT_THAT(info.extra, ElementsAre(1, 2, 3, 4, 5));

    // Only the low nibble is the type; the active byte is kept whole.
    expectCall(0x01, 1, {0x00}, {answer(0x01, 1, {0x15, 0, 0, 0, 0, 0, 0, 0, 0xFF})});
    // 0x15 has the low nibble 5, which maps to Softdevice; the 1 in the high nibble is dropped.
    const auto other = fw.getFirmwareInfo(0);
    EXPECT_EQ(other.type, IDeviceFWVersion::FirmwareType::Softdevice);
    EXPECT_EQ(other.active, 0xFF);
}

// The answer holds 0x30 to 0x3F. The serial number ends with 0x3B, and the last four bytes of the
// report are not part of it.
TEST_F(DeviceFWVersion, SerialNumberIsTwelveBytes)
{
    Bytes r(16);
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<uint8_t>(0x30 + i);
    expectCall(0x01, 2, {}, {answer(0x01, 2, r)});
    EXPECT_EQ(fw.getSerialNumber(), Bytes(r.begin(), r.begin() + 12));
}

// A short report brings only three parameter bytes, fewer than any of the three layouts needs. The
// getter must check the size before it reads a field, and the message names the request that
// failed.
TEST_F(DeviceFWVersion, ShortAnswersAreRejected)
{
    struct Case
    {
        unsigned function;
        const char *message;
    };
    for (const Case c : {Case{0, "Invalid GetDeviceInfo response"},
                         Case{1, "Invalid GetFirmwareInfo response"},
                         Case{2, "Invalid GetSerialNumber response"}}) {
        SCOPED_TRACE(c.message);
        expectCall(0x01, c.function, c.function == 1 ? Bytes{0x00} : Bytes{},
                   {wire::shortReport(0xFF, 0x01, wire::fnsw(c.function), {1, 2, 3})});
        try {
            if (c.function == 0)
                fw.getDeviceInfo();
            else if (c.function == 1)
                fw.getFirmwareInfo(0);
            else
                fw.getSerialNumber();
            FAIL() << "accepted";
        }
        catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The error report repeats the feature index and the function byte of the request, so it counts as
// the outcome of this call.
TEST_F(DeviceFWVersion, MissingEntityIsADeviceError)
{
    expectCall(0x01, 1, {9}, {wire::hidpp20Error(0xFF, 0x01, wire::fnsw(1), 0x02)});
    EXPECT_THROW(fw.getFirmwareInfo(9), HIDPP20::Error);
}
