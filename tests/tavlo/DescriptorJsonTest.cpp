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
    descriptor.push_back(DescriptorParser::parse(raw::bytes(raw::ReceiverMouse))[2]); // system control
    descriptor.push_back(DescriptorParser::parse(raw::bytes(raw::ReceiverMouse))[1]); // consumer control
    const char *expected = R"({"collections":[)"
        R"({"usage_page":65280,"usage":1,"reports":[)"
        R"({"type":"Input","id":16,"fields":[{"flags":0,"count":6,"size":8,"usages":[[65280,1]]}]},)"
        R"({"type":"Output","id":16,"fields":[{"flags":0,"count":6,"size":8,"usages":[[65280,1]]}]}]},)"
        R"({"usage_page":65280,"usage":2,"reports":[)"
        R"({"type":"Input","id":17,"fields":[{"flags":0,"count":19,"size":8,"usages":[[65280,2]]}]},)"
        R"({"type":"Output","id":17,"fields":[{"flags":0,"count":19,"size":8,"usages":[[65280,2]]}]}]},)"
        R"({"usage_page":1,"usage":128,"reports":[{"type":"Input","id":4,"fields":[)"
        R"({"flags":96,"count":1,"size":2,"usages":[[1,130],[1,129],[1,131]]},)"
        R"({"flags":3,"count":1,"size":6,"usages":[]}]}]},)"
        R"({"usage_page":12,"usage":1,"reports":[{"type":"Input","id":3,"fields":[)"
        R"({"flags":0,"count":2,"size":16,"range":[[12,1],[12,767]]}]}]}],)"
        R"("hidpp_flags":3})";
    EXPECT_EQ(descriptorJson(descriptor, 3).dump(), expected);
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
    Log::init("warning");
    EXPECT_EQ(hidppFlagsQuietly(descriptor), 3u);
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(Log::WarningLevel.isEnabled(nullptr));
}
