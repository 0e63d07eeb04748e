#pragma once

#include "sim/HidppModel.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// A HID++ 2.0 device on the wire: a feature table, the root feature and the
// features 0x0001, 0x0003, 0x0005, 0x1000, 0x1001, 0x1004, 0x1F20, 0x1E00,
// 0x1806 and 0x00D0, built from the raw report bytes alone. Answers echo device index, feature index,
// function and software id; failures are HID++ 2.0 error messages.
//
// Attached directly it answers device index 0xFF only; paired to a Receiver
// it answers the index the receiver hands it.
class Hidpp20Device : public HidppModel
{
public:
    // Feature ids.
    static constexpr uint16_t Root = 0x0000;
    static constexpr uint16_t FeatureSet = 0x0001;
    static constexpr uint16_t DeviceFWVersion = 0x0003;
    static constexpr uint16_t DeviceTypeName = 0x0005;
    static constexpr uint16_t DFU = 0x00D0;
    static constexpr uint16_t BatteryLevelStatus = 0x1000;
    static constexpr uint16_t BatteryVoltage = 0x1001;
    static constexpr uint16_t UnifiedBattery = 0x1004;
    static constexpr uint16_t ADCMeasurement = 0x1F20;
    static constexpr uint16_t DeviceProperty = 0x1806;
    static constexpr uint16_t HiddenFeatures = 0x1E00;

    // HID++ 2.0 error codes the model sends.
    static constexpr uint8_t InvalidArgument = 2;
    static constexpr uint8_t InvalidFeatureIndex = 6;
    static constexpr uint8_t InvalidFunctionID = 7;
    static constexpr uint8_t Unsupported = 9;

    // Bytes of each property key's value (keys 0 to 9).
    static constexpr std::array<uint8_t, 10> PropertyLengths = {0, 1, 1, 64, 64, 14, 14, 14, 1, 64};

    struct Feature
    {
        uint16_t id = 0;
        uint8_t index = 0; // 1 to 254
        bool obsolete = false; // feature type bit 7
        bool hidden = false;   // bit 6
        uint8_t version = 0;
        bool engineering = false; // bit 5
    };

    // Functions of one feature that a device refuses with a HID++ 2.0 error
    // code, or never answers, as real devices do with some.
    struct Refusals
    {
        std::map<uint8_t, uint8_t> errors; // function, error code
        std::set<uint8_t> ignored;         // functions
    };

    struct Firmware
    {
        uint8_t type = 0;   // low four bits on the wire
        std::string prefix; // three characters, zero-filled when shorter
        uint8_t number = 0;
        uint8_t revision = 0;
        uint16_t build = 0;
        uint8_t active = 1;
        uint16_t transportID = 0;
        std::array<uint8_t, 5> extra{};
    };

    // The answer to one DFU packet: a packet status, then (for 3, "wait")
    // notifications with the given statuses, each `delay` after the one before.
    struct DfuStep
    {
        uint8_t status = 1;
        std::vector<uint8_t> notify;
        std::chrono::milliseconds delay{0};
    };

    struct DfuPacket
    {
        uint8_t function = 0;
        std::array<uint8_t, 16> data{};
    };

    struct Config
    {
        uint8_t protocolMajor = 4;
        uint8_t protocolMinor = 2;
        // Index 0 is the root feature and is not listed.
        std::vector<Feature> features;
        // By feature id.
        std::map<uint16_t, Refusals> refusals;

        // 0x0003
        std::array<uint8_t, 4> unitID{};
        uint8_t transports = 0; // 1 BT, 2 BTLE, 4 WP, 8 USB
        std::array<uint16_t, 3> modelIDs{};
        uint8_t extendedModelID = 0;
        uint8_t capabilities = 0;
        std::string serialNumber; // 12 characters, zero-filled when shorter
        std::vector<Firmware> firmware;

        // 0x0005
        std::string name;
        uint8_t type = 0;

        // 0x1001 voltage and flags; 0x1004 state of charge, level and status,
        // its capabilities (supported levels, capability flags); 0x1000 the
        // state of charge as its level, the next level and the status; 0x1F20
        // the voltage and its flags, or the error it answers (idle headset).
        uint16_t voltage = 3900;
        uint8_t voltageFlags = 0;
        uint8_t stateOfCharge = 100;
        uint8_t levels = 0x08;
        uint8_t batteryStatus = 0;
        uint8_t supportedLevels = 0x0F;
        uint8_t batteryCapabilities = 0x03;
        uint8_t nextLevel = 0;
        uint8_t adcFlags = 0x01;
        uint8_t adcError = 0;

        // 0x1E00
        uint8_t hiddenFeatures = 0;
        // SetEnableStatus answers but changes nothing.
        bool hiddenFeaturesStuck = false;

        // 0x1806
        uint8_t nameCount = 32; // bound of the name pieces
        std::string configurableName;
        // Functions 1 to 5 answer Unsupported while the hidden features are off.
        bool propertiesNeedHiddenFeatures = true;
        std::map<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>> properties; // (key, selector)

        // 0x00D0: one step per packet in order, then `dfuStatus` for the rest.
        std::vector<DfuStep> dfuScript;
        uint8_t dfuStatus = 1;
    };

    // A battery that changes: the new charge level (percent) or voltage
    // (millivolts), and the status in the numbering of the battery features
    // (0 discharging, 1 charging, 3 full, 4 charging slowly).
    struct BatteryStep
    {
        std::optional<uint8_t> level;
        std::optional<uint16_t> millivolts;
        uint8_t status = 0;
    };

    explicit Hidpp20Device(Config config, uint8_t reportTypes = Short | Long);

    // Takes the step's state into every battery feature's answers and
    // answers the notification the device then sends on its own, from its
    // battery feature (the first of 0x1001, 0x1004, 0x1000 and 0x1F20 it
    // has), at `deviceIndex`; nothing without a battery feature or while it
    // is switched off.
    std::optional<std::vector<uint8_t>> changeBattery(const BatteryStep &step, uint8_t deviceIndex);

    // The device's state now, with every change made through the wire.
    Config state() const;
    // Packets received by the DFU feature, in order.
    std::vector<DfuPacket> dfuPackets() const;

protected:
    std::vector<Output> handle(const std::vector<uint8_t> &request) override;
    std::optional<FeatureCall> featureCall(const std::vector<uint8_t> &request) const override;

private:
    struct Result
    {
        Result(std::vector<uint8_t> answer = {}) : params(std::move(answer)) {}
        std::vector<uint8_t> params;
        uint8_t error = 0; // when not 0, an error message with this code
        std::vector<Output> notifications;
    };
    static Result fail(uint8_t code)
    {
        Result r;
        r.error = code;
        return r;
    }

    Result call(const Feature &feature, const std::vector<uint8_t> &request);
    Result root(unsigned function, const std::vector<uint8_t> &params);
    Result featureSet(unsigned function, const std::vector<uint8_t> &params);
    Result deviceFWVersion(unsigned function, const std::vector<uint8_t> &params);
    Result deviceTypeName(unsigned function, const std::vector<uint8_t> &request);
    Result batteryLevelStatus(unsigned function);
    Result batteryVoltage(unsigned function);
    Result unifiedBattery(unsigned function);
    Result adcMeasurement(unsigned function);
    Result hiddenFeatures(unsigned function, const std::vector<uint8_t> &params);
    Result deviceProperty(unsigned function, const std::vector<uint8_t> &params);
    Result dfu(const Feature &feature, const std::vector<uint8_t> &request);

    const Feature *featureAt(uint8_t index) const;
    void setProperty(uint8_t key, uint8_t selector, std::vector<uint8_t> value);

    Config _config;
    std::vector<uint8_t> _pending_name; // pieces written, not yet committed
    std::vector<DfuPacket> _dfu_packets;
};

} // namespace sim
