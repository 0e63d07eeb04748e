#include "DeviceFixture.h"
#include "support/LogCapture.h"

#include "hidpp10/Error.h"
#include "hidpp20/Error.h"
#include "sim/Collections.h"
#include "misc/Log.h"

#include <gmock/gmock.h>

#include <stdexcept>

using ::testing::ElementsAre;
using ::testing::SizeIs;
using wire::Bytes;
using Wait = RecordingDispatcher::Wait;

namespace {

// A device without the short report, which forces the long one even where a short one would be
// enough.
std::vector<HID::VirtualCollection> longAndVeryLong()
{
    return openingCollections({sim::Collections::hidppLong(), sim::Collections::hidppVeryLong()});
}

} // namespace

// The fourth byte, 0x11, is function 1 of the root feature with software ID 1, whereas feature
// calls use ID 7. The first two parameter bytes of the answer are the version, here 4 and 2.
// Product ID and name must be those of the dispatcher.
TEST(HIDPP20Probe, ReadsVersionWithShortQueryAndDirectLimit)
{
    ScriptedDevice dev;
    HIDPP::SimpleDispatcher inner(dev.path().c_str());
    RecordingDispatcher dispatcher(&inner);
    dev.expect(wire::probeRequest(), {wire::probeAnswer(0xFF, 4, 2)});

    HIDPP20::Device device(&dispatcher, HIDPP::DeviceIndex::Direct);

    EXPECT_EQ(device.protocolVersion(), std::make_tuple(4u, 2u));
    EXPECT_THAT(dev.written(), ElementsAre(Bytes{0x10, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x00}));
    EXPECT_THAT(dispatcher.waits(), ElementsAre(Wait{RecordingDispatcher::Request, 500}));
    EXPECT_EQ(device.productID(), inner.productID());
    EXPECT_EQ(device.name(), inner.name());
    EXPECT_EQ(device.deviceIndex(), HIDPP::DeviceIndex::Direct);
}

// The index goes out on the wire as 0x00, unchanged, and the device is expected to answer with
// 0x00 too. What it shares with the direct index is the 500 limit and the product ID taken from
// the dispatcher.
TEST(HIDPP20Probe, IndexZeroIsTreatedAsDirect)
{
    ScriptedDevice dev;
    HIDPP::SimpleDispatcher inner(dev.path().c_str());
    RecordingDispatcher dispatcher(&inner);
    dev.expect(wire::probeRequest(0x00), {wire::probeAnswer(0x00, 2, 0)});

    HIDPP20::Device device(&dispatcher, HIDPP::DeviceIndex(0));

    EXPECT_THAT(dev.written(), ElementsAre(Bytes{0x10, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00}));
    EXPECT_THAT(dispatcher.waits(), ElementsAre(Wait{RecordingDispatcher::Request, 500}));
    EXPECT_EQ(device.productID(), inner.productID());
}

// Both the probe and a call without parameters go out as long reports here. The fourth byte 0x07
// in the second one is function 0 with software ID 7.
TEST(HIDPP20Probe, UsesLongReportWhenShortIsMissing)
{
    ScriptedDevice dev(longAndVeryLong());
    HIDPP::SimpleDispatcher dispatcher(dev.path().c_str());
    dev.expect(wire::longReport(0xFF, 0x00, 0x11), {wire::longReport(0xFF, 0x00, 0x11, {4, 5})});
    dev.expect(wire::longReport(0xFF, 0x02, 0x07),
               {wire::longReport(0xFF, 0x02, wire::fnsw(0), {0xAA})});

    HIDPP20::Device device(&dispatcher, HIDPP::DeviceIndex::Direct);
    EXPECT_EQ(device.protocolVersion(), std::make_tuple(4u, 5u));
    // A call without parameters goes out in the smallest supported report too.
    EXPECT_THAT(device.callFeature(0x02, 0, {}, 1000), SizeIs(16));

    ASSERT_THAT(dev.written(), SizeIs(2));
    EXPECT_EQ(dev.written()[0], wire::longReport(0xFF, 0x00, 0x11));
    EXPECT_EQ(dev.written()[1], wire::longReport(0xFF, 0x02, 0x07));
}

TEST(HIDPP20Probe, ReceiverIsVersionOneAndRefused)
{
    ScriptedDevice dev;
    HIDPP::SimpleDispatcher dispatcher(dev.path().c_str());
    // Scripted twice, because each of the two constructors below sends its own probe.
    dev.expect(wire::probeRequest(), {wire::receiverProbeAnswer()});
    dev.expect(wire::probeRequest(), {wire::receiverProbeAnswer()});

    // The base class accepts version 1.0, so this object can be built and is kept for the last
    // check, where it is moved into a HID++ 2.0 device. That conversion has to test the version
    // without a new probe, as none is scripted.
    HIDPP::Device plain(&dispatcher, HIDPP::DeviceIndex::Direct);
    EXPECT_EQ(plain.protocolVersion(), std::make_tuple(1u, 0u));

    try {
        HIDPP20::Device device(&dispatcher, HIDPP::DeviceIndex::Direct);
        FAIL() << "a HID++ 1.0 device was accepted";
    }
    catch (const HIDPP::Device::InvalidProtocolVersion &e) {
        EXPECT_STREQ(e.what(), "Invalid protocol version: 1.0");
    }

    // The same check on an already probed device.
    EXPECT_THROW(HIDPP20::Device{std::move(plain)}, HIDPP::Device::InvalidProtocolVersion);
}

// A failed probe must not yield a device object. An error in the 1.0 format, one in the 2.0 format
// and silence each leave the constructor as an exception type of their own.
TEST(HIDPP20Probe, OtherErrorsAndSilenceLeaveTheConstructor)
{
    ScriptedDevice dev;
    HIDPP::SimpleDispatcher dispatcher(dev.path().c_str());

    dev.expect(wire::probeRequest(), {wire::hidpp10Error(0xFF, 0x00, 0x11, 0x02)});
    try {
        HIDPP::Device device(&dispatcher, HIDPP::DeviceIndex::Direct);
        FAIL() << "no error";
    }
    catch (const HIDPP10::Error &e) {
        EXPECT_EQ(e.errorCode(), 2);
        EXPECT_STREQ(e.what(), "Invalid address");
    }

    dev.expect(wire::probeRequest(), {wire::hidpp20Error(0xFF, 0x00, 0x11, 0x05)});
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the macro argument at the comma.
    EXPECT_THROW((HIDPP::Device{&dispatcher, HIDPP::DeviceIndex::Direct}), HIDPP20::Error);

    dev.expect(wire::probeRequest(), {});
    EXPECT_THROW((HIDPP::Device{&dispatcher, HIDPP::DeviceIndex::Direct}),
                 HIDPP::Dispatcher::TimeoutError);
}

using CallFeature = DeviceFixture;

// Up to 3 parameters go into a 7-byte report and 4 to 16 into a 20-byte one, so the rows sit on
// both sides of each limit. With 17 the call must throw before it writes, which is why that row
// scripts no request.
TEST_F(CallFeature, PicksTheSmallestReportThatHoldsTheParameters)
{
    struct Case
    {
        std::size_t count;
        std::size_t written; // report length, 0: refused
    };
    for (const Case c : {Case{0, 7}, Case{3, 7}, Case{4, 20}, Case{16, 20}, Case{17, 0}}) {
        SCOPED_TRACE(c.count);
        const std::size_t before = dev.written().size();
        const Bytes params(c.count, 0x5A);
        if (c.written == 0) {
            try {
                device.callFeature(0x05, 2, params, 1000);
                FAIL() << "accepted";
            }
            catch (const std::logic_error &e) {
                EXPECT_STREQ(e.what(), "Parameters too long");
            }
            EXPECT_EQ(dev.written().size(), before);
            continue;
        }
        expectCall(0x05, 2, params, {answer(0x05, 2)});
        device.callFeature(0x05, 2, params, 1000);
        ASSERT_EQ(dev.written().size(), before + 1);
        const Bytes out = dev.written().back();
        EXPECT_EQ(out, wire::report(c.written == 7 ? 0x10 : 0x11, 0xFF, 0x05, 0x27, params));
    }
}

// The fixed-storage call and the vector one frame the same request; a very
// long report carries up to 60 parameters, and one byte more is refused
// before anything is written.
TEST(HIDPP20Call, FixedStorageTakesAVeryLongReportsParametersExactly)
{
    ScriptedDevice dev(longAndVeryLong());
    HIDPP::SimpleDispatcher dispatcher(dev.path().c_str());
    dev.expect(wire::longReport(0xFF, 0x00, 0x11), {wire::longReport(0xFF, 0x00, 0x11, {4, 2})});
    HIDPP20::Device device(&dispatcher, HIDPP::DeviceIndex::Direct);

    const Bytes most(HIDPP::Parameters::Capacity, 0x5A);
    Bytes echoed = most;
    echoed.back() = 0x01;
    dev.expect(wire::report(0x12, 0xFF, 0x05, wire::fnsw(2), most),
               {wire::report(0x12, 0xFF, 0x05, wire::fnsw(2), echoed)});
    const HIDPP::Parameters answer = device.call(0x05, 2, most.data(), most.size(), 1000);
    EXPECT_EQ(answer.toVector(), echoed);

    dev.expect(wire::longReport(0xFF, 0x05, wire::fnsw(3), {0x01, 0x02, 0x03, 0x04}),
               {wire::longReport(0xFF, 0x05, wire::fnsw(3), {0x09})});
    EXPECT_EQ(device.call(0x05, 3, {0x01, 0x02, 0x03, 0x04}, 1000)[0], 0x09);

    const std::size_t written = dev.written().size();
    const Bytes tooMany(HIDPP::Parameters::Capacity + 1, 0x5A);
    for (bool vector : {false, true}) {
        SCOPED_TRACE(vector);
        try {
            if (vector)
                device.callFeature(0x05, 2, tooMany, 1000);
            else
                device.call(0x05, 2, tooMany.data(), tooMany.size(), 1000);
            FAIL() << "accepted";
        }
        catch (const std::logic_error &e) {
            EXPECT_STREQ(e.what(), "Parameters too long");
        }
    }
    EXPECT_EQ(dev.written().size(), written);
}

// The fourth byte holds the function in the high nibble and software ID 7 in the low one, so
// function 2 gives 0x27. The result is the full 16 bytes with the trailing zeros, so a caller
// cannot tell from its size how many bytes the device meant. The limit of 1234 reaches the wait
// unchanged.
TEST_F(CallFeature, FramesRequestAndReturnsWholeParameterArea)
{
    expectCall(0x05, 2, {0x10, 0x20, 0x30, 0x40}, {answer(0x05, 2, {0x01, 0x02})});

    const auto result = device.callFeature(0x05, 2, {0x10, 0x20, 0x30, 0x40}, 1234);

    EXPECT_THAT(sent(), ElementsAre(longCall(0x05, 2, {0x10, 0x20, 0x30, 0x40})));
    EXPECT_EQ(sent()[0][3], 0x27);
    EXPECT_EQ(result, Bytes({0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(recorder.waits().back(), (Wait{RecordingDispatcher::Request, 1234}));
}

// The answer may come in a shorter report than a client needs, and the call does not pad it.
// Clients that read beyond the third byte therefore have to check the size themselves.
TEST_F(CallFeature, ShortAnswerGivesThreeBytes)
{
    expectCall(0x05, 2, {}, {wire::shortReport(0xFF, 0x05, wire::fnsw(2), {7, 8, 9})});
    EXPECT_EQ(device.callFeature(0x05, 2, {}, 1000), Bytes({7, 8, 9}));
}

TEST_F(CallFeature, MatchingErrorMessagesBecomeExceptions)
{
    expectCall(0x05, 2, {}, {wire::hidpp20Error(0xFF, 0x05, 0x27, 0x02)});
    try {
        device.callFeature(0x05, 2, {}, 1000);
        FAIL() << "no error";
    }
    catch (const HIDPP20::Error &e) {
        EXPECT_EQ(e.errorCode(), HIDPP20::Error::InvalidArgument);
        EXPECT_STREQ(e.what(), "Invalid argument");
        EXPECT_TRUE(e.data().empty());
    }

    // Extra bytes after the error code are handed on, and a zero between others is kept.
    expectCall(0x05, 2, {}, {wire::hidpp20Error(0xFF, 0x05, 0x27, 0x03, {0x01, 0x00, 0x02})});
    try {
        device.callFeature(0x05, 2, {}, 1000);
        FAIL() << "no error";
    }
    catch (const HIDPP20::Error &e) {
        EXPECT_STREQ(e.what(), "Out of range");
        EXPECT_EQ(e.data(), Bytes({0x01, 0x00, 0x02}));
    }

    expectCall(0x05, 2, {}, {wire::hidpp10Error(0xFF, 0x05, 0x27, 0x08)});
    EXPECT_THROW(device.callFeature(0x05, 2, {}, 1000), HIDPP10::Error);
}

// Each of the first four reports differs from a match in a single field, as noted beside it.
// Taking one of them would show as an exception or as 0xEE or 0xDD in place of 0x42.
TEST_F(CallFeature, UnrelatedAnswersAreSkipped)
{
    expectCall(0x05, 2, {}, {
        wire::hidpp20Error(0xFF, 0x05, 0x26, 0x02),             // software id 6
        wire::hidpp20Error(0xFF, 0x04, 0x27, 0x02),             // other feature
        wire::longReport(0x02, 0x05, 0x27, {0xEE}),             // other device
        wire::longReport(0xFF, 0x05, wire::fnsw(3), {0xDD}),    // other function
        answer(0x05, 2, {0x42}),
    });
    EXPECT_EQ(device.callFeature(0x05, 2, {}, 1000)[0], 0x42);
}

// The only report is an error for software ID 6. It must not be thrown as this call's error, and
// with nothing after it the wait runs out.
TEST_F(CallFeature, NoAnswerTimesOut)
{
    expectCall(0x05, 2, {}, {wire::hidpp20Error(0xFF, 0x05, 0x26, 0x02)});
    EXPECT_THROW(device.callFeature(0x05, 2, {}, 1000), HIDPP::Dispatcher::TimeoutError);
}

// The fixture has probed the device before the capture begins, so only this call's lines appear.
// Parameters are logged as given, two bytes without the padding of the report, while results show
// all three bytes received.
TEST_F(CallFeature, LogsCallParametersAndResults)
{
    LogCapture log;
    Log::init("debug:call");
    expectCall(0x05, 2, {0x01, 0xAB},
               {wire::shortReport(0xFF, 0x05, wire::fnsw(2), {0xAB, 0x01, 0x00})});

    device.callFeature(0x05, 2, {0x01, 0xAB}, 1000);

    EXPECT_THAT(log.lines(), ElementsAre("[debug:call] Calling feature 0x05/function 2",
                                         "[debug:call] Parameters: 01 ab",
                                         "[debug:call] Results: ab 01 00"));
}

TEST_F(CallFeature, TooLongIsLoggedBeforeRefusal)
{
    LogCapture log;
    Log::init("debug:call");
    EXPECT_THROW(device.callFeature(0x01, 0, Bytes(17, 0), 1000), std::logic_error);
    // One line fewer than for a completed call, as there are no results to log.
    EXPECT_THAT(log.lines(), SizeIs(2));
}
