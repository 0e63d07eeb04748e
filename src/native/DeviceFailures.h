#pragma once

#include "hidpp20/DeviceFailures.h"

#include <stdexcept>

namespace TavloNative {

// The failures a device may cause at any time answer a fixed result (see
// HIDPP20::unlessDeviceFails); internal to the library.
using HIDPP20::unlessDeviceFails;

// Runs `f`; a platform failure or a malformed answer (std::runtime_error and
// its subclasses, std::system_error among them) answers false. Device errors
// and time-outs pass on to the caller, which decides about them.
template <typename F>
bool unlessMalformed(F &&f)
{
    try {
        return f();
    }
    catch (const std::runtime_error &) {
        return false;
    }
}

} // namespace TavloNative
