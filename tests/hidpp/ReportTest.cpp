/*
 * Checks the HID++ report class on plain byte vectors, with no device involved: validating raw
 * bytes, building requests, reading the header, and recognising the two kinds of error message
 * with their extra data. Further tests cover the fixed parameter storage and the texts of the
 * error classes. Expected bytes are written out in full, so a change of layout shows up here as a
 * differing byte.
 */
#include "hidpp/Parameters.h"
#include "hidpp/Report.h"
#include "hidpp10/Error.h"
#include "hidpp20/Error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using HIDPP::Report;
using Bytes = std::vector<uint8_t>;

namespace {

// A length of 0 gives an empty vector, which has no byte to hold the id.
Bytes sized(uint8_t id, std::size_t length)
{
    Bytes bytes(length, 0);
    if (length > 0)
        bytes[0] = id;
    return bytes;
}

enum class Outcome { Accepted, BadID, BadLength };

// Turns the constructor's two exceptions into values that fit a table. Any other exception passes
// through and fails the test.
Outcome build(Bytes bytes)
{
    try {
        Report report(std::move(bytes));
        return Outcome::Accepted;
    }
    catch (const Report::InvalidReportID &) {
        return Outcome::BadID;
    }
    catch (const Report::InvalidReportLength &) {
        return Outcome::BadLength;
    }
}

} // namespace

TEST(Report, RawBytesAreValidatedByIdAndLength)
{
    // The id is checked before the length: 7 bytes with id 0x05 are a bad id although 7 is the
    // length of a short report. A length valid for another type does not help, as with 0x11 and
    // 64. Empty input counts as a bad id.
    struct Case
    {
        uint8_t id;
        std::size_t length;
        Outcome outcome;
    } cases[] = {
        {0x10, 7, Outcome::Accepted},   {0x10, 20, Outcome::BadLength},
        {0x11, 20, Outcome::Accepted},  {0x11, 19, Outcome::BadLength},
        {0x11, 64, Outcome::BadLength}, {0x12, 64, Outcome::Accepted},
        {0x12, 63, Outcome::BadLength}, {0x20, 12, Outcome::Accepted},
        {0x20, 7, Outcome::BadLength},  {0x21, 32, Outcome::Accepted},
        {0x05, 7, Outcome::BadID},      {0x00, 20, Outcome::BadID},
        {0x13, 64, Outcome::BadID},     {0x10, 0, Outcome::BadID},
    };
    // The id is converted to int for the message, since a uint8_t would be printed as a character.
    for (const Case &c : cases)
        EXPECT_EQ(build(sized(c.id, c.length)), c.outcome)
            << "id " << int(c.id) << " length " << c.length;
}

TEST(Report, ReadsTheHeaderInBothViews)
{
    // Byte 2 is both sub id and feature index. Byte 3 is the whole address 0x3A, or function 3 and
    // software id 0xA when split into halves. The 16 parameters start at byte 4.
    Report report(Bytes{0x11, 0x02, 0x05, 0x3A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    EXPECT_EQ(report.type(), Report::Long);
    EXPECT_EQ(report.deviceIndex(), HIDPP::Paired2);
    EXPECT_EQ(report.subID(), 0x05);
    EXPECT_EQ(report.featureIndex(), 0x05);
    EXPECT_EQ(report.address(), 0x3A);
    EXPECT_EQ(report.function(), 3u);
    EXPECT_EQ(report.softwareID(), 0xAu);
    EXPECT_EQ(Bytes(report.parametersBegin(), report.parametersEnd()),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(report.bytes().size(), 20u);
}

TEST(Report, BuildsZeroFilledRequests)
{
    Report hidpp10(Report::Short, HIDPP::Direct, 0x81, 0xB5);
    // Four header bytes are followed by the three parameters of a short report, all zero.
    EXPECT_EQ(hidpp10.bytes(), (Bytes{0x10, 0xFF, 0x81, 0xB5, 0, 0, 0}));

    // Only the low four bits of function and software id count.
    Report hidpp20(Report::VeryLong, HIDPP::Paired1, 0x04, 0x12, 0x37);
    EXPECT_EQ(hidpp20.bytes().size(), 64u);
    // 0x12 is cut to 2 and 0x37 to 7, which gives (2 << 4) | 7 = 0x27. Without the cut, the
    // surplus bits of the software id would spill into the function.
    EXPECT_EQ(hidpp20.bytes()[3], 0x27);
    EXPECT_EQ(hidpp20.function(), 2u);
    EXPECT_EQ(hidpp20.softwareID(), 7u);
    for (auto it = hidpp20.parametersBegin(); it != hidpp20.parametersEnd(); ++it)
        EXPECT_EQ(*it, 0);

    *hidpp20.parametersBegin() = 0x42;
    EXPECT_EQ(hidpp20.bytes()[4], 0x42);
}

TEST(Report, BuildingAnUnknownTypeIsALogicError)
{
    // An unknown type in code is the caller's mistake and gives std::logic_error, whereas an
    // unknown id in received bytes gives InvalidReportID. Both building constructors and the
    // length lookup follow this.
    EXPECT_THROW(Report(static_cast<Report::Type>(0x13), HIDPP::Direct, 0, 0), std::logic_error);
    EXPECT_THROW(Report(static_cast<Report::Type>(0x00), HIDPP::Direct, 0, 1u, 1u), std::logic_error);
    EXPECT_THROW(Report::reportLength(static_cast<Report::Type>(0x30)), std::logic_error);
}

TEST(Report, LengthsPerType)
{
    EXPECT_EQ(Report::reportLength(Report::Short), 7u);
    EXPECT_EQ(Report::reportLength(Report::Long), 20u);
    EXPECT_EQ(Report::reportLength(Report::VeryLong), 64u);
    EXPECT_EQ(Report::reportLength(Report::Extended), 12u);
    EXPECT_EQ(Report::reportLength(Report::ExtendedLong), 32u);
    // The parameter area is the report length less the four header bytes, for example 20 - 4 = 16.
    EXPECT_EQ(Report::parameterLength(Report::Short), 3u);
    EXPECT_EQ(Report::parameterLength(Report::Long), 16u);
    EXPECT_EQ(Report::parameterLength(Report::VeryLong), 60u);
    EXPECT_EQ(Report::parameterLength(Report::Extended), 8u);
    EXPECT_EQ(Report::parameterLength(Report::ExtendedLong), 28u);
}

TEST(Report, RecognisesHIDPP10ErrorsOnlyInShortReports)
{
    uint8_t subID = 0, address = 0, code = 0;
    // After the marker 0x8F come the failed request's sub id and address, then the error code. The
    // last byte is padding.
    Report error(Bytes{0x10, 0x01, 0x8F, 0x81, 0xB5, 0x03, 0x00});
    ASSERT_TRUE(error.isHIDPP10Error(&subID, &address, &code));
    EXPECT_EQ(subID, 0x81);
    EXPECT_EQ(address, 0xB5);
    EXPECT_EQ(code, 0x03);
    // Null pointers are allowed for results the caller does not want, so the call can serve as a
    // plain test.
    EXPECT_TRUE(error.isHIDPP10Error(nullptr, nullptr, nullptr));
    EXPECT_FALSE(error.isHIDPP20Error(nullptr, nullptr, nullptr, nullptr, nullptr));

    Bytes longBytes(20, 0);
    longBytes[0] = 0x11;
    longBytes[2] = 0x8F;
    // The same marker in a long report is an ordinary sub id. This is what lets handlers for 0x8F
    // see long reports.
    EXPECT_FALSE(Report(std::move(longBytes)).isHIDPP10Error(&subID, &address, &code));
    EXPECT_FALSE(Report(Bytes{0x10, 0x01, 0x81, 0xB5, 0, 0, 0}).isHIDPP10Error(nullptr, nullptr, nullptr));
}

TEST(Report, RecognisesHIDPP20ErrorsInAnyType)
{
    Bytes bytes(20, 0);
    bytes[0] = 0x11;
    bytes[1] = 0x01;
    bytes[2] = 0xFF;
    bytes[3] = 0x05;
    bytes[4] = 0x2A;
    bytes[5] = 0x08;
    Report error(std::move(bytes));
    uint8_t featureIndex = 0, code = 0;
    unsigned function = 0, softwareID = 0;
    // Filled beforehand to show that the call replaces the contents: without extra data the vector
    // ends up empty, not unchanged.
    std::vector<uint8_t> data{9, 9};
    ASSERT_TRUE(error.isHIDPP20Error(&featureIndex, &function, &softwareID, &code, &data));
    EXPECT_EQ(featureIndex, 0x05);
    EXPECT_EQ(function, 2u);
    EXPECT_EQ(softwareID, 0xAu);
    EXPECT_EQ(code, 0x08);
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(error.isHIDPP10Error(nullptr, nullptr, nullptr));

    // Byte 2 alone marks a HID++ 2.0 error. A short report qualifies too, even with feature,
    // function and code all zero.
    EXPECT_TRUE(Report(Bytes{0x10, 0xFF, 0xFF, 0, 0, 0, 0})
                    .isHIDPP20Error(nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(Report, ExtraDataEndsAtTheLastNonZeroByte)
{
    // Only trailing zeros are cut, since they can't be told from padding. Zeros before the last
    // other byte belong to the data, so 00 00 07 is kept whole.
    struct Case
    {
        Bytes tail; // from byte 6
        Bytes data;
    } cases[] = {
        {{0x01, 0x00, 0x02, 0x00, 0x00}, {0x01, 0x00, 0x02}},
        {{0x00, 0x00, 0x00}, {}},
        {{0x00, 0x00, 0x07}, {0x00, 0x00, 0x07}},
    };
    for (const Case &c : cases) {
        Bytes bytes(20, 0);
        bytes[0] = 0x11;
        bytes[2] = 0xFF;
        bytes[5] = 0x02; // error code, never part of the data
        std::copy(c.tail.begin(), c.tail.end(), bytes.begin() + 6);
        std::vector<uint8_t> data;
        ASSERT_TRUE(Report(std::move(bytes)).isHIDPP20Error(nullptr, nullptr, nullptr, nullptr, &data));
        EXPECT_EQ(data, c.data);
    }

    // A short error message has one byte of extra data at most.
    std::vector<uint8_t> data;
    // Bytes 3 to 5 hold feature, function with software id, and code. That leaves byte 6, here
    // 0x33, as the only room for data.
    Report(Bytes{0x10, 0xFF, 0xFF, 0x01, 0x10, 0x05, 0x33})
        .isHIDPP20Error(nullptr, nullptr, nullptr, nullptr, &data);
    EXPECT_EQ(data, Bytes{0x33});
}

// The fixed storage of a request's parameters or an answer's: up to the
// parameter area of the longest report, and no byte more.
TEST(Parameters, HoldUpToTheLongestParameterArea)
{
    const Bytes most(HIDPP::Parameters::Capacity, 0xA5);
    const HIDPP::Parameters full(most.data(), most.size());
    // 60 is the parameter area of a VeryLong report, 64 - 4.
    EXPECT_EQ(full.size(), 60u);
    EXPECT_EQ(full.toVector(), most);

    const Bytes tooMany(HIDPP::Parameters::Capacity + 1, 0xA5);
    try {
        // One byte over the capacity must be refused with an exception, not cut to fit.
        HIDPP::Parameters(tooMany.data(), tooMany.size());
        FAIL() << "accepted";
    }
    catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Parameters too long");
    }

    // An answer's whole area, trailing zeros included, for every type.
    for (Report::Type type : {Report::Short, Report::Long, Report::VeryLong}) {
        Report report(type, HIDPP::DeviceIndex::Direct, 0x05, 0x27);
        report.parametersBegin()[0] = 0x42;
        const HIDPP::Parameters area(report);
        // Taken from a report, the size is that of the type's whole area. Unlike the extra data of
        // an error, trailing zeros are not dropped.
        EXPECT_EQ(area.size(), Report::parameterLength(type));
        EXPECT_EQ(area[0], 0x42);
        EXPECT_EQ(area[area.size() - 1], 0x00);
    }
    EXPECT_EQ((HIDPP::Parameters{1, 2}), (HIDPP::Parameters{1, 2}));
    // Equality takes in the length, so an added zero makes a difference.
    EXPECT_NE((HIDPP::Parameters{1, 2}), (HIDPP::Parameters{1, 2, 0}));
}

TEST(Errors, TextsOfTheDeviceCodes)
{
    // The position in the list is the error code. The 13 texts cover codes 0 to 12, and 13 is the
    // first to fall back to the unknown text.
    const char *hidpp10[] = {"Success",        "Invalid sub ID",      "Invalid address",
                             "Invalid value",  "Connect fail",        "Too many devices",
                             "Already exists", "Busy",                "Unknown device",
                             "Resource error", "Request unavailable", "Invalid param value",
                             "Wrong PIN code"};
    for (unsigned code = 0; code < 13; ++code)
        EXPECT_STREQ(HIDPP10::Error(code).what(), hidpp10[code]) << code;
    EXPECT_STREQ(HIDPP10::Error(13).what(), "Unknown error code");
    EXPECT_STREQ(HIDPP10::Error(0xFF).what(), "Unknown error code");
    EXPECT_EQ(HIDPP10::Error(8).errorCode(), 8);

    // Eleven texts for codes 0 to 10. The same number can mean different things in the two
    // protocols: code 8 is "Unknown device" above and "Busy" here.
    const char *hidpp20[] = {"No error",          "Unknown",
                             "Invalid argument",  "Out of range",
                             "Hardware error",    "Vendor internal",
                             "Invalid feature index", "Invalid function ID",
                             "Busy",              "Unsupported",
                             "Unknown device"};
    for (unsigned code = 0; code < 11; ++code)
        EXPECT_STREQ(HIDPP20::Error(code, {}).what(), hidpp20[code]) << code;
    EXPECT_STREQ(HIDPP20::Error(0x20, {}).what(), "Unknown error code");
    EXPECT_STREQ(HIDPP20::Error(11, {}).what(), "Unknown error code");

    // The code and the extra data must both survive in the exception, because a caller gets them
    // from there.
    HIDPP20::Error withData(5, {1, 2});
    EXPECT_EQ(withData.errorCode(), 5);
    EXPECT_EQ(withData.data(), (Bytes{1, 2}));
}

TEST(Errors, FixedTextsOfReportExceptions)
{
    // The texts are compared by content, so rewording a message means changing it here as well.
    EXPECT_STREQ(Report::InvalidReportID().what(), "Invalid Report ID for a HID++ report");
    EXPECT_STREQ(Report::InvalidReportLength().what(), "Invalid Report Length for a HID++ report");
}
