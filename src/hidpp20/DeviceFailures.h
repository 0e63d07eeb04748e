#pragma once

#include "hidpp/Dispatcher.h"
#include "hidpp10/Error.h"
#include "hidpp20/Error.h"

#include <stdexcept>
#include <system_error>

namespace HIDPP20 {

// Runs `f` and answers what it answers; the failures a device or the platform
// may cause at any time (an error reply of either protocol, no answer in
// time, no HID++ reports, a platform failure, a malformed answer) answer
// `otherwise` instead. Every other exception (an unsupported feature, a
// protocol version mismatch, misuse) passes on to the caller.
template <typename Result, typename F>
Result unlessDeviceFails(Result otherwise, F &&f)
{
    try {
        return f();
    }
    catch (const HIDPP10::Error &) {
    }
    catch (const HIDPP20::Error &) {
    }
    catch (const HIDPP::Dispatcher::TimeoutError &) {
    }
    catch (const HIDPP::Dispatcher::NoHIDPPReportException &) {
    }
    catch (const std::system_error &) {
    }
    catch (const std::runtime_error &) {
    }
    return otherwise;
}

} // namespace HIDPP20
