#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace HIDPP10 {

class Device;

// What a receiver tells about itself and its paired devices, all read from
// the pairing-information register 0xB5.
class IReceiver
{
public:
    enum InformationType : uint8_t
    {
        ReceiverInfo = 0x03,
        PairingInfo = 0x20,
        ExtendedPairingInfo = 0x30,
        PairedDeviceName = 0x40,
    };

    enum DeviceType : uint8_t
    {
        Unknown = 0x00,
        Keyboard = 0x01,
        Mouse = 0x02,
        Numpad = 0x03,
        Presenter = 0x04,
        Trackball = 0x08,
        Touchpad = 0x09,
    };

    enum PowerSwitchLocation : uint8_t
    {
        Reserved = 0x0,
        Base = 0x1,
        TopCase = 0x2,
        EdgeOfTopRightCorner = 0x3,
        Other = 0x4,
        TopLeftCorner = 0x5,
        BottomLeftCorner = 0x6,
        TopRightCorner = 0x7,
        BottomRightCorner = 0x8,
        TopEdge = 0x9,
        RightEdge = 0xA,
        LeftEdge = 0xB,
        BottomEdge = 0xC,
    };

    static constexpr int Timeout = 10000;

    explicit IReceiver(Device *device);

    // Pairing capacity; a value outside 1 to 6 counts as 1.
    void getMaxDevices(uint8_t *count);
    // Slots are 0-based (device index - 1); each output is written when set.
    void readPairingInfo(unsigned slot, uint8_t *byte1, uint8_t *byte2,
                         uint16_t *wirelessProductID, uint8_t *deviceType);
    void readExtendedPairingInfo(unsigned slot, uint32_t *first, uint32_t *second,
                                 uint8_t *powerSwitchLocation);
    std::string readDeviceName(unsigned slot);

private:
    std::vector<uint8_t> read(uint8_t type);
    static uint8_t slotType(uint8_t type, unsigned slot);

    Device *_device;
};

} // namespace HIDPP10
