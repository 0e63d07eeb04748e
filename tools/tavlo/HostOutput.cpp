#include "HostOutput.h"

#include "FailureText.h"
#include "JsonOutput.h"
#include "TerminalText.h"

#include "hidpp10/IReceiver.h"
#include "misc/Log.h"
#include "misc/ProtocolCodes.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

using namespace TavloNative;

namespace {

// The enumerator's name from its table, "Unknown(25)" for a code it lacks.
template <typename Enum, std::size_t N>
std::string identifierOf(const ProtocolCodes::CodeName<Enum> (&table)[N], Enum value)
{
    if (const auto *row = ProtocolCodes::find(table, value))
        return row->identifier;
    return "Unknown(" + std::to_string(static_cast<unsigned>(value)) + ")";
}

std::string text(const HostString &s)
{
    return s.ToUtf8();
}

nlohmann::json nullableText(const HostString &s)
{
    // Keeps a missing string apart from an empty one: the first becomes JSON null, the second "".
    return s.IsNull() ? nlohmann::json(nullptr) : nlohmann::json(s.ToUtf8());
}

} // namespace

std::string indexText(uint8_t index)
{
    // parseByte accepts both forms, so the shown index can be typed back as the INDEX argument.
    if (index == 0xFF)
        return "0xff";
    return std::to_string(index);
}

std::string deviceText(const DeviceAddress &device)
{
    return device.path + " index " + indexText(device.index);
}

std::string deviceTypeName(DeviceTypeFlags type)
{
    return identifierOf(ProtocolCodes::DeviceTypes, type);
}

std::string connectionTypeName(ConnectionTypeFlags type)
{
    return identifierOf(ProtocolCodes::Transports, type);
}

std::string firmwareTypeName(FirmwareTypeFlags type)
{
    return identifierOf(ProtocolCodes::FirmwareTypes, type);
}

std::string chargeStatusName(ChargeStatusFlags status)
{
    return identifierOf(ProtocolCodes::ChargeStatuses, status);
}

std::string chargeSpeedName(ChargeSpeedStatusFlags speed)
{
    return identifierOf(ProtocolCodes::ChargeSpeeds, speed);
}

std::string hexBytes(const ByteArray &bytes)
{
    std::string out;
    if (!bytes)
        return out;
    // Room for two digits and the terminating zero; a byte of 0x0A adds "0A".
    char buf[3];
    for (uint8_t b : *bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

std::string firmwareVersion(const FirmwareInfo &fw)
{
    char version[32];
    // Major 0x12, minor 3 and build 0x1A give "12.03.B001A"; with build 0 the last part is dropped
    // and "12.03" remains.
    if (fw.Build == 0)
        std::snprintf(version, sizeof version, "%02X.%02X", fw.Major, fw.Minor);
    else
        std::snprintf(version, sizeof version, "%02X.%02X.B%04X", fw.Major, fw.Minor, fw.Build);
    const std::string prefix = fw.Prefix.ToUtf8();
    return prefix.empty() ? version : prefix + " " + version;
}

nlohmann::json toJson(const BatteryInfo &info)
{
    return {{"level", info.Level},
            {"voltage", info.Voltage},
            {"chargeStatus", chargeStatusName(info.ChargeStatus)},
            {"chargeSpeed", chargeSpeedName(info.ChargeSpeedStatus)}};
}

nlohmann::json toJson(const DeviceInfo &info)
{
    nlohmann::json j = {
        {"path", text(info.Path)},
        {"index", hexId(info.Index, 2)},
        {"name", nullableText(info.Name)},
        {"deviceType", deviceTypeName(info.DeviceType)},
        {"unitId", hexBytes(info.UnitId)},
        {"modelId", hexBytes(info.ModelId)},
        {"extModelId", hexId(info.ExtModelId, 2)},
        {"connectionType", connectionTypeName(info.ConnectionType)},
    };
    nlohmann::json transports = nlohmann::json::object();
    if (info.TransportIds)
        for (const auto &entry : *info.TransportIds)
            transports[connectionTypeName(entry.first)] = hexId(entry.second, 4);
    j["transportIds"] = transports;
    // Every entity, in the device's order.
    nlohmann::json firmware = nlohmann::json::array();
    if (info.FirmwareEntities)
        for (const auto &entity : *info.FirmwareEntities)
            firmware.push_back({{"type", firmwareTypeName(entity->Type)},
                                {"version", firmwareVersion(*entity)},
                                {"prefix", text(entity->Prefix)},
                                {"major", entity->Major},
                                {"minor", entity->Minor},
                                {"build", entity->Build},
                                {"extra", entity->Extra},
                                {"active", entity->Active != 0},
                                {"transportId", hexId(entity->TransportId, 4)}});
    j["firmware"] = firmware;
    j["battery"] = info.BatteryInfo ? toJson(*info.BatteryInfo) : nlohmann::json(nullptr);
    // Beside the reset record of a battery read that failed: why.
    nlohmann::json batteryError = nullptr;
    if (info.BatteryFailure) {
        batteryError = failureFields(info.BatteryFailure);
        batteryError.erase("errorPath");
        batteryError.erase("errorIndex");
        batteryError["error"] = reasonWords(info.BatteryFailure);
    }
    j["batteryError"] = batteryError;
    return j;
}

nlohmann::json toJson(const DevicePropertyInfo &info)
{
    return {{"modelName1", nullableText(info.ModelName1)},
            {"modelName2", nullableText(info.ModelName2)},
            {"extendedModelId", hexId(info.ExtendedModelId, 2)}};
}

nlohmann::json toJson(const DeviceInfo &info, const DeviceDetail *detail)
{
    nlohmann::json j = toJson(info);
    if (!detail)
        return j;
    j["vendorId"] = hexId(detail->VendorId, 4);
    j["productId"] = hexId(detail->ProductId, 4);
    j["wirelessProductId"] =
        detail->WirelessProductId ? nlohmann::json(hexId(detail->WirelessProductId, 4)) : nlohmann::json(nullptr);
    j["protocol"] = {{"major", detail->ProtocolMajor}, {"minor", detail->ProtocolMinor}};
    return j;
}

nlohmann::json toJson(const ReceiverInfo &receiver)
{
    nlohmann::json slots = nlohmann::json::array();
    for (const auto &slot : *receiver.Slots)
        slots.push_back({{"index", hexId(slot->Index, 2)},
                         {"wirelessProductId", hexId(slot->WirelessProductId, 4)},
                         {"kind", receiverKindName(slot->Kind)},
                         {"name", nullableText(slot->Name)},
                         {"online", slot->Online}});
    return {{"path", text(receiver.Path)},
            {"productId", hexId(receiver.ProductId, 4)},
            {"capacity", receiver.Capacity},
            {"slots", std::move(slots)}};
}

nlohmann::json toJson(const SkippedDevice &skipped)
{
    return {{"path", text(skipped.Path)}, {"index", hexId(skipped.Index, 2)}, {"reason", text(skipped.Reason)}};
}

const DeviceDetail *detailOf(const DeviceEnumeration &enumeration, const DeviceInfo &device)
{
    for (const auto &detail : *enumeration.Details)
        if (detail->Device.get() == &device)
            return detail.get();
    return nullptr;
}

void warnSkipped(const DeviceEnumeration &enumeration)
{
    for (const auto &skipped : *enumeration.Skipped) {
        char index[8];
        std::snprintf(index, sizeof index, "0x%02x", unsigned(skipped->Index));
        Log::warning() << "Skipping device " << text(skipped->Path) << " index " << index << ": "
                       << text(skipped->Reason) << std::endl;
    }
}

std::string receiverKindName(uint8_t kind)
{
    using R = HIDPP10::IReceiver;
    switch (kind) {
    case R::Unknown: return "Unknown";
    case R::Keyboard: return "Keyboard";
    case R::Mouse: return "Mouse";
    case R::Numpad: return "Numpad";
    case R::Presenter: return "Presenter";
    case R::Trackball: return "Trackball";
    case R::Touchpad: return "Touchpad";
    default: return "Unknown(" + std::to_string(kind) + ")";
    }
}

std::string batteryText(const BatteryInfo &info)
{
    // While charging, an Unknown speed adds nothing, so the text then ends with the status.
    std::string s = std::to_string(info.Level) + " % " + chargeStatusName(info.ChargeStatus);
    // A speed means something only while the battery charges.
    if (info.ChargeStatus == ChargeStatusFlags::Charging && info.ChargeSpeedStatus != ChargeSpeedStatusFlags::Unknown)
        s += " (" + chargeSpeedName(info.ChargeSpeedStatus) + ")";
    return s;
}

void printTable(const std::vector<std::vector<std::string>> &cells)
{
    // Escaped first, so that the widths are those shown.
    std::vector<std::vector<std::string>> rows;
    for (const auto &row : cells) {
        rows.emplace_back();
        for (const std::string &cell : row)
            rows.back().push_back(terminalText(cell));
    }
    std::vector<std::size_t> widths;
    for (const auto &row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths.push_back(0);
            widths[i] = std::max(widths[i], displayWidth(row[i]));
        }
    // Padded by the columns a cell takes on the terminal, not its bytes: a
    // name with accents or wide characters keeps the columns after it in line.
    for (const auto &row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line += std::string(widths[i] - displayWidth(row[i]) + 2, ' ');
        }
        std::cout << line << "\n";
    }
}

void printFields(const std::vector<std::pair<std::string, std::string>> &fields)
{
    // Measured on the keys as given, because they are printed unescaped; only the values go
    // through terminalText.
    std::size_t width = 0;
    for (const auto &f : fields)
        width = std::max(width, f.first.size());
    for (const auto &f : fields)
        std::cout << f.first << std::string(width - f.first.size() + 2, ' ') << terminalText(f.second) << "\n";
}

int operationFailed(const std::string &message, bool json, const nlohmann::json &fields)
{
    return operationFailed(message, json, FailureReason{}, fields);
}

int operationFailed(const std::string &message, bool json, const FailureReason &reason, const nlohmann::json &fields)
{
    if (json) {
        nlohmann::json all = failureFields(reason);
        all.update(fields);
        printJsonFailure(message, all);
    }
    // The message quotes paths and file names as given: keep it on one line
    // and free of terminal controls.
    std::cout.flush();
    std::cerr << "tavlo: " << terminalText(message) << std::endl;
    return 1;
}
