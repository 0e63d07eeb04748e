/*
 * Follows the battery notifications of watched devices and limits how often each device's state is
 * passed on. watch() finds a device's battery feature and registers for it; notified() then either
 * returns a change at once or, within Interval of the last report, keeps it pending. The owner is
 * expected to ask nextDue() when to wake and to call due() then, since nothing here runs a timer.
 * All of it works on one map, keyed by path and then device index.
 */
#include "native/BatteryTracker.h"

#include "hidpp/SimpleDispatcher.h"
#include "hidpp20/Device.h"
#include "hidpp20/IRoot.h"
#include "native/BatteryState.h"
#include "native/DeviceFailures.h"
#include "native/DeviceSession.h"
#include "native/DeviceWatch.h"

namespace TavloNative {

void BatteryTracker::watch(DeviceWatch &watch, const std::string &path, uint8_t index, Post post)
{
    std::optional<std::pair<uint16_t, uint8_t>> feature;
    unlessDeviceFails(false, [&] {
        DeviceSession session(path, static_cast<HIDPP::DeviceIndex>(index));
        HIDPP20::Device device(&session.link(), session.index());
        HIDPP20::IRoot root(&device);
        for (uint16_t id : BatteryState::Features) {
            // Index 0 counts as "feature absent", and the search moves on to the next id in order
            // of preference.
            if (const uint8_t featureIndex = root.getFeature(id, nullptr, nullptr)) {
                feature.emplace(id, featureIndex);
                break;
            }
        }
        return true;
    });
    // Without a battery feature no entry is made, so the other methods treat the device as
    // unknown.
    if (!feature)
        return;
    Device &device = _devices[path][index];
    device.featureId = feature->first;
    device.handler = watch.watchFeature(static_cast<HIDPP::DeviceIndex>(index), feature->second, std::move(post));
}

void BatteryTracker::forget(DeviceWatch *watch, const std::string &path, uint8_t index)
{
    auto byPath = _devices.find(path);
    if (byPath == _devices.end())
        return;
    auto it = byPath->second.find(index);
    if (it == byPath->second.end())
        return;
    // Must precede the erase, since the handler is stored in the entry. With a null watch only the
    // entry goes.
    if (watch)
        watch->unwatchFeature(it->second.handler);
    byPath->second.erase(it);
}

void BatteryTracker::forget(const std::string &path)
{
    // Unregisters no handlers; it drops the entries of every index under the path, with their
    // pending states.
    _devices.erase(path);
}

std::optional<BatteryTracker::Change> BatteryTracker::notified(const std::string &path, uint8_t index,
                                                               const std::vector<uint8_t> &params,
                                                               Clock::time_point now)
{
    auto byPath = _devices.find(path);
    if (byPath == _devices.end())
        return std::nullopt;
    auto it = byPath->second.find(index);
    if (it == byPath->second.end())
        return std::nullopt;
    Device &device = it->second;
    const std::optional<BatteryInfo> state = BatteryState::fromNotification(device.featureId, params, device.last);
    if (!state)
        return std::nullopt;
    // The first state has no earlier report and passes at once. Within the interval a newer state
    // overwrites the waiting one: after a report at 0, states at 0.2 and 0.6 of an Interval leave
    // only the second pending.
    if (device.reported && now < *device.reported + Interval) {
        device.pending = state;
        return std::nullopt;
    }
    return report(path, index, device, *state, now);
}

std::optional<BatteryTracker::Clock::time_point> BatteryTracker::nextDue() const
{
    std::optional<Clock::time_point> first;
    for (const auto &byPath : _devices)
        for (const auto &entry : byPath.second)
            if (entry.second.pending) {
                // Dereferencing is valid because a state becomes pending only after an earlier
                // report has set the time.
                const Clock::time_point at = *entry.second.reported + Interval;
                if (!first || at < *first)
                    first = at;
            }
    return first;
}

std::vector<BatteryTracker::Change> BatteryTracker::due(Clock::time_point now)
{
    std::vector<Change> changes;
    for (auto &byPath : _devices)
        for (auto &entry : byPath.second)
            if (entry.second.pending && now >= *entry.second.reported + Interval)
                changes.push_back(report(byPath.first, entry.first, entry.second, *entry.second.pending, now));
    return changes;
}

BatteryTracker::Change BatteryTracker::report(const std::string &path, uint8_t index, Device &device,
                                              const BatteryInfo &state, Clock::time_point now)
{
    // The next notification takes from here the voltage its feature does not carry.
    device.last = state;
    device.reported = now;
    device.pending.reset();
    return {path, index, state};
}

} // namespace TavloNative
