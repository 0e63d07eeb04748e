/*
 * Drives SimpleDispatcher over simulated HID devices and checks what it writes, which incoming
 * report ends which wait, what event handlers get to see and how waits run out. Many tests queue
 * the device's reports first and then read on the same thread, so the order of queueing is the
 * order the dispatcher meets them in. Logging is captured where a dropped or ignored report shows
 * as a log line. Later tests run in real time: interruptions, streams that outlast the limit, and
 * several threads sharing one dispatcher while a model answers late or out of order.
 */
#include "support/Descriptors.h"
#include "support/HidppWire.h"
#include "support/LogCapture.h"
#include "support/QueuedAnswerDevice.h"
#include "support/ScriptedDevice.h"

#include "hidpp/SimpleDispatcher.h"
#include "hidpp10/Error.h"
#include "hidpp20/Error.h"
#include "misc/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <thread>

using HIDPP::Report;
using HIDPP::SimpleDispatcher;
using TimeoutError = HIDPP::Dispatcher::TimeoutError;
using Bytes = std::vector<uint8_t>;

namespace {

// Feature 5, function 1, software id 7, to paired device 1.
Report featureRequest()
{
    // Function and software id share byte 3, (1 << 4) | 7 = 0x17. The scripted answers below must
    // repeat 0x05 and 0x17 to count as the response.
    return Report(Report::Long, HIDPP::Paired1, 0x05, 1u, 7u);
}

} // namespace

TEST(SimpleDispatcher, OpensAHIDPPDeviceAndReportsItsIdentity)
{
    QueuedAnswerDevice dev;
    SimpleDispatcher dispatcher(dev.path().c_str());
    EXPECT_EQ(dispatcher.reportInfo().flags, 3u);
    EXPECT_EQ(dispatcher.vendorID(), 0x1209);
    EXPECT_EQ(dispatcher.productID(), 0xC0DE);
    EXPECT_FALSE(dispatcher.name().empty());
}

TEST(SimpleDispatcher, RefusesDevicesWithoutHIDPPReports)
{
    std::vector<HID::VirtualCollection> plain(1);
    plain[0].descriptor = descriptors::keyboard();
    QueuedAnswerDevice keyboard(plain, true);
    // The constructor itself has to throw, so no dispatcher ever exists for a device that cannot
    // speak HID++.
    EXPECT_THROW(SimpleDispatcher(keyboard.path().c_str()),
                 HIDPP::Dispatcher::NoHIDPPReportException);
    EXPECT_STREQ(HIDPP::Dispatcher::NoHIDPPReportException().what(), "No HID++ report");

    // An unknown path is held only to some std::exception, a null path to std::invalid_argument in
    // particular.
    EXPECT_THROW(SimpleDispatcher("sim:no-such-device"), std::exception);
    EXPECT_THROW(SimpleDispatcher(nullptr), std::invalid_argument);
}

TEST(SimpleDispatcher, WritesReportsAsTheyAre)
{
    QueuedAnswerDevice dev;
    SimpleDispatcher dispatcher(dev.path().c_str());
    // sendReport leaves nothing to wait for, while sendRequest hands back an object whose wait()
    // collects the answer. Both must put the bytes out unchanged and in the order of the calls.
    dispatcher.sendReport(Report(Report::Short, HIDPP::Direct, 0x80, 0x02));
    auto pending = dispatcher.sendRequest(featureRequest());
    // The request is out before anyone waits for its answer.
    ASSERT_EQ(dev.written().size(), 2u);
    EXPECT_EQ(dev.written()[0], wire::shortReport(0xFF, 0x80, 0x02));
    EXPECT_EQ(dev.written()[1], wire::longReport(0x01, 0x05, 0x17));

    // From here on writes fail. Both calls must report that at once as std::system_error, not
    // later as a wait that times out.
    dev.device().setWritesFail(true);
    EXPECT_THROW(dispatcher.sendRequest(featureRequest()), std::system_error);
    EXPECT_THROW(dispatcher.sendReport(featureRequest()), std::system_error);
}

TEST(SimpleDispatcher, ReadReportDropsMalformedReports)
{
    QueuedAnswerDevice dev;
    SimpleDispatcher dispatcher(dev.path().c_str());
    // A well-formed Extended report is 12 bytes long with id 0x20. It is queued last, behind two
    // malformed ones, so the read has to get past both to reach it.
    Bytes extended(12, 0);
    extended[0] = 0x20;
    extended[1] = 0x01;
    extended[2] = 0x04;
    dev.queueUnsolicited(Bytes(19, 0x11));        // long id, one byte short
    dev.queueUnsolicited(Bytes{0x05, 0x01, 0x04, 0, 0, 0, 0}); // no HID++ id
    dev.queueUnsolicited(extended);

    int seen = 0;
    // Handlers run from inside readReport, and only for reports that passed validation. The count
    // therefore has to be 1 after three queued reports.
    dispatcher.addEventHandler(HIDPP::Paired1, 0x04, [&](const Report &r) {
        EXPECT_EQ(r.type(), Report::Extended);
        ++seen;
        return true;
    });
    LogCapture log;
    // One call skips both malformed reports and returns the third, so a dropped report does not
    // end the read.
    Report report = dispatcher.readReport(1000);
    EXPECT_EQ(report.bytes(), extended);
    EXPECT_EQ(seen, 1);
    // Only the wrong length is logged. The report with the unknown id 0x05 is dropped without a
    // line.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[error] Ignored report with invalid length"}));
    // The queue is empty by now, so the same call ends in a timeout.
    EXPECT_THROW(dispatcher.readReport(1000), TimeoutError);
}

TEST(SimpleDispatcher, ErrorMessagesBypassEventHandlers)
{
    QueuedAnswerDevice dev;
    SimpleDispatcher dispatcher(dev.path().c_str());
    int seen = 0;
    // The comma operator counts first and then yields true, which keeps the handler registered for
    // the next report.
    auto count = [&](const Report &) { return ++seen, true; };
    dispatcher.addEventHandler(HIDPP::Paired1, 0x8F, count);
    dispatcher.addEventHandler(HIDPP::Paired1, 0xFF, count);
    dev.queueUnsolicited(wire::shortReport(0x01, 0x8F, 0x81, {0x00, 0x02}));
    dev.queueUnsolicited(wire::longReport(0x01, 0xFF, 0x05, {0x17, 0x02}));
    dev.queueUnsolicited(wire::longReport(0x01, 0x8F, 0x05));  // not an error: long
    // The error messages are still returned to the reader, they merely run no handler. Both are
    // read before the count is checked, and the third report shows that the handlers were
    // registered properly all along.
    dispatcher.readReport(1000);
    dispatcher.readReport(1000);
    EXPECT_EQ(seen, 0);
    dispatcher.readReport(1000);
    EXPECT_EQ(seen, 1);
}

// One request, a stream of reports, and what the wait makes of them.
TEST(SimpleDispatcher, ResponsesAreMatchedOnIndexFeatureFunctionAndSoftwareID)
{
    // The request carries feature 0x05 and byte 3 = 0x17. So 0x27 in an answer is function 2 and
    // 0x18 is software id 8, and neither matches. In a HID++ 2.0 error (0xFF) the feature and that
    // byte come next, then the code, then extra data. A HID++ 1.0 error (0x8F) names the same two
    // bytes as sub id and address.
    struct Case
    {
        const char *name;
        // Sent by the device in this order once the request has been written. An empty list means
        // it stays silent.
        std::vector<Bytes> answer;
        enum { Returns, HIDPP10Error, HIDPP20Error, TimesOut } outcome;
        // The exact log lines, in order. An empty list asserts that nothing was logged, also for
        // reports that were passed over.
        std::vector<std::string> debug;
    } cases[] = {
        {"the response itself", {wire::longReport(0x01, 0x05, 0x17, {0xAA})}, Case::Returns, {}},
        {"a short response also matches", {wire::shortReport(0x01, 0x05, 0x17, {0xAA})}, Case::Returns, {}},
        {"response from another device index",
         {wire::longReport(0x02, 0x05, 0x17), wire::longReport(0x01, 0x05, 0x17, {0xAA})},
         Case::Returns,
         {"[debug:dispatcher] Ignored response because of different device index."}},
        {"only another device index answers",
         {wire::longReport(0x02, 0x05, 0x17)},
         Case::TimesOut,
         {"[debug:dispatcher] Ignored response because of different device index."}},
        {"other function, other software id, other feature: silently passed over",
         {wire::longReport(0x01, 0x05, 0x27), wire::longReport(0x01, 0x05, 0x18),
          wire::longReport(0x01, 0x06, 0x17), wire::longReport(0x01, 0x05, 0x17, {0xAA})},
         Case::Returns,
         {}},
        {"matching HID++ 2.0 error",
         {wire::longReport(0x01, 0xFF, 0x05, {0x17, 0x09, 0x01, 0x00, 0x02})},
         Case::HIDPP20Error,
         {}},
        {"HID++ 2.0 error for another software id",
         {wire::longReport(0x01, 0xFF, 0x05, {0x18, 0x09}),
          wire::longReport(0x01, 0x05, 0x17, {0xAA})},
         Case::Returns,
         {"[debug:dispatcher] Ignored HID++2.0 error response."}},
        {"HID++ 2.0 error for another function or feature",
         {wire::longReport(0x01, 0xFF, 0x05, {0x27, 0x09}),
          wire::longReport(0x01, 0xFF, 0x04, {0x17, 0x09})},
         Case::TimesOut,
         {"[debug:dispatcher] Ignored HID++2.0 error response.",
          "[debug:dispatcher] Ignored HID++2.0 error response."}},
        {"HID++ 1.0 error not naming the request",
         {wire::shortReport(0x01, 0x8F, 0x05, {0x18, 0x01}),
          wire::longReport(0x01, 0x05, 0x17, {0xAA})},
         Case::Returns,
         {"[debug:dispatcher] Ignored HID++1.0 error response."}},
        {"HID++ 1.0 error naming the request",
         {wire::shortReport(0x01, 0x8F, 0x05, {0x17, 0x01})},
         Case::HIDPP10Error,
         {}},
        {"no answer", {}, Case::TimesOut, {}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device and dispatcher for each case keep unread answers of one case out of the
        // next.
        ScriptedDevice dev;
        SimpleDispatcher dispatcher(dev.path().c_str());
        // The script has to be in place before sendRequest, because the device answers when the
        // request is written.
        dev.expect(featureRequest().bytes(), c.answer);
        LogCapture log;
        // Turns on the dispatcher's debug category, whose lines are compared at the end of the
        // case.
        Log::init("debug:dispatcher");
        auto pending = dispatcher.sendRequest(featureRequest());
        switch (c.outcome) {
        case Case::Returns: {
            Report response = pending->wait(1000);
            EXPECT_EQ(response.deviceIndex(), HIDPP::Paired1);
            // 0xAA marks the real response. The reports to be passed over have zero here, so
            // returning one of them by mistake would show.
            EXPECT_EQ(*response.parametersBegin(), 0xAA);
            break;
        }
        case Case::HIDPP10Error:
            try {
                pending->wait(1000);
                // ADD_FAILURE records the failure and goes on, so the log is still compared for
                // this case and the remaining cases still run.
                ADD_FAILURE() << "no error";
            }
            catch (const HIDPP10::Error &e) {
                EXPECT_EQ(e.errorCode(), 1);
            }
            break;
        case Case::HIDPP20Error:
            try {
                pending->wait(1000);
                ADD_FAILURE() << "no error";
            }
            catch (const HIDPP20::Error &e) {
                EXPECT_EQ(e.errorCode(), HIDPP20::Error::Unsupported);
                // The extra data starts after the code 0x09 and stops at the last byte that is not
                // zero. The zero between 0x01 and 0x02 stays, the padding of the long report goes.
                EXPECT_EQ(e.data(), (Bytes{0x01, 0x00, 0x02}));
            }
            break;
        case Case::TimesOut:
            EXPECT_THROW(pending->wait(1000), TimeoutError);
            break;
        }
        EXPECT_EQ(log.lines(), c.debug);
    }
}

TEST(SimpleDispatcher, HIDPP10RequestsMatchOnSubIDAndAddress)
{
    ScriptedDevice dev;
    SimpleDispatcher dispatcher(dev.path().c_str());
    // The error repeats the request's sub id 0x81 and address 0xB5 and ends with code 3, which has
    // to come out as InvalidValue.
    dev.expect(wire::shortReport(0xFF, 0x81, 0xB5),
               {wire::shortReport(0xFF, 0x8F, 0x81, {0xB5, 0x03})});
    try {
        dispatcher.sendRequest(Report(Report::Short, HIDPP::Direct, 0x81, 0xB5))->wait(1000);
        ADD_FAILURE() << "no error";
    }
    catch (const HIDPP10::Error &e) {
        EXPECT_EQ(e.errorCode(), HIDPP10::Error::InvalidValue);
    }

    // A short request may be answered by a long report: sub id and address decide, not the report
    // type. The request's parameters are all zero here, and an answer starting with 0x20 is
    // accepted all the same.
    dev.expect(wire::shortReport(0xFF, 0x83, 0xB5),
               {wire::longReport(0xFF, 0x83, 0xB5, {0x20, 0x01})});
    Report response =
        dispatcher.sendRequest(Report(Report::Short, HIDPP::Direct, 0x83, 0xB5))->wait();
    EXPECT_EQ(response.type(), Report::Long);
    EXPECT_EQ(*response.parametersBegin(), 0x20);
}

TEST(SimpleDispatcher, NotificationsMatchOnIndexAndSubID)
{
    QueuedAnswerDevice dev;
    SimpleDispatcher dispatcher(dev.path().c_str());
    auto notification = dispatcher.expectNotification(HIDPP::Paired1, 0x41);
    // Expecting a notification only registers an interest. Unlike sendRequest it writes nothing to
    // the device.
    EXPECT_TRUE(dev.written().empty());
    // The first report has the wrong device index, the second the wrong sub id and the third fits.
    // Their addresses 1, 2 and 3 tell which one the wait returned.
    dev.queueUnsolicited(wire::shortReport(0x02, 0x41, 0x01));
    dev.queueUnsolicited(wire::shortReport(0x01, 0x40, 0x02));
    dev.queueUnsolicited(wire::shortReport(0x01, 0x41, 0x03));
    LogCapture log;
    Log::init("debug:dispatcher");
    EXPECT_EQ(notification->wait(1000).address(), 0x03);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[debug:dispatcher] Ignored report while waiting for notification.",
                  "[debug:dispatcher] Ignored report while waiting for notification."}));

    // Error messages are ordinary reports here.
    dev.queueUnsolicited(wire::longReport(0x01, 0xFF, 0x05, {0x17, 0x02}));
    // When waiting for a notification, 0xFF is a sub id like any other, so the error message is
    // returned and not thrown.
    EXPECT_EQ(dispatcher.expectNotification(HIDPP::Paired1, 0xFF)->wait().featureIndex(), 0xFF);
    EXPECT_THROW(dispatcher.expectNotification(HIDPP::Paired1, 0x41)->wait(1000), TimeoutError);
}

TEST(SimpleDispatcher, HandlersRunInOrderAndLeaveWhenTheyReturnFalse)
{
    QueuedAnswerDevice dev;
    SimpleDispatcher dispatcher(dev.path().c_str());
    std::vector<std::string> calls;
    auto handler = [&](std::string name, bool stay) {
        // The list is captured by reference because the test reads it afterwards. The name and the
        // flag are copied, since the parameters they come from are gone once the factory returns.
        return [&calls, name, stay](const Report &) {
            calls.push_back(name);
            return stay;
        };
    };
    // Those of any index run after the report's own index's, whenever made.
    dispatcher.addEventHandlerFromAny(0x41, handler("any", true));
    dispatcher.addEventHandlerFromAny(0x41, handler("any once", false));
    dispatcher.addEventHandlerFromAny(0x42, handler("any other sub id", true));
    // Registering returns a handle that removeEventHandler takes. Both kinds of handler are
    // removed through the same call, before any report arrives.
    auto removedAny = dispatcher.addEventHandlerFromAny(0x41, handler("removed any", true));
    dispatcher.addEventHandler(HIDPP::Paired1, 0x41, handler("once", false));
    dispatcher.addEventHandler(HIDPP::Paired1, 0x41, handler("stays", true));
    dispatcher.addEventHandler(HIDPP::Paired2, 0x41, handler("other index", true));
    auto removed = dispatcher.addEventHandler(HIDPP::Paired1, 0x41, handler("removed", true));
    dispatcher.addEventHandler(HIDPP::Paired1, 0x42, handler("other sub id", true));
    dispatcher.removeEventHandler(removed);
    dispatcher.removeEventHandler(removedAny);

    // Four reports with sub id 0x41: two from index 1, one from index 2 and one from index 0xFF,
    // which has no handler of its own.
    dev.queueUnsolicited(wire::shortReport({0x10, 0x01, 0x41}));
    dev.queueUnsolicited(wire::shortReport({0x10, 0x01, 0x41}));
    dev.queueUnsolicited(wire::shortReport({0x10, 0x02, 0x41}));
    dev.queueUnsolicited(wire::shortReport({0x10, 0xFF, 0x41}));
    dispatcher.listenForEvents();
    // Report 1 runs once, stays, any, any once; the two "once" handlers return false and leave.
    // Report 2 runs stays, any. Report 3 runs other index, any. Report 4 runs any alone. That
    // makes 4 + 2 + 2 + 1 = 9 calls.
    EXPECT_EQ(calls, (std::vector<std::string>{"once", "stays", "any", "any once", "stays", "any",
                                               "other index", "any", "any"}));
}

TEST(SimpleDispatcher, EmptyHandlerIsABadFunctionCall)
{
    QueuedAnswerDevice dev;
    SimpleDispatcher dispatcher(dev.path().c_str());
    // Registering an empty handler is accepted. The failure comes only when a matching report
    // makes the dispatcher call it, and it reaches whoever is reading.
    dispatcher.addEventHandler(HIDPP::Paired1, 0x41, HIDPP::Dispatcher::EventHandler());
    dev.queueUnsolicited(wire::shortReport({0x10, 0x01, 0x41}));
    EXPECT_THROW(dispatcher.readReport(1000), std::bad_function_call);
}

TEST(SimpleDispatcher, WhatAHandlerThrowsReachesTheReader)
{
    // Even the exceptions the dispatcher drops malformed reports with: a
    // handler's failure is not a malformed report.
    QueuedAnswerDevice dev;
    SimpleDispatcher dispatcher(dev.path().c_str());
    dispatcher.addEventHandler(HIDPP::Paired1, 0x41, [](const Report &) -> bool {
        throw Report::InvalidReportLength();
    });
    // The second report has a sub id without a handler, so it can be read normally after the first
    // one has failed.
    dev.queueUnsolicited(wire::shortReport({0x10, 0x01, 0x41}));
    dev.queueUnsolicited(wire::shortReport({0x10, 0x01, 0x42}));
    LogCapture log;
    EXPECT_THROW(dispatcher.readReport(1000), Report::InvalidReportLength);
    // An invalid-length line here would mean that the handler's exception had been taken for a
    // malformed report.
    EXPECT_TRUE(log.lines().empty());
    // The failed read has used up its report: the next read goes on with 0x42 and does not run the
    // throwing handler again.
    EXPECT_EQ(dispatcher.readReport(1000).subID(), 0x42);
}

TEST(SimpleDispatcher, ListeningLogsEveryReportAndEndsOnSilence)
{
    QueuedAnswerDevice dev;
    SimpleDispatcher dispatcher(dev.path().c_str());
    dev.queueUnsolicited(wire::shortReport({0x10, 0x01, 0x41}));
    dev.queueUnsolicited(wire::longReport(0x01, 0x05, 0x17));
    LogCapture log;
    Log::init("debug:dispatcher");
    // No handler is registered, yet both reports are consumed and logged. The call returns by
    // itself once nothing more arrives, without a TimeoutError.
    dispatcher.listenForEvents();
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[debug:dispatcher] Ignored report while listening for events.",
                  "[debug:dispatcher] Ignored report while listening for events."}));
}

TEST(SimpleDispatcherThreads, InterruptionFromAnotherThreadEndsReadsAsTimeouts)
{
    QueuedAnswerDevice dev(false); // real time limits: only the interruption ends these
    SimpleDispatcher dispatcher(dev.path().c_str());

    auto interruptSoon = [&] {
        return std::thread([&] {
            // The pause lets the main thread enter its read first. If the interruption came
            // earlier after all, the read would still end, because an interruption is kept for the
            // next read, as the last check shows.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            dispatcher.interruptRead();
        });
    };

    std::thread t = interruptSoon();
    EXPECT_THROW(dispatcher.sendRequest(featureRequest())->wait(), TimeoutError);
    // The thread must be joined before t is assigned again: assigning to a std::thread that is
    // still joinable ends the program.
    t.join();

    t = interruptSoon();
    EXPECT_THROW(dispatcher.expectNotification(HIDPP::Paired1, 0x41)->wait(-1), TimeoutError);
    t.join();

    t = interruptSoon();
    dispatcher.listenForEvents(); // returns instead of listening for 10 s
    t.join();

    // An interruption with no read pending ends the next one.
    dispatcher.interruptRead();
    // A limit of -1 sets no time limit, so only the interruption kept from before can end this
    // read.
    EXPECT_THROW(dispatcher.readReport(-1), TimeoutError);
}

// A device that keeps talking must not hold a wait past its limit. Each
// stream is 10 000 reports 1 ms apart and would take 10 s to drain; the
// report that would satisfy the wait comes last.
namespace {

constexpr int StreamLength = 10000;

void queueStream(QueuedAnswerDevice &dev, const Bytes &report, const Bytes &last)
{
    // Delays count from the moment of queueing, not from the report before, so the i-th report
    // gets i ms to be 1 ms behind its neighbour.
    for (int i = 1; i <= StreamLength; ++i)
        dev.queueUnsolicited(report, std::chrono::milliseconds(i));
    dev.queueUnsolicited(last, std::chrono::milliseconds(StreamLength + 1));
}

} // namespace

TEST(SimpleDispatcher, UnrelatedReportsDoNotStretchAResponseWait)
{
    QueuedAnswerDevice dev(false);
    SimpleDispatcher dispatcher(dev.path().c_str());
    int unrelated = 0;
    dispatcher.addEventHandler(HIDPP::Paired1, 0x41, [&](const Report &) { return ++unrelated, true; });
    auto pending = dispatcher.sendRequest(featureRequest());
    queueStream(dev, wire::shortReport({0x10, 0x01, 0x41}), wire::longReport(0x01, 0x05, 0x17));
    // The 50 ms cover the whole wait. If each unrelated report started the limit anew, the gaps of
    // 1 ms would never exhaust it, and the wait would return the response after 10 001 ms and not
    // throw.
    EXPECT_THROW(pending->wait(50), TimeoutError);
    // About 50 reports fit into the limit, but the exact number depends on scheduling. The check
    // only asks that the wait ended before the stream did.
    EXPECT_LT(unrelated, StreamLength);
}

TEST(SimpleDispatcher, UnrelatedReportsDoNotStretchANotificationWait)
{
    QueuedAnswerDevice dev(false);
    SimpleDispatcher dispatcher(dev.path().c_str());
    int unrelated = 0;
    dispatcher.addEventHandler(HIDPP::Paired1, 0x41, [&](const Report &) { return ++unrelated, true; });
    auto notification = dispatcher.expectNotification(HIDPP::Paired1, 0x42);
    // The stream has the expected device index but sub id 0x41. The awaited 0x42 comes last, long
    // after the limit.
    queueStream(dev, wire::shortReport({0x10, 0x01, 0x41}), wire::shortReport({0x10, 0x01, 0x42}));
    EXPECT_THROW(notification->wait(50), TimeoutError);
    EXPECT_LT(unrelated, StreamLength);
}

TEST(SimpleDispatcher, MalformedReportsDoNotStretchARead)
{
    QueuedAnswerDevice dev(false);
    SimpleDispatcher dispatcher(dev.path().c_str());
    // Here the dropping happens inside a single readReport. The loop that skips malformed reports
    // has to keep counting down the one limit.
    queueStream(dev, Bytes(19, 0x11), wire::shortReport({0x10, 0x01, 0x41}));
    LogCapture log; // the invalid-length lines
    EXPECT_THROW(dispatcher.readReport(50), TimeoutError);
    // Each dropped report logs one line, so the number of lines stands for the number of reports
    // read.
    EXPECT_LT(log.lines().size(), static_cast<std::size_t>(StreamLength));
}

TEST(SimpleDispatcher, ZeroLimitTakesOnlyWhatIsThere)
{
    QueuedAnswerDevice dev(false);
    SimpleDispatcher dispatcher(dev.path().c_str());
    dev.queueUnsolicited(wire::shortReport({0x10, 0x01, 0x41}));
    EXPECT_EQ(dispatcher.readReport(0).subID(), 0x41);
    // With a limit of 0 an empty queue is a timeout at once. The call before shows that a report
    // already there is still delivered.
    EXPECT_THROW(dispatcher.readReport(0), TimeoutError);
}

namespace {

// Answers each request with its echo (bytes 1 to 4 in a long report), as
// late as `lateness` says for it.
struct LateEchoModel : HID::VirtualDeviceModel
{
    using Lateness = std::function<unsigned(const std::vector<uint8_t> &request)>;
    // Inside the parentheses the name means the parameter, which hides the member, so the argument
    // is moved into the member.
    explicit LateEchoModel(Lateness lateness) : lateness(std::move(lateness)) {}

    void onReport(HID::VirtualDevice &device, std::size_t, const std::vector<uint8_t> &report) override
    {
        std::vector<uint8_t> answer(20, 0);
        answer[0] = 0x11;
        // Copies device index, sub id, address and first parameter, so the request must have at
        // least 5 bytes. The short request 10 02 05 17 07 00 00 becomes 11 02 05 17 07 followed by
        // 15 zeros.
        std::copy(report.begin() + 1, report.begin() + 5, answer.begin() + 1);
        device.queueInput(std::move(answer), std::chrono::milliseconds(lateness(report)));
    }

    // Gives the delay in milliseconds and is asked anew for each request.
    Lateness lateness;
};

// A HID++ 2.0 request is answered the later the lower its device index, so
// that answers come out of the order of the requests; a read of the pairing
// register gets its type back, also late for low types.
std::shared_ptr<LateEchoModel> outOfOrderModel()
{
    return std::make_shared<LateEchoModel>([](const std::vector<uint8_t> &report) {
        // Type 0x20 waits 8 ms and type 0x23 waits 5 ms; index 1 waits 7 ms and index 4 waits 4
        // ms. The subtraction is unsigned, so an index above 8 would wrap to a huge delay. The
        // register reads go to index 0xFF but take the first branch.
        return report[2] == 0x83 ? 8u - (report[4] & 0x0F) : 8u - report[1];
    });
}

} // namespace

// Several threads with requests in flight on one dispatcher: each gets the
// answer to its own request, whoever read it.
TEST(SimpleDispatcherThreads, RequestsOfSeveralThreadsGetTheirOwnAnswers)
{
    BusDevice device(busDeviceInfo("out-of-order"), outOfOrderModel(), false);
    SimpleDispatcher dispatcher(device.path().c_str());
    // The threads only count mismatches, which needs an atomic; the assertion is made once, on the
    // main thread after the joins.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop changes it while the threads already run.
    // The rest is shared by reference and outlives them, as they are joined below.
    for (uint8_t index = 1; index <= 4; ++index)
        threads.emplace_back([&, index] {
            for (int i = 0; i < 20; ++i) {
                // A HID++ 2.0 call to the thread's own device index, and a
                // read of the receiver's pairing register for its own slot.
                Report call(Report::Short, static_cast<HIDPP::DeviceIndex>(index), 0x05, 1u, 7u);
                // The round number comes back in the echo, so an answer left over from an earlier
                // round would be noticed.
                call.parametersBegin()[0] = uint8_t(i);
                const Report answer = dispatcher.call(std::move(call), 2000);
                if (answer.deviceIndex() != index || answer.parametersBegin()[0] != uint8_t(i))
                    ++wrong;
                Report read(Report::Short, HIDPP::Direct, 0x83, 0xB5);
                // All threads send these reads to the same index, sub id and address. Only this
                // type byte, 0x20 for index 1 up to 0x23 for index 4, tells their answers apart.
                read.parametersBegin()[0] = uint8_t(0x20 + index - 1);
                const Report pairing = dispatcher.call(std::move(read), 2000);
                if (pairing.parametersBegin()[0] != 0x20 + index - 1)
                    ++wrong;
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
}

// An error message names no pairing-register type, and may overtake the long
// answers: it waits until the other reads in flight have theirs.
TEST(SimpleDispatcherThreads, AnErrorOfSeveralPairingReadsGoesToTheOneLeftWithoutAnswer)
{
    QueuedAnswerDevice dev(false);
    SimpleDispatcher dispatcher(dev.path().c_str());
    auto read = [&](uint8_t type) {
        Report r(Report::Short, HIDPP::Direct, 0x83, 0xB5);
        r.parametersBegin()[0] = type;
        return dispatcher.sendRequest(std::move(r));
    };
    auto first = read(0x20);
    auto second = read(0x21);
    // The error is there at once and fits both reads, as it names only 0x83 and 0xB5. The answer
    // for type 0x20 follows 20 ms later and settles which read failed.
    dev.queueUnsolicited(wire::shortReport(0xFF, 0x8F, 0x83, {0xB5, 0x03}));
    dev.queueUnsolicited(wire::longReport(0xFF, 0x83, 0xB5, {0x20, 0x01}), std::chrono::milliseconds(20));
    // The second read is waited for first on purpose. Its wait meets the error, must not give it
    // to either read too early, and also reads the first one's answer along the way.
    EXPECT_THROW(second->wait(1000), HIDPP10::Error);
    // That answer was read during the other wait, so it must have been kept for its owner.
    EXPECT_EQ(first->wait(1000).parametersBegin()[0], 0x20);
}

// The caller that reads leaves with its answer while another still waits for
// one: the reading passes to the one left, whose answer comes later.
TEST(SimpleDispatcherThreads, TheReadingPassesToTheCallerLeftWaiting)
{
    // Paired device 1 answers after 300 ms, every other index after 100 ms.
    auto slowFirst = [](const std::vector<uint8_t> &report) { return report[1] == 1 ? 300u : 100u; };
    BusDevice device(busDeviceInfo("slow-first"), std::make_shared<LateEchoModel>(slowFirst), false);
    SimpleDispatcher dispatcher(device.path().c_str());
    auto call = [&](uint8_t index) {
        return dispatcher.call(Report(Report::Short, static_cast<HIDPP::DeviceIndex>(index), 0x05, 1u, 7u), 2000);
    };
    // This caller asks first and does the reading. Its answer comes after about 100 ms, when the
    // main thread, which asks at 30 ms, still has to wait until about 330 ms.
    std::thread reader([&] { EXPECT_EQ(call(2).deviceIndex(), 2); });
    // Asked while the first caller reads: it sleeps until the reading is its.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Stays 0 if the call times out, as it would if nobody took over the reading. Index 1 can then
    // only come from a real answer.
    uint8_t answered = 0;
    try {
        // The timeout is caught so that the join below is still reached: destroying a std::thread
        // that is still joinable ends the program.
        answered = call(1).deviceIndex();
    }
    catch (const TimeoutError &) {
    }
    reader.join();
    EXPECT_EQ(answered, 1);
}
