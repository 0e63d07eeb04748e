/*
 * Runs the device name and type client against scripted answers and compares both the decoded
 * results and the exact calls written to the device. Each exchange is queued before the client
 * call that consumes it. A name is read in two steps: function 0 gives a count, then function 1 is
 * asked for pieces by position until the count is covered or a piece comes back empty. The display
 * names need no device, so they are tested without the fixture.
 */
#include "DeviceFixture.h"

#include "hidpp20/IDeviceTypeName.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using wire::Bytes;
using HIDPP20::IDeviceTypeName;

namespace {

Bytes text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

} // namespace

using DeviceTypeName = DeviceFixture;

TEST_F(DeviceTypeName, AssemblesTheNameFromPieces)
{
    struct Case
    {
        const char *what;
        uint8_t count;
        std::vector<std::string> pieces; // answers to GetDeviceName
        std::vector<uint8_t> positions;  // positions asked for
        std::string name;
    };
    const std::string sixteen = "ABCDEFGHIJKLMNOP";
    // For a count of 20 the second request is at 16, and the 4 characters it brings end the
    // reading. A piece longer than the count, 8 characters for 5, is not cut.
    const Case cases[] = {
        {"empty name", 0, {}, {}, ""},
        {"one piece", 11, {"Wireless Mo"}, {0}, "Wireless Mo"},
        {"two pieces", 20, {sixteen, "QRST"}, {0, 16}, sixteen + "QRST"},
        {"empty piece ends early", 20, {sixteen, ""}, {0, 16}, sixteen},
        {"a piece is kept whole", 5, {"ABCDEFGH"}, {0}, "ABCDEFGH"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The written log grows across the cases, so only what follows this point is compared.
        const std::size_t before = dev.written().size();
        auto names = client<IDeviceTypeName>(0x03);
        expectCall(0x03, 0, {}, {answer(0x03, 0, {c.count})});
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
            expectCall(0x03, 1, {c.positions[i]}, {answer(0x03, 1, text(c.pieces[i]))});

        EXPECT_EQ(names.getDeviceName(), c.name);

        // Each case builds a new client, so its feature lookup precedes the count request.
        std::vector<Bytes> expected = {shortCall(0x00, 0, {0x00, 0x05}), shortCall(0x03, 0)};
        for (uint8_t p : c.positions)
            expected.push_back(shortCall(0x03, 1, {p}));
        const auto all = dev.written();
        EXPECT_EQ(std::vector<Bytes>(all.begin() + before, all.end()), expected);
    }
}

TEST_F(DeviceTypeName, CountAndType)
{
    auto names = client<IDeviceTypeName>(0x03);
    expectCall(0x03, 0, {}, {answer(0x03, 0, {0x0B})});
    expectCall(0x03, 2, {}, {answer(0x03, 2, {0x03})});
    expectCall(0x03, 2, {}, {answer(0x03, 2, {0x2A})});

    EXPECT_EQ(names.getDeviceNameCount(), 11);
    EXPECT_EQ(names.getDeviceType(), IDeviceTypeName::DeviceType::Mouse);
    // Unknown codes pass through.
    EXPECT_EQ(names.getDeviceType(), IDeviceTypeName::DeviceType(42));
    EXPECT_THAT(sentAfterLookup(),
                ElementsAre(shortCall(0x03, 0), shortCall(0x03, 2), shortCall(0x03, 2)));
}

TEST(DeviceTypeNames, DisplayNames)
{
    EXPECT_EQ(IDeviceTypeName::typeName(IDeviceTypeName::DeviceType::Keyboard), "Keyboard");
    EXPECT_EQ(IDeviceTypeName::typeName(IDeviceTypeName::DeviceType::SteeringWheel), "Steering wheel");
    EXPECT_EQ(IDeviceTypeName::typeName(IDeviceTypeName::DeviceType::IlluminationLight), "Illumination light");
    EXPECT_EQ(IDeviceTypeName::typeName(IDeviceTypeName::DeviceType::Adapter), "Adapter");
    EXPECT_EQ(IDeviceTypeName::typeName(IDeviceTypeName::DeviceType(20)), "<Unknown:20>");
    EXPECT_EQ(IDeviceTypeName::typeName(IDeviceTypeName::DeviceType(255)), "<Unknown:255>");
}
