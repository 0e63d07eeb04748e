#pragma once

#include "hidpp20/FeatureClient.h"
#include "misc/ProtocolCodes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace HIDPP20 {

// Feature 0x0003: device identity and the version of each firmware entity.
class IDeviceFWVersion : public FeatureClient
{
public:
    static constexpr uint16_t ID = 0x0003;

    enum Function : uint32_t
    {
        GetDeviceInfo = 0,
        GetFirmwareInfo = 1,
        GetSerialNumber = 2,
    };

    // The transports a device speaks: bits of ProtocolCodes::Transport, combined.
    enum TransportFlags : uint8_t
    {
        BT = uint8_t(ProtocolCodes::Transport::BT),
        BTLE = uint8_t(ProtocolCodes::Transport::BTLE),
        WP = uint8_t(ProtocolCodes::Transport::WP),
        USB = uint8_t(ProtocolCodes::Transport::USB),
    };

    // Carried through as the device sends it.
    enum CapabilitiesFlags : uint8_t
    {
    };

    // The entity type code (the low four bits), with its names and texts in
    // misc/ProtocolCodes.h (IDeviceFWVersion::FirmwareType::Bootloader);
    // codes 10 to 15 pass through unnamed.
    using FirmwareType = ProtocolCodes::FirmwareType;
    // Its values by their names in this class too (IDeviceFWVersion::Firmware),
    // as the enumerators of a nested enumeration are named.
    static constexpr FirmwareType Firmware = FirmwareType::Firmware;
    static constexpr FirmwareType Bootloader = FirmwareType::Bootloader;
    static constexpr FirmwareType Hardware = FirmwareType::Hardware;
    static constexpr FirmwareType Touchpad = FirmwareType::Touchpad;
    static constexpr FirmwareType OpticalSensor = FirmwareType::OpticalSensor;
    static constexpr FirmwareType Softdevice = FirmwareType::Softdevice;
    static constexpr FirmwareType RFCompanionMCU = FirmwareType::RFCompanionMCU;
    static constexpr FirmwareType FactoryApplication = FirmwareType::FactoryApplication;
    static constexpr FirmwareType RGBCustomEffect = FirmwareType::RGBCustomEffect;
    static constexpr FirmwareType MotorDrive = FirmwareType::MotorDrive;

    struct DeviceInfo
    {
        uint8_t entityCount = 0;
        TransportFlags transports = TransportFlags(0);
        std::array<uint8_t, 4> unitId{};
        // Three big-endian model ids, one per transport bit from the lowest.
        std::array<uint8_t, 6> modelIds{};
        uint8_t extendedModelId = 0;
        CapabilitiesFlags capabilities = CapabilitiesFlags(0);
    };

    struct FirmwareInfo
    {
        FirmwareType type = FirmwareType::Firmware;
        std::array<char, 3> prefix{}; // not zero-terminated
        uint8_t number = 0;
        uint8_t revision = 0;
        uint16_t build = 0;
        std::array<uint8_t, 5> extra{};
        uint8_t active = 0;
        uint16_t transportId = 0;
    };

    explicit IDeviceFWVersion(Device *device);

    DeviceInfo getDeviceInfo();
    FirmwareInfo getFirmwareInfo(uint8_t entity);
    // The first 12 bytes of the answer.
    std::vector<uint8_t> getSerialNumber();
};

} // namespace HIDPP20
