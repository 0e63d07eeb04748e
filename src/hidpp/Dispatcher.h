#pragma once

#include "hid/Bus.h"
#include "hid/ReportDescriptor.h"
#include "hidpp/DeviceIndex.h"
#include "hidpp/LateAnswers.h"
#include "hidpp/Report.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace HIDPP {

// The message exchange with one device: requests and their responses,
// expected notifications, and event handlers keyed on (device index, byte 2).
class Dispatcher
{
public:
    // A report that will arrive later; owned by whoever waits on it, meant to
    // be waited on once. The dispatcher must outlive it.
    class AsyncReport
    {
    public:
        virtual ~AsyncReport() = default;
        // Time limit in milliseconds; negative waits without limit.
        virtual Report wait(int timeout) = 0;
        virtual Report wait() = 0;
    };

    class TimeoutError : public std::exception
    {
    public:
        TimeoutError() = default;
        // The time the request waited, for the reason a host shows.
        explicit TimeoutError(int milliseconds) : _milliseconds(milliseconds) {}
        const char *what() const noexcept override;
        // -1 when not known.
        int milliseconds() const noexcept { return _milliseconds; }

    private:
        int _milliseconds = -1;
    };

    // The receiver reported the link to the requested device down (it
    // switched off or went out of range): no answer will come. A kind of
    // time-out, so that whoever gives up on a silent device gives up on it.
    class LinkDownError : public TimeoutError
    {
    public:
        const char *what() const noexcept override;
    };

    class NoHIDPPReportException : public std::exception
    {
    public:
        const char *what() const noexcept override;
    };

    // Which HID++ report types the device's descriptor carries.
    struct ReportInfo
    {
        enum Flags : uint32_t
        {
            ShortReport = 1,
            LongReport = 2,
            VeryLongReport = 4,
        };
        Flags flags = Flags(0);

        // Only Short, Long and VeryLong can be supported.
        bool supports(Report::Type type) const;
        // The smallest supported type whose parameters hold parameterCount bytes.
        std::optional<Report::Type> findType(std::size_t parameterCount) const;
    };

    // Returns true to stay registered, false to be removed.
    using EventHandler = std::function<bool(const Report &)>;
    // A registration's (device index, byte 2); AnyIndex in place of the
    // index for a handler of every index.
    using listener_key = std::pair<uint16_t, uint8_t>;
    static constexpr uint16_t AnyIndex = 0x100;
    using listener_container = std::multimap<listener_key, EventHandler>;
    // The handle of one registration.
    using listener_iterator = listener_container::iterator;

    Dispatcher() = default;
    Dispatcher(const Dispatcher &) = delete;
    Dispatcher &operator=(const Dispatcher &) = delete;
    virtual ~Dispatcher();

    ReportInfo reportInfo() const { return _report_info; }

    virtual uint16_t vendorID() const = 0;
    virtual uint16_t productID() const = 0;
    virtual std::string name() const = 0;
    // The bus the device is attached by; Unknown where the dispatcher cannot tell.
    virtual HID::Bus bus() const { return HID::Bus::Unknown; }
    // Equal for two dispatchers on one physical device, so that what they
    // share (a receiver's notification flags) is kept once; empty where the
    // dispatcher cannot tell, which shares nothing.
    virtual std::string deviceKey() const { return {}; }

    // The software id for the next HID++ 2.0 request to `index`: 7, unless
    // a request to it timed out a short while ago and its answer may still
    // come (see LateAnswers).
    virtual unsigned softwareIDFor(DeviceIndex index);

    // Writes the report; waits for nothing.
    virtual void sendReport(const Report &report) = 0;
    // Writes the request (done when this returns); the handle's wait delivers
    // the response matching it.
    virtual std::unique_ptr<AsyncReport> sendRequest(Report &&request) = 0;
    // sendRequest and wait(timeout) in one; an implementation may do it
    // without making a handle.
    virtual Report call(Report &&request, int timeout);
    // call(), but a matching HID++ 1.0 or 2.0 error message is returned as
    // the answer instead of thrown: for callers to whom a refusal is a
    // normal answer, such as the protocol probe of a receiver.
    virtual Report callForAnswer(Report &&request, int timeout);
    // A handle on the next report from `index` whose byte 2 is `subID`; ask
    // for it before sending what makes the device send it, so that it
    // cannot be missed.
    virtual std::unique_ptr<AsyncReport> expectNotification(DeviceIndex index, uint8_t subID) = 0;
    // The same from any device index.
    virtual std::unique_ptr<AsyncReport> expectNotificationFromAny(uint8_t subID) = 0;
    // Waits until `done` answers true: asked at once, then each time a
    // notification from any index with `subID` has come (its event handlers
    // have seen it by then, whoever read it). Throws TimeoutError once
    // `timeout` ms have passed (negative: no limit). This one waits on one
    // expectNotificationFromAny after another.
    virtual void awaitNotifications(uint8_t subID, const std::function<bool()> &done, int timeout);

    // Handlers under one key run in registration order, on the thread that
    // reads the report: those of the report's index first, then those of
    // any index. A running handler leaves by returning false; it must not
    // remove handlers of its own key. Each registration costs one node.
    virtual listener_iterator addEventHandler(DeviceIndex index, uint8_t subID,
                                              const EventHandler &handler);
    // A handler of the reports from every device index whose byte 2 is
    // `subID`: one registration where one per index would take several.
    virtual listener_iterator addEventHandlerFromAny(uint8_t subID, const EventHandler &handler);
    virtual void removeEventHandler(listener_iterator it);

    // Checks a descriptor for HID++ collections and returns the report types
    // they carry (flags 0 when none). Logs a warning for every HID++
    // collection it has to skip or cannot use; never throws.
    static ReportInfo findHIDPPReports(const HID::ReportDescriptor &desc);

protected:
    // Runs the handlers registered under the report's (byte 1, byte 2),
    // then those of (any index, byte 2). Allocates nothing.
    void processEvent(const Report &report);
    // findHIDPPReports, kept as this dispatcher's ReportInfo; throws
    // NoHIDPPReportException when it finds no type.
    void checkHIDPPReports(const HID::ReportDescriptor &desc);
    // A ReportInfo found already; it must carry at least one type.
    void useReportInfo(ReportInfo info) { _report_info = info; }
    // The requests that timed out on this device; each dispatcher has a
    // record of its own until one shared with other dispatchers is set.
    LateAnswers &lateAnswers() { return *_late_answers; }
    void useLateAnswers(std::shared_ptr<LateAnswers> record) { _late_answers = std::move(record); }

private:
    // Handlers may be added and removed from any thread while another runs
    // them; a handler may add more on its own thread.
    void runHandlers(const listener_key &key, const Report &report);
    std::recursive_mutex _listeners_mutex;
    listener_container _listeners;
    ReportInfo _report_info;
    std::shared_ptr<LateAnswers> _late_answers = std::make_shared<LateAnswers>();
};

} // namespace HIDPP
