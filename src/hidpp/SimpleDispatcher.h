#pragma once

#include "hid/RawDevice.h"
#include "hidpp/Dispatcher.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace HIDPP {

// A Dispatcher that drives one HID::RawDevice on its callers' threads, for
// any number of them at once: several requests may be in flight together,
// each reply going to the request it answers.
//
// There is no thread of its own. One waiting caller at a time reads the
// device and hands every report to the wait it belongs to (a request's
// response by device index, sub id or feature index, and address or function
// and software id; its error message likewise; a notification by index and
// sub id), runs the event handlers, and drops what nobody waits for; the
// other callers sleep until their report comes, their time is up, or the
// reading falls to them. Each wait is woken alone, by the reader that found
// its report or by the caller that stops reading and hands the reading on:
// callers side by side cost no thread a wake-up that is not its own. Reads of the pairing-information register of
// different types are told apart by the type their answer starts with. Two
// calls that only the same reply could answer are never in flight together: the second is written once the first ended
// (handles of sendRequest take such replies in their order instead).
// interruptRead may be called from any thread.
//
// Every read or wait is bounded as a whole by its time limit: a device that
// keeps sending unrelated or malformed reports cannot hold it past the limit
// by more than one read.
class SimpleDispatcher : public Dispatcher
{
public:
    class CommandResponse;
    class Notification;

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
    std::string deviceKey() const override { return HID::RawDevice::canonicalPath(_dev.path()); }
    // The raw device it drives: its descriptor model, and a tap on its
    // reports (set it before the first exchange).
    HID::RawDevice &rawDevice() { return _dev; }

    void sendReport(const Report &report) override;
    std::unique_ptr<AsyncReport> sendRequest(Report &&request) override;
    Report call(Report &&request, int timeout) override;
    Report callForAnswer(Report &&request, int timeout) override;
    std::unique_ptr<AsyncReport> expectNotification(DeviceIndex index, uint8_t subID) override;
    std::unique_ptr<AsyncReport> expectNotificationFromAny(uint8_t subID) override;
    // One wait in place throughout, which takes each notification in turn.
    void awaitNotifications(uint8_t subID, const std::function<bool()> &done, int timeout) override;

    // The next valid report (event handlers have seen it unless it is an error
    // message, and a wait it belongs to has it too). Throws TimeoutError when
    // none arrives within `timeout` ms (negative: no limit) or the read is
    // interrupted.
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
        // The end of the wait, fixed by the first call; none without limit.
        std::optional<Clock::time_point> deadline();
        // True until the first report has been taken, queued or read.
        bool first() const { return _first; }
        void taken() { _first = false; }
        int timeout() const { return _timeout; }

    private:
        int _timeout;
        bool _first = true;
        bool _waited = false;
        std::optional<Clock::time_point> _deadline;
    };

    // One caller's wait for one report, linked into the dispatcher's list
    // while it lasts. It lives with the caller (on its stack, or in the
    // handle it holds), so a request allocates nothing for it.
    struct Wait
    {
        enum class Kind
        {
            Response,     // to the request whose bytes 1 to 3 are `key`
            Notification, // from index key[0] (any when `anyIndex`) with sub id key[1]
        };
        Kind kind = Kind::Response;
        std::array<uint8_t, 3> key{};
        // A response whose first parameter byte tells it apart (see detailOf).
        std::optional<uint8_t> detail;
        // When its request was written, in the order of the writes; 0 before.
        uint64_t written = 0;
        bool anyIndex = false;
        std::optional<Report> report; // set by the reader that found it
        bool answered = false;        // a response takes one report only
        bool linkDown = false;        // a response's device was reported gone
        bool awaiting = false;        // its caller is in await()
        // Its caller sleeps on it (with the dispatcher's mutex).
        std::condition_variable woken;
        Wait *next = nullptr;

        // The wait for the response to `request`.
        explicit Wait(const Report &request);
        // The wait for a notification (from any index when none is given).
        Wait(std::optional<DeviceIndex> index, uint8_t subID);
        Wait(const Wait &) = delete;
        Wait &operator=(const Wait &) = delete;
        // Whether `report`, whose answer key is `answerKey`, is this wait's.
        bool takes(const std::array<uint8_t, 3> &answerKey, const Report &report) const;
    };

    // Links the wait in. With a timer, a response first waits, within it,
    // until no other response in flight has its key; without one, waits
    // alike take their reports in the order they were linked in.
    void enlist(Wait &wait, Timer *timer);
    void delist(Wait &wait);
    // A wait linked in for as long as it lives (enlist, then delist).
    class Listed
    {
    public:
        Listed(SimpleDispatcher &dispatcher, Wait &wait, Timer *timer) : _dispatcher(dispatcher), _wait(wait)
        {
            _dispatcher.enlist(_wait, timer);
        }
        ~Listed() { _dispatcher.delist(_wait); }
        Listed(const Listed &) = delete;
        Listed &operator=(const Listed &) = delete;

    private:
        SimpleDispatcher &_dispatcher;
        Wait &_wait;
    };
    // The wait's report once it came, reading the device while nobody else
    // does. Throws TimeoutError, or what reading throws.
    Report await(Wait &wait, Timer &timer);
    // Hands the report to the first wait it belongs to. Called with _mutex
    // held; answers the debug line of a dropped report, or null (always
    // when `reading`: a plain read takes the report anyway).
    const char *route(const Report &report, bool reading);
    // Hands the answers naming no pairing type to the typed reads of `key`
    // once it can tell which is whose. Called with _mutex held.
    void settleUntyped(const std::array<uint8_t, 3> &key);
    // A response's report as its caller gets it: an error message is thrown
    // unless `returnErrors`.
    static Report answer(const Report &report, bool returnErrors);
    // Sleeps on `cv` until woken or the timer's deadline; false once the
    // deadline has passed.
    bool sleep(std::unique_lock<std::mutex> &lock, Timer &timer, std::condition_variable &cv);
    // Sleeps on `_changed` likewise, counted in `_sleepers`.
    bool sleepUntilChanged(std::unique_lock<std::mutex> &lock, Timer &timer);
    // Gives the wait its report, or the news that its device is gone, and
    // wakes its caller. Called with _mutex held.
    static void deliver(Wait &wait, const Report &report);
    static void reportLinkDown(Wait &wait);
    // Once nobody reads, wakes one caller that waits for a report, so that it
    // reads, and those waiting for the reading. Called with _mutex held.
    void handOver();
    // Wakes those sleeping on `_changed`. Called with _mutex held.
    void notifyChanged();
    // Reads one report, holding the reading meanwhile, and routes it.
    Report readAndRoute(std::unique_lock<std::mutex> &lock, Timer &timer, bool reading);

    // Writes the report; a response's wait takes its place in the order of
    // the writes.
    void write(const Report &report, Wait *wait = nullptr);
    // Reads until a valid report arrives or the timer runs out. The first
    // read of a call happens even when no time is left, so a limit of 0
    // still takes what is already there.
    Report nextReport(Timer &timer);
    SimpleDispatcher(HID::RawDevice &&dev, ReportInfo info);

    // Writes the request and waits for its response, as call() does.
    Report exchange(const Report &request, int timeout, bool returnErrors);
    // await() for a response: a request that times out (or whose device the
    // receiver reports gone, LinkDownError) is kept in lateAnswers(), and
    // its late answer is dropped when it comes.
    Report awaitResponse(Wait &wait, Timer &timer);

    HID::RawDevice _dev;
    // Guards the waits and the reading flag; held over no device I/O and no
    // event handler.
    std::mutex _mutex;
    // For what no single wait stands for: a response waiting until no other
    // in flight has its key, a plain read waiting for the reading.
    std::condition_variable _changed;
    unsigned _sleepers = 0;
    Wait *_waits = nullptr;
    bool _reading = false;
    uint64_t _writes = 0;
    // Answers to typed reads that name no type, not yet given to a read.
    std::vector<Report> _untyped;
    // One write at a time reaches the device.
    std::mutex _write_mutex;
    // Reused by every read (only the caller holding the reading uses it): a
    // request allocates no buffer.
    std::array<uint8_t, Report::MaxReportLength> _read_buffer;
};

// The handle of a request in flight: its wait is linked in before the
// request is written, so that no reader can drop the response.
class SimpleDispatcher::CommandResponse : public AsyncReport
{
    friend class SimpleDispatcher;

public:
    CommandResponse(SimpleDispatcher *dispatcher, const Report &request);
    ~CommandResponse() override;
    Report wait(int timeout) override;
    Report wait() override;

private:
    SimpleDispatcher *_dispatcher;
    Wait _wait;
};

// The handle of an expected notification: its wait is linked in when it is
// made, so a notification that comes before wait() is kept for it.
class SimpleDispatcher::Notification : public AsyncReport
{
public:
    // No index: from any device index.
    Notification(SimpleDispatcher *dispatcher, std::optional<DeviceIndex> index, uint8_t subID);
    ~Notification() override;
    Report wait(int timeout) override;
    Report wait() override;

private:
    SimpleDispatcher *_dispatcher;
    Wait _wait;
};

} // namespace HIDPP
