/*
 * Checks the JSON made from parsed report descriptors and the quiet calculation of their HID++
 * flags. Raw descriptor bytes go through DescriptorParser, and the resulting collections are
 * passed to descriptorJson() together with a flags value that is written out as given. The output
 * is compared as text, so the order of the keys matters as well as their values.
 */
#include "RawDescriptors.h"

#include "DescriptorJson.h"
#include "hid/DescriptorParser.h"
#include "misc/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace HID;

TEST(DescriptorJson, ListsCollectionsReportsAndFieldsInModelOrder)
{
    ReportDescriptor descriptor = DescriptorParser::parse(raw::bytes(raw::ReceiverHIDPP));
    // Taken in the order 2, 1 on purpose: the expected text has 0001:0080 before 000C:0001, so the
    // output must follow the vector and not the source descriptor.
    descriptor.push_back(DescriptorParser::parse(raw::bytes(raw::ReceiverMouse))[2]); // system control
    descriptor.push_back(DescriptorParser::parse(raw::bytes(raw::ReceiverMouse))[1]); // consumer control
    // Usages, pages and report ids as hexadecimal strings; flags, counts and
    // sizes as numbers.
    const char *expected = R"({"collections":[)"
        R"({"usage_page":"FF00","usage":"0001","reports":[)"
        R"({"type":"Input","id":"10","fields":[{"flags":0,"count":6,"size":8,"usages":[["FF00","0001"]]}]},)"
        R"({"type":"Output","id":"10","fields":[{"flags":0,"count":6,"size":8,"usages":[["FF00","0001"]]}]}]},)"
        R"({"usage_page":"FF00","usage":"0002","reports":[)"
        R"({"type":"Input","id":"11","fields":[{"flags":0,"count":19,"size":8,"usages":[["FF00","0002"]]}]},)"
        R"({"type":"Output","id":"11","fields":[{"flags":0,"count":19,"size":8,"usages":[["FF00","0002"]]}]}]},)"
        R"({"usage_page":"0001","usage":"0080","reports":[{"type":"Input","id":"04","fields":[)"
        R"({"flags":96,"count":1,"size":2,"usages":[["0001","0082"],["0001","0081"],["0001","0083"]]},)"
        R"({"flags":3,"count":1,"size":6,"usages":[]}]}]},)"
        R"({"usage_page":"000C","usage":"0001","reports":[{"type":"Input","id":"03","fields":[)"
        R"({"flags":0,"count":2,"size":16,"range":[["000C","0001"],["000C","02FF"]]}]}]}],)"
        R"("hidpp_flags":3})";
    EXPECT_EQ(descriptorJson(descriptor, 3).dump(), expected);
    // As scenario files take collections: numbers.
    const auto numbers = descriptorJson(descriptor, 3, IdNotation::Numbers)["collections"][0];
    // The same values as the strings above: "FF00" is 65280 and "10" is 16.
    EXPECT_EQ(numbers["usage_page"], 0xFF00);
    EXPECT_EQ(numbers["reports"][0]["id"], 0x10);
    EXPECT_EQ(numbers["reports"][0]["fields"][0]["usages"][0], nlohmann::ordered_json::parse("[65280, 1]"));
}

TEST(DescriptorJson, EmptyDescriptor)
{
    EXPECT_EQ(descriptorJson({}, 0).dump(), R"({"collections":[],"hidpp_flags":0})");
}

TEST(DescriptorJson, HIDPPFlagsComeWithoutTheCheckWarnings)
{
    ReportDescriptor descriptor = DescriptorParser::parse(raw::bytes(raw::ReceiverHIDPP));
    ReportCollection veryLong; // a very long type declared without its reports
    veryLong.usage = Usage(0xFF00, 4);
    descriptor.push_back(veryLong);
    LogCapture log;
    // Warnings must be enabled before the call, or the empty log would prove nothing. The last
    // check shows that the call leaves the level as it found it.
    Log::init("warning");
    EXPECT_EQ(hidppFlagsQuietly(descriptor), 3u);
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(Log::WarningLevel.isEnabled(nullptr));
}
