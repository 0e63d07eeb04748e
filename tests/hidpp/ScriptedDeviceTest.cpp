// The scripted fake itself: a test using it must fail at the first write
// that is not the next expected request, and when a request never comes.

#include "support/HidppWire.h"
#include "support/ScriptedDevice.h"

#include "hidpp/SimpleDispatcher.h"
#include "hidpp20/Device.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

TEST(ScriptedDevice, AnswersTheExpectedRequestsInOrder)
{
    ScriptedDevice dev;
    // Scripted before the Device is built, because its constructor already sends the probe.
    dev.expect(wire::probeRequest(), {wire::probeAnswer(0xFF, 4, 2)});
    HIDPP::SimpleDispatcher dispatcher(dev.path().c_str());
    HIDPP20::Device device(&dispatcher, HIDPP::DeviceIndex::Direct);
    EXPECT_EQ(device.protocolVersion(), std::make_tuple(4u, 2u));
    // Zero pending requests means that the whole script was used up.
    EXPECT_EQ(dev.pending(), 0u);
}

TEST(ScriptedDevice, AnUnexpectedWriteFailsNamingTheBytesAndGetsNoAnswer)
{
    // The macro passes if the block raises exactly one non-fatal failure containing this text. The
    // device lives inside the block so that its destructor is covered too, and the request still
    // outstanding there must not add a second failure.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDevice dev;
            dev.expect(wire::probeRequest(0x01), {wire::probeAnswer(0x01)});
            HIDPP::SimpleDispatcher dispatcher(dev.path().c_str());
            EXPECT_THROW((HIDPP20::Device{&dispatcher, HIDPP::DeviceIndex::Direct}),
                         HIDPP::Dispatcher::TimeoutError);
        },
        "unexpected write to the scripted device: 10 ff 00 11 00 00 00\n"
        "  expected: 10 01 00 11 00 00 00");
}

TEST(ScriptedDevice, ARequestNeverWrittenFails)
{
    // Nothing is written here, so the failure can come just from the destructor, which runs at the
    // end of the block while failures are still being captured.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDevice dev;
            dev.expect(wire::probeRequest(), {wire::probeAnswer()});
        },
        "expected request never written to the scripted device: 10 ff 00 11 00 00 00");
}
