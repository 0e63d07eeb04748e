#pragma once

// Why a host operation answered false or failed, in words for the person at
// the shell and in the JSON: what the host layer recorded (LastFailure,
// native/FailureReason.h), with the device and the step it met, and a hint
// for the two wrong inputs people give most, a hidraw node in place of a
// device path and a receiver's slot index for a device attached directly.

#include "HostArguments.h"

#include "hidpp/Device.h"
#include "native/FailureReason.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <stdexcept>
#include <string>

// The reason in words: "no answer to the battery-status request within
// 2000 ms", "the battery-status request failed: ...", "" for none.
std::string reasonWords(const TavloNative::FailureReason &reason);

// The error line of a host command whose operation answered false, from the
// thread's LastFailure: "battery sim:desk-receiver 02: no answer to the
// battery-status request within 2000 ms", followed by "; " and a hint where
// one applies. The path and index are the failure's, else `device`'s.
std::string failureLine(const std::string &command, const DeviceAddress &device);

// The same for any failure: "COMMAND PATH INDEX: WORDS" when the reason
// names a device, else `words` alone.
std::string failureLine(const std::string &command, const TavloNative::FailureReason &reason,
                        const std::string &words);

// ": REASON" ("" when nothing was recorded) with a hint where one applies,
// for a line that names the device itself.
std::string failureDetail(const DeviceAddress &device);

// The members the JSON failure object adds: "errorKind", and "errorPath",
// "errorIndex" and "errorStep" when known.
nlohmann::json failureFields(const TavloNative::FailureReason &reason);

// What an exception that reached main() stands for: the kind failureOf
// gives it, with the device and step of the host operation it ended when the
// thread's LastFailure recorded that one. The tool's one catch helper.
TavloNative::FailureReason reasonOf(const std::exception_ptr &exception);

// The hint alone ("" when none applies): the path to use in place of a
// /dev/hidrawN node, or "use index 0xff" for a paired index on a device
// that answers as HID++ 2.0 at 0xff. May open the device once more.
std::string addressHint(const DeviceAddress &device);

// An exception of a host operation, its text with a hint added: what it
// stands for is the thread's LastFailure.
class HintedFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Runs `operation`; an InvalidProtocolVersion (what a slot index on a device
// attached directly meets) leaves as a HintedFailure with the hint.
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
        throw HintedFailure(std::string(e.what()) + "; " + hint);
    }
}
