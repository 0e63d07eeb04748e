// tavlo list: every reachable HID++ 2.0 device, through HIDPPWrapper.

#include "CommandLine.h"
#include "Commands.h"
#include "HostOutput.h"
#include "JsonOutput.h"

#include "native/HIDPPWrapper.h"

#include <iostream>

using namespace TavloNative;

namespace {

// The versions of the firmware entities; the hardware revision is in the
// JSON only.
std::string firmwareText(const DeviceInfo &info)
{
    std::string out;
    if (!info.FirmwareInfos)
        return out;
    for (const auto &entry : *info.FirmwareInfos) {
        if (entry.first == FirmwareTypeFlags::Hardware)
            continue;
        if (!out.empty())
            out += ", ";
        out += firmwareVersion(*entry.second);
    }
    return out;
}

} // namespace

int runListCommand(const CommandLine &args)
{
    bool battery = args.flag("--battery");
    bool json = args.flag("--json");
    args.finish();

    std::shared_ptr<DeviceInfoList> devices = HIDPPWrapper::EnumerateDevices(battery);

    if (json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto &device : *devices)
            list.push_back(toJson(*device));
        printJsonSuccess({{"devices", std::move(list)}});
        return 0;
    }
    if (devices->Count() == 0) {
        std::cout << "No HID++ 2.0 device found.\n";
        return 0;
    }
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"PATH", "INDEX", "TYPE", "NAME", "CONNECTION", "UNIT ID", "MODEL ID", "FIRMWARE"});
    if (battery)
        rows[0].push_back("BATTERY");
    for (const auto &device : *devices) {
        rows.push_back({device->Path.ToUtf8(), indexText(device->Index), deviceTypeName(device->DeviceType),
                        device->Name.ToUtf8(), connectionTypeName(device->ConnectionType),
                        hexBytes(device->UnitId), hexBytes(device->ModelId), firmwareText(*device)});
        if (battery) {
            // A device without a battery feature keeps the reset record.
            const auto &b = device->BatteryInfo;
            bool none = !b || (b->ChargeStatus == ChargeStatusFlags::Unknown && b->Level == 0 && b->Voltage == 0);
            rows.back().push_back(none ? "-" : batteryText(*b));
        }
    }
    printTable(rows);
    return 0;
}
