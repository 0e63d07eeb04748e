#pragma once

// What the host-API commands (list, battery, properties, set-properties,
// update-config) print: names of the host enumerations, and the JSON and
// text forms of the records. Their shared arguments are HostArguments'.

#include "HostArguments.h"

#include "native/BatteryInfo.h"
#include "native/DeviceEnumeration.h"
#include "native/DeviceInfo.h"
#include "native/DevicePropertyInfo.h"
#include "native/FailureReason.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

std::string indexText(uint8_t index); // "0xff", "2"
// The device in messages: "PATH index 0xff".
std::string deviceText(const DeviceAddress &device);

std::string deviceTypeName(TavloNative::DeviceTypeFlags type);
std::string connectionTypeName(TavloNative::ConnectionTypeFlags type);
std::string firmwareTypeName(TavloNative::FirmwareTypeFlags type);
std::string chargeStatusName(TavloNative::ChargeStatusFlags status);
std::string chargeSpeedName(TavloNative::ChargeSpeedStatusFlags speed);
std::string hexBytes(const TavloNative::ByteArray &bytes); // upper-case, "" when absent
// "PPP MM.mm.Bbbbb" in upper-case hexadecimal, "PPP MM.mm" when the build is 0.
std::string firmwareVersion(const TavloNative::FirmwareInfo &fw);

nlohmann::json toJson(const TavloNative::BatteryInfo &info);
nlohmann::json toJson(const TavloNative::DeviceInfo &info);
nlohmann::json toJson(const TavloNative::DevicePropertyInfo &info);
// The device's object with what a detailed enumeration adds: the HID
// device's vendor and product ids, a paired device's wireless product id and
// the protocol version.
nlohmann::json toJson(const TavloNative::DeviceInfo &info, const TavloNative::DeviceDetail *detail);
nlohmann::json toJson(const TavloNative::ReceiverInfo &receiver);
nlohmann::json toJson(const TavloNative::SkippedDevice &skipped);
// The detail of `device` in `enumeration`, null when it has none.
const TavloNative::DeviceDetail *detailOf(const TavloNative::DeviceEnumeration &enumeration,
                                          const TavloNative::DeviceInfo &device);
// Writes the warning line of each candidate the enumeration left out, as
// the plain enumeration logs them.
void warnSkipped(const TavloNative::DeviceEnumeration &enumeration);
// A receiver's device kind: "Mouse", "Keyboard", ..., "Unknown(5)".
std::string receiverKindName(uint8_t kind);

// "55 % Discharging", "80 % Charging (Fast)": the speed only while charging.
std::string batteryText(const TavloNative::BatteryInfo &info);

// Left-aligned columns, two blanks apart; the first row is the header. Cells
// are shown with their control characters escaped (terminalText).
void printTable(const std::vector<std::vector<std::string>> &rows);
// One "key  value" line per entry, keys padded to one width; values escaped
// as table cells are.
void printFields(const std::vector<std::pair<std::string, std::string>> &fields);

// The operation answered false: one line on standard error (control
// characters escaped), exit code 1; with `json` the failure object of
// JsonOutput.h on standard output too, with the reason's kind, device and
// step (FailureText.h's failureFields) and `fields` added.
int operationFailed(const std::string &message, bool json, const TavloNative::FailureReason &reason,
                    const nlohmann::json &fields = nlohmann::json::object());
// The same for a failure the library did not meet (kind Other).
int operationFailed(const std::string &message, bool json = false,
                    const nlohmann::json &fields = nlohmann::json::object());
