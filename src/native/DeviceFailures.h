#pragma once

#include "hidpp/Dispatcher.h"
#include "hidpp10/Error.h"
#include "hidpp20/Error.h"
#include "native/FailureReason.h"

#include <stdexcept>
#include <system_error>

namespace TavloNative {

// The failures a device may cause at any time answer a fixed result, as
// HIDPP20::unlessDeviceFails does; the host layer also keeps what it caught
// in the thread's LastFailure, so that a caller may learn why. Internal to
// the library.
template <typename Result, typename F>
Result unlessDeviceFails(Result otherwise, F &&f)
{
    // Which failures are caught is decided here; what each stands for,
    // failureOf says (DeviceBusy among the runtime_errors is Busy).
    auto record = [] { LastFailure::set(std::current_exception(), FailureReason::Kind::Malformed); };
    try {
        return f();
    }
    catch (const HIDPP10::Error &) {
        record();
    }
    catch (const HIDPP20::Error &) {
        record();
    }
    catch (const HIDPP::Dispatcher::TimeoutError &) {
        record();
    }
    catch (const HIDPP::Dispatcher::NoHIDPPReportException &) {
        record();
    }
    catch (const std::runtime_error &) {
        // std::system_error among them. The device layers refuse a path they
        // cannot open with a runtime_error too; the text says which it is.
        record();
    }
    return otherwise;
}

// Runs `f`; a platform failure or a malformed answer (std::runtime_error and
// its subclasses, std::system_error and DeviceBusy among them) answers
// false. Device errors and time-outs pass on to the caller, which decides
// about them.
template <typename F>
bool unlessMalformed(F &&f)
{
    try {
        return f();
    }
    catch (const std::runtime_error &) {
        LastFailure::set(std::current_exception(), FailureReason::Kind::Malformed);
        return false;
    }
}

} // namespace TavloNative
