#include "hidpp/SimpleDispatcher.h"

#include "hidpp/ResponseMatch.h"
#include "hidpp10/Error.h"
#include "hidpp20/Error.h"
#include "misc/Log.h"

#include <algorithm>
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
    // A late answer may reach the next dispatcher opened on the device.
    useLateAnswers(LateAnswers::of(HID::RawDevice::canonicalPath(_dev.path())));
}

SimpleDispatcher::SimpleDispatcher(HID::RawDevice &&dev, ReportInfo info) : _dev(std::move(dev))
{
    useReportInfo(info);
    useLateAnswers(LateAnswers::of(HID::RawDevice::canonicalPath(_dev.path())));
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

void SimpleDispatcher::write(const Report &report, Wait *wait)
{
    std::lock_guard<std::mutex> lock(_write_mutex);
    if (wait) {
        std::lock_guard<std::mutex> waits(_mutex);
        wait->written = ++_writes;
    }
    _dev.writeReport(report.data(), report.size());
}

void SimpleDispatcher::sendReport(const Report &report)
{
    write(report);
}

std::unique_ptr<Dispatcher::AsyncReport> SimpleDispatcher::sendRequest(Report &&request)
{
    auto response = std::make_unique<CommandResponse>(this, request);
    write(request, &response->_wait);
    return response;
}

Report SimpleDispatcher::call(Report &&request, int timeout)
{
    return exchange(request, timeout, false);
}

Report SimpleDispatcher::callForAnswer(Report &&request, int timeout)
{
    return exchange(request, timeout, true);
}

Report SimpleDispatcher::exchange(const Report &request, int timeout, bool returnErrors)
{
    Timer timer(timeout);
    Wait wait(request);
    const Listed listed(*this, wait, &timer);
    write(request, &wait);
    return answer(awaitResponse(wait, timer), returnErrors);
}

Report SimpleDispatcher::awaitResponse(Wait &wait, Timer &timer)
{
    try {
        return await(wait, timer);
    }
    catch (const TimeoutError &) {
        // Its answer may still come: it must not count for a later request.
        lateAnswers().timedOut(wait.key);
        throw;
    }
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

void SimpleDispatcher::awaitNotifications(uint8_t subID, const std::function<bool()> &done, int timeout)
{
    Timer timer(timeout);
    Wait wait(std::nullopt, subID);
    const Listed listed(*this, wait, nullptr);
    while (!done())
        await(wait, timer);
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

std::optional<SimpleDispatcher::Clock::time_point> SimpleDispatcher::Timer::deadline()
{
    if (_timeout < 0)
        return std::nullopt;
    if (!_deadline)
        _deadline = Clock::now() + std::chrono::milliseconds(_timeout);
    return _deadline;
}

Report SimpleDispatcher::nextReport(Timer &timer)
{
    for (;;) {
        // The call's first report may already be queued: then the clock is
        // not read at all.
        int size = timer.first() ? _dev.readQueuedReport(_read_buffer.data(), _read_buffer.size()) : 0;
        timer.taken();
        if (size == 0) {
            const std::optional<int> limit = timer.nextLimit();
            if (!limit)
                throw TimeoutError(timer.timeout());
            size = _dev.readReport(_read_buffer.data(), _read_buffer.size(), *limit);
            if (size == 0)
                throw TimeoutError(timer.timeout());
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
        if (!report->isHIDPP10Error(nullptr, nullptr, nullptr) &&
            !report->isHIDPP20Error(nullptr, nullptr, nullptr, nullptr, nullptr))
            processEvent(*report);
        return *report;
    }
}

Report SimpleDispatcher::readReport(int timeout)
{
    Timer timer(timeout);
    std::unique_lock<std::mutex> lock(_mutex);
    while (_reading)
        if (!sleepUntilChanged(lock, timer))
            throw TimeoutError(timer.timeout());
    struct HandOver
    {
        SimpleDispatcher &dispatcher;
        ~HandOver() { dispatcher.handOver(); }
    } handOver{*this};
    return readAndRoute(lock, timer, true);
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

namespace {

using Key = ResponseKey;

constexpr uint8_t DeviceConnection = 0x41;
constexpr uint8_t LinkNotEstablished = 0x40;

// A receiver's device-connection notification saying that the link to a
// paired device is down.
bool reportsLinkDown(const Report &report)
{
    const uint8_t index = report.deviceIndex();
    return index != DeviceIndex::Direct && index != 0 && report.type() == Report::Short &&
           report.subID() == DeviceConnection && (report.parametersBegin()[0] & LinkNotEstablished);
}

constexpr uint8_t ReadLongRegister = 0x83;
constexpr uint8_t PairingInformation = 0xB5;

// A read of the pairing-information register starts its answer with the
// information type it asked for: reads of different types (a receiver's
// slots, probed side by side) are told apart by it. Answers that name no type
// in flight (error messages, or malformed answers for their reader to
// refuse) are held until as many have come as reads wait for them, and then
// go to those reads in the order they were written: a receiver answers in
// order, but its short error messages may overtake its long answers.
std::optional<uint8_t> detailOf(const Report &request)
{
    if (request.subID() == ReadLongRegister && request.address() == PairingInformation)
        return request.parametersBegin()[0];
    return std::nullopt;
}

} // namespace

SimpleDispatcher::Wait::Wait(const Report &request)
    : kind(Kind::Response), key(requestKey(request)), detail(detailOf(request))
{
}

SimpleDispatcher::Wait::Wait(std::optional<DeviceIndex> index, uint8_t subID)
    : kind(Kind::Notification), key{index.value_or(DeviceIndex::Direct), subID, 0}, anyIndex(!index)
{
}

bool SimpleDispatcher::Wait::takes(const Key &answerKey, const Report &candidate) const
{
    if (report || answered)
        return false;
    if (kind == Kind::Response)
        return key == answerKey && (!detail || candidate.parametersBegin()[0] == *detail);
    return (anyIndex || candidate.deviceIndex() == key[0]) && candidate.subID() == key[1];
}

bool SimpleDispatcher::sleep(std::unique_lock<std::mutex> &lock, Timer &timer, std::condition_variable &cv)
{
    const std::optional<Clock::time_point> deadline = timer.deadline();
    if (!deadline) {
        cv.wait(lock);
        return true;
    }
    return cv.wait_until(lock, *deadline) == std::cv_status::no_timeout || Clock::now() < *deadline;
}

bool SimpleDispatcher::sleepUntilChanged(std::unique_lock<std::mutex> &lock, Timer &timer)
{
    ++_sleepers;
    const bool inTime = sleep(lock, timer, _changed);
    --_sleepers;
    return inTime;
}

void SimpleDispatcher::notifyChanged()
{
    if (_sleepers)
        _changed.notify_all();
}

void SimpleDispatcher::deliver(Wait &wait, const Report &report)
{
    wait.report = report;
    wait.woken.notify_one();
}

void SimpleDispatcher::reportLinkDown(Wait &wait)
{
    wait.linkDown = true;
    wait.woken.notify_one();
}

void SimpleDispatcher::handOver()
{
    if (_reading)
        return;
    for (Wait *w = _waits; w; w = w->next)
        if (w->awaiting && !w->report && !w->linkDown) {
            w->woken.notify_one();
            break;
        }
    notifyChanged();
}

void SimpleDispatcher::enlist(Wait &wait, Timer *timer)
{
    std::unique_lock<std::mutex> lock(_mutex);
    auto inFlight = [&] {
        for (const Wait *w = _waits; w; w = w->next)
            if (w->kind == Wait::Kind::Response && w->key == wait.key && w->detail == wait.detail)
                return true;
        return false;
    };
    if (wait.kind == Wait::Kind::Response && timer)
        while (inFlight())
            if (!sleepUntilChanged(lock, *timer))
                throw TimeoutError(timer->timeout());
    // At the end: of several notifications waited for alike, the oldest
    // wait takes the first.
    Wait **end = &_waits;
    while (*end)
        end = &(*end)->next;
    wait.next = nullptr;
    *end = &wait;
}

void SimpleDispatcher::delist(Wait &wait)
{
    std::lock_guard<std::mutex> lock(_mutex);
    {
        for (Wait **w = &_waits; *w; w = &(*w)->next)
            if (*w == &wait) {
                *w = wait.next;
                break;
            }
        if (wait.detail) {
            // A read that ends without its answer (timed out) may leave its
            // answer held: the oldest held one goes with it rather than to
            // another read.
            if (!wait.answered && wait.written) {
                auto held = std::find_if(_untyped.begin(), _untyped.end(),
                                         [&](const Report &r) { return answerKey(r) == wait.key; });
                if (held != _untyped.end())
                    _untyped.erase(held);
            }
            settleUntyped(wait.key);
        }
    }
    // A response of the same key may go now.
    notifyChanged();
}

void SimpleDispatcher::settleUntyped(const std::array<uint8_t, 3> &key)
{
    // The typed reads of this key still without an answer, and the answers
    // naming none of their types.
    auto unanswered = [&](const Wait *w) {
        return w->kind == Wait::Kind::Response && w->detail && w->written && !w->answered && w->key == key;
    };
    std::size_t waiting = 0;
    for (const Wait *w = _waits; w; w = w->next)
        waiting += unanswered(w);
    auto untyped = std::stable_partition(_untyped.begin(), _untyped.end(),
                                         [&](const Report &r) { return answerKey(r) != key; });
    const std::size_t answers = static_cast<std::size_t>(_untyped.end() - untyped);
    if (waiting == 0) {
        _untyped.erase(untyped, _untyped.end()); // their reads have ended
        return;
    }
    // Each read gets one answer: the typed ones by type, these in the order
    // of the writes, once as many have come as reads wait for them (older
    // ones left over belonged to reads that ended before).
    if (answers < waiting)
        return;
    auto next = untyped + static_cast<std::ptrdiff_t>(answers - waiting);
    for (std::size_t i = 0; i < waiting; ++i, ++next) {
        // The oldest write among the reads still unanswered (they are few).
        Wait *oldest = nullptr;
        for (Wait *w = _waits; w; w = w->next)
            if (unanswered(w) && (!oldest || w->written < oldest->written))
                oldest = w;
        oldest->answered = true;
        deliver(*oldest, *next);
    }
    _untyped.erase(untyped, _untyped.end());
}

Report SimpleDispatcher::await(Wait &wait, Timer &timer)
{
    std::unique_lock<std::mutex> lock(_mutex);
    // Whoever leaves while nobody reads hands the reading on (the lock is
    // held again by then, whichever way it leaves).
    wait.awaiting = true;
    struct Leave
    {
        SimpleDispatcher &dispatcher;
        Wait &wait;
        ~Leave()
        {
            wait.awaiting = false;
            dispatcher.handOver();
        }
    } leave{*this, wait};
    for (;;) {
        if (wait.report) {
            Report report = *wait.report;
            wait.report.reset();
            return report;
        }
        if (wait.linkDown) {
            wait.linkDown = false;
            throw LinkDownError();
        }
        if (!_reading)
            readAndRoute(lock, timer, false);
        else if (!sleep(lock, timer, wait.woken) && !wait.report)
            throw TimeoutError(timer.timeout());
    }
}

Report SimpleDispatcher::readAndRoute(std::unique_lock<std::mutex> &lock, Timer &timer, bool reading)
{
    _reading = true;
    lock.unlock();
    std::optional<Report> report;
    try {
        report.emplace(nextReport(timer));
    }
    catch (...) {
        lock.lock();
        _reading = false;
        throw;
    }
    lock.lock();
    _reading = false;
    const char *dropped = route(*report, reading);
    if (dropped) {
        // The handlers have seen it; the log is written without the lock.
        lock.unlock();
        Log::debug("dispatcher") << dropped << std::endl;
        lock.lock();
    }
    return *report;
}

const char *SimpleDispatcher::route(const Report &report, bool reading)
{
    const Key key = answerKey(report);
    bool responses = false, notifications = false, sameIndex = false;
    bool typedReads = false;
    // The requests in flight to a device whose link went down get no
    // answer: they end at once (the report may still be someone's
    // notification).
    bool linkDown = false;
    if (reportsLinkDown(report))
        for (Wait *w = _waits; w; w = w->next)
            if (w->kind == Wait::Kind::Response && w->key[0] == key[0] && !w->report && !w->answered) {
                reportLinkDown(*w);
                linkDown = true;
            }
    for (Wait *w = _waits; w; w = w->next) {
        if (w->kind == Wait::Kind::Response) {
            if (w->takes(key, report)) {
                w->answered = true;
                deliver(*w, report);
                if (w->detail)
                    settleUntyped(key);
                return nullptr;
            }
            responses = true;
            sameIndex = sameIndex || w->key[0] == key[0];
            typedReads = typedReads || (w->detail && w->key == key && w->written && !w->answered);
        }
    }
    if (typedReads) {
        _untyped.push_back(report);
        settleUntyped(key);
        return nullptr;
    }
    for (Wait *w = _waits; w; w = w->next) {
        if (w->kind == Wait::Kind::Notification) {
            if (w->takes(key, report)) {
                deliver(*w, report);
                return nullptr;
            }
            notifications = true;
        }
    }
    if (lateAnswers().settles(report))
        return reading ? nullptr : "Dropped the late answer to a request that timed out.";
    if (reading || linkDown)
        return nullptr;
    if (responses) {
        if (report.isHIDPP10Error(nullptr, nullptr, nullptr))
            return "Ignored HID++1.0 error response.";
        if (report.isHIDPP20Error(nullptr, nullptr, nullptr, nullptr, nullptr))
            return "Ignored HID++2.0 error response.";
        if (!sameIndex)
            return "Ignored response because of different device index.";
        return nullptr;
    }
    return notifications ? "Ignored report while waiting for notification." : nullptr;
}

Report SimpleDispatcher::answer(const Report &report, bool returnErrors)
{
    if (returnErrors)
        return report;
    uint8_t errorCode;
    if (report.isHIDPP10Error(nullptr, nullptr, &errorCode))
        throw HIDPP10::Error(errorCode);
    if (report.isHIDPP20Error(nullptr, nullptr, nullptr, &errorCode, nullptr)) {
        std::vector<uint8_t> data;
        report.isHIDPP20Error(nullptr, nullptr, nullptr, nullptr, &data);
        throw HIDPP20::Error(errorCode, std::move(data));
    }
    return report;
}

SimpleDispatcher::CommandResponse::CommandResponse(SimpleDispatcher *dispatcher, const Report &request)
    : _dispatcher(dispatcher), _wait(request)
{
    _dispatcher->enlist(_wait, nullptr);
}

SimpleDispatcher::CommandResponse::~CommandResponse()
{
    _dispatcher->delist(_wait);
}

Report SimpleDispatcher::CommandResponse::wait(int timeout)
{
    Timer timer(timeout);
    return answer(_dispatcher->awaitResponse(_wait, timer), false);
}

Report SimpleDispatcher::CommandResponse::wait()
{
    return wait(-1);
}

SimpleDispatcher::Notification::Notification(SimpleDispatcher *dispatcher, std::optional<DeviceIndex> index,
                                             uint8_t subID)
    : _dispatcher(dispatcher), _wait(index, subID)
{
    _dispatcher->enlist(_wait, nullptr);
}

SimpleDispatcher::Notification::~Notification()
{
    _dispatcher->delist(_wait);
}

Report SimpleDispatcher::Notification::wait(int timeout)
{
    Timer timer(timeout);
    return _dispatcher->await(_wait, timer);
}

Report SimpleDispatcher::Notification::wait()
{
    return wait(-1);
}

} // namespace HIDPP
