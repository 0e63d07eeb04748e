#include "DeviceFixture.h"

#include "hidpp20/Error.h"
#include "hidpp20/IDFU.h"

#include <gmock/gmock.h>

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::SizeIs;
using wire::Bytes;
using HIDPP20::IDFU;
using Wait = RecordingDispatcher::Wait;

// The client is a member, so the probe and the look-up are already done when a test body starts.
// This relies on the base class, which owns the device, being constructed first.
class DFU : public DeviceFixture
{
protected:
    IDFU dfu = client<IDFU>(0x0A);
    // Sixteen bytes fill the parameter area of a long report; one more is refused.
    const Bytes packet = Bytes(16, 0xC3);

    // A report of the feature carrying packet status `status` at parameter 4.
    static Bytes withStatus(uint8_t byte3, uint8_t status)
    {
        // `byte3` is passed raw because it is what tells the two kinds of report apart: an answer
        // to function 1 carries 0x17, a notification 0x00.
        return wire::longReport(0xFF, 0x0A, byte3, {0, 0, 0, 0, status});
    }
    static Bytes reply(unsigned function, uint8_t status)
    {
        return withStatus(wire::fnsw(function), status);
    }
    static Bytes notification(uint8_t status) { return withStatus(0x00, status); }

    // Expects the packet written to function 1 and answers it with `reports`.
    void expectPacket(std::vector<Bytes> reports)
    {
        expectCall(0x0A, 1, packet, std::move(reports));
    }

    // The default function has to stay 1, as `expectPacket` scripts the request for function 1.
    // The 250 limits each wait for a notification, not the wait for the first answer.
    IDFU::ResultStatus write(uint8_t &status, unsigned function = 1)
    {
        return dfu.write(function, packet.begin(), packet.end(), 250, status);
    }
    std::size_t notificationWaits() const
    {
        // Counts from the start of the test, so a test that writes several times must subtract an
        // earlier count.
        std::size_t n = 0;
        for (const Wait &w : recorder.waits())
            n += w.kind == RecordingDispatcher::Notification;
        return n;
    }
};

TEST_F(DFU, SendsThePacketToTheCallersFunction)
{
    expectCall(0x0A, 4, packet, {reply(4, 0x01)});
    uint8_t status = 0;
    EXPECT_EQ(dfu.write(4, packet.begin(), packet.end(), 250, status), IDFU::Success);
    EXPECT_THAT(sentAfterLookup(), ElementsAre(wire::concat({0x11, 0xFF, 0x0A, 0x47}, packet)));
    // The first answer gets a limit of its own, 10000, and not the caller's 250.
    EXPECT_EQ(recorder.waits().back(), (Wait{RecordingDispatcher::Request, 10000}));
}

TEST_F(DFU, ImmediateAnswers)
{
    struct Case
    {
        uint8_t byte;
        IDFU::ResultStatus result;
        uint8_t status;
    };
    for (const Case c : {Case{0x01, IDFU::Success, 1}, Case{0x82, IDFU::Success, 2},
                         Case{0x05, IDFU::Success, 5}, Case{0x06, IDFU::Success, 6},
                         Case{0x00, IDFU::Failure, 0}, Case{0x04, IDFU::Failure, 4},
                         Case{0x07, IDFU::Failure, 7}, Case{0xFF, IDFU::Failure, 0x7F}}) {
        SCOPED_TRACE(int(c.byte));
        expectPacket({reply(1, c.byte)});
        uint8_t status = 0xEE;
        EXPECT_EQ(write(status), c.result);
        EXPECT_EQ(status, c.status);
    }
    EXPECT_EQ(notificationWaits(), 0u);
}

// Only a success ends the wait early; an error or another pending status uses up one of three
// attempts. For {0x04, 0x01} the first wait reads 4 and goes on, the second reads 1 and succeeds.
// With three times 0x03 the attempts are spent before the 0x01 is read. Silence keeps the last
// status seen: 0x84 is stored as 4 and is still 4 after two empty waits.
TEST_F(DFU, WaitsForNotificationsAfterPending)
{
    struct Case
    {
        const char *what;
        std::vector<uint8_t> notifications;
        IDFU::ResultStatus result;
        uint8_t status;
        std::size_t waits;
    };
    const Case cases[] = {
        {"success notification", {0x02}, IDFU::Success, 2, 1},
        {"error does not end the wait", {0x04, 0x01}, IDFU::Success, 1, 2},
        {"three pending notifications", {0x03, 0x03, 0x03, 0x01}, IDFU::Failure, 3, 3},
        {"no notification", {}, IDFU::Failure, 3, 3},
        {"last error is left behind", {0x04, 0x00, 0x07}, IDFU::Failure, 7, 3},
        {"error then silence", {0x84}, IDFU::Failure, 4, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> reports = {reply(1, 0x03)};
        for (uint8_t n : c.notifications)
            reports.push_back(notification(n));
        expectPacket(reports);
        const std::size_t before = notificationWaits();

        uint8_t status = 0;
        EXPECT_EQ(write(status), c.result);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(notificationWaits() - before, c.waits);
        // Drops reports that the write did not read, such as the fourth one of the "three pending"
        // row, so the next row starts with only its own.
        dev.device().clearInput();
    }
    // Every wait gets the caller's limit.
    for (const Wait &w : recorder.waits()) {
        if (w.kind == RecordingDispatcher::Notification) {
            EXPECT_EQ(w.timeout, 250);
        }
    }
}

// Both foreign reports carry status 1, so ending with 2 shows that neither was taken. They are
// passed over within a single wait and cost no attempt.
TEST_F(DFU, OnlyReportsOfTheFeatureCount)
{
    expectPacket({reply(1, 0x03),
                  wire::longReport(0xFF, 0x0B, 0x00, {0, 0, 0, 0, 0x01}), // other feature
                  wire::longReport(0x01, 0x0A, 0x00, {0, 0, 0, 0, 0x01}), // other device
                  notification(0x02)});
    uint8_t status = 0;
    EXPECT_EQ(write(status), IDFU::Success);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(notificationWaits(), 1u);
}

// The short report matches the feature and ends the first wait without a status. The error report
// is passed over during the second wait, which then ends with the real notification, hence two
// waits.
TEST_F(DFU, BadNotificationsSpendAnAttempt)
{
    expectPacket({reply(1, 0x03),
                  wire::shortReport(0xFF, 0x0A, 0x00, {1, 2, 3}), // too short for a status
                  wire::hidpp20Error(0xFF, 0x0A, 0x00, 0x08),     // byte 2 is 0xFF: not counted
                  notification(0x01)});
    uint8_t status = 0;
    EXPECT_EQ(write(status), IDFU::Success);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(notificationWaits(), 2u);
}

TEST_F(DFU, FirstRequestErrorsLeaveStatusUntouched)
{
    uint8_t status = 0x55;
    expectPacket({wire::hidpp20Error(0xFF, 0x0A, wire::fnsw(1), 0x02)});
    EXPECT_THROW(write(status), HIDPP20::Error);
    const Bytes tooLong(17, 0);
    EXPECT_THROW(dfu.write(1, tooLong.begin(), tooLong.end(), 250, status), std::logic_error);
    // A short answer has no status byte: refused, not read past its end.
    expectPacket({wire::shortReport(0xFF, 0x0A, wire::fnsw(1), {0x01, 0x01, 0x01})});
    EXPECT_THROW(write(status), std::runtime_error);
    expectPacket({});
    EXPECT_THROW(write(status), HIDPP::Dispatcher::TimeoutError);
    EXPECT_EQ(status, 0x55);
    EXPECT_EQ(notificationWaits(), 0u);
}
