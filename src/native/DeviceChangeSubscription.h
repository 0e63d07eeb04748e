#pragma once

#include "native/DeviceChangedCallbackType.h"
#include "native/DeviceInfo.h"
#include "native/HostString.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace TavloNative {

// The HID++ 2.0 devices that become reachable or stop being reachable while
// the subscription lasts: physical devices plugged in or out (the platform's
// hot plug and the virtual bus), each reported as the devices enumeration
// lists behind it. The devices present when it starts are no change; it
// starts once they are probed (what an enumeration costs), so that their
// removal is reported too.
//
// The handler runs on a thread of the subscription's own, one call at a
// time, in the order of the changes. Reached through
// HIDPPWrapper::SubscribeDeviceChanges.
class DeviceChangeSubscription
{
public:
    // The change, the device's path and index, and its record: on arrival as
    // enumeration lists it (without battery state), on removal the one it
    // arrived with. An exception of the handler is logged and dropped.
    using Handler = std::function<void(DeviceChangedCallbackType type, const HostString &path,
                                       uint8_t index, const std::shared_ptr<DeviceInfo> &device)>;

    // Returns once the devices present are known, so that an enumeration
    // made after it lists every device whose removal is reported; from a
    // thread that holds a device (inside a progress callback) it returns at
    // once, and the listing of the devices present follows.
    // What a subscriber asks for beside arrivals and removals, as flags.
    static constexpr uint32_t BatteryChanges = 1;

    explicit DeviceChangeSubscription(Handler handler, uint32_t kinds = 0);
    DeviceChangeSubscription(const DeviceChangeSubscription &) = delete;
    DeviceChangeSubscription &operator=(const DeviceChangeSubscription &) = delete;
    // Unsubscribes.
    ~DeviceChangeSubscription();

    // Once it returns the handler is not running (unless this is called
    // from inside it) and is never called again, and the receivers'
    // notification flags are back as they were. Any thread, the handler's
    // too, several at once; more than once is allowed. A thread that holds a
    // device (inside a progress callback) does not wait: the handler is
    // never called again, but a call already running may still finish, and
    // the flags go back as the subscription's thread ends.
    void Unsubscribe();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace TavloNative
