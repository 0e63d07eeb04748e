#pragma once

#include <string>

namespace TavloNative {

// Why the calling thread's last operation of HIDPPWrapper answered false,
// for a program that tells a person (the tavlo command). The operations
// answer exactly as before; this only keeps what they met on the way: the
// text of the failure they caught, or the reason they decided to refuse.
struct FailureReason
{
    enum class Kind
    {
        None,           // no failure met, or the operation answered true
        Timeout,        // the device did not answer in time
        DeviceError,    // the device answered with an error (its error text)
        NoHidppReports, // the device carries no HID++ reports
        Platform,       // the path could not be opened or read (the system's reason)
        Malformed,      // a malformed answer, or another refusal of the device
                        // layers (a path they do not take); the text says which
        Refused,        // a value or state the operation does not take (its reason)
        Busy,           // the device is held by the calling thread's own operation
    };

    Kind kind = Kind::None;
    std::string text;
};

namespace LastFailure {

// What the calling thread's last operation recorded; Kind::None when nothing.
FailureReason get();
// Each host operation starts with a clean record.
void clear();
void set(FailureReason::Kind kind, std::string text);
// Sets the reason only when none was recorded yet (a generic fallback).
void setIfNone(FailureReason::Kind kind, std::string text);

} // namespace LastFailure

} // namespace TavloNative
