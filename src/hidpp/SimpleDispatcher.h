#pragma once

#include "hid/RawDevice.h"
#include "hidpp/Dispatcher.h"

#include <array>
#include <chrono>
#include <optional>

namespace HIDPP {

// A Dispatcher that drives one HID::RawDevice synchronously on the caller's
// thread. Only one read or wait may run at a time; interruptRead may be called
// from any thread.
//
// Every read or wait is bounded as a whole by its time limit: a device that
// keeps sending unrelated or malformed reports cannot hold it past the limit
// by more than one read.
class SimpleDispatcher : public Dispatcher
{
public:
    class CommandResponse : public AsyncReport
    {
    public:
        CommandResponse(SimpleDispatcher *dispatcher, Report &&request);
        ~CommandResponse() override;
        Report wait(int timeout) override;
        Report wait() override;

    private:
        SimpleDispatcher *_dispatcher;
        Report _request;
    };

    class Notification : public AsyncReport
    {
    public:
        // No index: from any device index.
        Notification(SimpleDispatcher *dispatcher, std::optional<DeviceIndex> index, uint8_t subID);
        ~Notification() override;
        Report wait(int timeout) override;
        Report wait() override;

    private:
        SimpleDispatcher *_dispatcher;
        std::optional<DeviceIndex> _index;
        uint8_t _sub_id;
    };

    // Opens the raw device and checks its descriptor; throws the raw device's
    // exception or NoHIDPPReportException (nothing stays open).
    explicit SimpleDispatcher(const char *path);
    // The same, but null for a device without HID++ reports (a plain
    // keyboard), which is no failure to someone looking through devices.
    static std::unique_ptr<SimpleDispatcher> openIfHIDPP(const char *path);
    ~SimpleDispatcher() override;

    uint16_t vendorID() const override;
    uint16_t productID() const override;
    std::string name() const override;
    HID::Bus bus() const override { return _dev.bus(); }
    // The raw device it drives: its descriptor model, and a tap on its
    // reports (set it before the first exchange).
    HID::RawDevice &rawDevice() { return _dev; }

    void sendReport(const Report &report) override;
    std::unique_ptr<AsyncReport> sendRequest(Report &&request) override;
    Report call(Report &&request, int timeout) override;
    Report callForAnswer(Report &&request, int timeout) override;
    std::unique_ptr<AsyncReport> expectNotification(DeviceIndex index, uint8_t subID) override;
    std::unique_ptr<AsyncReport> expectNotificationFromAny(uint8_t subID) override;

    // The next valid report (event handlers have seen it unless it is an error
    // message). Throws TimeoutError when none arrives within `timeout` ms
    // (negative: no limit) or the read is interrupted.
    Report readReport(int timeout = -1);
    // Reads and drops reports, so that event handlers see them, until no
    // report arrives for 10 s or the read is interrupted.
    void listenForEvents();
    // Ends the pending read, or else the next one, with TimeoutError.
    void interruptRead();

private:
    using Clock = std::chrono::steady_clock;

    // The time limit of one read or wait, taken from the clock only once a
    // read has to wait: what is already queued is taken without it.
    class Timer
    {
    public:
        explicit Timer(int timeout) : _timeout(timeout) {}
        // The limit of the next raw read (-1: none), or nothing when the
        // deadline has passed and this is not the call's first raw read.
        std::optional<int> nextLimit();
        // True until the first report has been taken, queued or read.
        bool first() const { return _first; }
        void taken() { _first = false; }

    private:
        int _timeout;
        bool _first = true;
        bool _waited = false;
        std::optional<Clock::time_point> _deadline;
    };

    void write(const Report &report);
    // Reads until a valid report arrives or the timer runs out. The first
    // read of a call happens even when no time is left, so a limit of 0
    // still takes what is already there.
    Report nextReport(Timer &timer);
    SimpleDispatcher(HID::RawDevice &&dev, ReportInfo info);

    // The response to `request`, by the matching rules of every wait; a
    // matching error message is thrown, or returned when `returnErrors`.
    Report waitForResponse(const Report &request, int timeout, bool returnErrors = false);

    HID::RawDevice _dev;
    // Reused by every read: a request allocates no buffer.
    std::array<uint8_t, Report::MaxReportLength> _read_buffer;
};

} // namespace HIDPP
