#include "hidpp/SimpleDispatcher.h"

#include "hidpp10/Error.h"
#include "hidpp20/Error.h"
#include "misc/Log.h"

#include <climits>
#include <stdexcept>

namespace HIDPP {

namespace {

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

void SimpleDispatcher::sendReport(const Report &report)
{
    _dev.writeReport(report.bytes());
}

std::unique_ptr<Dispatcher::AsyncReport> SimpleDispatcher::sendRequest(Report &&request)
{
    _dev.writeReport(request.bytes());
    return std::make_unique<CommandResponse>(this, std::move(request));
}

std::unique_ptr<Dispatcher::AsyncReport> SimpleDispatcher::expectNotification(DeviceIndex index,
                                                                              uint8_t subID)
{
    return std::make_unique<Notification>(this, index, subID);
}

SimpleDispatcher::Deadline SimpleDispatcher::deadlineAfter(int timeout)
{
    if (timeout < 0)
        return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(timeout);
}

std::optional<int> SimpleDispatcher::readLimit(const Deadline &deadline, bool first)
{
    if (!deadline)
        return -1;
    const auto left = *deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return first ? std::optional<int>(0) : std::nullopt;
    // Rounded up so a read never ends before the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

Report SimpleDispatcher::readReportUntil(const Deadline &deadline, bool first)
{
    for (;; first = false) {
        const std::optional<int> timeout = readLimit(deadline, first);
        if (!timeout)
            throw TimeoutError();

        std::vector<uint8_t> buffer(Report::MaxReportLength, 0);
        if (_dev.readReport(buffer, *timeout) == 0)
            throw TimeoutError();

        // Only the report's own validation is caught here: what a handler
        // throws must reach the caller.
        std::optional<Report> report;
        try {
            report.emplace(std::move(buffer));
        }
        catch (const Report::InvalidReportID &) {
            continue;
        }
        catch (const Report::InvalidReportLength &) {
            Log::error() << "Ignored report with invalid length" << std::endl;
            continue;
        }
        if (!report->isHIDPP10Error(nullptr, nullptr, nullptr) &&
            !report->isHIDPP20Error(nullptr, nullptr, nullptr, nullptr, nullptr))
            processEvent(*report);
        return std::move(*report);
    }
}

Report SimpleDispatcher::readReport(int timeout)
{
    return readReportUntil(deadlineAfter(timeout), true);
}

void SimpleDispatcher::listenForEvents()
{
    Log debug = Log::debug("dispatcher");
    try {
        for (;;) {
            readReport(10000);
            debug << "Ignored report while listening for events." << std::endl;
        }
    }
    catch (const TimeoutError &) {
    }
}

void SimpleDispatcher::interruptRead()
{
    _dev.interruptRead();
}

SimpleDispatcher::CommandResponse::CommandResponse(SimpleDispatcher *dispatcher, Report &&request)
    : _dispatcher(dispatcher), _request(std::move(request))
{
}

SimpleDispatcher::CommandResponse::~CommandResponse() = default;

Report SimpleDispatcher::CommandResponse::wait(int timeout)
{
    Log debug = Log::debug("dispatcher");
    const Deadline deadline = deadlineAfter(timeout);
    for (bool first = true;; first = false) {
        Report report = _dispatcher->readReportUntil(deadline, first);
        if (report.deviceIndex() != _request.deviceIndex()) {
            debug << "Ignored response because of different device index." << std::endl;
            continue;
        }

        uint8_t subID, address, errorCode;
        if (report.isHIDPP10Error(&subID, &address, &errorCode)) {
            if (subID == _request.subID() && address == _request.address())
                throw HIDPP10::Error(errorCode);
            debug << "Ignored HID++1.0 error response." << std::endl;
            continue;
        }

        uint8_t featureIndex;
        unsigned function, softwareID;
        std::vector<uint8_t> data;
        if (report.isHIDPP20Error(&featureIndex, &function, &softwareID, &errorCode, &data)) {
            if (featureIndex == _request.featureIndex() && function == _request.function() &&
                softwareID == _request.softwareID())
                throw HIDPP20::Error(errorCode, std::move(data));
            debug << "Ignored HID++2.0 error response." << std::endl;
            continue;
        }

        if (report.subID() == _request.subID() && report.address() == _request.address())
            return report;
    }
}

Report SimpleDispatcher::CommandResponse::wait()
{
    return wait(-1);
}

SimpleDispatcher::Notification::Notification(SimpleDispatcher *dispatcher, DeviceIndex index,
                                             uint8_t subID)
    : _dispatcher(dispatcher), _index(index), _sub_id(subID)
{
}

SimpleDispatcher::Notification::~Notification() = default;

Report SimpleDispatcher::Notification::wait(int timeout)
{
    Log debug = Log::debug("dispatcher");
    const Deadline deadline = deadlineAfter(timeout);
    for (bool first = true;; first = false) {
        Report report = _dispatcher->readReportUntil(deadline, first);
        if (report.deviceIndex() == _index && report.subID() == _sub_id)
            return report;
        debug << "Ignored report while waiting for notification." << std::endl;
    }
}

Report SimpleDispatcher::Notification::wait()
{
    return wait(-1);
}

} // namespace HIDPP
