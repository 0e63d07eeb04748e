/*
 * Rebuilds report collections from preparsed-data blobs and checks the result. Hand-placed blobs
 * from blob::make pin down how split entries merge, where blocks end and which blobs are refused;
 * blobs from PreparsedDataBuilder must give back the model they were built from. Both kinds pass
 * through rebuild, after which the tests look at the collection and at the lines LogCapture
 * caught. The last test reads the builder's header values directly instead.
 */
#include "PreparsedBlob.h"
#include "hid/preparsed/PreparsedData.h"
#include "hid/preparsed/PreparsedDataBuilder.h"
#include "misc/Log.h"
#include "support/Descriptors.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using HID::ReportCollection;
using HID::ReportField;
using HID::ReportID;
using HID::Usage;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const ReportID Input11(ReportID::Type::Input, 0x11);
const Usage Vendor(0xFF00, 0x0001);

// The copy is freed on return, so the collection is examined after its source bytes are gone and
// may not refer to them.
ReportCollection rebuild(const std::vector<uint8_t> &data)
{
    // An exact-size copy, so that any read past the end shows under ASan.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[data.size()]);
    std::copy(data.begin(), data.end(), copy.get());
    return HID::reconstructCollection(copy.get(), data.size());
}

ReportField::UsageList list(const ReportField &field) { return field.usageList(); }

TEST(Reconstruction, VariableUsagesAtFallingPositionsMergeIntoOneField)
{
    // Positions 24, 16 and 8 step down by one size of 8 bits. The merged field counts 1 + 1 + 1 =
    // 3 controls, and its usages come out in report order 1, 2, 3, the reverse of the entries.
    LogCapture log;
    auto c = rebuild(blob::make(Vendor, {{0xFF00, 0x11, 24, 8, 1, 2, 3, 3},
                                         {0xFF00, 0x11, 16, 8, 1, 2, 2, 2},
                                         {0xFF00, 0x11, 8, 8, 1, 2, 1, 1}}));
    EXPECT_EQ(c.usage, Vendor);
    ASSERT_EQ(c.reports.size(), 1u);
    const auto &fields = c.reports.at(Input11);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].count, 3u);
    EXPECT_EQ(fields[0].size, 8u);
    EXPECT_EQ(fields[0].flags.bits, 2u);
    EXPECT_THAT(list(fields[0]), ElementsAre(Usage(0xFF00, 1), Usage(0xFF00, 2), Usage(0xFF00, 3)));
    EXPECT_EQ(log.text(), "");
}

TEST(Reconstruction, ArrayUsagesAtOnePositionMergeIntoOneField)
{
    // For an array the entries share position 8 and each repeats the whole count, so merging keeps
    // 2 rather than adding up to 4. The usages still come out in reverse entry order.
    auto c = rebuild(blob::make(Vendor, {{0xFF00, 0x11, 8, 8, 2, 0, 2, 2},
                                         {0xFF00, 0x11, 8, 8, 2, 0, 1, 1}}));
    const auto &fields = c.reports.at(Input11);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].count, 2u);
    EXPECT_THAT(list(fields[0]), ElementsAre(Usage(0xFF00, 1), Usage(0xFF00, 2)));
}

TEST(Reconstruction, EntriesOfEachBlockGetTheirTypeAndFieldsStayInDataOrder)
{
    // The second input field starts at 40 = 8 + 4 * 8, right after the first, but has other data
    // bits and must stay a field of its own.
    auto c = rebuild(blob::make(Vendor,
                                {{0xFF00, 0x11, 8, 8, 4, 0, 1, 1}, {0xFF00, 0x11, 40, 8, 2, 2, 9, 9}},
                                {{0xFF00, 0x10, 8, 8, 6, 0, 1, 1}},
                                {{0xFF00, 0x20, 8, 1, 8, 3, 0x30, 0x37}}));
    ASSERT_EQ(c.reports.size(), 3u);
    // Walking the map relies on its keys sorting input before output before feature; the size
    // check above keeps both increments inside it.
    auto it = c.reports.begin();
    EXPECT_EQ(it->first, Input11);
    ASSERT_EQ(it->second.size(), 2u);
    EXPECT_EQ(it->second[1].count, 2u);
    EXPECT_EQ((++it)->first, ReportID(ReportID::Type::Output, 0x10));
    EXPECT_EQ((++it)->first, ReportID(ReportID::Type::Feature, 0x20));
    ASSERT_TRUE(it->second[0].hasUsageRange());
    EXPECT_EQ(it->second[0].usageRange().first, Usage(0xFF00, 0x30));
    EXPECT_EQ(it->second[0].usageRange().last, Usage(0xFF00, 0x37));
}

TEST(Reconstruction, NoEntriesGiveTheCollectionWithoutReports)
{
    // Page and usage differ here, so a swap of the two header values would show.
    auto c = rebuild(blob::make(Usage(0x0001, 0x0006), {}));
    EXPECT_EQ(c.usage, Usage(0x0001, 0x0006));
    EXPECT_THAT(c.reports, IsEmpty());
}

TEST(Reconstruction, UnusedEntriesAfterTheLastInUseAreNotFields)
{
    // Zero-filled unused entries would read as fields of report id 0.
    auto c = rebuild(blob::make(Vendor, {{0xFF00, 0x11, 8, 8, 19, 0, 2, 2}},
                                {{0xFF00, 0x11, 8, 8, 19, 0, 2, 2}}, {}, 3));
    // With three unused entries, input uses entry 0 and output entry 4. Stopping at the end index
    // (1 and 5) rather than at first + count (4 and 8) is what keeps the unused ones out.
    EXPECT_EQ(c.reports.count(ReportID(ReportID::Type::Input, 0)), 0u);
    EXPECT_EQ(c.reports.count(ReportID(ReportID::Type::Output, 0)), 0u);
    EXPECT_EQ(c.reports.size(), 2u);
}

struct SplitCase
{
    const char *name;
    std::vector<blob::Entry> entries;
    std::vector<std::string> log;
    uint32_t count;
    ReportField::UsageList usages; // empty: the field keeps its range
};

// GoogleTest prints a failing parameter through this overload instead of dumping its bytes.
void PrintTo(const SplitCase &c, std::ostream *out) { *out << c.name; }

class SplitItems : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitItems, InconsistentRunsAreLoggedAndMergedAsFarAsTheyGo)
{
    const SplitCase &test = GetParam();
    LogCapture log;
    auto c = rebuild(blob::make(Vendor, test.entries));
    EXPECT_EQ(log.lines(), test.log);
    const auto &fields = c.reports.at(Input11);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].count, test.count);
    if (test.usages.empty())
        EXPECT_TRUE(fields[0].hasUsageRange());
    else
        EXPECT_EQ(list(fields[0]), test.usages);
}

const std::string Range = "[error:reportdesc] Split item is a range item";
const std::string Mismatch = "[error:reportdesc] Split item mismatch";
const std::string CountMismatch = "[error:reportdesc] Split item report count mismatch";
const std::string Position = "[error:reportdesc] Split item unexpected position";

// A range is not merged with single usages: the entry that comes first wins, so RangeContinued
// keeps 1 to 0xFF with count 4 and RangeEntryContinuing keeps usage 5 with count 1. Other
// mismatches are logged but merged all the same: array counts 2 and 3 give the first entry's 2,
// and a step from 32 to 8, where 24 was due, still gives 1 + 1 = 2. Three entries for usage 7 are
// no inconsistency: one usage is listed for a count of 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitItems,
    ::testing::Values(
        SplitCase{"RangeContinued",
                  {{0xFF00, 0x11, 8, 8, 4, 0, 1, 0xFF}, {0xFF00, 0x11, 8, 8, 4, 0, 5, 5}},
                  {Range},
                  4,
                  {}},
        SplitCase{"RangeEntryContinuing",
                  {{0xFF00, 0x11, 16, 8, 1, 2, 5, 5}, {0xFF00, 0x11, 8, 8, 1, 2, 1, 4}},
                  {Range},
                  1,
                  {Usage(0xFF00, 5)}},
        SplitCase{"ArrayCountsDiffer",
                  {{0xFF00, 0x11, 8, 8, 2, 0, 2, 2}, {0xFF00, 0x11, 8, 8, 3, 0, 1, 1}},
                  {CountMismatch},
                  2,
                  {Usage(0xFF00, 1), Usage(0xFF00, 2)}},
        SplitCase{"VariableGapNotOneSize",
                  {{0xFF00, 0x11, 32, 8, 1, 2, 2, 2}, {0xFF00, 0x11, 8, 8, 1, 2, 1, 1}},
                  {Position},
                  2,
                  {Usage(0xFF00, 1), Usage(0xFF00, 2)}},
        SplitCase{"VariableRunOfOneUsage",
                  {{0xFF00, 0x11, 24, 8, 1, 2, 7, 7},
                   {0xFF00, 0x11, 16, 8, 1, 2, 7, 7},
                   {0xFF00, 0x11, 8, 8, 1, 2, 7, 7}},
                  {},
                  3,
                  {Usage(0xFF00, 7)}},
        SplitCase{"SizeDiffers",
                  {{0xFF00, 0x11, 16, 8, 1, 2, 2, 2}, {0xFF00, 0x11, 8, 8, 1, 6, 1, 1}},
                  {Mismatch},
                  2,
                  {Usage(0xFF00, 1), Usage(0xFF00, 2)}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Reconstruction, BlobsShorterThanTheirHeaderDeclaresAreRefused)
{
    // Two entries in use plus two unused ones for each of three blocks make eight, so the final
    // byte belongs to an unused feature entry. Losing only that byte must already be refused.
    auto full = blob::make(Vendor, {{0xFF00, 0x11, 8, 8, 6, 0, 1, 1}},
                           {{0xFF00, 0x11, 8, 8, 6, 0, 1, 1}});
    // Every cut, from no header at all to one byte short of the last entry.
    for (std::size_t size = 0; size < full.size(); ++size) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + size);
        EXPECT_THROW(rebuild(cut), std::runtime_error) << size;
    }
    EXPECT_NO_THROW(rebuild(full));

    try {
        rebuild(std::vector<uint8_t>(full.begin(), full.end() - 1));
        FAIL();
    }
    catch (const std::runtime_error &e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("Preparsed data too short"));
    }
}

TEST(Reconstruction, TheLargestCountsOfAShortBlobAreRefusedWithoutOverflow)
{
    // 3 * 0xFFFF entries of 104 bytes: more than a 32-bit size could hold
    // if multiplied carelessly, in a blob with room for one.
    auto data = blob::make(Vendor, {{0xFF00, 0x11, 8, 8, 6, 0, 1, 1}}, {}, {}, 0);
    using P = HID::PreparsedData;
    auto setCounts = [&](unsigned count) {
        for (std::size_t block = 0; block < 3; ++block)
            blob::put16(data, P::BlockOffset + 8 * block + P::BlockCountOffset, count);
    };
    auto expectTooShort = [&] {
        try {
            rebuild(data);
            ADD_FAILURE() << "rebuilt";
        }
        catch (const std::runtime_error &e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("too short"));
        }
    };
    setCounts(0xFFFF);
    expectTooShort();
    // The counts fit, the input block's end index does not.
    setCounts(0);
    // With counts of zero the size derived from them is satisfied, so only a separate check of the
    // end index can refuse this.
    blob::put16(data, P::BlockOffset + P::BlockEndOffset, 0xFFFF);
    expectTooShort();
}

TEST(Reconstruction, AnEntryRangeThatEndsBeforeItStartsIsRefused)
{
    // The blob has seven entries, so first 1 and end 0 both lie inside it and only their order is
    // wrong. An unsigned end - first would wrap to a huge count.
    auto data = blob::make(Vendor, {{0xFF00, 0x11, 8, 8, 6, 0, 1, 1}});
    blob::put16(data, HID::PreparsedData::BlockOffset + HID::PreparsedData::BlockFirstOffset, 1);
    blob::put16(data, HID::PreparsedData::BlockOffset + HID::PreparsedData::BlockEndOffset, 0);
    EXPECT_THROW(rebuild(data), std::runtime_error);
}

// The builder's blobs rebuild the model they were made from (a field without
// usages comes back with usage 0, the only way the layout can say "none").
ReportCollection normalised(ReportCollection c)
{
    // Changes the by-value parameter, so the caller's collection stays as it is; ranges and filled
    // lists pass through unchanged.
    for (auto &[id, fields] : c.reports)
        for (auto &field : fields)
            if (field.hasUsageList() && field.usageList().empty())
                field.usages = ReportField::UsageList{Usage()};
    return c;
}

struct RoundTrip
{
    const char *name;
    ReportCollection collection;
};

void PrintTo(const RoundTrip &c, std::ostream *out) { *out << c.name; }

class BuilderRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(BuilderRoundTrip, RebuildsTheModelWithoutErrors)
{
    LogCapture log;
    // A split that the builder lays out in a way the reconstruction finds inconsistent shows as
    // log text, even if the model comes out equal.
    auto data = HID::PreparsedDataBuilder().build(GetParam().collection);
    EXPECT_EQ(rebuild(data), normalised(GetParam().collection));
    EXPECT_EQ(log.text(), "");
}

ReportCollection variableVendor()
{
    ReportCollection c;
    c.usage = Vendor;
    ReportField f;
    f.flags = ReportField::Flags(ReportField::Flags::Variable);
    // Five controls share three usages; by the HID rule the last usage covers those left over,
    // here controls 3 to 5. The round trip must bring back count 5 with three usages, not five.
    f.count = 5;
    f.size = 8;
    f.usages = ReportField::UsageList{Usage(0xFF00, 1), Usage(0xFF00, 2), Usage(0xFF00, 3)};
    c.reports[ReportID(ReportID::Type::Feature, 0x20)] = {f};
    ReportField a;
    a.count = 2;
    a.size = 8;
    a.usages = ReportField::UsageList{Usage(0xFF00, 4), Usage(0xFF00, 5), Usage(0xFF00, 6)};
    c.reports[ReportID(ReportID::Type::Input, 0x21)] = {a, f};
    return c;
}

INSTANTIATE_TEST_SUITE_P(Collections, BuilderRoundTrip,
                         ::testing::Values(RoundTrip{"KeyboardWithReportId", descriptors::keyboard(1)},
                                           RoundTrip{"KeyboardWithoutReportId", descriptors::keyboard(0)},
                                           RoundTrip{"Mouse", descriptors::mouse(2)},
                                           RoundTrip{"HidppShort", descriptors::hidppShort()},
                                           RoundTrip{"HidppLong", descriptors::hidppLong()},
                                           RoundTrip{"HidppFF43", descriptors::hidppFF43()[0]},
                                           RoundTrip{"VariableVendor", variableVendor()}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Builder, EndsEveryBlockInUseWithUnusedEntries)
{
    auto data = HID::PreparsedDataBuilder{3}.build(descriptors::hidppLong());
    auto at = [&](std::size_t o) { return unsigned(data[o] | (data[o + 1] << 8)); };
    using P = HID::PreparsedData;
    // Input: entry 0, counted with three unused; output: entry 4, likewise.
    EXPECT_EQ(at(P::BlockOffset + P::BlockFirstOffset), 0u);
    EXPECT_EQ(at(P::BlockOffset + P::BlockCountOffset), 4u);
    EXPECT_EQ(at(P::BlockOffset + P::BlockEndOffset), 1u);
    EXPECT_EQ(at(P::BlockOffset + 8 + P::BlockFirstOffset), 4u);
    EXPECT_EQ(at(P::BlockOffset + 8 + P::BlockEndOffset), 5u);
    // Block headers lie 8 bytes apart, so +16 is the feature block. A block not in use gets no
    // unused entries either: its count is 0, not 3.
    EXPECT_EQ(at(P::BlockOffset + 16 + P::BlockCountOffset), 0u);
    EXPECT_GE(data.size(), P::HeaderSize + 8 * P::EntrySize);
}

} // namespace
