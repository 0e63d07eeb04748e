#pragma once

#include "hidpp/DeviceIndex.h"
#include "hidpp/Parameters.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace HIDPP10 {

class Device;

// What a receiver tells about itself and its paired devices: read from the
// pairing-information register 0xB5, and which of them are connected, from
// the notifications that register 0x02 asks for.
//
// Receivers keep their slots in one of two layouts. The older one has the
// types 0x2N, 0x3N and 0x4N with N the 0-based slot; the newer one answers
// those with an error and has 0x5N and 0x6N instead, with N the device index
// (1 to 7). readPairedIdentity tells them apart by the answers alone.
class IReceiver
{
public:
    enum InformationType : uint8_t
    {
        ReceiverInfo = 0x03,
        PairingInfo = 0x20,
        ExtendedPairingInfo = 0x30,
        PairedDeviceName = 0x40,
        // The newer layout, keyed by device index.
        IndexedPairingInfo = 0x50,
        IndexedDeviceName = 0x60,
    };

    enum class Layout
    {
        Slot,  // 0x2N, 0x3N, 0x4N
        Index, // 0x5N, 0x6N
    };

    // One device-connection notification: byte 3 the link's protocol, byte
    // 4 the device kind (bits 0-3) and bit 6 set when the link is down,
    // bytes 5 and 6 the wireless product id, low byte first.
    struct Connection
    {
        HIDPP::DeviceIndex index = HIDPP::DeviceIndex::Paired1;
        uint8_t protocol = 0;
        uint8_t kind = 0;
        bool linked = false;
        uint16_t wirelessProductID = 0;

        // What a device-connection notification (sub id 0x41) says.
        static Connection of(const HIDPP::Report &notification);
    };

    // How long readConnections waits for each register answer and for the
    // last notification, in ms: a receiver that does not know the query
    // costs little.
    static constexpr int ConnectionBound = 500;

    // What a pairing register of either layout tells about a paired device.
    struct PairedIdentity
    {
        Layout layout = Layout::Slot;
        uint16_t wirelessProductID = 0;
        std::string name;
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
    // The most pairing slots a receiver has (device indexes 1 to 6).
    static constexpr uint8_t MaxSlots = 6;

    // With `learnLayout`, the layout the receiver shows in its first answer
    // that tells is the only one asked afterwards: one receiver probed for
    // all its slots then answers no older-layout read with an error.
    explicit IReceiver(Device *device, bool learnLayout = false);

    // Pairing capacity; a value outside 1 to MaxSlots counts as 1.
    void getMaxDevices(uint8_t *count);
    // Slots are 0-based (device index - 1); each output is written when set.
    void readPairingInfo(unsigned slot, uint8_t *byte1, uint8_t *byte2,
                         uint16_t *wirelessProductID, uint8_t *deviceType);
    void readExtendedPairingInfo(unsigned slot, uint32_t *first, uint32_t *second,
                                 uint8_t *powerSwitchLocation);
    std::string readDeviceName(unsigned slot);

    // The newer layout, for the paired device indexes (HIDPP::FirstPairedIndex
    // to HIDPP::LastPairedIndex). The kind is the low nibble of
    // byte 1, the wireless product id is little-endian there, and the name
    // is the first piece of the name (at most 13 bytes).
    void readIndexedPairingInfo(unsigned deviceIndex, uint8_t *kind, uint16_t *wirelessProductID,
                                uint32_t *serial);
    std::string readIndexedDeviceName(unsigned deviceIndex);

    // Product id and name of the device in `slot`, from the older layout, or
    // from the newer one when the receiver answers the older with "invalid
    // value" (code 3). Any other error of the older read, and an error of
    // the newer one, is thrown as it came (code 3 for a slot that is empty
    // in both).
    PairedIdentity readPairedIdentity(unsigned slot);

    // One connection per paired device, by ascending index. The receiver
    // sends them only while its wireless notifications are on (flags
    // 0x000100 of register 0x00): when that flag is off it is set for the
    // query and the previous flags written back on every way out. Empty
    // when the receiver refuses a register or does not answer it within
    // `bound` ms, or sends fewer notifications than it has paired devices
    // within `bound` ms of the query. The answer is kept for
    // reportedConnection.
    std::optional<std::vector<Connection>> readConnections(int bound = ConnectionBound);
    // How many devices the receiver has paired (its slots' and one beyond
    // them alike), from a read of its connection-state register; none for
    // a short answer. Throws what the read throws.
    std::optional<unsigned> readPairedCount(int timeout = Timeout);
    // The connection the receiver reported for `index` in the last
    // readConnections, which is made here when none was; none when the
    // receiver reported nothing for it.
    std::optional<Connection> reportedConnection(HIDPP::DeviceIndex index);

private:
    std::optional<std::vector<Connection>> queryConnections(int bound);
    HIDPP::Parameters read(uint8_t type, uint8_t second = 0x00);
    static uint8_t slotType(uint8_t type, unsigned slot);
    static uint8_t indexType(uint8_t type, unsigned deviceIndex);

    Device *_device;
    bool _learn_layout;
    // Learnt from the first answer that tells, when learning.
    std::optional<Layout> _layout;
    // What the last readConnections found, by device index - 1; none while
    // it was not made, or when the receiver told nothing.
    bool _connections_read = false;
    std::optional<std::array<std::optional<Connection>, HIDPP::LastPairedIndex>> _connections;
};

} // namespace HIDPP10
