/*
 * Carries HID++ requests, notifications and events over one raw device without a thread of its
 * own: reports are read only while a caller waits. The waits funnel into nextReport, which
 * validates a report, runs the event handlers unless it is an error message, and hands it back;
 * waitForResponse and Notification then keep or drop it by their own match. A report dropped by
 * one wait is gone for the others, so with several handles outstanding the waits must follow the
 * order in which the answers arrive.
 */
#include "hidpp/SimpleDispatcher.h"

#include "hidpp10/Error.h"
#include "hidpp20/Error.h"
#include "misc/Log.h"

#include <climits>
#include <stdexcept>

namespace HIDPP {

namespace {

// Runs before the raw device is constructed. Making a std::string from a null pointer is
// undefined, so null becomes an exception here.
std::string checkedPath(const char *path)
{
    if (!path)
        throw std::invalid_argument("Null device path");
    return path;
}

} // namespace

SimpleDispatcher::SimpleDispatcher(const char *path) : _dev(checkedPath(path))
{
    checkHIDPPReports(_dev.reportDescriptor());
}

SimpleDispatcher::SimpleDispatcher(HID::RawDevice &&dev, ReportInfo info) : _dev(std::move(dev))
{
    useReportInfo(info);
}

std::unique_ptr<SimpleDispatcher> SimpleDispatcher::openIfHIDPP(const char *path)
{
    HID::RawDevice dev(checkedPath(path));
    const ReportInfo info = findHIDPPReports(dev.reportDescriptor());
    if (info.flags == 0)
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it. Moving the open device in
    // spares a second open and descriptor check.
    return std::unique_ptr<SimpleDispatcher>(new SimpleDispatcher(std::move(dev), info));
}

SimpleDispatcher::~SimpleDispatcher() = default;

uint16_t SimpleDispatcher::vendorID() const
{
    return _dev.vendorID();
}

uint16_t SimpleDispatcher::productID() const
{
    return _dev.productID();
}

std::string SimpleDispatcher::name() const
{
    return _dev.name();
}

void SimpleDispatcher::write(const Report &report)
{
    _dev.writeReport(report.data(), report.size());
}

void SimpleDispatcher::sendReport(const Report &report)
{
    write(report);
}

std::unique_ptr<Dispatcher::AsyncReport> SimpleDispatcher::sendRequest(Report &&request)
{
    // The request is written before it is moved into the handle, which keeps it for matching.
    // Nothing is read until the handle's wait, and the time limit starts there, not here.
    write(request);
    return std::make_unique<CommandResponse>(this, std::move(request));
}

Report SimpleDispatcher::call(Report &&request, int timeout)
{
    write(request);
    return waitForResponse(request, timeout);
}

Report SimpleDispatcher::callForAnswer(Report &&request, int timeout)
{
    write(request);
    return waitForResponse(request, timeout, true);
}

std::unique_ptr<Dispatcher::AsyncReport> SimpleDispatcher::expectNotification(DeviceIndex index,
                                                                              uint8_t subID)
{
    return std::make_unique<Notification>(this, index, subID);
}

std::unique_ptr<Dispatcher::AsyncReport> SimpleDispatcher::expectNotificationFromAny(uint8_t subID)
{
    return std::make_unique<Notification>(this, std::nullopt, subID);
}

// The deadline is set at the first call, not at construction. With a timeout of 50 that call
// returns 50; if the next comes 47.7 ms later, 2.3 ms remain and it returns 3; once 50 ms have
// passed it returns nothing and the wait ends. With a timeout of 0 the first call returns 0 and
// the second nothing.
std::optional<int> SimpleDispatcher::Timer::nextLimit()
{
    const bool firstRead = !_waited;
    _waited = true;
    if (_timeout < 0)
        return -1;
    const Clock::time_point now = Clock::now();
    if (!_deadline)
        _deadline = now + std::chrono::milliseconds(_timeout);
    const auto left = *_deadline - now;
    if (left <= Clock::duration::zero())
        return firstRead ? std::optional<int>(0) : std::nullopt;
    // Rounded up so a read never ends before the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

Report SimpleDispatcher::nextReport(Timer &timer)
{
    for (;;) {
        // The call's first report may already be queued: then the clock is
        // not read at all.
        int size = timer.first() ? _dev.readQueuedReport(_read_buffer.data(), _read_buffer.size()) : 0;
        // Cleared even when the queue was empty, so later rounds of the same wait go straight to
        // the timed read.
        timer.taken();
        if (size == 0) {
            const std::optional<int> limit = timer.nextLimit();
            if (!limit)
                throw TimeoutError();
            size = _dev.readReport(_read_buffer.data(), _read_buffer.size(), *limit);
            if (size == 0)
                throw TimeoutError();
        }

        // Only the report's own validation is caught here: what a handler
        // throws must reach the caller.
        std::optional<Report> report;
        try {
            report.emplace(_read_buffer.data(), static_cast<std::size_t>(size));
        }
        catch (const Report::InvalidReportID &) {
            continue;
        }
        catch (const Report::InvalidReportLength &) {
            Log::error() << "Ignored report with invalid length" << std::endl;
            continue;
        }
        // Handlers run on the waiting thread before the caller gets the report, and they see
        // responses as well as notifications. If one throws, the waiting caller does not receive
        // this report.
        if (!report->isHIDPP10Error(nullptr, nullptr, nullptr) &&
            !report->isHIDPP20Error(nullptr, nullptr, nullptr, nullptr, nullptr))
            processEvent(*report);
        return *report;
    }
}

Report SimpleDispatcher::readReport(int timeout)
{
    Timer timer(timeout);
    return nextReport(timer);
}

void SimpleDispatcher::listenForEvents()
{
    try {
        for (;;) {
            // Each pass makes a new Timer, so the 10 s start again after a valid report; a
            // malformed one does not restart them.
            readReport(10000);
            Log::debug("dispatcher") << "Ignored report while listening for events." << std::endl;
        }
    }
    catch (const TimeoutError &) {
    }
}

void SimpleDispatcher::interruptRead()
{
    _dev.interruptRead();
}

// Errors are tested before the plain match because they carry 0x8F or 0xFF in byte 2 and the
// refused request's bytes 2 and 3 one place further on. For a request 11 01 05 1A, the answer has
// 05 1A in bytes 2 and 3, while a HID++ 2.0 error has FF 05 1A and then the code. The report type
// is not compared, so a long answer to a short request is accepted.
Report SimpleDispatcher::waitForResponse(const Report &request, int timeout, bool returnErrors)
{
    Timer timer(timeout);
    for (;;) {
        const Report report = nextReport(timer);
        if (report.deviceIndex() != request.deviceIndex()) {
            Log::debug("dispatcher") << "Ignored response because of different device index."
                                     << std::endl;
            continue;
        }

        uint8_t subID, address, errorCode;
        if (report.isHIDPP10Error(&subID, &address, &errorCode)) {
            if (subID == request.subID() && address == request.address()) {
                if (returnErrors)
                    return report;
                throw HIDPP10::Error(errorCode);
            }
            Log::debug("dispatcher") << "Ignored HID++1.0 error response." << std::endl;
            continue;
        }

        uint8_t featureIndex;
        unsigned function, softwareID;
        if (report.isHIDPP20Error(&featureIndex, &function, &softwareID, &errorCode, nullptr)) {
            if (featureIndex == request.featureIndex() && function == request.function() &&
                softwareID == request.softwareID()) {
                if (returnErrors)
                    return report;
                // The extra data is fetched by a second call once the error is known to match, so
                // errors that are passed over allocate no vector.
                std::vector<uint8_t> data;
                report.isHIDPP20Error(nullptr, nullptr, nullptr, nullptr, &data);
                throw HIDPP20::Error(errorCode, std::move(data));
            }
            Log::debug("dispatcher") << "Ignored HID++2.0 error response." << std::endl;
            continue;
        }

        // Byte 3 carries the function and the software id: an answer to a
        // request of another program (another software id) is passed over.
        if (report.subID() == request.subID() && report.address() == request.address())
            return report;
    }
}

SimpleDispatcher::CommandResponse::CommandResponse(SimpleDispatcher *dispatcher, Report &&request)
    : _dispatcher(dispatcher), _request(std::move(request))
{
}

SimpleDispatcher::CommandResponse::~CommandResponse() = default;

Report SimpleDispatcher::CommandResponse::wait(int timeout)
{
    return _dispatcher->waitForResponse(_request, timeout);
}

Report SimpleDispatcher::CommandResponse::wait()
{
    return wait(-1);
}

SimpleDispatcher::Notification::Notification(SimpleDispatcher *dispatcher,
                                             std::optional<DeviceIndex> index, uint8_t subID)
    : _dispatcher(dispatcher), _index(index), _sub_id(subID)
{
}

SimpleDispatcher::Notification::~Notification() = default;

Report SimpleDispatcher::Notification::wait(int timeout)
{
    // One timer covers the whole loop, so unrelated reports do not extend the wait.
    Timer timer(timeout);
    for (;;) {
        Report report = _dispatcher->nextReport(timer);
        if ((!_index || report.deviceIndex() == *_index) && report.subID() == _sub_id)
            return report;
        Log::debug("dispatcher") << "Ignored report while waiting for notification." << std::endl;
    }
}

Report SimpleDispatcher::Notification::wait()
{
    return wait(-1);
}

} // namespace HIDPP
