#pragma once

#include "hidpp20/FeatureClient.h"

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

    // Bits of ProtocolCodes::Transport (misc/ProtocolCodes.h), combined.
    enum TransportFlags : uint8_t
    {
        BT = 0x01,
        BTLE = 0x02,
        WP = 0x04,
        USB = 0x08,
    };

    // Carried through as the device sends it.
    enum CapabilitiesFlags : uint8_t
    {
    };

    // The codes of ProtocolCodes::FirmwareType (misc/ProtocolCodes.h), whose
    // table gives their texts.
    enum FirmwareType : uint8_t
    {
        Firmware = 0,
        Bootloader = 1,
        Hardware = 2,
        Touchpad = 3,
        OpticalSensor = 4,
        Softdevice = 5,
        RFCompanionMCU = 6,
        FactoryApplication = 7,
        RGBCustomEffect = 8,
        MotorDrive = 9,
    };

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
        FirmwareType type = Firmware;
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
