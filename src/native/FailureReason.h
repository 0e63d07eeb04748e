#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace TavloNative {

// Why the calling thread's last operation of HIDPPWrapper answered false or
// threw, for a program that tells a person (the tavlo command, the C ABI's
// tavlo_last_failure, the assembly's HIDPPWrapper.LastFailure). The
// operations answer exactly as before; this only keeps what they met on the
// way: the failure they caught or let through, or the reason they decided to
// refuse, and where: the device and the step of the operation.
struct FailureReason
{
    // The one list of failure kinds. Every host boundary speaks it: the C
    // ABI's tavlo_error_kind has a constant for each (the order of the C
    // values differs: theirs grew later), the tool's JSON its name.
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
        // What reaches the caller as an exception:
        UnsupportedFeature,     // the device lacks a feature the operation needs
        InvalidProtocolVersion, // the index names a device below HID++ 2.0
        NullReference,          // an absent record or image
        Argument,               // a bad argument
        CallbackAborted,        // the progress callback stopped the operation
        OutOfMemory,
        Other, // anything else (a bad scenario file, ...)
    };

    // The step of an operation that failed: a small fixed set, so that a
    // host can tell them apart; stepText() gives the phrase shown.
    enum class Step
    {
        None,           // not known, or the failure met no device
        DeviceOpen,     // "device open": opening the path and its HID++ collections
        ProtocolProbe,  // "protocol probe": the protocol-version request
        ReceiverQuery,  // "receiver query": a receiver's slots and connections
        FeatureLookup,  // "feature lookup": the root feature's look-up of a feature
        DeviceNameRead, // "device name read": the device-type-and-name feature
        FirmwareRead,   // "firmware read": the firmware-version feature
        BatteryStatus,  // "battery-status request": the battery feature's request
        HiddenFeatures, // "hidden-features switch": switching the hidden features on
        PropertyRead,   // "property read"
        PropertyWrite,  // "property write"
        DeviceNameWrite, // "device name write"
        ImageChunk,     // "image chunk write": a chunk of a configuration image
    };

    Kind kind = Kind::None;
    std::string text;
    // The device: its path ("" when not known) and HID++ index (-1 when not known).
    std::string path;
    int index = -1;
    Step step = Step::None;
    // The missing feature of Kind::UnsupportedFeature, else 0.
    uint16_t featureId = 0;

    explicit operator bool() const { return kind != Kind::None; }
};

// "battery-status request", "" for Step::None.
const char *stepText(FailureReason::Step step);
// The kind's name as the tool's JSON gives it: "Timeout", "DeviceError", ...;
// "" for Kind::None.
const char *kindName(FailureReason::Kind kind);

// The failure an exception stands for: its kind, its text and, for a missing
// feature, the feature id. A std::runtime_error that is no platform failure
// (nor DeviceBusy) has the kind `otherwise`: Malformed where a device's
// failures are caught, Other at a host boundary, where whatever is left is
// no device's doing. Never throws; std::bad_alloc gives OutOfMemory.
FailureReason failureOf(const std::exception_ptr &exception,
                        FailureReason::Kind otherwise = FailureReason::Kind::Other) noexcept;

namespace LastFailure {

// What the calling thread's last operation recorded; Kind::None when nothing.
FailureReason get();
// Each host operation starts with a clean record.
void clear() noexcept;
// Records a failure of the current device and step (see the scopes below).
void set(FailureReason::Kind kind, std::string text);
// Sets the reason only when none was recorded yet (a generic fallback).
void setIfNone(FailureReason::Kind kind, std::string text);
// Records what an exception stands for (failureOf), at the current device
// and step.
void set(const std::exception_ptr &exception, FailureReason::Kind otherwise);
// Puts back a reason read with get(), as it was.
void restore(FailureReason reason);

// The device a failure recorded while it lives belongs to (the scopes nest;
// the innermost counts).
class Device
{
public:
    Device(std::string path, int index);
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;
    ~Device();

private:
    std::string previousPath_;
    int previousIndex_;
};

// The step a failure recorded while it lives belongs to. An exception that
// leaves the scope takes its step along: the handler that records it further
// out, after the scope has gone, still names it. The innermost scope counts.
class Step
{
public:
    explicit Step(FailureReason::Step step);
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;
    ~Step();
    // The operation moved on to the next step of the same scope.
    void at(FailureReason::Step step);

private:
    FailureReason::Step previous_;
    int exceptions_;
};

// Best-effort work on the way out of an operation (switching the hidden
// features off again): what it meets is not the operation's failure. While
// it lives, failures are recorded as usual; at its end the record, and a
// step that an exception in flight left, are as they were before it.
class Aside
{
public:
    Aside();
    Aside(const Aside &) = delete;
    Aside &operator=(const Aside &) = delete;
    ~Aside();

private:
    FailureReason saved_;
    FailureReason::Step unwound_;
};

// The innermost Step scope moves on to `step` (for a step that begins
// inside a constructor's initialisers).
void at(FailureReason::Step step);

} // namespace LastFailure

} // namespace TavloNative
