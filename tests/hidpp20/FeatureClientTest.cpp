/*
 * Checks how a client finds its feature. Its constructor sends the feature id to function 0 of the
 * root at index 0 and keeps the index that comes back. An answer of index 0 means the feature is
 * absent and becomes UnsupportedFeature, while a device error or a timeout leaves the constructor
 * unchanged. The log lines are written during construction, so the capture has to be in place
 * before it.
 */
#include "DeviceFixture.h"
#include "support/LogCapture.h"

#include "hidpp20/Error.h"
#include "hidpp20/IBatteryVoltage.h"
#include "hidpp20/IDeviceTypeName.h"
#include "hidpp20/IHiddenFeatures.h"
#include "hidpp20/IRoot.h"
#include "hidpp20/UnsupportedFeature.h"
#include "misc/Log.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using wire::Bytes;

using FeatureLookup = DeviceFixture;

TEST_F(FeatureLookup, GetFeatureSendsIdAndDecodesTypeFlags)
{
    struct Case
    {
        uint8_t type;
        bool obsolete;
        bool hidden;
    };
    // Bit 7 of the type byte means obsolete and bit 6 hidden. 0x3F sets all the other bits and
    // must give neither.
    for (const Case c : {Case{0xC0, true, true}, Case{0x40, false, true}, Case{0x80, true, false},
                         Case{0x3F, false, false}}) {
        SCOPED_TRACE(int(c.type));
        expectCall(0x00, 0, {0x1E, 0x00}, {answer(0x00, 0, {0x05, c.type, 0x00})});
        // Preset to the wrong answers, so a flag that getFeature does not write is caught.
        bool obsolete = !c.obsolete, hidden = !c.hidden;
        HIDPP20::IRoot root(&device);
        EXPECT_EQ(root.getFeature(0x1E00, &obsolete, &hidden), 5);
        EXPECT_EQ(obsolete, c.obsolete);
        EXPECT_EQ(hidden, c.hidden);
        EXPECT_EQ(sent().back(), shortCall(0x00, 0, {0x1E, 0x00}));
    }
    EXPECT_EQ(recorder.waits().back().timeout, 10000);
}

TEST_F(FeatureLookup, ClientLogsItsIndex)
{
    LogCapture log;
    Log::init("info");
    auto battery = client<HIDPP20::IBatteryVoltage>(0x06);

    EXPECT_EQ(battery.index(), 0x06);
    EXPECT_EQ(battery.device(), &device);
    EXPECT_THAT(sent(), ElementsAre(shortCall(0x00, 0, {0x10, 0x01})));
    EXPECT_THAT(log.lines(), ElementsAre("[info:feature] Feature [0x1001] BatteryVoltage has index 0x06"));
}

TEST_F(FeatureLookup, SmallIdsArePrintedWithFourDigits)
{
    LogCapture log;
    // This filter names the log category, where the other tests give a level alone; the feature
    // line appears with both.
    Log::init("info:feature");
    client<HIDPP20::IDeviceTypeName>(0x02);
    EXPECT_THAT(log.lines(), ElementsAre("[info:feature] Feature [0x0005] DeviceTypeName has index 0x02"));
}

TEST_F(FeatureLookup, MissingFeatureThrowsAndLogs)
{
    LogCapture log;
    Log::init("info");
    try {
        client<HIDPP20::IHiddenFeatures>(0x00);
        FAIL() << "no exception";
    }
    catch (const HIDPP20::UnsupportedFeature &e) {
        EXPECT_STREQ(e.what(), "Feature [0x1e00] Enable hidden features unsupported.");
        EXPECT_EQ(e.featureId(), 0x1E00);
    }
    EXPECT_THAT(log.lines(),
                ElementsAre("[info:feature] Feature [0x1e00] Enable hidden features is not supported"));
}

TEST_F(FeatureLookup, FailedLookupPassesThroughWithoutLogging)
{
    LogCapture log;
    Log::init("info");
    // Here the lookup itself is refused, which says nothing about whether the feature exists, so
    // no line is logged.
    expectCall(0x00, 0, {0x00, 0x05}, {wire::hidpp20Error(0xFF, 0x00, wire::fnsw(0), 0x06)});
    EXPECT_THROW(HIDPP20::IDeviceTypeName{&device}, HIDPP20::Error);
    // With no answer queued, the lookup ends in a timeout.
    expectCall(0x00, 0, {0x00, 0x05}, {});
    EXPECT_THROW(HIDPP20::IDeviceTypeName{&device}, HIDPP::Dispatcher::TimeoutError);
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST(UnsupportedFeature, MessageNamesTheFeature)
{
    HIDPP20::UnsupportedFeature e(0x00D0, "DFU");
    EXPECT_STREQ(e.what(), "Feature [0x00d0] DFU unsupported.");
    EXPECT_EQ(e.featureId(), 0x00D0);
}
