#pragma once

// The host calls made from inside the library's callbacks, as one table of
// cases that the C++ and the C interface tests both run: what each call does
// there, and a watchdog that fails a case by name instead of hanging.
//
//   reentrant::forEachCase(Callback::Progress, [&](const reentrant::Case &c) { ... });

#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace reentrant {

// A device of its own listed first, then a receiver with the device whose
// configuration is updated at index 1 and another at index 2: the receiver
// is listed last, as in the case that used to hang. "reentrant-late" is the
// device whose arrival the device-change cases wait for.
inline const char *const Scenario = R"({"devices": [
  {"kind": "hidpp20", "name": "reentrant-first", "deviceName": "First Pad", "deviceType": "numpad",
   "deviceProperties": {"nameCount": 32, "name": "First Pad", "values": {"5": "F1", "6": "F2"}},
   "features": [{"id": "0x0003", "index": 1}, {"id": "0x0005", "index": 2},
                {"id": "0x1e00", "index": 3, "hidden": true}, {"id": "0x1806", "index": 4, "hidden": true}]},
  {"kind": "receiver", "name": "reentrant-receiver", "maxDevices": 2, "paired": [
    {"index": 1, "deviceName": "Held Mouse", "deviceType": "mouse",
     "battery": {"voltage": 3950, "flags": "0x00"},
     "deviceProperties": {"nameCount": 32, "name": "Held Mouse", "values": {"5": "H1", "6": "H2"}},
     "dfu": {"status": 1},
     "features": [{"id": "0x0003", "index": 1}, {"id": "0x0005", "index": 2}, {"id": "0x1001", "index": 3},
                  {"id": "0x1e00", "index": 4, "hidden": true}, {"id": "0x1806", "index": 5, "hidden": true},
                  {"id": "0x00d0", "index": 6}]},
    {"index": 2, "deviceName": "Other Keys", "deviceType": "keyboard",
     "battery": {"voltage": 3800, "flags": "0x00"},
     "features": [{"id": "0x0003", "index": 1}, {"id": "0x0005", "index": 2}, {"id": "0x1001", "index": 3}]}]}
]})";

inline const char *const LateDevice = R"({"devices": [
  {"kind": "hidpp20", "name": "reentrant-late", "deviceName": "Late Pad", "deviceType": "numpad",
   "battery": {"voltage": 3900, "flags": "0x00"},
   "deviceProperties": {"nameCount": 32, "name": "Late Pad", "values": {"5": "L1", "6": "L2"}},
   "dfu": {"status": 1},
   "features": [{"id": "0x0003", "index": 1}, {"id": "0x0005", "index": 2}, {"id": "0x1001", "index": 3},
                {"id": "0x1e00", "index": 4, "hidden": true}, {"id": "0x1806", "index": 5, "hidden": true},
                {"id": "0x00d0", "index": 6}]}
]})";

inline const char *const FirstPath = "sim:reentrant-first";
inline const char *const ReceiverPath = "sim:reentrant-receiver";
inline const char *const LatePath = "sim:reentrant-late";

// The callback a call is made from. In a progress callback the operation
// holds its device (the receiver's index 1); in a pairing callback the
// pairing holds the receiver itself, and its index 1 is "the device"; a
// device-change handler holds none, and the device it is told of is "the
// device" of its calls: one that arrives, or whose battery changes.
enum class Callback
{
    Progress,
    DeviceChange,
    BatteryChange,
    Pairing, // the step "open" of a pairing on the receiver, nobody waiting
};

// The battery notification of reentrant-late (0x1001 at feature index 3):
// 3850 mV, discharging.
inline const std::vector<uint8_t> &lateBatteryNotification()
{
    static const std::vector<uint8_t> report = [] {
        std::vector<uint8_t> r(20, 0);
        r[0] = 0x11;
        r[1] = 0xFF;
        r[2] = 3;
        r[4] = 0x0F;
        r[5] = 0x0A;
        return r;
    }();
    return report;
}

enum class Call
{
    Enumerate,        // lists the device the callback is about, as usual
    ReadBattery,      // of the device
    ReadProperties,   // of the device
    WriteProperties,  // of the device
    WriteConfig,      // of the device
    WriteOtherDevice, // the properties of reentrant-first
    ReadOtherSlot,    // the battery of the receiver's index 2
    Subscribe,        // and unsubscribe again at once
    Unsubscribe,      // the subscription made before the callback's operation
    ReadFeatureTable, // of the device
    RawRequest,       // function 0 of the device's battery feature 0x1001
    EnumerateDetailed, // lists the device the callback is about, with details
    Pair,             // a device to the receiver, for a second
    CancelPairing,    // the pairing on the receiver
};

enum class Outcome
{
    Works, // answers true (a list, a subscription)
    Busy,  // answers false at once, with the failure kind Busy
};

struct Case
{
    Callback callback;
    Call call;
    Outcome outcome;
    const char *name;
};

inline const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        {Callback::Progress, Call::Enumerate, Outcome::Works, "enumerate inside a progress callback"},
        {Callback::Progress, Call::ReadBattery, Outcome::Works, "battery of the held device inside a progress callback"},
        {Callback::Progress, Call::ReadProperties, Outcome::Works,
         "properties of the held device inside a progress callback"},
        {Callback::Progress, Call::WriteProperties, Outcome::Busy,
         "property write to the held device inside a progress callback"},
        {Callback::Progress, Call::WriteConfig, Outcome::Busy,
         "configuration update of the held device inside a progress callback"},
        {Callback::Progress, Call::WriteOtherDevice, Outcome::Works,
         "property write to another device inside a progress callback"},
        {Callback::Progress, Call::ReadOtherSlot, Outcome::Works,
         "battery of another index of the receiver inside a progress callback"},
        {Callback::Progress, Call::Subscribe, Outcome::Works, "subscribe and unsubscribe inside a progress callback"},
        {Callback::Progress, Call::Unsubscribe, Outcome::Works, "unsubscribe inside a progress callback"},
        {Callback::DeviceChange, Call::Enumerate, Outcome::Works, "enumerate inside a device-change handler"},
        {Callback::DeviceChange, Call::ReadBattery, Outcome::Works, "battery inside a device-change handler"},
        {Callback::DeviceChange, Call::ReadProperties, Outcome::Works, "properties inside a device-change handler"},
        {Callback::DeviceChange, Call::WriteProperties, Outcome::Works,
         "property write inside a device-change handler"},
        {Callback::DeviceChange, Call::WriteConfig, Outcome::Works,
         "configuration update inside a device-change handler"},
        {Callback::DeviceChange, Call::WriteOtherDevice, Outcome::Works,
         "property write to another device inside a device-change handler"},
        {Callback::DeviceChange, Call::ReadOtherSlot, Outcome::Works,
         "battery of a receiver's index inside a device-change handler"},
        {Callback::DeviceChange, Call::Subscribe, Outcome::Works,
         "subscribe and unsubscribe inside a device-change handler"},
        {Callback::DeviceChange, Call::Unsubscribe, Outcome::Works,
         "unsubscribe inside a device-change handler"},
        {Callback::BatteryChange, Call::Enumerate, Outcome::Works, "enumerate inside a battery-change handler"},
        {Callback::BatteryChange, Call::ReadBattery, Outcome::Works, "battery inside a battery-change handler"},
        {Callback::BatteryChange, Call::ReadProperties, Outcome::Works, "properties inside a battery-change handler"},
        {Callback::BatteryChange, Call::WriteProperties, Outcome::Works,
         "property write inside a battery-change handler"},
        {Callback::BatteryChange, Call::WriteConfig, Outcome::Works,
         "configuration update inside a battery-change handler"},
        {Callback::BatteryChange, Call::WriteOtherDevice, Outcome::Works,
         "property write to another device inside a battery-change handler"},
        {Callback::BatteryChange, Call::ReadOtherSlot, Outcome::Works,
         "battery of a receiver's index inside a battery-change handler"},
        {Callback::BatteryChange, Call::Subscribe, Outcome::Works,
         "subscribe and unsubscribe inside a battery-change handler"},
        {Callback::BatteryChange, Call::Unsubscribe, Outcome::Works,
         "unsubscribe inside a battery-change handler"},
        {Callback::Progress, Call::ReadFeatureTable, Outcome::Works,
         "feature table of the held device inside a progress callback"},
        {Callback::Progress, Call::RawRequest, Outcome::Busy,
         "raw request to the held device inside a progress callback"},
        {Callback::Progress, Call::EnumerateDetailed, Outcome::Works,
         "detailed enumeration inside a progress callback"},
        {Callback::DeviceChange, Call::ReadFeatureTable, Outcome::Works,
         "feature table inside a device-change handler"},
        {Callback::DeviceChange, Call::RawRequest, Outcome::Works, "raw request inside a device-change handler"},
        {Callback::DeviceChange, Call::EnumerateDetailed, Outcome::Works,
         "detailed enumeration inside a device-change handler"},
        {Callback::BatteryChange, Call::ReadFeatureTable, Outcome::Works,
         "feature table inside a battery-change handler"},
        {Callback::BatteryChange, Call::RawRequest, Outcome::Works, "raw request inside a battery-change handler"},
        {Callback::BatteryChange, Call::EnumerateDetailed, Outcome::Works,
         "detailed enumeration inside a battery-change handler"},
        {Callback::Progress, Call::Pair, Outcome::Busy, "pairing on the receiver inside a progress callback"},
        {Callback::Pairing, Call::Enumerate, Outcome::Works, "enumerate inside a pairing callback"},
        {Callback::Pairing, Call::ReadBattery, Outcome::Works, "battery of a paired device inside a pairing callback"},
        {Callback::Pairing, Call::ReadProperties, Outcome::Works,
         "properties of a paired device inside a pairing callback"},
        {Callback::Pairing, Call::WriteProperties, Outcome::Busy,
         "property write to a paired device inside a pairing callback"},
        {Callback::Pairing, Call::WriteConfig, Outcome::Busy,
         "configuration update of a paired device inside a pairing callback"},
        {Callback::Pairing, Call::WriteOtherDevice, Outcome::Works,
         "property write to another device inside a pairing callback"},
        {Callback::Pairing, Call::ReadOtherSlot, Outcome::Works,
         "battery of another index of the receiver inside a pairing callback"},
        {Callback::Pairing, Call::Subscribe, Outcome::Works, "subscribe and unsubscribe inside a pairing callback"},
        {Callback::Pairing, Call::Unsubscribe, Outcome::Works, "unsubscribe inside a pairing callback"},
        {Callback::Pairing, Call::Pair, Outcome::Busy, "a second pairing inside a pairing callback"},
        {Callback::Pairing, Call::CancelPairing, Outcome::Works, "cancel the pairing inside a pairing callback"},
    };
    return all;
}

// Each case of a progress callback runs this often: one of the hangs came in
// about one run of three.
constexpr int Repetitions = 8;

// Runs `body` under the watchdog: when it has not returned within `limit`,
// the case fails by its name and the program ends at once, so that a hang
// does not hold up the rest of the suite.
inline void guarded(const std::string &name, const std::function<void()> &body,
                    std::chrono::seconds limit = std::chrono::seconds(60))
{
    runWithWatchdog(name, limit, body);
}

// Every case made from inside `callback`, each under the watchdog and named
// in the failures it meets.
inline void forEachCase(Callback callback, const std::function<void(const Case &)> &body)
{
    for (const Case &c : cases()) {
        if (c.callback != callback)
            continue;
        SCOPED_TRACE(c.name);
        guarded(c.name, [&] { body(c); });
    }
}

} // namespace reentrant
