/*
 * Checks the register and data packet calls of HIDPP10::Device byte by byte, and the version check
 * in its constructor. Reads and writes choose a short or long register by the size of the buffer,
 * send one request and take the matching answer, a device error or a timeout. Data packets go out
 * as long reports and may wait for an acknowledging notification. Registers and DataPackets are
 * two names for the same fixture, which has already probed the receiver; the last two tests do
 * without it.
 */
#include "support/LogCapture.h"
#include "ReceiverFixture.h"

#include "hidpp10/Error.h"
#include "hidpp10/WriteError.h"
#include "misc/Log.h"

#include <gmock/gmock.h>

#include <stdexcept>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using wire::Bytes;
using Wait = RecordingDispatcher::Wait;

using Registers = ReceiverFixture;

TEST_F(Registers, LongReadIsAskedShortAndAnsweredLong)
{
    // Sixteen different values, 1 to 16, so a shifted or dropped byte would show in the
    // comparison.
    Bytes answer(16);
    for (std::size_t i = 0; i < answer.size(); ++i)
        answer[i] = static_cast<uint8_t>(i + 1);
    expectPairingRead(0x03, answer);

    const Bytes params = {0x03, 0x00, 0x00};
    Bytes results(16);
    receiver.readRegister(0xB5, &params, results, 10000);

    EXPECT_THAT(sent(), ElementsAre(Bytes{0x10, 0xFF, 0x83, 0xB5, 0x03, 0x00, 0x00}));
    EXPECT_EQ(results, answer);
    EXPECT_EQ(recorder.waits().back(), (Wait{RecordingDispatcher::Request, 10000}));
}

TEST_F(Registers, ResultSizePicksTheRegister)
{
    dev.expect(wire::shortReport(0xFF, 0x81, 0x07),
               {wire::shortReport(0xFF, 0x81, 0x07, {0xA1, 0xA2, 0xA3})});
    // Three bytes select the short read 0x81, where the sixteen of the test above selected the
    // long read 0x83.
    Bytes results(3);
    receiver.readRegister(0x07, nullptr, results, 1000);
    EXPECT_EQ(sent().back(), wire::shortReport(0xFF, 0x81, 0x07));
    EXPECT_EQ(results, Bytes({0xA1, 0xA2, 0xA3}));

    const std::size_t before = dev.written().size();
    // One byte more than a long register holds; the call must throw before writing.
    Bytes tooLong(17);
    try {
        receiver.readRegister(0x07, nullptr, tooLong, 1000);
        FAIL() << "accepted";
    }
    catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Register too long");
    }
    EXPECT_EQ(dev.written().size(), before);
}

TEST_F(Registers, WriteSizePicksTheRegister)
{
    dev.expect(wire::shortReport(0xFF, 0x80, 0x02, {0x11, 0x22}),
               {wire::shortReport(0xFF, 0x80, 0x02)});
    // Four bytes no longer fit a short register, so the write goes out as 0x82 in a long report.
    // Its answer is a short report all the same.
    dev.expect(wire::longReport(0xFF, 0x82, 0x03, {1, 2, 3, 4}),
               {wire::shortReport(0xFF, 0x82, 0x03, {0x09})});

    receiver.writeRegister(0x02, {0x11, 0x22}, nullptr, 1000);
    // Starts empty and is resized by the call to the three parameter bytes of the answer.
    Bytes results;
    receiver.writeRegister(0x03, {1, 2, 3, 4}, &results, 1000);

    EXPECT_THAT(sent(), ElementsAre(Bytes{0x10, 0xFF, 0x80, 0x02, 0x11, 0x22, 0x00},
                                    wire::longReport(0xFF, 0x82, 0x03, {1, 2, 3, 4})));
    EXPECT_EQ(results, Bytes({0x09, 0x00, 0x00}));

    const std::size_t before = dev.written().size();
    EXPECT_THROW(receiver.writeRegister(0x03, Bytes(17), nullptr, 1000), std::logic_error);
    EXPECT_EQ(dev.written().size(), before);
}

TEST_F(Registers, ParametersLongerThanTheRequestAreRefused)
{
    const std::size_t before = dev.written().size();
    const Bytes four = {1, 2, 3, 4};
    Bytes results(16);
    // A long read is asked in a short report: three parameter bytes at most.
    try {
        // The methods named after a size skip the choice made by readRegister() and
        // writeRegister(), so they must check the parameter length themselves.
        receiver.readLongRegister(0xB5, &four, &results, 1000);
        FAIL() << "accepted";
    }
    catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Register too long");
    }
    EXPECT_THROW(receiver.writeShortRegister(0x01, &four, nullptr, 1000), std::logic_error);
    const Bytes seventeen(17);
    EXPECT_THROW(receiver.writeLongRegister(0x01, &seventeen, nullptr, 1000), std::logic_error);
    EXPECT_EQ(dev.written().size(), before);
}

TEST_F(Registers, WrongResponseTypeAndErrors)
{
    const Bytes noParameters = wire::shortReport(0xFF, 0x83, 0xB5);
    // The sub-ID and address match the request, but the short report brings three bytes where
    // sixteen were asked for.
    dev.expect(noParameters, {wire::shortReport(0xFF, 0x83, 0xB5, {0x03})});
    Bytes results(16);
    try {
        receiver.readRegister(0xB5, nullptr, results, 1000);
        FAIL() << "accepted";
    }
    catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Invalid result length");
    }

    // An error report has 0x8F as its sub-ID, then repeats the failed request's sub-ID and
    // address, 0x83 and 0xB5, before the code 0x03.
    dev.expect(noParameters, {Bytes{0x10, 0xFF, 0x8F, 0x83, 0xB5, 0x03, 0x00}});
    try {
        receiver.readRegister(0xB5, nullptr, results, 1000);
        FAIL() << "accepted";
    }
    catch (const HIDPP10::Error &e) {
        EXPECT_EQ(e.errorCode(), HIDPP10::Error::InvalidValue);
        EXPECT_STREQ(e.what(), "Invalid value");
    }

    // An error about another register is not ours; the answer after it is.
    dev.expect(noParameters, {wire::hidpp10Error(0xFF, 0x83, 0xB6, 0x02), pairingAnswer({0x42})});
    receiver.readRegister(0xB5, nullptr, results, 1000);
    EXPECT_EQ(results[0], 0x42);

    // The request is accepted but gets no answer.
    dev.expect(noParameters, {});
    EXPECT_THROW(receiver.readRegister(0xB5, nullptr, results, 1000),
                 HIDPP::Dispatcher::TimeoutError);
}

TEST_F(Registers, LogsRegisterTraffic)
{
    LogCapture log;
    Log::init("debug:register");
    expectPairingRead(0x03, {0x03});
    dev.expect(wire::shortReport(0xFF, 0x80, 0x02, {0x01}), {wire::shortReport(0xFF, 0x80, 0x02)});
    const Bytes params = {0x03, 0x00, 0x00};
    Bytes results(16);
    receiver.readRegister(0xB5, &params, results, 1000);
    receiver.writeRegister(0x02, {0x01}, nullptr, 1000);

    // Results are logged at full register length, zeros included, while the written parameter
    // appears as passed, before padding. The write has no Results line, as no output was given for
    // it.
    EXPECT_THAT(log.lines(),
                ElementsAre("[debug:register] Getting long register 0xb5",
                            "[debug:register] Parameters: 03 00 00",
                            "[debug:register] Results: 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                            "[debug:register] Setting short register 0x02",
                            "[debug:register] Parameters: 01"));
}

using DataPackets = ReceiverFixture;

TEST_F(DataPackets, SendsLongPacketAndWaitsForAck)
{
    LogCapture log;
    Log::init("debug:data");
    const Bytes data = {0xD0, 0xD1, 0xD2};
    // The acknowledgement is a notification, not an answer with the request's sub-ID: 0x50, then
    // 0x01 for success, then the sequence number 5 of the packet.
    dev.expect(wire::longReport(0xFF, 0x90, 0x05, data),
               {wire::shortReport(0xFF, 0x50, 0x01, {0x05})});

    receiver.writeDataPacket(0x90, 5, data.begin(), data.end(), true);

    EXPECT_THAT(sent(), ElementsAre(wire::longReport(0xFF, 0x90, 0x05, data)));
    EXPECT_EQ(recorder.waits().back(), (Wait{RecordingDispatcher::Notification, -1}));
    EXPECT_THAT(log.lines(), ElementsAre("[debug:data] Sending data packet 5",
                                         "[debug:data] Data packet d0 d1 d2",
                                         "[debug:data] Data packet 5 acknowledged"));
}

TEST_F(DataPackets, RefusedPacketThrowsWriteError)
{
    LogCapture log;
    Log::init("debug:data");
    const Bytes data = {0x01};
    struct Case
    {
        Bytes ack;
        uint8_t code;
    };
    // The first case reports code 0x0A for the right packet. The second has the success code 0x01
    // but names packet 4 instead of 5, so it is an error too, and the exception carries that 1.
    for (const Case &c : {Case{wire::shortReport(0xFF, 0x50, 0x0A, {0x05}), 10},
                          Case{wire::shortReport(0xFF, 0x50, 0x01, {0x04}), 1}}) {
        dev.expect(wire::longReport(0xFF, 0x90, 0x05, data), {c.ack});
        try {
            receiver.writeDataPacket(0x90, 5, data.begin(), data.end(), true);
            FAIL() << "accepted";
        }
        catch (const HIDPP10::WriteError &e) {
            EXPECT_EQ(e.errorCode(), c.code);
            EXPECT_EQ(e.what(), "Write error: " + std::to_string(c.code));
        }
    }
    // Third line of the first case, after the two about sending. The log shows the code in
    // hexadecimal, the exception text in decimal.
    EXPECT_EQ(log.lines().at(2), "[debug:data] Data packet 5: error 0x0a");
}

TEST_F(DataPackets, NoAckWantedNoWait)
{
    const Bytes data(16, 0x77);
    // No answer is scripted, so a call that waited for one would not get it.
    dev.expect(wire::longReport(0xFF, 0x91, 0x00, data));
    receiver.writeDataPacket(0x91, 0, data.begin(), data.end(), false);
    EXPECT_THAT(sent(), ElementsAre(wire::longReport(0xFF, 0x91, 0x00, data)));
    EXPECT_EQ(recorder.notificationsExpected(), 0u);

    const Bytes tooLong(17, 0x77);
    EXPECT_THROW(receiver.writeDataPacket(0x91, 1, tooLong.begin(), tooLong.end(), false),
                 std::logic_error);
    // Still the one packet from above: the 17-byte one was refused before any write.
    EXPECT_THAT(sent(), SizeIs(1));
}

TEST(WriteError, Message)
{
    EXPECT_STREQ(HIDPP10::WriteError(0x0A).what(), "Write error: 10");
    EXPECT_EQ(HIDPP10::WriteError(0x0A).errorCode(), 0x0A);
}

TEST(HIDPP10Device, RefusesAnythingButVersionOneZero)
{
    ScriptedDevice dev;
    HIDPP::SimpleDispatcher dispatcher(dev.path().c_str());
    // Version 1.1 shows that the minor number counts too, not just the major one. Bytes 4 and 5 of
    // the probe answer hold the two numbers, which the message repeats.
    for (const Bytes &probe : {wire::probeAnswer(0xFF, 4, 2), wire::probeAnswer(0xFF, 1, 1)}) {
        dev.expect(wire::probeRequest(), {probe});
        try {
            HIDPP10::Device device(&dispatcher, HIDPP::DeviceIndex::Direct);
            FAIL() << "accepted";
        }
        catch (const HIDPP::Device::InvalidProtocolVersion &e) {
            EXPECT_EQ(std::string(e.what()),
                      "Invalid protocol version: " + std::to_string(probe[4]) + "." +
                          std::to_string(probe[5]));
        }
    }
    // One probe is scripted, and plain uses it up. The move into HIDPP10::Device has to work from
    // the version already read.
    dev.expect(wire::probeRequest(), {wire::receiverProbeAnswer()});
    HIDPP::Device plain(&dispatcher, HIDPP::DeviceIndex::Direct);
    HIDPP10::Device receiver(std::move(plain));
    EXPECT_EQ(receiver.protocolVersion(), std::make_tuple(1u, 0u));
}
