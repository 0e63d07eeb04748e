#pragma once

#include "hidpp/Dispatcher.h"
#include "hidpp10/Error.h"
#include "hidpp20/Error.h"
#include "native/DeviceBusy.h"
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
    using Kind = FailureReason::Kind;
    try {
        return f();
    }
    catch (const HIDPP10::Error &e) {
        LastFailure::set(Kind::DeviceError, e.what());
    }
    catch (const HIDPP20::Error &e) {
        LastFailure::set(Kind::DeviceError, e.what());
    }
    catch (const HIDPP::Dispatcher::TimeoutError &e) {
        LastFailure::set(Kind::Timeout, e.what());
    }
    catch (const HIDPP::Dispatcher::NoHIDPPReportException &e) {
        LastFailure::set(Kind::NoHidppReports, e.what());
    }
    catch (const std::system_error &e) {
        LastFailure::set(Kind::Platform, e.what());
    }
    catch (const DeviceBusy &e) {
        LastFailure::set(Kind::Busy, e.what());
    }
    catch (const std::runtime_error &e) {
        // The device layers refuse a path they cannot open with a
        // runtime_error too; the text says which it is.
        LastFailure::set(Kind::Malformed, e.what());
    }
    return otherwise;
}

// Runs `f`; a platform failure or a malformed answer (std::runtime_error and
// its subclasses, std::system_error among them) answers false. Device errors
// and time-outs pass on to the caller, which decides about them.
template <typename F>
bool unlessMalformed(F &&f)
{
    try {
        return f();
    }
    catch (const std::system_error &e) {
        LastFailure::set(FailureReason::Kind::Platform, e.what());
        return false;
    }
    catch (const DeviceBusy &e) {
        LastFailure::set(FailureReason::Kind::Busy, e.what());
        return false;
    }
    catch (const std::runtime_error &e) {
        LastFailure::set(FailureReason::Kind::Malformed, e.what());
        return false;
    }
}

} // namespace TavloNative
