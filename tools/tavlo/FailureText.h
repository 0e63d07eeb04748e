#pragma once

// Why a host operation answered false, in words for the person at the
// shell: what the host layer recorded (LastFailure, native/FailureReason.h)
// and a hint for the two wrong inputs people give most, a hidraw node in
// place of a device path and a receiver's slot index for a device attached
// directly.

#include "HostArguments.h"

#include "hidpp/Device.h"

#include <stdexcept>
#include <string>

// ": the device did not answer in time" or "" when nothing was recorded,
// followed by "; " and a hint where one applies.
std::string failureDetail(const DeviceAddress &device);

// The hint alone ("" when none applies): the path to use in place of a
// /dev/hidrawN node, or "use index 0xff" for a paired index on a device
// that answers as HID++ 2.0 at 0xff. May open the device once more.
std::string addressHint(const DeviceAddress &device);

// Runs `operation`; an InvalidProtocolVersion (what a slot index on a device
// attached directly meets) leaves as a std::runtime_error with the hint.
template <typename Operation>
auto withAddressHint(const DeviceAddress &device, Operation &&operation) -> decltype(operation())
{
    try {
        return operation();
    }
    catch (const HIDPP::Device::InvalidProtocolVersion &e) {
        const std::string hint = addressHint(device);
        if (hint.empty())
            throw;
        throw std::runtime_error(std::string(e.what()) + "; " + hint);
    }
}
