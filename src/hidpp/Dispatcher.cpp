/*
 * Works out from a HID report descriptor which HID++ report types a device offers, and supplies
 * the parts of the message exchange that need no device access of their own. PageMode filters the
 * descriptor's collections, typeFlags turns an accepted one into flag bits, and checkHIDPPReports
 * stores the result, from which findType later picks a type for a request. Calls are built on
 * sendRequest and the handle it returns. Incoming reports pass through processEvent to handlers
 * kept in one multimap, which a recursive mutex guards.
 */
#include "hidpp/Dispatcher.h"

#include "hidpp10/Error.h"
#include "hidpp20/Error.h"

#include "misc/Log.h"

#include <chrono>
#include <cstdio>

namespace HIDPP {

namespace {

constexpr uint16_t PageFF00 = 0xFF00;
constexpr uint16_t PageFF43 = 0xFF43;

struct TypeFlag
{
    Report::Type type;
    Dispatcher::ReportInfo::Flags flag;
};

// In the order findType prefers them.
constexpr TypeFlag TypeFlags[] = {
    {Report::Short, Dispatcher::ReportInfo::ShortReport},
    {Report::Long, Dispatcher::ReportInfo::LongReport},
    {Report::VeryLong, Dispatcher::ReportInfo::VeryLongReport},
};

// A HID++ report of `type` in `collection`: one 8-bit data array covering the
// whole report after its id, with the single usage {page, flag}.
bool qualifies(const HID::ReportCollection &collection, HID::ReportID::Type direction,
               const TypeFlag &tf)
{
    auto it = collection.reports.find(HID::ReportID(direction, tf.type));
    if (it == collection.reports.end() || it->second.size() != 1)
        return false;
    const HID::ReportField &field = it->second.front();
    if (field.flags.constant() || field.flags.variable())
        return false;
    // The field's count leaves out the report id byte, hence the length minus one: a 7-byte short
    // report needs a count of 6.
    if (field.count != Report::reportLength(tf.type) - 1 || field.size != 8)
        return false;
    if (!field.hasUsageList())
        return false;
    const HID::ReportField::UsageList &usages = field.usageList();
    return usages.size() == 1 &&
           usages.front() == HID::Usage(collection.usage.usage_page, tf.flag);
}

std::string reportName(Report::Type type)
{
    // Four characters and the terminator are needed for a one-byte value, so the text fits.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(type));
    return text;
}

// The first HID++ collection fixes the usage page of the device; on page
// 0xFF43 its usage's high byte also announces the set of report types.
// Collections that do not fit are skipped with a warning.
struct PageMode
{
    // Both members are set by the first accepted collection and judge those after it, so the order
    // of the descriptor's collections matters.
    uint16_t page = 0; // 0 until the first HID++ collection
    uint32_t expected = 0;

    bool accepts(const HID::Usage &usage)
    {
        if (usage.usage_page != PageFF00 && usage.usage_page != PageFF43)
            return false;
        if (page == 0) {
            page = usage.usage_page;
            // A usage of 0x0302 gives 3, that is ShortReport | LongReport; the low byte, 2, names
            // the type this collection itself carries.
            expected = usage.usage >> 8;
            return true;
        }
        if (usage.usage_page != page) {
            Log::warning() << "Ignoring HID++ collection with unexpected usage page." << std::endl;
            return false;
        }
        if (page == PageFF43 && (usage.usage >> 8) != expected) {
            Log::warning() << "Ignoring HID++ collection with mismatched usage report flags."
                           << std::endl;
            return false;
        }
        if (page == PageFF00 && usage.usage > 0xFF) {
            Log::warning() << "Ignoring HID++ collection with invalid usage." << std::endl;
            return false;
        }
        return true;
    }
};

// The type an accepted collection names in its usage's low byte, when both
// its input and output report of that type qualify.
uint32_t typeFlags(const HID::ReportCollection &collection)
{
    // The low byte must equal one flag exactly; a combination such as 3 matches no entry and
    // yields 0 without a warning.
    const uint8_t low = collection.usage.usage & 0xFF;
    uint32_t flags = 0;
    for (const TypeFlag &tf : TypeFlags) {
        if (low != tf.flag)
            continue;
        // Both directions are looked up before either is judged, so a collection lacking both gets
        // both warnings.
        bool input = qualifies(collection, HID::ReportID::Type::Input, tf);
        bool output = qualifies(collection, HID::ReportID::Type::Output, tf);
        if (!input)
            Log::warning() << "Missing input report for report " << reportName(tf.type)
                           << std::endl;
        if (!output)
            Log::warning() << "Missing output report for report " << reportName(tf.type)
                           << std::endl;
        if (input && output)
            flags |= tf.flag;
    }
    return flags;
}

} // namespace

const char *Dispatcher::TimeoutError::what() const noexcept
{
    return "readReport timed out";
}

const char *Dispatcher::LinkDownError::what() const noexcept
{
    return "the receiver reports the device's link down";
}

unsigned Dispatcher::softwareIDFor(DeviceIndex index)
{
    return _late_answers->softwareID(index);
}

const char *Dispatcher::NoHIDPPReportException::what() const noexcept
{
    return "No HID++ report";
}

bool Dispatcher::ReportInfo::supports(Report::Type type) const
{
    for (const TypeFlag &tf : TypeFlags)
        if (tf.type == type)
            return (flags & tf.flag) != 0;
    return false;
}

// TypeFlags runs from the smallest type to the largest, so the first fit is the smallest. With
// Short and Long supported, 3 parameter bytes go into Short and 4 into Long; a count too large for
// the supported types gives nullopt.
std::optional<Report::Type> Dispatcher::ReportInfo::findType(std::size_t parameterCount) const
{
    for (const TypeFlag &tf : TypeFlags)
        if ((flags & tf.flag) && Report::parameterLength(tf.type) >= parameterCount)
            return tf.type;
    return std::nullopt;
}

Dispatcher::~Dispatcher() = default;

void Dispatcher::awaitNotifications(uint8_t subID, const std::function<bool()> &done, int timeout)
{
    using Clock = std::chrono::steady_clock;
    // Fixed once before the loop, so notifications that leave `done` false do not extend the time
    // limit.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    while (!done()) {
        int left = -1;
        if (timeout >= 0) {
            // Rounded up, so that a remainder of 0.4 ms becomes a wait of 1 ms instead of counting
            // as expired.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (ms <= 0)
                throw TimeoutError(timeout);
            left = static_cast<int>(ms);
        }
        // Asked again once the wait is in place: a notification that another
        // caller's read took meanwhile is not waited for.
        const auto next = expectNotificationFromAny(subID);
        if (done())
            break;
        // The report itself is dropped: it only prompts another look at `done`, which alone
        // decides when to stop.
        next->wait(left);
    }
}

Report Dispatcher::call(Report &&request, int timeout)
{
    return sendRequest(std::move(request))->wait(timeout);
}

Report Dispatcher::callForAnswer(Report &&request, int timeout)
{
    // The request is moved into call(), yet its header fields are needed afterwards to rebuild an
    // error message.
    const Report copy = request;
    try {
        return call(std::move(request), timeout);
    }
    catch (const HIDPP10::Error &e) {
        // Rebuilds the HID++ 1.0 error message from the exception: the refused sub ID, then its
        // address, then the error code.
        Report error(Report::Short, copy.deviceIndex(), 0x8F, copy.subID());
        error.parametersBegin()[0] = copy.address();
        error.parametersBegin()[1] = e.errorCode();
        return error;
    }
    catch (const HIDPP20::Error &e) {
        Report error(copy.type(), copy.deviceIndex(), 0xFF, copy.featureIndex());
        uint8_t *params = error.parametersBegin();
        params[0] = copy.address();
        params[1] = e.errorCode();
        // Two parameter bytes are taken by the address and the code. A long report with 16
        // parameter bytes leaves room for 14 bytes of error data; anything beyond that is cut off.
        const std::size_t room = static_cast<std::size_t>(error.parametersEnd() - params) - 2;
        std::copy_n(e.data().begin(), std::min(room, e.data().size()), params + 2);
        return error;
    }
}

Dispatcher::listener_iterator Dispatcher::addEventHandler(DeviceIndex index, uint8_t subID,
                                                          const EventHandler &handler)
{
    // multimap inserts after the equal keys: registration order is kept.
    std::lock_guard<std::recursive_mutex> lock(_listeners_mutex);
    return _listeners.emplace(listener_key(static_cast<uint8_t>(index), subID), handler);
}

Dispatcher::listener_iterator Dispatcher::addEventHandlerFromAny(uint8_t subID,
                                                                 const EventHandler &handler)
{
    std::lock_guard<std::recursive_mutex> lock(_listeners_mutex);
    // AnyIndex is 0x100, one past the largest 8-bit device index, so these keys cannot collide
    // with those of a real index.
    return _listeners.emplace(listener_key(AnyIndex, subID), handler);
}

void Dispatcher::removeEventHandler(listener_iterator it)
{
    // Waits while another thread is running handlers. The iterator must still be registered: a
    // handler that returned false has been erased already, and its iterator is no longer valid.
    std::lock_guard<std::recursive_mutex> lock(_listeners_mutex);
    _listeners.erase(it);
}

void Dispatcher::processEvent(const Report &report)
{
    // Held across both passes; being recursive, it lets a handler register further ones from its
    // own thread.
    std::lock_guard<std::recursive_mutex> lock(_listeners_mutex);
    runHandlers(listener_key(static_cast<uint8_t>(report.deviceIndex()), report.subID()), report);
    runHandlers(listener_key(AnyIndex, report.subID()), report);
}

void Dispatcher::runHandlers(const listener_key &key, const Report &report)
{
    auto it = _listeners.lower_bound(key);
    while (it != _listeners.end() && it->first == key) {
        // The iterator moves on only after the handler returns, so a handler added under the same
        // key meanwhile is placed behind it and sees this report too.
        if (it->second(report))
            ++it;
        else
            it = _listeners.erase(it);
    }
}

Dispatcher::ReportInfo Dispatcher::findHIDPPReports(const HID::ReportDescriptor &desc)
{
    PageMode mode;
    uint32_t flags = 0;
    for (const HID::ReportCollection &collection : desc)
        if (mode.accepts(collection.usage))
            flags |= typeFlags(collection);

    // Announcing 3 but yielding only ShortReport (1) is merely logged; the types found are still
    // returned.
    if (mode.page == PageFF43 && mode.expected != flags)
        Log::warning() << "Expected HID++ reports were not found." << std::endl;

    ReportInfo info;
    info.flags = static_cast<ReportInfo::Flags>(flags);
    return info;
}

void Dispatcher::checkHIDPPReports(const HID::ReportDescriptor &desc)
{
    // Stored before the check, so after the exception the dispatcher holds an empty ReportInfo,
    // not an earlier one.
    _report_info = findHIDPPReports(desc);
    if (_report_info.flags == 0)
        throw NoHIDPPReportException();
}

} // namespace HIDPP
