#include "RawDescriptors.h"
#include "support/Descriptors.h"

#include "hid/DescriptorParser.h"
#include "hidpp/Dispatcher.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace HID;
using ::testing::HasSubstr;
using Type = ReportID::Type;

namespace {

using descriptors::field;
using descriptors::rangeField;

uint32_t hidppFlags(const ReportDescriptor &descriptor)
{
    LogCapture quiet; // the check explains what it skips
    return HIDPP::Dispatcher::findHIDPPReports(descriptor).flags;
}

} // namespace

TEST(DescriptorParser, ReceiverHIDPPInterfaceHasShortAndLongReports)
{
    ReportDescriptor parsed = DescriptorParser::parse(raw::bytes(raw::ReceiverHIDPP));
    EXPECT_EQ(parsed, descriptors::receiverHIDPP());
    EXPECT_EQ(hidppFlags(parsed), HIDPP::Dispatcher::ReportInfo::ShortReport |
                                      HIDPP::Dispatcher::ReportInfo::LongReport);
}

TEST(DescriptorParser, KeyboardWithoutReportIdsUsesIdZeroAndKeepsPadding)
{
    ReportDescriptor parsed = DescriptorParser::parse(raw::bytes(raw::ReceiverKeyboard));
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0], descriptors::keyboard(0));
    EXPECT_EQ(hidppFlags(parsed), 0u);
}

TEST(DescriptorParser, SeveralTopLevelCollectionsInOneInterface)
{
    ReportDescriptor parsed = DescriptorParser::parse(raw::bytes(raw::ReceiverMouse));
    ASSERT_EQ(parsed.size(), 3u);
    // The nested physical collection belongs to the mouse.
    EXPECT_EQ(parsed[0], descriptors::mouse(2));

    ReportCollection consumer;
    consumer.usage = Usage(0x000C, 0x0001);
    consumer.reports[ReportID(Type::Input, 3)] = {rangeField(0, 2, 16, Usage(0x000C, 1), Usage(0x000C, 0x2FF))};
    EXPECT_EQ(parsed[1], consumer);

    // Three usages for one array element, as declared; then the padding.
    ReportCollection system;
    system.usage = Usage(0x0001, 0x0080);
    system.reports[ReportID(Type::Input, 4)] = {
        field(0x60, 1, 2, {Usage(1, 0x82), Usage(1, 0x81), Usage(1, 0x83)}),
        field(0x03, 1, 6, {}),
    };
    EXPECT_EQ(parsed[2], system);
}

TEST(DescriptorParser, BluetoothDescriptorCarriesItsHIDPPCollectionBesideTheOthers)
{
    ReportDescriptor parsed = DescriptorParser::parse(raw::bytes(raw::BluetoothKeyboard));
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[0].usage, Usage(0x0001, 0x0006));
    EXPECT_EQ(parsed[0].reports.at(ReportID(Type::Input, 1)),
              (std::vector<ReportField>{rangeField(0x02, 8, 1, Usage(7, 0xE0), Usage(7, 0xE7)),
                                        rangeField(0x00, 6, 8, Usage(7, 0x00), Usage(7, 0xFF))}));
    EXPECT_EQ(parsed[0].reports.at(ReportID(Type::Output, 1)),
              (std::vector<ReportField>{rangeField(0x02, 5, 1, Usage(8, 1), Usage(8, 5)), field(0x03, 1, 3, {})}));
    EXPECT_EQ(parsed[1].usage, Usage(0x000C, 0x0001));
    EXPECT_EQ(parsed[2], descriptors::hidppCollection(0xFF43, 0x0202, 0x11, 19));
    EXPECT_EQ(hidppFlags(parsed), HIDPP::Dispatcher::ReportInfo::LongReport);
}

TEST(DescriptorParser, PushAndPopRestoreTheGlobalItems)
{
    const uint8_t data[] = {
        0x06, 0x00, 0xFF, // Usage Page (0xFF00)
        0x09, 0x01,       // Usage (1)
        0xA1, 0x01,       // Collection (Application)
        0x85, 0x10,       //   Report ID (0x10)
        0x75, 0x08,       //   Report Size (8)
        0x95, 0x06,       //   Report Count (6)
        0xA4,             //   Push
        0x05, 0x09,       //     Usage Page (Button)
        0x85, 0x20,       //     Report ID (0x20)
        0x75, 0x01,       //     Report Size (1)
        0x95, 0x03,       //     Report Count (3)
        0x09, 0x01,       //     Usage (Button 1)
        0x81, 0x02,       //     Input (Data, Variable)
        0xB4,             //   Pop
        0x09, 0x01,       //   Usage (1): page 0xFF00 again
        0x81, 0x00,       //   Input (Data, Array)
        0xC0,             // End Collection
    };
    ReportDescriptor parsed = DescriptorParser::parse(raw::bytes(data));
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].reports.at(ReportID(Type::Input, 0x20)),
              std::vector<ReportField>{field(0x02, 3, 1, {Usage(9, 1)})});
    EXPECT_EQ(parsed[0].reports.at(ReportID(Type::Input, 0x10)),
              std::vector<ReportField>{field(0x00, 6, 8, {Usage(0xFF00, 1)})});
}

TEST(DescriptorParser, ExtendedUsagesCarryTheirOwnPage)
{
    const uint8_t data[] = {
        0x05, 0x01,                   // Usage Page (Generic Desktop)
        0x0B, 0x01, 0x00, 0x00, 0xFF, // Usage (0xFF00/1), extended
        0xA1, 0x01,                   // Collection (Application)
        0x75, 0x08,                   //   Report Size (8)
        0x95, 0x02,                   //   Report Count (2)
        0x09, 0x30,                   //   Usage (X) on the current page
        0x0B, 0x38, 0x02, 0x0C, 0x00, //   Usage (Consumer AC Pan), extended
        0x81, 0x06,                   //   Input (Data, Variable, Relative)
        0x1B, 0x01, 0x00, 0x09, 0x00, //   Usage Minimum (Button 1), extended
        0x2B, 0x04, 0x00, 0x09, 0x00, //   Usage Maximum (Button 4), extended
        0x95, 0x04,                   //   Report Count (4)
        0x75, 0x01,                   //   Report Size (1)
        0x91, 0x02,                   //   Output (Data, Variable)
        0xC0,                         // End Collection
    };
    ReportDescriptor parsed = DescriptorParser::parse(raw::bytes(data));
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].usage, Usage(0xFF00, 1));
    EXPECT_EQ(parsed[0].reports.at(ReportID(Type::Input, 0)),
              std::vector<ReportField>{field(0x06, 2, 8, {Usage(1, 0x30), Usage(0x0C, 0x238)})});
    EXPECT_EQ(parsed[0].reports.at(ReportID(Type::Output, 0)),
              std::vector<ReportField>{rangeField(0x02, 4, 1, Usage(9, 1), Usage(9, 4))});
}

TEST(DescriptorParser, UsagesBesideARangeAreSpelledOutAndLongItemsSkipped)
{
    const uint8_t data[] = {
        0x05, 0x0C,             // Usage Page (Consumer)
        0x09, 0x01,             // Usage (Consumer Control)
        0xA1, 0x01,             // Collection (Application)
        0xFE, 0x02, 0x42, 0xAA, 0xBB, //   a long item (tag 0x42, two bytes)
        0x75, 0x01,             //   Report Size (1)
        0x95, 0x05,             //   Report Count (5)
        0x09, 0xE9,             //   Usage (Volume Up)
        0x19, 0xB5,             //   Usage Minimum (Next Track)
        0x29, 0xB7,             //   Usage Maximum (Stop)
        0x09, 0xE2,             //   Usage (Mute)
        0x81, 0x02,             //   Input (Data, Variable)
        0x95, 0x03,             //   Report Count (3)
        0x81, 0x01,             //   Input (Constant): no usages, the locals are gone
        0xC0,                   // End Collection
    };
    ReportDescriptor parsed = DescriptorParser::parse(raw::bytes(data));
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].reports.at(ReportID(Type::Input, 0)),
              (std::vector<ReportField>{
                  field(0x02, 5, 1,
                        {Usage(0x0C, 0xE9), Usage(0x0C, 0xB5), Usage(0x0C, 0xB6), Usage(0x0C, 0xB7),
                         Usage(0x0C, 0xE2)}),
                  field(0x01, 3, 1, {}),
              }));
}

TEST(DescriptorParser, ADelimitedSetIsOneUsageWithItsAlternativesDropped)
{
    const uint8_t data[] = {
        0x05, 0x01,             // Usage Page (Generic Desktop)
        0x09, 0x02,             // Usage (Mouse)
        0xA1, 0x01,             // Collection (Application)
        0x75, 0x08,             //   Report Size (8)
        0x95, 0x03,             //   Report Count (3)
        0xA9, 0x01,             //   Delimiter (open)
        0x09, 0x30,             //     Usage (X): the control's usage
        0x19, 0x40,             //     Usage Minimum (Vx): an alternative
        0x29, 0x42,             //     Usage Maximum (Vz)
        0xA9, 0x00,             //   Delimiter (close)
        0xA9, 0x01,             //   Delimiter (open)
        0x19, 0x31,             //     Usage Minimum (Y): a range first
        0x29, 0x31,             //     Usage Maximum (Y)
        0x09, 0x43,             //     Usage (Vbrx): an alternative
        0xA9, 0x00,             //   Delimiter (close)
        0x09, 0x38,             //   Usage (Wheel)
        0x81, 0x06,             //   Input (Data, Variable, Relative)
        0xC0,                   // End Collection
    };
    ReportDescriptor parsed = DescriptorParser::parse(raw::bytes(data));
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].reports.at(ReportID(Type::Input, 0)),
              std::vector<ReportField>{field(0x06, 3, 8, {Usage(1, 0x30), Usage(1, 0x31), Usage(1, 0x38)})});
}

TEST(DescriptorParser, EmptyDescriptorHasNoCollections)
{
    EXPECT_TRUE(DescriptorParser::parse(std::vector<uint8_t>()).empty());
}

struct MalformedCase
{
    const char *name;
    std::vector<uint8_t> data;
    const char *message;
};

class MalformedDescriptor : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(MalformedDescriptor, IsRefusedWithAClearError)
{
    // Exactly sized, so that a read past the end shows under AddressSanitizer.
    const std::vector<uint8_t> &data = GetParam().data;
    try {
        DescriptorParser::parse(data);
        FAIL() << "parsed";
    }
    catch (const std::runtime_error &e) {
        EXPECT_THAT(e.what(), HasSubstr("Malformed report descriptor"));
        EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDescriptor,
    ::testing::Values(
        MalformedCase{"ShortItemPastEnd", {0x05}, "item runs past the end at offset 0"},
        MalformedCase{"FourByteItemPastEnd", {0x05, 0x01, 0x07, 0x01, 0x02}, "item runs past the end at offset 2"},
        MalformedCase{"LongItemHeaderPastEnd", {0xFE, 0x05}, "long item header runs past the end"},
        MalformedCase{"LongItemDataPastEnd", {0xFE, 0x05, 0x10, 0x01}, "long item runs past the end"},
        MalformedCase{"PopWithoutPush", {0xA4, 0xB4, 0xB4}, "Pop without Push at offset 2"},
        MalformedCase{"UnclosedCollection", {0x09, 0x01, 0xA1, 0x01, 0xA1, 0x00, 0xC0}, "collection not closed"},
        MalformedCase{"EndWithoutCollection", {0xC0}, "End Collection without Collection"},
        MalformedCase{"InputOutsideCollection", {0x75, 0x08, 0x95, 0x01, 0x81, 0x00}, "Input item outside"},
        MalformedCase{"ReportIdZero", {0xA1, 0x01, 0x85, 0x00, 0xC0}, "report id 0 out of range"},
        MalformedCase{"ReportIdAboveByte", {0xA1, 0x01, 0x86, 0x00, 0x01, 0xC0}, "report id 256 out of range"},
        MalformedCase{"UsagePageAbove16Bits", {0x07, 0x00, 0x00, 0x01, 0x00}, "usage page above"}),
    [](const ::testing::TestParamInfo<MalformedCase> &info) { return std::string(info.param.name); });

// Every prefix and many random corruptions of the real-style descriptors
// either parse or fail with the parser's error; never anything else, and
// (under AddressSanitizer) never a read past the buffer.
TEST(DescriptorParser, CorruptedDescriptorsParseOrFailCleanly)
{
    const std::vector<std::vector<uint8_t>> seeds = {
        raw::bytes(raw::ReceiverHIDPP), raw::bytes(raw::ReceiverKeyboard), raw::bytes(raw::ReceiverMouse),
        raw::bytes(raw::BluetoothKeyboard)};
    auto parseOrFail = [](const std::vector<uint8_t> &data) {
        std::vector<uint8_t> exact(data); // exactly sized heap copy
        try {
            DescriptorParser::parse(exact);
        }
        catch (const std::runtime_error &e) {
            EXPECT_THAT(e.what(), HasSubstr("Malformed report descriptor"));
        }
    };
    std::mt19937 random(20261222);
    for (const std::vector<uint8_t> &seed : seeds) {
        for (std::size_t length = 0; length <= seed.size(); ++length)
            parseOrFail(std::vector<uint8_t>(seed.begin(), seed.begin() + length));
        for (int round = 0; round < 500; ++round) {
            std::vector<uint8_t> data = seed;
            int changes = 1 + int(random() % 4);
            for (int i = 0; i < changes; ++i) {
                std::size_t at = random() % data.size();
                switch (random() % 3) {
                case 0:
                    data[at] = uint8_t(random());
                    break;
                case 1:
                    data.insert(data.begin() + at, uint8_t(random()));
                    break;
                default:
                    data.resize(at + 1);
                    break;
                }
            }
            parseOrFail(data);
        }
    }
}

TEST(DescriptorParser, SpelledOutRangesStopAtTheElementCount)
{
    const uint8_t data[] = {
        0x05, 0x09,             // Usage Page (Button)
        0xA1, 0x01,             // Collection (Application)
        0x75, 0x01,             //   Report Size (1)
        0x95, 0x03,             //   Report Count (3)
        0x09, 0x20,             //   Usage (Button 32)
        0x19, 0x01,             //   Usage Minimum (1)
        0x2A, 0xFF, 0xFF,       //   Usage Maximum (65535)
        0x81, 0x02,             //   Input (Data, Variable)
        0xC0,                   // End Collection
    };
    ReportDescriptor parsed = DescriptorParser::parse(raw::bytes(data));
    ASSERT_EQ(parsed.size(), 1u);
    const ReportField &f = parsed[0].reports.at(ReportID(Type::Input, 0)).front();
    // Three elements, two declared usages: room for five.
    EXPECT_EQ(f.usageList(), (ReportField::UsageList{Usage(9, 0x20), Usage(9, 1), Usage(9, 2), Usage(9, 3), Usage(9, 4)}));
}

TEST(DescriptorParser, SpelledOutUsagesHaveABoundForTheWholeDescriptor)
{
    // Nine bytes per field, each spelling out 4098 usages: bounded per field
    // only, a file of a megabyte would cost gigabytes.
    std::vector<uint8_t> data = {
        0x05, 0x09,       // Usage Page (Button)
        0xA1, 0x01,       // Collection (Application)
        0x75, 0x01,       //   Report Size (1)
        0x96, 0x00, 0x10, //   Report Count (4096)
    };
    const uint8_t field[] = {
        0x09, 0x20,       //   Usage (Button 32)
        0x19, 0x01,       //   Usage Minimum (1)
        0x2A, 0xFF, 0xFF, //   Usage Maximum (65535)
        0x81, 0x02,       //   Input (Data, Variable)
    };
    for (int i = 0; i < 2; ++i)
        data.insert(data.end(), std::begin(field), std::end(field));
    std::vector<uint8_t> few = data;
    few.push_back(0xC0);
    EXPECT_EQ(DescriptorParser::parse(few)[0].reports.begin()->second.size(), 2u);

    for (int i = 0; i < 100; ++i)
        data.insert(data.end(), std::begin(field), std::end(field));
    data.push_back(0xC0);
    try {
        DescriptorParser::parse(data);
        FAIL() << "parsed";
    }
    catch (const std::runtime_error &e) {
        EXPECT_THAT(e.what(), HasSubstr("Malformed report descriptor: too many usages"));
    }
}
