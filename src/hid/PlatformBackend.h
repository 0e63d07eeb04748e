#pragma once

#include "hid/DeviceBackend.h"

#include <functional>
#include <memory>
#include <string>

// What each platform backend (hid/windows/, hid/linux/) provides. Exactly one
// backend is compiled into a build; virtual devices exist beside it.
namespace HID::platform {

using PathCallback = std::function<void(const std::string &path)>;

// Opens every collection of the device named by `path`.
OpenedDevice open(const std::string &path);

// The one spelling of a device path: two paths that open() takes for the
// same device give the same text.
std::string canonicalPath(const std::string &path);

// Reports every attached device once, as the path that open() accepts.
void enumerate(const PathCallback &addDevice);

// Hot-plug delivery for DeviceMonitor::run.
class Hotplug
{
public:
    virtual ~Hotplug() = default;
    // Reports the devices present when the object was made, the state from
    // which run() reports changes; so nothing that arrives or leaves in
    // between is reported twice or missed.
    virtual void enumerate(const PathCallback &addDevice) = 0;
    // Delivers arrivals and removals until stop() has been called.
    virtual void run(const PathCallback &added, const PathCallback &removed) = 0;
    // Ends run(), or makes the next run() return at once. Any thread.
    virtual void stop() = 0;
};

// Null when the platform has no hot-plug notifications.
std::unique_ptr<Hotplug> createHotplug();

} // namespace HID::platform
