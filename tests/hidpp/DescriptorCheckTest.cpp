/*
 * Feeds report descriptors to Dispatcher::findHIDPPReports() and compares the flags and the
 * warnings it logs with what each descriptor should give. The helpers build a well-formed HID++
 * collection and then spoil one aspect of it, so that a failing case points to one rule. Each
 * check captures the log for itself, because the warnings are compared as a complete, ordered
 * list. The last test leaves descriptors aside and sets the flags by hand to see which report type
 * is chosen for a number of parameters.
 */
#include "support/Descriptors.h"
#include "support/LogCapture.h"

#include "hidpp/Dispatcher.h"
#include "misc/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using HIDPP::Dispatcher;
using HIDPP::Report;
using Info = Dispatcher::ReportInfo;

namespace {

// A well-formed HID++ collection: `usage` on `page`, with the report of type
// flag `flag` (1, 2 or 4); `tweak` may spoil its fields.
HID::ReportCollection collection(uint16_t page, uint16_t usage, uint8_t flag,
                                 const std::function<void(HID::ReportField &)> &tweak = {})
{
    // The flag decides both ID and length: 1 gives 0x10 with 6 elements, 2 gives 0x11 with 19, and
    // any other value is treated as 4 and gives 0x12 with 63.
    uint8_t id = flag == 1 ? 0x10 : flag == 2 ? 0x11 : 0x12;
    uint32_t count = flag == 1 ? 6 : flag == 2 ? 19 : 63;
    // The field's usage is the flag itself, even when the collection's usage is larger, as with
    // 0x0701 on page 0xFF43.
    HID::ReportField field = descriptors::dataArray(count, {page, flag});
    if (tweak)
        tweak(field);
    // The field goes into both the input and the output report, so a tweak spoils both and the
    // cases below expect two warnings.
    return descriptors::collection({page, usage}, id, field);
}

// Works on its own copy of the collection and returns it. erase() hands back the next element, so
// the loop header must not advance the iterator a second time.
HID::ReportCollection withoutReport(HID::ReportCollection c, HID::ReportID::Type type)
{
    for (auto it = c.reports.begin(); it != c.reports.end();)
        it = it->first.type == type ? c.reports.erase(it) : std::next(it);
    return c;
}

const std::string UnexpectedPage = "[warning] Ignoring HID++ collection with unexpected usage page.";
const std::string Mismatched = "[warning] Ignoring HID++ collection with mismatched usage report flags.";
const std::string InvalidUsage = "[warning] Ignoring HID++ collection with invalid usage.";
const std::string NotFound = "[warning] Expected HID++ reports were not found.";
// Builds the expected line for one direction of one report; the ID is passed as text, in the form
// the log uses.
std::string missing(const char *direction, const char *id)
{
    return std::string("[warning] Missing ") + direction + " report for report " + id;
}

} // namespace

TEST(DescriptorCheck, FlagsAndWarningsPerDescriptor)
{
    using Type = HID::ReportID::Type;
    struct Case
    {
        const char *name;
        HID::ReportDescriptor desc;
        // The sum of the types found: 1 for short, 2 for long, 4 for very long. On page 0xFF43 the
        // high byte of the usage announces the whole set and the low byte names the collection's
        // own type. With 0x0701 and 0x0702 the set is 7 but 1 + 2 = 3 is found, hence NotFound.
        uint32_t flags;
        // The complete list in order, so an extra warning fails a case as well; the input report
        // is named before the output report.
        std::vector<std::string> warnings;
    } cases[] = {
        {"one short collection", {collection(0xFF00, 0x0001, 1)}, 1, {}},
        {"short, long and very long on 0xFF00",
         {collection(0xFF00, 1, 1), collection(0xFF00, 2, 2), collection(0xFF00, 4, 4)},
         7,
         {}},
        {"other pages are skipped silently",
         {collection(0x0001, 0x0006, 1), collection(0xFF00, 2, 2)},
         2,
         {}},
        {"empty descriptor", {}, 0, {}},
        {"a receiver's keyboard, mouse and HID++ interfaces", descriptors::receiver(), 3, {}},
        {"a keyboard alone", {descriptors::keyboard()}, 0, {}},
        {"the 0xFF43 form", descriptors::hidppFF43(), 3, {}},
        {"0xFF43 with all three announced",
         {collection(0xFF43, 0x0701, 1), collection(0xFF43, 0x0702, 2),
          collection(0xFF43, 0x0704, 4)},
         7,
         {}},
        {"0xFF43 collection announcing another set",
         {collection(0xFF43, 0x0701, 1), collection(0xFF43, 0x0702, 2),
          collection(0xFF43, 0x0704, 4), collection(0xFF43, 0x0304, 4)},
         7,
         {Mismatched}},
        {"0xFF43 missing an announced type",
         {collection(0xFF43, 0x0701, 1), collection(0xFF43, 0x0702, 2)},
         3,
         {NotFound}},
        {"0xFF00 after 0xFF43",
         {collection(0xFF43, 0x0301, 1), collection(0xFF43, 0x0302, 2),
          collection(0xFF00, 0x0001, 1)},
         3,
         {UnexpectedPage}},
        {"0xFF43 after 0xFF00",
         {collection(0xFF00, 1, 1), collection(0xFF43, 0x0702, 2)},
         1,
         {UnexpectedPage}},
        {"0xFF00 usage above 0xFF after the first",
         {collection(0xFF00, 1, 1), collection(0xFF00, 0x0102, 2)},
         1,
         {InvalidUsage}},
        {"the first 0xFF00 collection skips the usage test",
         {collection(0xFF00, 0x0102, 2)},
         2,
         {}},
        {"usage low byte that names no type", {collection(0xFF00, 3, 1)}, 0, {}},
        {"usage range instead of a list",
         {collection(0xFF00, 1, 1,
                     [](HID::ReportField &f) {
                         // The range covers the same single usage as the list would, yet the
                         // report is refused: the check asks for the list form.
                         f.usages = HID::ReportField::UsageRange{{0xFF00, 1}, {0xFF00, 1}};
                     })},
         0,
         {missing("input", "0x10"), missing("output", "0x10")}},
        {"count 7 for report 0x10",
         {collection(0xFF00, 1, 1, [](HID::ReportField &f) { f.count = 7; })},
         0,
         {missing("input", "0x10"), missing("output", "0x10")}},
        {"16-bit elements",
         {collection(0xFF00, 2, 2, [](HID::ReportField &f) { f.size = 16; })},
         0,
         {missing("input", "0x11"), missing("output", "0x11")}},
        {"variable field",
         {collection(0xFF00, 4, 4,
                     [](HID::ReportField &f) { f.flags = HID::ReportField::Flags(0x2); })},
         0,
         {missing("input", "0x12"), missing("output", "0x12")}},
        {"constant field",
         {collection(0xFF00, 1, 1,
                     [](HID::ReportField &f) { f.flags = HID::ReportField::Flags(0x1); })},
         0,
         {missing("input", "0x10"), missing("output", "0x10")}},
        {"field usage of another id",
         {collection(0xFF00, 1, 1,
                     [](HID::ReportField &f) { f.usageList() = {{0xFF00, 2}}; })},
         0,
         {missing("input", "0x10"), missing("output", "0x10")}},
        {"two usages",
         {collection(0xFF00, 1, 1,
                     [](HID::ReportField &f) { f.usageList().push_back({0xFF00, 1}); })},
         0,
         {missing("input", "0x10"), missing("output", "0x10")}},
        {"no output report",
         {withoutReport(collection(0xFF00, 1, 1), Type::Output), collection(0xFF00, 2, 2)},
         2,
         {missing("output", "0x10")}},
        {"no input report",
         {withoutReport(collection(0xFF00, 2, 2), Type::Input)},
         0,
         {missing("input", "0x11")}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so warnings from an earlier descriptor do not count for the
        // next.
        LogCapture log;
        Log::init("warning");
        // Problems in a descriptor show up as missing flags and as warnings, so the loop can go on
        // to the next case.
        Info info = Dispatcher::findHIDPPReports(c.desc);
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_EQ(log.lines(), c.warnings);
    }
}

TEST(DescriptorCheck, ReportFieldsMustBeTheOnlyFieldOfTheirReport)
{
    HID::ReportCollection c = collection(0xFF00, 1, 1);
    auto &input = c.reports[HID::ReportID(HID::ReportID::Type::Input, 0x10)];
    // The input report now has two identical fields, each valid alone, while the output report
    // keeps its single one. So one warning is expected, and the flag stays 0 because a type needs
    // both directions.
    input.push_back(input.front());
    LogCapture log;
    Log::init("warning");
    EXPECT_EQ(Dispatcher::findHIDPPReports({c}).flags, 0u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{missing("input", "0x10")});
}

TEST(ReportInfo, SupportsAndFindType)
{
    Info info;
    // A new ReportInfo has no flags set, so there is no type even for zero parameters.
    EXPECT_FALSE(info.findType(0));
    // 6 is 2 + 4: long and very long are there, short is not.
    info.flags = Info::Flags(6);
    EXPECT_FALSE(info.supports(Report::Short));
    EXPECT_TRUE(info.supports(Report::Long));
    EXPECT_TRUE(info.supports(Report::VeryLong));
    EXPECT_FALSE(info.supports(Report::Extended));
    // Three parameters would fit a short report, but that type is not supported here, so the next
    // larger one is taken. Long holds up to 16 and very long up to 60, three less than the 19 and
    // 63 elements of their fields; 61 therefore finds no type.
    EXPECT_EQ(info.findType(3), Report::Long);
    EXPECT_EQ(info.findType(17), Report::VeryLong);
    EXPECT_EQ(info.findType(60), Report::VeryLong);
    EXPECT_FALSE(info.findType(61));

    info.flags = Info::Flags(3);
    // 3 is 1 + 2, short and long. The smallest type that fits is chosen: short for 0 to 3
    // parameters, long for 4 to 16, and none for 17, as very long is not supported.
    EXPECT_EQ(info.findType(0), Report::Short);
    EXPECT_EQ(info.findType(3), Report::Short);
    EXPECT_EQ(info.findType(4), Report::Long);
    EXPECT_EQ(info.findType(16), Report::Long);
    EXPECT_FALSE(info.findType(17));

    info.flags = Info::Flags(0x1F); // unknown bits change nothing
    // 0x1F sets the bits 8 and 16 on top of the three known types, and ExtendedLong still counts
    // as unsupported.
    EXPECT_FALSE(info.supports(Report::ExtendedLong));
}
