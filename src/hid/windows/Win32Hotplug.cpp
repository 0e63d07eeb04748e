/*
 * Turns notifications about single HID interfaces into arrivals and removals of whole devices. The
 * constructor registers a source that feeds `_changes` and then lists the devices already there;
 * run() takes the changes in batches, updates `_devices` and calls back from its own thread. An
 * arrival has to be looked up to find its device, while a removal is resolved from the recorded
 * interface path, because the interface can no longer be queried. stop() closes the queue, which
 * ends run().
 */
#include "hid/windows/Win32Hotplug.h"

#include "hid/windows/DeviceInfoSet.h"
#include "hid/windows/DeviceInstanceId.h"
#include "hid/windows/DeviceInterfaceData.h"
#include "misc/Log.h"
#include "misc/windows/ErrorCategory.h"
#include "misc/windows/Handles.h"

#include <algorithm>
#include <deque>
#include <system_error>

namespace HID {

namespace {

// Interface paths compare without regard to case.
windows::WString key(const windows::WString &path)
{
    // Folds only ASCII letters and leaves the rest as it is: "HID#VID" becomes "hid#vid". Each
    // path given to `_devices` must pass through here, or a removal would not find the entry its
    // arrival made.
    windows::WString out(path);
    for (WCHAR &c : out)
        if (c >= 'A' && c <= 'Z')
            c = WCHAR(c - 'A' + 'a');
    return out;
}

// The device an interface that has just arrived belongs to; none when it is
// gone again or has no parent node.
std::optional<windows::WString> deviceOf(const GUID &guid, const windows::WString &path)
{
    windows::DeviceInfoList set(SetupDiCreateDeviceInfoList(&guid, nullptr));
    if (!set)
        throw windows::systemError(GetLastError(), "SetupDiCreateDeviceInfoList");
    SP_DEVICE_INTERFACE_DATA data = {};
    // SetupAPI refuses the structure unless its size is filled in first.
    data.cbSize = sizeof(data);
    if (!SetupDiOpenDeviceInterfaceW(set.get(), path.c_str(), 0, &data)) {
        Log::debug("hid") << "Arrived interface " << windows::toUtf8(path) << " not found: "
                          << windows::category().message(int(GetLastError())) << std::endl;
        return std::nullopt;
    }
    DeviceInterfaceData iface(set.get(), data);
    auto [parent, present] = iface.parentDevInst();
    if (!present)
        return std::nullopt;
    return deviceInstanceId(parent);
}

} // namespace

Win32Hotplug::Win32Hotplug(std::chrono::milliseconds settle, Source source)
    : _devices(settle)
{
    HidD_GetHidGuid(&_guid);
    // Without a Configuration Manager registration the pointer stays null and the window below
    // takes over, so exactly one source feeds `_changes`.
    if (source == Source::Any)
        _configManager = ConfigManagerNotification::tryRegister(_guid, _changes);
    if (!_configManager)
        _window = std::make_unique<DeviceNotificationWindow>(_guid, _changes);
    Log::debug("hid") << "Hot plug through "
                      << (_window ? "RegisterDeviceNotification" : "CM_Register_Notification")
                      << std::endl;
    // After registering: what arrives in between is listed and its
    // notification then ignored, what leaves is not listed and its
    // notification ignored.
    DeviceInfoSet set(_guid);
    set.forEachInterface([this](const windows::WString &path, const windows::WString &device) {
        if (_devices.present(key(path), device))
            _present.push_back(device);
    });
}

Win32Hotplug::~Win32Hotplug() { stop(); }

void Win32Hotplug::enumerate(const platform::PathCallback &addDevice)
{
    for (const windows::WString &device : _present)
        addDevice(windows::toUtf8(device));
}

void Win32Hotplug::stop()
{
    _changes.close();
    if (_configManager)
        _configManager->unregister();
    if (_window)
        _window->close();
}

void Win32Hotplug::run(const platform::PathCallback &added, const platform::PathCallback &removed)
{
    std::deque<InterfaceChanges::Change> changes;
    // The next settling time limits the wait, so that a device is reported even when no further
    // change comes to wake the loop.
    while (_changes.take(_devices.nextSettled(), changes)) {
        for (const InterfaceChanges::Change &change : changes) {
            // An arrival is only recorded here and reported after settling; a removal is reported
            // at once, when nodeRemoved() names a device.
            if (change.arrived)
                interfaceArrived(change.path);
            else if (std::optional<windows::WString> device = _devices.nodeRemoved(key(change.path)))
                removed(windows::toUtf8(*device));
        }
        // Runs after the whole batch has been applied, so that it judges the devices by their
        // latest state.
        _devices.deliverSettled([&added](const windows::WString &device) { added(windows::toUtf8(device)); });
    }
}

void Win32Hotplug::interfaceArrived(const windows::WString &path)
{
    const windows::WString k = key(path);
    // Covers an interface that the constructor listed and a notification then announced as well;
    // it also saves the lookup.
    if (_devices.knows(k))
        return;
    std::optional<windows::WString> device;
    // A failed lookup leaves `device` empty, so the interface is not recorded and run() goes on
    // with the next change.
    try {
        device = deviceOf(_guid, path);
    }
    catch (const std::system_error &e) {
        // One device the platform cannot describe hides no other.
        Log::warning() << "Arrived interface " << windows::toUtf8(path) << " skipped: " << e.what()
                       << std::endl;
    }
    if (device)
        _devices.nodeAdded(k, *device);
}

} // namespace HID
