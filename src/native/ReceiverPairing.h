#pragma once

#include "native/PairingStep.h"

#include <cstdint>
#include <string>

namespace TavloNative {

// Pairing a new device to a receiver, and unpairing one, on either layout
// of its pairing registers; reached through HIDPPWrapper::PairDevice,
// UnpairDevice and CancelPairing. Internal to the library.
//
// A pairing holds the receiver for writing (a DeviceSession on index 0xFF)
// and keeps its wireless notifications on (HIDPP10::WirelessNotifications)
// for as long as it runs. Every way out closes the lock or stops discovery
// and the pairing in progress, so that the receiver is left as it was found.
class ReceiverPairing
{
public:
    // Pairs the next device that comes within `seconds` (1 to 255), calling
    // `handler` with each step on this thread. True when a device was paired
    // (its index in *index when not null). False with the thread's
    // LastFailure when it failed; the Failed step has come first unless the
    // receiver could not be reached. A pairing running on the receiver
    // already makes it fail at once with the failure kind Busy. Throws what
    // the handler throws, once the receiver is left as it was found.
    static bool pair(const std::string &path, unsigned seconds, const PairingStepHandler &handler,
                     uint8_t *index);
    // Unpairs the device at `index`. False with LastFailure when the index
    // is outside the paired range or empty, the path is no receiver, or the
    // receiver refuses; at once, with the kind Busy, while a pairing runs on it.
    static bool unpair(const std::string &path, uint8_t index);
    // Asks the pairing running on the receiver to stop, from any thread (its
    // handler's too); false when none runs.
    static bool cancel(const std::string &path);
};

} // namespace TavloNative
