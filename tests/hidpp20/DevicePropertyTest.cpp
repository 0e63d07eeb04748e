#include "DeviceFixture.h"

#include "hidpp20/Error.h"
#include "hidpp20/IDeviceProperty.h"

#include <gmock/gmock.h>

#include <stdexcept>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using wire::Bytes;
using HIDPP20::IDeviceProperty;

// The helpers `piece` and `commit` build whole reports, so the same values serve as the script and
// as the expected output.
class DeviceProperty : public DeviceFixture
{
protected:
    IDeviceProperty property = client<IDeviceProperty>(0x09);

    // Answers the name count, then expects `requests` and answers each.
    void deviceWithCount(uint8_t count, const std::vector<Bytes> &requests)
    {
        expectCall(0x09, 0, {}, {answer(0x09, 0, {count})});
        // The last request is the commit, function 2, and those before it are pieces, function 1.
        // The answer has to carry the function of its request, or the call would skip it and time
        // out.
        for (std::size_t i = 0; i < requests.size(); ++i)
            dev.expect(requests[i], {answer(0x09, i + 1 == requests.size() ? 2 : 1, {0x01})});
    }

    // A piece is a long report even when it has no bytes, so `call`, which picks the short one for
    // up to three parameters, does not fit here. The position and 15 bytes of name fill the 16
    // parameter bytes exactly.
    static Bytes piece(uint8_t position, const std::string &bytes)
    {
        Bytes params = {position};
        params.insert(params.end(), bytes.begin(), bytes.end());
        return longCall(0x09, 1, params);
    }
    static Bytes commit(uint8_t length) { return longCall(0x09, 2, {length}); }
};

// The number of pieces is the count divided by 15, rounded up. Count 32 gives three, at 0, 15 and
// 30, even though a name of 20 ends in the second; the third goes out empty. Count 20 gives two
// pieces, which hold 30 bytes, so a name of 30 is accepted although it is longer than the count.
TEST_F(DeviceProperty, WritesNamePiecesByCountThenCommits)
{
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    const std::string thirty = twenty + "0123456789";
    struct Case
    {
        const char *what;
        uint8_t count;
        std::string name;
        std::vector<Bytes> requests; // after the count read
    };
    const Case cases[] = {
        {"one piece", 10, "Desk", {piece(0, "Desk"), commit(4)}},
        {"pieces follow the count, not the name",
         32,
         twenty,
         {piece(0, twenty.substr(0, 15)), piece(15, twenty.substr(15)), piece(30, ""),
          commit(20)}},
        {"name filling the pieces", 20, thirty,
         {piece(0, thirty.substr(0, 15)), piece(15, thirty.substr(15)), commit(30)}},
        {"no piece for count 0", 0, "", {commit(0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = dev.written().size();
        deviceWithCount(c.count, c.requests);

        property.setDeviceName(c.name);

        const auto all = dev.written();
        // One more than the requests, for the count read. The assertion stops the test on a
        // mismatch, as the lines below index from `before`.
        ASSERT_EQ(all.size(), before + 1 + c.requests.size());
        EXPECT_EQ(all[before], shortCall(0x09, 0));
        EXPECT_EQ(std::vector<Bytes>(all.begin() + before + 1, all.end()), c.requests);
    }
    // Spells out one commit byte by byte, since the comparisons above use the helper on both
    // sides.
    EXPECT_EQ(commit(4), wire::concat({0x11, 0xFF, 0x09, 0x27, 0x04}, Bytes(15, 0)));
}

TEST_F(DeviceProperty, NameLongerThanThePiecesIsRefusedBeforeWriting)
{
    struct Case
    {
        uint8_t count;
        std::size_t length;
    };
    // Pieces of 15 bytes cover 30 bytes for count 20, 15 for count 1.
    for (const Case c : {Case{20, 40}, Case{20, 31}, Case{1, 16}, Case{0, 1}}) {
        SCOPED_TRACE(c.length);
        const std::size_t before = dev.written().size();
        expectCall(0x09, 0, {}, {answer(0x09, 0, {c.count})});
        try {
            property.setDeviceName(std::string(c.length, 'x'));
            FAIL() << "accepted";
        }
        catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "Device name too long");
        }
        // Only the count was read: no piece, no commit.
        const auto all = dev.written();
        EXPECT_THAT(std::vector<Bytes>(all.begin() + before, all.end()),
                    ElementsAre(shortCall(0x09, 0)));
    }
}

// Count 30 gives two pieces, and the second is empty for this name. Its error must leave the call
// before the commit, so three reports are written: the count read and two pieces.
TEST_F(DeviceProperty, FailingPieceStopsBeforeCommit)
{
    expectCall(0x09, 0, {}, {answer(0x09, 0, {30})});
    dev.expect(piece(0, "name"), {answer(0x09, 1, {0x01})});
    dev.expect(piece(15, ""), {wire::hidpp20Error(0xFF, 0x09, wire::fnsw(1), 0x02)});
    EXPECT_THROW(property.setDeviceName("name"), HIDPP20::Error);
    EXPECT_EQ(sentAfterLookup().size(), 3u);
}

// The first two answer bytes repeat the request and are cut off, leaving 14 of the 16 for the
// value. The caller's vector is replaced, not appended to: the 0xFF is gone afterwards.
TEST_F(DeviceProperty, GetPropertyChecksTheEcho)
{
    Bytes value14(14);
    for (std::size_t i = 0; i < value14.size(); ++i)
        value14[i] = static_cast<uint8_t>(0xA0 + i);
    expectCall(0x09, 5, {0x05, 0x00}, {answer(0x09, 5, wire::concat({0x05, 0x00}, value14))});

    Bytes value = {0xFF};
    property.getProperty(5, 0, value);
    EXPECT_EQ(value, value14);
    EXPECT_EQ(sentAfterLookup().back(), shortCall(0x09, 5, {0x05, 0x00}));

    // One wrong byte at a time: 6 instead of property 5, then 1 instead of 0 in the second byte.
    for (const Bytes &bad : {Bytes{0x06, 0x00, 0x01}, Bytes{0x05, 0x01, 0x01}}) {
        expectCall(0x09, 5, {0x05, 0x00}, {answer(0x09, 5, bad)});
        try {
            property.getProperty(5, 0, value);
            FAIL() << "accepted";
        }
        catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "Invalid GetProperty response");
        }
    }
}

// With the property's length: cut to it, or refused when the answer is
// shorter (a short report leaves one value byte).
TEST_F(DeviceProperty, GetPropertyOfALengthTakesThatManyBytes)
{
    expectCall(0x09, 5, {0x05, 0x00}, {answer(0x09, 5, {0x05, 0x00, 'N', 'a', 'm', 'e'})});
    Bytes value;
    property.getProperty(5, 0, 6, value);
    EXPECT_EQ(value, (Bytes{'N', 'a', 'm', 'e', 0, 0}));

    expectCall(0x09, 5, {0x05, 0x00}, {wire::shortReport(0xFF, 0x09, wire::fnsw(5), {0x05, 0x00, 'D'})});
    try {
        property.getProperty(5, 0, 14, value);
        FAIL() << "accepted";
    }
    catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Short GetProperty response: 1 of 14 bytes");
    }
    EXPECT_EQ(value, (Bytes{'N', 'a', 'm', 'e', 0, 0})) << "untouched";

    // A property longer than any answer: all that one carries.
    expectCall(0x09, 5, {0x03, 0x00}, {answer(0x09, 5, {0x03, 0x00})});
    EXPECT_THROW(property.getProperty(3, 0, 64, value), std::runtime_error) << "14 of 64 bytes";
}

TEST_F(DeviceProperty, SetPropertyChecksTheEcho)
{
    const Bytes value = {0x2A};
    // The answer ends in 0x00 where 0x2A was sent and is still accepted, so only the first two
    // bytes are compared.
    expectCall(0x09, 4, {0x01, 0x00, 0x2A}, {answer(0x09, 4, {0x01, 0x00, 0x00})});
    property.setProperty(1, 0, value.begin(), value.end());
    EXPECT_EQ(sentAfterLookup().back(), shortCall(0x09, 4, {0x01, 0x00, 0x2A}));

    // The check comes after the write: the exception tells of a bad answer, not that nothing was
    // sent.
    expectCall(0x09, 4, {0x01, 0x00, 0x2A}, {answer(0x09, 4, {0x02, 0x00})});
    try {
        property.setProperty(1, 0, value.begin(), value.end());
        FAIL() << "accepted";
    }
    catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Invalid SetProperty response");
    }
}

// Two bytes in front of the value leave room for 14; 15 make 17 parameters, one more than a long
// report holds.
TEST_F(DeviceProperty, ValueLongerThanALongReportIsNotSent)
{
    const std::size_t before = dev.written().size();
    const Bytes value(15, 0x11);
    EXPECT_THROW(property.setProperty(1, 0, value.begin(), value.end()), std::logic_error);
    EXPECT_EQ(dev.written().size(), before);
}

TEST_F(DeviceProperty, ExtendedModelId)
{
    expectCall(0x09, 3, {0x07}, {answer(0x09, 3, {0x07})});
    property.setExtendedModelId(7);
    EXPECT_EQ(sentAfterLookup().back(), shortCall(0x09, 3, {0x07}));
}
