// tavlo show PATH INDEX: one device as list --battery shows it, with its
// protocol version and its feature table.

#include "CommandLine.h"
#include "Commands.h"
#include "FailureText.h"
#include "HostArguments.h"
#include "HostOutput.h"
#include "JsonOutput.h"
#include "TerminalText.h"

#include "hidpp20/FeatureNames.h"
#include "hidpp20/IFeatureSet.h"
#include "native/HIDPPWrapper.h"

#include <cstdio>
#include <iostream>

using namespace TavloNative;

namespace {

// "obsolete, hidden" for the feature-type bits the library knows.
std::vector<std::string> typeWords(uint8_t type)
{
    // Each bit is tested by itself, so one type can give several words, in this fixed order. Bits
    // other than these three add no word; featureJson() still shows them through the raw "type"
    // value.
    std::vector<std::string> words;
    if (type & HIDPP20::IFeatureSet::Obsolete)
        words.push_back("obsolete");
    if (type & HIDPP20::IFeatureSet::Hidden)
        words.push_back("hidden");
    if (type & HIDPP20::IFeatureSet::Engineering)
        words.push_back("engineering");
    return words;
}

// An empty list gives "", which printText() shows as "-".
std::string joined(const std::vector<std::string> &words)
{
    std::string out;
    for (const std::string &word : words)
        out += (out.empty() ? "" : ", ") + word;
    return out;
}

// hexId() gives bare digits, as the JSON fields carry them; the text output puts "0x" before them.
std::string hex(unsigned value, int digits)
{
    return "0x" + hexId(value, digits);
}

nlohmann::json featureJson(const FeatureInfo &feature)
{
    // Null for an id the library has no name for: the JSON then holds null, the text table "-".
    const char *name = HIDPP20::featureName(feature.Id);
    return {{"index", hexId(feature.Index, 2)},
            {"id", hexId(feature.Id, 4)},
            {"version", feature.Version},
            {"type", hexId(feature.Type, 2)},
            {"flags", typeWords(feature.Type)},
            {"name", name ? nlohmann::json(name) : nlohmann::json(nullptr)}};
}

// Prints the fields, then the feature table. `detail` may be null, which leaves out the protocol
// and id rows; `tableProblem` is empty when the table was read whole.
void printText(const DeviceInfo &device, const DeviceDetail *detail, const FeatureInfoList &table,
               const std::string &tableProblem)
{
    std::vector<std::pair<std::string, std::string>> fields = {
        {"Path", device.Path.ToUtf8()},
        {"Index", indexText(device.Index)},
        {"Name", device.Name.ToUtf8()},
        {"Type", deviceTypeName(device.DeviceType)},
        {"Connection", connectionTypeName(device.ConnectionType)},
        {"Unit ID", hexBytes(device.UnitId)},
        {"Model ID", hexBytes(device.ModelId)},
    };
    // The map itself may be absent. Each entry becomes a row of its own under the same "Firmware"
    // label.
    if (device.FirmwareInfos)
        for (const auto &entry : *device.FirmwareInfos)
            fields.push_back({"Firmware", firmwareTypeName(entry.first) + " " + firmwareVersion(*entry.second)});
    const auto &b = device.BatteryInfo;
    // A battery record with unknown status, level 0 and voltage 0 carries no reading and counts as
    // no battery. Level 0 with a known status is still printed.
    const bool noBattery =
        !b || (b->ChargeStatus == ChargeStatusFlags::Unknown && b->Level == 0 && b->Voltage == 0);
    fields.push_back({"Battery", noBattery ? "-" : batteryText(*b)});
    if (detail) {
        fields.push_back({"Protocol", std::to_string(detail->ProtocolMajor) + "." +
                                          std::to_string(detail->ProtocolMinor)});
        fields.push_back({"HID ids", hex(detail->VendorId, 4) + ":" + hex(detail->ProductId, 4)});
        // Zero stands for no wireless id, so the row is dropped.
        if (detail->WirelessProductId)
            fields.push_back({"Wireless id", hex(detail->WirelessProductId, 4)});
    }
    printFields(fields);
    std::cout << "\n";
    if (table.Count() == 0) {
        // The problem text can quote device strings, so it is escaped before it reaches the
        // terminal.
        std::cout << "Feature table: " << terminalText(tableProblem.empty() ? "empty" : tableProblem) << "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows = {{"INDEX", "FEATURE", "VERSION", "FLAGS", "NAME"}};
    for (const auto &feature : table) {
        const char *name = HIDPP20::featureName(feature->Id);
        const std::string flags = joined(typeWords(feature->Type));
        rows.push_back({hex(feature->Index, 2), hex(feature->Id, 4), std::to_string(feature->Version),
                        flags.empty() ? "-" : flags, name ? name : "-"});
    }
    printTable(rows);
    // Rows read before a failure are printed first, so the reader sees both the partial table and
    // why it stops.
    if (!tableProblem.empty())
        std::cout << "Feature table incomplete: " << terminalText(tableProblem) << "\n";
}

} // namespace

// Finds the device through an enumeration of its path, then reads its feature table. A missing
// device fails the command; a table that can't be read is only reported beside the device, and the
// exit code stays 0.
int runShowCommand(const CommandLine &args)
{
    bool json = args.flag("--json");
    DeviceAddress address = deviceAddress(args);
    args.finish();

    const HostString path = HostString::FromUtf8(address.path);
    // The device as the list finds it: the same probe, on its path alone.
    std::shared_ptr<DeviceEnumeration> enumeration =
        withAddressHint(address, [&] { return HIDPPWrapper::EnumerateDevicesDetailed(true, path); });
    std::shared_ptr<DeviceInfo> device;
    // One path can hold several devices, so the index picks the one asked for.
    for (const auto &candidate : *enumeration->Devices)
        if (candidate->Index == address.index)
            device = candidate;
    if (!device) {
        // A device that was found but left out gets its own recorded reason instead of the general
        // "no device" message.
        for (const auto &skipped : *enumeration->Skipped)
            if (skipped->Index == address.index)
                return operationFailed(deviceText(address) + " is left out of the list: " +
                                           skipped->Reason.ToUtf8(),
                                       json);
        return operationFailed("no HID++ 2.0 device at " + deviceText(address) + failureDetail(address), json);
    }

    // Allocated here and filled by GetFeatureTable(), so rows read before a failure remain usable.
    auto table = std::make_shared<FeatureInfoList>();
    const bool read = withAddressHint(
        address, [&] { return HIDPPWrapper::GetFeatureTable(path, address.index, table); });
    // An empty table says why; a failure on the way keeps what was read.
    std::string tableProblem;
    // A read that succeeds but yields no rows is also given a reason.
    if (!read || table->Count() == 0) {
        const std::string detail = failureDetail(address);
        // failureDetail() starts with two characters that join it to a sentence, as in the error
        // above; here the text stands alone, so they are cut off.
        tableProblem = detail.empty() ? "not read" : detail.substr(2);
    }

    const DeviceDetail *detail = detailOf(*enumeration, *device);
    if (json) {
        nlohmann::json features = nlohmann::json::array();
        for (const auto &feature : *table)
            features.push_back(featureJson(*feature));
        nlohmann::json fields = {{"device", toJson(*device, detail)}, {"features", std::move(features)}};
        // Null tells a script that the list is complete; a string means "features" may be empty or
        // partial.
        fields["featuresProblem"] = tableProblem.empty() ? nlohmann::json(nullptr) : nlohmann::json(tableProblem);
        printJsonSuccess(std::move(fields));
        return 0;
    }
    printText(*device, detail, *table, tableProblem);
    return 0;
}
