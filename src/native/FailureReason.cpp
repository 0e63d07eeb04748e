/*
 * Turns exceptions and refusals into a per-thread failure record that says what went wrong, on
 * which device and at which step. Scope objects keep the thread's current device and step in one
 * shared context; a Step left by an exception parks its step there, so that a handler further out
 * can still name it. Recording classifies the exception, adds the place from the context and
 * replaces the record. An operation clears the record first, opens its scopes, records from its
 * handlers, and the caller then reads the result on the same thread.
 */
#include "native/FailureReason.h"

#include "hidpp/Device.h"
#include "hidpp/Dispatcher.h"
#include "hidpp10/Error.h"
#include "hidpp20/Device.h"
#include "hidpp20/Error.h"
#include "hidpp20/UnsupportedFeature.h"
#include "native/ArgumentException.h"
#include "native/DeviceBusy.h"
#include "native/NullReferenceException.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace TavloNative {

using Kind = FailureReason::Kind;
using StepId = FailureReason::Step;

namespace {

// Per thread: host threads call the operations side by side.
thread_local FailureReason last;

// Where the calling thread's operation is now.
struct Context
{
    std::string path;
    int index = -1;
    StepId step = StepId::None;
    // The step an exception left on its way out, until it is recorded.
    StepId unwound = StepId::None;
};
thread_local Context context;

// "the battery-status request " or "" before a phrase that may name it.
std::string theStep(StepId step)
{
    return step == StepId::None ? std::string() : std::string("the ") + stepText(step);
}

// The first matching clause wins, so the order counts: std::system_error is itself a
// std::runtime_error and would get `otherwise` if that clause came first. `exception` must not be
// null, as std::rethrow_exception needs one.
FailureReason classify(const std::exception_ptr &exception, Kind otherwise, StepId step) noexcept
{
    FailureReason reason;
    try {
        try {
            std::rethrow_exception(exception);
        }
        catch (const HIDPP20::Device::SilentDevice &e) {
            // Not sent: an earlier request of the operation timed out. Its
            // text is that time-out's, the bare one when no receiver said why.
            reason.kind = Kind::Timeout;
            // Compares the characters with those of a default-built TimeoutError: equal means
            // nobody gave a cause, so a text of our own is used.
            reason.text = std::strcmp(e.what(), HIDPP::Dispatcher::TimeoutError().what()) == 0
                              ? "not sent: the device did not answer an earlier request"
                              : e.what();
        }
        catch (const HIDPP::Dispatcher::LinkDownError &e) {
            // A time-out the receiver announced: its own words say it.
            reason.kind = Kind::Timeout;
            reason.text = e.what();
        }
        catch (const HIDPP::Dispatcher::TimeoutError &e) {
            reason.kind = Kind::Timeout;
            const std::string what = step == StepId::None ? "no answer" : "no answer to " + theStep(step);
            // With BatteryStatus and 2000 ms this reads "no answer to the battery-status request
            // within 2000 ms"; a negative time means no known limit and gives "in time".
            reason.text = e.milliseconds() >= 0 ? what + " within " + std::to_string(e.milliseconds()) + " ms"
                                                : what + " in time";
        }
        catch (const HIDPP10::Error &e) {
            reason.kind = Kind::DeviceError;
            reason.text = (step == StepId::None ? std::string("the device answered with an error: ")
                                                : "the device answered " + theStep(step) + " with an error: ") +
                          e.what();
        }
        catch (const HIDPP20::Error &e) {
            reason.kind = Kind::DeviceError;
            reason.text = (step == StepId::None ? std::string("the device answered with an error: ")
                                                : "the device answered " + theStep(step) + " with an error: ") +
                          e.what();
        }
        catch (const HIDPP::Dispatcher::NoHIDPPReportException &e) {
            reason.kind = Kind::NoHidppReports;
            reason.text = e.what();
        }
        catch (const HIDPP20::UnsupportedFeature &e) {
            reason.kind = Kind::UnsupportedFeature;
            reason.text = e.what();
            reason.featureId = e.featureId();
        }
        catch (const HIDPP::Device::InvalidProtocolVersion &e) {
            reason.kind = Kind::InvalidProtocolVersion;
            reason.text = e.what();
        }
        catch (const NullReferenceException &e) {
            reason.kind = Kind::NullReference;
            reason.text = e.what();
        }
        catch (const ArgumentException &e) {
            reason.kind = Kind::Argument;
            reason.text = e.what();
        }
        catch (const DeviceBusy &e) {
            reason.kind = Kind::Busy;
            reason.text = e.what();
        }
        catch (const std::system_error &e) {
            reason.kind = Kind::Platform;
            reason.text = e.what();
        }
        catch (const std::bad_alloc &) {
            reason.kind = Kind::OutOfMemory;
            reason.text = "Out of memory";
        }
        catch (const std::runtime_error &e) {
            reason.kind = otherwise;
            reason.text = e.what();
        }
        catch (const std::exception &e) {
            reason.kind = Kind::Other;
            reason.text = e.what();
        }
        catch (...) {
            reason.kind = Kind::Other;
            reason.text = "Unknown exception";
        }
    }
    catch (...) {
        // Only memory can run out on the way.
        reason = FailureReason{};
        // A throw inside one of the handlers above lands here, not in a sibling clause. The
        // half-filled reason is dropped and the text stays empty, since building one could throw
        // again out of a noexcept function.
        reason.kind = Kind::OutOfMemory;
    }
    return reason;
}

// The current device and step, taking the step an exception left.
void place(FailureReason &reason)
{
    reason.path = context.path;
    reason.index = context.index;
    // A step left by an exception wins over the current one: if a PropertyRead scope has already
    // unwound, context.step is back to the outer step while unwound still says PropertyRead. It is
    // used once, then cleared, so that the next failure does not inherit it.
    reason.step = context.unwound != StepId::None ? context.unwound : context.step;
    context.unwound = StepId::None;
}

} // namespace

// The phrases also end up inside the texts of classify, after "the ", so rewording one changes
// those messages too.
const char *stepText(StepId step)
{
    switch (step) {
    case StepId::None: return "";
    case StepId::DeviceOpen: return "device open";
    case StepId::ProtocolProbe: return "protocol probe";
    case StepId::ReceiverQuery: return "receiver query";
    case StepId::FeatureLookup: return "feature lookup";
    case StepId::DeviceNameRead: return "device name read";
    case StepId::FirmwareRead: return "firmware read";
    case StepId::BatteryStatus: return "battery-status request";
    case StepId::HiddenFeatures: return "hidden-features switch";
    case StepId::PropertyRead: return "property read";
    case StepId::PropertyWrite: return "property write";
    case StepId::DeviceNameWrite: return "device name write";
    case StepId::ImageChunk: return "image chunk write";
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new step has no case.
    return "";
}

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::None: return "";
    case Kind::Timeout: return "Timeout";
    case Kind::DeviceError: return "DeviceError";
    case Kind::NoHidppReports: return "NoHidppReports";
    case Kind::Platform: return "Platform";
    case Kind::Malformed: return "Malformed";
    case Kind::Refused: return "Refused";
    case Kind::Busy: return "Busy";
    case Kind::UnsupportedFeature: return "UnsupportedFeature";
    case Kind::InvalidProtocolVersion: return "InvalidProtocolVersion";
    case Kind::NullReference: return "NullReference";
    case Kind::Argument: return "Argument";
    case Kind::CallbackAborted: return "CallbackAborted";
    case Kind::OutOfMemory: return "OutOfMemory";
    case Kind::Other: return "Other";
    }
    return "Other";
}

// Passes no step, so the text names none, and leaves the thread's record and context untouched.
FailureReason failureOf(const std::exception_ptr &exception, Kind otherwise) noexcept
{
    return classify(exception, otherwise, StepId::None);
}

namespace LastFailure {

FailureReason get()
{
    return last;
}

void clear() noexcept
{
    // The current device and step stay, as they belong to the scopes still alive.
    last = FailureReason{};
    context.unwound = StepId::None;
}

void set(Kind kind, std::string text)
{
    FailureReason reason;
    reason.kind = kind;
    reason.text = std::move(text);
    place(reason);
    // Filled in completely before it is moved in, so a failed allocation on the way leaves the
    // earlier record whole.
    last = std::move(reason);
}

void setIfNone(Kind kind, std::string text)
{
    if (last.kind == Kind::None)
        set(kind, std::move(text));
}

void set(const std::exception_ptr &exception, Kind otherwise)
{
    // A request not sent because an earlier one timed out: that time-out,
    // recorded already, says more.
    if (last.kind == Kind::Timeout) {
        // Rethrown only to test its type; any other exception falls through and replaces the
        // recorded time-out.
        try {
            std::rethrow_exception(exception);
        }
        catch (const HIDPP20::Device::SilentDevice &) {
            context.unwound = StepId::None;
            return;
        }
        catch (...) {
        }
    }
    // Read before place(), which clears the unwound step; text and record thus name the same step.
    const StepId step = context.unwound != StepId::None ? context.unwound : context.step;
    FailureReason reason = classify(exception, otherwise, step);
    place(reason);
    last = std::move(reason);
}

void restore(FailureReason reason)
{
    last = std::move(reason);
}

// Scopes must end in reverse order on the thread that opened them, since each puts back what it
// found.
Device::Device(std::string path, int index)
    : previousPath_(std::move(context.path)), previousIndex_(context.index)
{
    context.path = std::move(path);
    context.index = index;
}

// Unlike a step, the device does not travel with an exception: a failure recorded after this point
// gets the outer device.
Device::~Device()
{
    context.path = std::move(previousPath_);
    context.index = previousIndex_;
}

Step::Step(StepId step) : previous_(context.step), exceptions_(std::uncaught_exceptions())
{
    context.step = step;
    // One left by an exception that was handled on the way belongs to no
    // failure now; inside a handler it may belong to the exception handled.
    if (!std::current_exception())
        context.unwound = StepId::None;
}

Step::~Step()
{
    // Compared with the count at entry, because a scope opened during unwinding starts at 1 and
    // may still end normally. The innermost scope is destroyed first, so its step is kept and
    // outer ones do not overwrite it.
    if (std::uncaught_exceptions() > exceptions_ && context.unwound == StepId::None)
        context.unwound = context.step;
    context.step = previous_;
}

void Step::at(StepId step)
{
    // previous_ is left alone, so the destructor still returns to the step from before the scope.
    context.step = step;
}

Aside::Aside() : saved_(last), unwound_(context.unwound)
{
}

Aside::~Aside()
{
    last = std::move(saved_);
    // Needed because a Step opened meanwhile clears the unwound step: during unwinding no handler
    // is active yet, so std::current_exception() is null there.
    context.unwound = unwound_;
}

void at(StepId step)
{
    // Saves nothing itself; the enclosing Step's destructor puts the earlier step back.
    context.step = step;
}

} // namespace LastFailure

} // namespace TavloNative
