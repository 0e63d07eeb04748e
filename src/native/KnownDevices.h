#pragma once

#include "native/BatteryTracker.h"
#include "native/DeviceChangedCallbackType.h"
#include "native/DeviceInfo.h"
#include "native/DeviceWatch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TavloNative {

// What a device-change subscription learns, in the order it learns it.
struct DeviceEvent
{
    enum Kind { Added, Removed, Enumerated, Linked, Unlinked, Battery } kind;
    std::string path;
    uint8_t index = 0;           // Linked, Unlinked, Battery: the device behind the path
    std::vector<uint8_t> params; // Battery: the notification's parameters
    uint16_t wirelessProductID = 0; // Linked: the one the receiver named
};

// The devices a subscription knows, by path, and the watches that tell it
// of their changes: each event becomes the changes a host is told of. Used
// on the subscription's worker only; `post` may be called from the watches'
// threads.
class KnownDevices
{
public:
    using Post = std::function<void(DeviceEvent)>;
    using Report = std::function<void(DeviceChangedCallbackType, const std::shared_ptr<DeviceInfo> &)>;

    KnownDevices(bool battery, Post post, Report report)
        : _battery(battery), _post(std::move(post)), _report(std::move(report))
    {
    }

    // Added, Removed, Linked, Unlinked and Battery events.
    void apply(const DeviceEvent &event);
    // The devices present are known: every device listed from now on is an
    // arrival.
    void startReporting() { _reporting = true; }
    // When a held-back battery change is due, and reporting those due.
    std::optional<BatteryTracker::Clock::time_point> nextDue() const { return _batteries.nextDue(); }
    void reportDue();
    // Ends every watch: the receivers' notification flags go back as they were.
    void endWatches() { _watches.clear(); }

private:
    void watch(const std::string &path);
    void linkChanged(const std::string &path, uint8_t index, bool linked, uint16_t wirelessProductID);
    void pathAdded(const std::string &path);
    void listPath(const std::string &path);
    void pathRemoved(const std::string &path);
    void watchBattery(const std::string &path, const DeviceInfo &device);
    void unwatchBattery(const std::string &path, uint8_t index);
    void batteryChanged(const std::string &path, uint8_t index, const std::vector<uint8_t> &params);
    void reportBattery(const BatteryTracker::Change &change);

    const bool _battery; // battery changes asked for
    Post _post;
    Report _report;
    bool _reporting = false;
    std::map<std::string, std::vector<std::shared_ptr<DeviceInfo>>> _known;
    std::map<std::string, std::unique_ptr<DeviceWatch>> _watches;
    std::map<std::string, std::map<uint8_t, std::optional<bool>>> _links;
    // The wireless product id last named on each index.
    std::map<std::string, std::map<uint8_t, uint16_t>> _products;
    BatteryTracker _batteries;
};

} // namespace TavloNative
