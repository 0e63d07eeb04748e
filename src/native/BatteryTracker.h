#pragma once

#include "hidpp/Dispatcher.h"
#include "native/BatteryInfo.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace TavloNative {

class DeviceWatch;

// The battery changes of the devices a device-change subscription knows,
// for a subscriber that asked for them: which feature each device's battery
// is (the one GetBatteryVoltage reads), the state its notifications tell,
// and the pace they reach the host at: at most one change per device in
// Interval, a burst's last state once the interval has passed. Used on the
// subscription's worker only.
class BatteryTracker
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Interval{500};

    // One change to report.
    struct Change
    {
        std::string path;
        uint8_t index;
        BatteryInfo state;
    };
    // Called on the watch's thread with a notification's parameters.
    using Post = std::function<void(const std::vector<uint8_t> &params)>;

    // Looks the device's battery feature up (under a session on it) and
    // hands its notifications to `post`. A device without one, or that does
    // not answer now, gives no battery changes.
    void watch(DeviceWatch &watch, const std::string &path, uint8_t index, Post post);
    // The device is gone (its watch may be gone already: then null).
    void forget(DeviceWatch *watch, const std::string &path, uint8_t index);
    void forget(const std::string &path);

    // A notification of the device: its change to report now, or nothing
    // (no battery state, or held back until nextDue()).
    std::optional<Change> notified(const std::string &path, uint8_t index, const std::vector<uint8_t> &params,
                                   Clock::time_point now);
    // When the first held-back change is due.
    std::optional<Clock::time_point> nextDue() const;
    // The held-back changes due by `now`, taken.
    std::vector<Change> due(Clock::time_point now);

private:
    struct Device
    {
        uint16_t featureId = 0;
        HIDPP::Dispatcher::listener_iterator handler;
        BatteryInfo last;                          // the last state told, zeros before any
        std::optional<Clock::time_point> reported; // when the last change went out
        std::optional<BatteryInfo> pending;        // held back, due at reported + Interval
    };

    Change report(const std::string &path, uint8_t index, Device &device, const BatteryInfo &state,
                  Clock::time_point now);

    std::map<std::string, std::map<uint8_t, Device>> _devices;
};

} // namespace TavloNative
