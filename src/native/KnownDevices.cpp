#include "native/KnownDevices.h"

#include "misc/Log.h"
#include "native/HIDPPDeviceManager.h"

namespace TavloNative {

void KnownDevices::apply(const DeviceEvent &event)
{
    switch (event.kind) {
    case DeviceEvent::Added:
        pathAdded(event.path);
        break;
    case DeviceEvent::Removed:
        pathRemoved(event.path);
        break;
    case DeviceEvent::Linked:
    case DeviceEvent::Unlinked:
        linkChanged(event.path, event.index, event.kind == DeviceEvent::Linked, event.wirelessProductID);
        break;
    case DeviceEvent::Battery:
        batteryChanged(event.path, event.index, event.params);
        break;
    case DeviceEvent::Enumerated:
        break;
    }
}

void KnownDevices::reportDue()
{
    for (const BatteryTracker::Change &change : _batteries.due(BatteryTracker::Clock::now()))
        reportBattery(change);
}

// A receiver's link changes, and with battery changes asked for every
// device's battery notifications, come from a watch opened before its
// devices are listed, so that none is missed in between.
void KnownDevices::watch(const std::string &path)
{
    if (_watches.count(path))
        return;
    try {
        auto opened = DeviceWatch::open(
            path,
            [this, path](HIDPP::DeviceIndex index, bool linked, uint16_t wirelessProductID) {
                _post({linked ? DeviceEvent::Linked : DeviceEvent::Unlinked, path, uint8_t(index), {},
                       wirelessProductID});
            },
            _battery);
        if (opened)
            _watches[path] = std::move(opened);
    }
    catch (const std::exception &e) {
        Log::warning() << "Link changes of " << path << " not watched: " << e.what() << std::endl;
    }
}

// A paired device switched on or off, paired or unpaired: acted on when its
// state changes, so that the notifications a listing makes the receiver
// send change nothing. A device paired in place of another on the same
// index (another product id) is the other's removal first.
void KnownDevices::linkChanged(const std::string &path, uint8_t index, bool linked, uint16_t wirelessProductID)
{
    std::optional<bool> &state = _links[path][index];
    uint16_t &product = _products[path][index];
    const bool replaced = linked && state == true && product && wirelessProductID && product != wirelessProductID;
    if (linked && wirelessProductID)
        product = wirelessProductID;
    if (replaced) {
        linkChanged(path, index, false, 0);
        linkChanged(path, index, true, wirelessProductID);
        return;
    }
    if (state == linked)
        return;
    state = linked;
    std::vector<std::shared_ptr<DeviceInfo>> &devices = _known[path];
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        if ((*it)->Index != index)
            continue;
        if (!linked) {
            std::shared_ptr<DeviceInfo> gone = *it;
            devices.erase(it);
            unwatchBattery(path, index);
            _report(DeviceChangedCallbackType::DeviceRemoved, gone);
        }
        return;
    }
    if (linked)
        listPath(path);
}

// The devices behind a path that has come, listed as enumeration lists
// them; those present at the start are _known but no change.
void KnownDevices::pathAdded(const std::string &path)
{
    watch(path);
    listPath(path);
}

void KnownDevices::listPath(const std::string &path)
{
    std::shared_ptr<DeviceInfoList> found;
    try {
        found = HIDPPDeviceManager().EnumeratePath(path.c_str());
    }
    catch (const std::exception &e) {
        // As enumeration would end with it; here it hides no other device.
        Log::error() << "Device " << path << " not listed: " << e.what() << std::endl;
        return;
    }
    std::vector<std::shared_ptr<DeviceInfo>> &devices = _known[path];
    for (const std::shared_ptr<DeviceInfo> &device : *found) {
        bool listed = false;
        for (const auto &d : devices)
            listed = listed || d->Index == device->Index;
        if (listed)
            continue;
        devices.push_back(device);
        watchBattery(path, *device);
        if (_reporting)
            _report(DeviceChangedCallbackType::DeviceAdded, device);
    }
}

void KnownDevices::pathRemoved(const std::string &path)
{
    _batteries.forget(path);
    _watches.erase(path);
    _links.erase(path);
    _products.erase(path);
    auto it = _known.find(path);
    if (it == _known.end())
        return;
    std::vector<std::shared_ptr<DeviceInfo>> devices = std::move(it->second);
    _known.erase(it);
    for (const std::shared_ptr<DeviceInfo> &device : devices)
        _report(DeviceChangedCallbackType::DeviceRemoved, device);
}

void KnownDevices::watchBattery(const std::string &path, const DeviceInfo &device)
{
    auto w = _watches.find(path);
    if (!_battery || w == _watches.end())
        return;
    const uint8_t index = device.Index;
    _batteries.watch(*w->second, path, index, [this, path, index](const std::vector<uint8_t> &params) {
        _post({DeviceEvent::Battery, path, index, params});
    });
}

void KnownDevices::unwatchBattery(const std::string &path, uint8_t index)
{
    auto w = _watches.find(path);
    _batteries.forget(w == _watches.end() ? nullptr : w->second.get(), path, index);
}

void KnownDevices::batteryChanged(const std::string &path, uint8_t index, const std::vector<uint8_t> &params)
{
    if (auto change = _batteries.notified(path, index, params, BatteryTracker::Clock::now()))
        reportBattery(*change);
}

// The device's record as it was listed, with the new battery state.
void KnownDevices::reportBattery(const BatteryTracker::Change &change)
{
    for (const std::shared_ptr<DeviceInfo> &device : _known[change.path]) {
        if (device->Index != change.index)
            continue;
        auto changed = std::make_shared<DeviceInfo>(*device);
        changed->BatteryInfo = std::make_shared<BatteryInfo>(change.state);
        _report(DeviceChangedCallbackType::BatteryChanged, changed);
        return;
    }
}


} // namespace TavloNative
