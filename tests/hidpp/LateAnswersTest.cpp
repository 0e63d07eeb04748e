// The software ids chosen for a device index while requests to it that
// timed out may still be answered.
#include "hidpp/LateAnswers.h"

#include <gtest/gtest.h>

#include <set>

using HIDPP::DeviceIndex;
using HIDPP::LateAnswers;
using HIDPP::Report;

namespace {

Report lookup(DeviceIndex index, unsigned softwareID)
{
    return Report(Report::Long, index, 0x00, 0, softwareID);
}

Report answerTo(const Report &request)
{
    std::vector<uint8_t> bytes = request.bytes();
    bytes[4] = 0x02;
    return Report(bytes);
}

} // namespace

TEST(LateAnswers, EachTimedOutRequestHoldsItsSoftwareIdUntilItsAnswerComes)
{
    LateAnswers late;
    EXPECT_EQ(late.softwareID(DeviceIndex::Direct), 7u);

    std::set<unsigned> used;
    std::vector<Report> abandoned;
    for (int i = 0; i < 14; ++i) {
        const unsigned id = late.softwareID(DeviceIndex::Direct);
        EXPECT_GE(id, 2u) << "0 marks notifications, 1 is the probe's";
        EXPECT_TRUE(used.insert(id).second) << "software id " << id << " taken twice";
        abandoned.push_back(lookup(DeviceIndex::Direct, id));
        late.timedOut(HIDPP::requestKey(abandoned.back()));
    }
    // Every id is held: the one held longest is taken again.
    EXPECT_EQ(late.softwareID(DeviceIndex::Direct), 7u);
    // Other device indexes are not concerned.
    EXPECT_EQ(late.softwareID(DeviceIndex::Paired1), 7u);

    EXPECT_FALSE(late.settles(answerTo(lookup(DeviceIndex::Paired1, 7))));
    EXPECT_TRUE(late.settles(answerTo(abandoned[0])));
    EXPECT_FALSE(late.settles(answerTo(abandoned[0]))) << "settled once";
    for (std::size_t i = 1; i < abandoned.size(); ++i)
        EXPECT_TRUE(late.settles(answerTo(abandoned[i])));
    EXPECT_EQ(late.softwareID(DeviceIndex::Direct), 7u);
}

TEST(LateAnswers, OneRecordPerDevice)
{
    auto first = LateAnswers::of("sim:late-a");
    EXPECT_EQ(LateAnswers::of("sim:late-a"), first);
    EXPECT_NE(LateAnswers::of("sim:late-b"), first);
}
