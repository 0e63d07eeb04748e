// tavlo list: every reachable HID++ 2.0 device, through HIDPPWrapper.
// tavlo list --watch: the same, then every device that arrives or leaves
// (with --battery, every battery change too), until Ctrl-C.

#include "CommandLine.h"
#include "Commands.h"
#include "FailureText.h"
#include "HostOutput.h"
#include "Interrupt.h"
#include "JsonOutput.h"
#include "TerminalText.h"

#include "native/HIDPPWrapper.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace TavloNative;

namespace {

// The versions of the firmware entities, in the device's order; the
// hardware revision is in the JSON only.
std::string firmwareText(const DeviceInfo &info)
{
    std::string out;
    if (!info.FirmwareEntities)
        return out;
    for (const auto &entity : *info.FirmwareEntities) {
        if (entity->Type == FirmwareTypeFlags::Hardware)
            continue;
        if (!out.empty())
            out += ", ";
        out += firmwareVersion(*entity);
    }
    return out;
}

// The changes after the list: a line each, once the list is out. A device
// that arrives while the list is made, and is in it, is shown once; a
// removal only for a device shown. A write that fails calls `outputFailed`
// (the command then ends) and nothing more is written.
class ChangePrinter
{
public:
    ChangePrinter(bool json, std::function<void()> outputFailed)
        : _json(json), _output_failed(std::move(outputFailed))
    {
    }

    void change(DeviceChangedCallbackType type, const DeviceInfo &device)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_listed) {
            _held.push_back({type, device});
            return;
        }
        print(type, device);
    }

    // The list is made: shows it and the changes held meanwhile.
    void listed(const DeviceInfoList &devices, const std::function<void()> &printList)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        printList();
        checkOutput();
        for (const auto &device : devices)
            _shown.insert(key(*device));
        for (const auto &held : _held)
            print(held.first, held.second);
        _held.clear();
        _listed = true;
    }

    // Whether the list is out; while the lock is held nothing more is
    // printed, so that the program may end between two lines.
    std::unique_lock<std::mutex> hold(bool &listed)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        listed = _listed;
        return lock;
    }

private:
    static std::pair<std::string, uint8_t> key(const DeviceInfo &device)
    {
        return {device.Path.ToUtf8(), device.Index};
    }

    void print(DeviceChangedCallbackType type, const DeviceInfo &device)
    {
        if (_failed)
            return;
        if (type == DeviceChangedCallbackType::BatteryChanged) {
            printBattery(device);
            return;
        }
        const bool arrived = type == DeviceChangedCallbackType::DeviceAdded;
        // An arrival of a device shown already, a removal of one never
        // shown: nothing to tell.
        if (arrived ? !_shown.insert(key(device)).second : _shown.erase(key(device)) == 0)
            return;
        if (_json) {
            printJsonLine({{"change", arrived ? "arrived" : "removed"},
                           {"path", device.Path.ToUtf8()},
                           {"index", hexId(device.Index, 2)},
                           {"name", device.Name.ToUtf8()}});
            std::cout.flush();
        }
        else {
            std::cout << (arrived ? "arrived  " : "removed  ") << terminalText(device.Name.ToUtf8()) << "  "
                      << hexId(device.Index, 2) << "  " << terminalText(device.Path.ToUtf8()) << std::endl;
        }
        checkOutput();
    }

    void checkOutput()
    {
        if (!_failed && std::cout.fail()) {
            _failed = true;
            _output_failed();
        }
    }

    // A battery change of a device shown.
    void printBattery(const DeviceInfo &device)
    {
        if (!device.BatteryInfo || !_shown.count(key(device)))
            return;
        if (_json) {
            printJsonLine({{"change", "battery"},
                           {"path", device.Path.ToUtf8()},
                           {"index", hexId(device.Index, 2)},
                           {"battery", toJson(*device.BatteryInfo)}});
            std::cout.flush();
        }
        else {
            std::cout << "battery  " << terminalText(device.Name.ToUtf8()) << "  " << hexId(device.Index, 2) << "  "
                      << terminalText(device.Path.ToUtf8()) << "  " << batteryText(*device.BatteryInfo) << std::endl;
        }
        checkOutput();
    }

    const bool _json;
    const std::function<void()> _output_failed;
    std::mutex _mutex;
    bool _listed = false;
    bool _failed = false;
    std::vector<std::pair<DeviceChangedCallbackType, DeviceInfo>> _held;
    std::set<std::pair<std::string, uint8_t>> _shown;
};

std::vector<std::vector<std::string>> tableOf(const DeviceInfoList &devices, bool battery)
{
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"PATH", "INDEX", "TYPE", "NAME", "CONNECTION", "UNIT ID", "MODEL ID", "FIRMWARE"});
    if (battery)
        rows[0].push_back("BATTERY");
    for (const auto &device : devices) {
        rows.push_back({device->Path.ToUtf8(), hexId(device->Index, 2), deviceTypeName(device->DeviceType),
                        device->Name.ToUtf8(), connectionTypeName(device->ConnectionType),
                        hexBytes(device->UnitId), hexBytes(device->ModelId), firmwareText(*device)});
        if (battery) {
            // A device without a battery feature keeps the reset record; so
            // does one whose read failed, which says why.
            const auto &b = device->BatteryInfo;
            bool none = !b || (b->ChargeStatus == ChargeStatusFlags::Unknown && b->Level == 0 && b->Voltage == 0);
            if (device->BatteryFailure)
                rows.back().push_back("- (" + reasonWords(device->BatteryFailure) + ")");
            else
                rows.back().push_back(none ? "-" : batteryText(*b));
        }
    }
    return rows;
}

// The list as a table, or as the JSON object of the command (on one line
// when changes follow, one object per line).
void printList(const DeviceEnumeration &enumeration, bool battery, bool json, bool watching)
{
    const DeviceInfoList &devices = *enumeration.Devices;
    warnSkipped(enumeration);
    if (json) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto &device : devices)
            array.push_back(toJson(*device, detailOf(enumeration, *device)));
        nlohmann::json receivers = nlohmann::json::array();
        for (const auto &receiver : *enumeration.Receivers)
            receivers.push_back(toJson(*receiver));
        nlohmann::json skipped = nlohmann::json::array();
        for (const auto &skip : *enumeration.Skipped)
            skipped.push_back(toJson(*skip));
        nlohmann::json fields = {
            {"devices", std::move(array)}, {"receivers", std::move(receivers)}, {"skipped", std::move(skipped)}};
        if (watching) {
            fields["ok"] = true;
            printJsonLine(fields);
        }
        else {
            printJsonSuccess(std::move(fields));
        }
    }
    else if (devices.Count() == 0) {
        std::cout << "No HID++ 2.0 device found.\n";
    }
    else {
        printTable(tableOf(devices, battery));
    }
    // The changes follow as they come: the list is out before them.
    if (watching)
        std::cout.flush();
}

} // namespace

int runListCommand(const CommandLine &args)
{
    bool battery = args.flag("--battery");
    bool json = args.flag("--json");
    bool watch = args.flag("--watch");
    args.finish();

    if (!watch) {
        printList(*HIDPPWrapper::EnumerateDevicesDetailed(battery), battery, json, false);
        return 0;
    }
    // Signals blocked before any thread starts. The subscription (which
    // reads the devices present) and the list are made on a thread of their
    // own, so that a Ctrl-C while a slow device holds them up ends the
    // command at once all the same; subscribed before listing, so that no
    // change after the list is missed.
    Interrupt interrupt;
    ChangePrinter printer(json, [&interrupt] { interrupt.wake(); });
    std::unique_ptr<DeviceChangeSubscription> subscription;
    std::exception_ptr error;
    std::atomic<bool> listingFailed{false};
    std::thread lister([&] {
        try {
            subscription = HIDPPWrapper::SubscribeDeviceChanges(
                [&printer](DeviceChangedCallbackType type, const HostString &, uint8_t,
                           const std::shared_ptr<DeviceInfo> &device) { printer.change(type, *device); },
                battery ? DeviceChangeSubscription::BatteryChanges : 0);
            std::shared_ptr<DeviceEnumeration> enumeration = HIDPPWrapper::EnumerateDevicesDetailed(battery);
            printer.listed(*enumeration->Devices, [&] { printList(*enumeration, battery, json, true); });
        }
        catch (...) {
            error = std::current_exception();
            listingFailed = true;
            interrupt.wake();
        }
    });
    interrupt.wait();
    bool listed = false;
    {
        auto held = printer.hold(listed);
        if (!listed && !listingFailed) {
            // The library cannot be stopped inside a device's answer: the
            // list, not yet printed, is given up, and the program ends here.
            std::fflush(stdout);
            std::_Exit(0);
        }
    }
    lister.join();
    if (subscription)
        subscription->Unsubscribe();
    if (error)
        std::rethrow_exception(error);
    return 0;
}
