#pragma once

#include "sim/Hidpp20Device.h"
#include "sim/HidppModel.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sim {

// A HID++ 1.0 receiver on the wire: it rejects HID++ 2.0 requests with the
// HID++ 1.0 error "invalid sub ID", answers reads of its pairing register
// 0xB5 and hands reports for device indexes 1 to 7 to the device paired in
// that slot (slot = index - 1), whose answers come back with that index.
// Switched off (setOnline(false)), it passes nothing on either.
//
// Its pairing slots are the indexes 1 to maxDevices. Index 7 lies beyond
// every pairing slot: a device there (a companion a receiver carries beside
// its pairings) is in no pairing register, but is counted by register 0x02
// and has its connection notification like the others.
//
// The pairing register comes in two layouts: types 0x2N (pairing), 0x3N
// (serial and more) and 0x4N (name) with N the 0-based slot; or, on newer
// receivers, 0x5N (pairing and serial) and 0x6N (name, in pieces) with N the
// device index, where the older types answer "invalid value".
//
// Short register 0x00 holds the notification flags (0x000100: wireless
// notifications). Short register 0x02 reads as the number of paired devices
// in byte 1; writing 0x02 0x00 0x00 to it makes the receiver send one
// device-connection notification (sub id 0x41) per paired device, in slot
// order, while wireless notifications are on: byte 3 the link's protocol,
// byte 4 the device kind in bits 0-3 and bit 6 set when the link is down
// (the device switched off), bytes 5 and 6 the wireless product id, low byte
// first.
//
// Pairing (ReceiverPairing.cpp) follows the layout. The older receivers open
// a pairing lock through short register 0xB2 (byte 4 the action: 01 open,
// 02 close, 03 unpair the index in byte 5; byte 6 the lock's time in
// seconds, 0 for 30) and report it with notification 0x4A (byte 3 bit 0 set
// while open, byte 4 why it closed). The newer ones discover devices through
// short register 0xC0 (byte 4 the time, byte 5 the action: 01 start, 02
// stop; notification 0x53), announce each as notifications 0x4F in two
// parts, and pair one through long register 0xC1 (action 01 with the slot,
// address, authentication byte and entropy; 02 cancels; 03 unpairs a slot),
// with its progress as 0x54, the passkey as 0x4D and the user's key presses
// as 0x4E. A device paired arrives with 0x41; one unpaired leaves with 0x40
// (byte 3 = 02). The timed notifications of a pairing are taken back when
// the host closes or cancels it before they are due.
class Receiver : public HidppModel
{
public:
    // HID++ 1.0 error codes the model sends.
    static constexpr uint8_t InvalidSubID = 1;
    static constexpr uint8_t InvalidAddress = 2;
    static constexpr uint8_t InvalidValue = 3;
    static constexpr uint8_t TooManyDevices = 5;
    static constexpr uint8_t UnknownDevice = 8;
    // The highest device index a receiver passes on, and the slot of index 7,
    // which is beyond the pairing slots.
    static constexpr uint8_t LastPairedIndex = 7;
    static constexpr unsigned CompanionSlot = LastPairedIndex - 1;

    enum class Layout
    {
        Slot,  // 0x2N, 0x3N, 0x4N
        Index, // 0x5N, 0x6N
    };

    struct Pairing
    {
        uint8_t byte1 = 0;          // register 0x2n bytes 1 and 2, passed as they are
        uint8_t byte2 = 8;
        uint16_t wirelessProductID = 0;
        uint8_t deviceType = 0;     // the receiver's device kind code (0x5n: low nibble)
        uint32_t serial = 0;        // register 0x3n bytes 1 to 4; 0x5n bytes 4 to 7
        uint32_t extended = 0;      // register 0x3n bytes 5 to 8
        uint8_t powerSwitch = 0;    // register 0x3n byte 9, low nibble
        std::string name;           // register 0x4n, at most 14 bytes; 0x6n, 13
        std::shared_ptr<HidppModel> device; // may be null: paired but no model
    };

    // A device nearby, waiting to be paired: what pairing tells of it and
    // the device it is once paired.
    struct Waiting
    {
        Pairing pairing;                  // kind, product id, name, model
        std::array<uint8_t, 6> address{}; // discovery's address (newer layout)
        bool typed = false;               // its passkey is typed, else clicked
        std::string passkey = "000731";   // six digits; clicked: below 1024
        bool succeeds = true;             // false: pairing it fails
        // The time each step takes: to be found once pairing opens, and each
        // step of the newer layout's exchange after it.
        std::chrono::milliseconds delay{50};
    };

    struct Config
    {
        uint8_t maxDevices = 6; // 1 to 6: the pairing slots
        Layout layout = Layout::Slot;
        // False: type 0x03 answers "invalid value", as some newer receivers do.
        bool receiverInfo = true;
        // False: the connection query of register 0x02 is acknowledged, but
        // no notification follows.
        bool connectionNotifications = true;
        // Register 0x00 as it is when the receiver is plugged in.
        uint32_t notificationFlags = 0;
        // Device index - 1: the pairing slots, then index 7 (CompanionSlot).
        std::array<std::optional<Pairing>, 7> slots;
        // Devices nearby waiting to be paired, first come first.
        std::vector<Waiting> waiting;
        // False: unpairing is refused, and pairing a device replaces the one
        // of its kind when there is one, as some older receivers do.
        bool canUnpair = true;
    };

    explicit Receiver(Config config, uint8_t reportTypes = Short | Long);

    // The model paired for device index 1 to 7, or null.
    std::shared_ptr<HidppModel> pairedModel(unsigned deviceIndex) const;
    // The same when it is a HID++ 2.0 device, else null.
    std::shared_ptr<Hidpp20Device> paired(unsigned deviceIndex) const;

    void receive(const std::vector<uint8_t> &report, Sink &sink) override;

    // Config::connectionNotifications, changed while in use.
    void setConnectionNotifications(bool on);
    // Register 0x00 as it is now.
    uint32_t notificationFlags() const;
    // The device-connection notification the receiver sends when the link of
    // the device at index 1 to 7 has changed (switched on or off): none
    // while its wireless notifications are off or nothing is paired there.
    std::optional<std::vector<uint8_t>> linkNotification(unsigned deviceIndex) const;

    // Whether the pairing lock is open (older layout), or discovery or a
    // pairing runs (newer), now.
    bool pairingOpen();
    // The devices still waiting to be paired.
    std::size_t waitingCount();

protected:
    std::vector<Output> handle(const std::vector<uint8_t> &request) override;
    bool hidpp10Requests() const override { return true; }

private:
    std::vector<uint8_t> error(const std::vector<uint8_t> &request, uint8_t code) const;
    std::vector<Output> shortRegister(const std::vector<uint8_t> &request);
    std::vector<Output> connectionNotifications() const;
    std::vector<uint8_t> connectionReport(unsigned slot, const Pairing &pairing) const;
    std::vector<uint8_t> pairingRegister(const std::vector<uint8_t> &request) const;
    std::vector<uint8_t> slotLayout(const std::vector<uint8_t> &request) const;
    std::vector<uint8_t> indexLayout(const std::vector<uint8_t> &request) const;
    // A paired device's slot (device index - 1), or null when none is there.
    const Pairing *slot(unsigned index) const;
    // The same for the slots the pairing register knows.
    const Pairing *pairingSlot(unsigned index) const;

    // Pairing, in ReceiverPairing.cpp.
    using Clock = std::chrono::steady_clock;
    enum class Phase
    {
        Lock,      // the older layout's lock
        Discovery, // the newer layout's discovery
        Pairing,   // the newer layout's pairing of one device
    };
    // A change the receiver makes when its notification falls due.
    struct Scheduled
    {
        Clock::time_point due;
        Phase phase;
        uint64_t tag; // of the notifications that go with it
        std::function<void()> apply;
    };
    std::vector<Output> lockRegister(const std::vector<uint8_t> &request);
    std::vector<Output> discoveryRegister(const std::vector<uint8_t> &request);
    std::vector<Output> pairingControl(const std::vector<uint8_t> &request);
    std::vector<Output> unpair(const std::vector<uint8_t> &request, unsigned deviceIndex);
    // Applies the changes that are due.
    void settle();
    // Drops the changes of a phase still to come, and takes their
    // notifications back (through the sink, once the request is handled).
    void cancel(Phase phase);
    uint64_t schedule(Phase phase, std::chrono::milliseconds delay, std::function<void()> apply);
    void pair(std::size_t waiting, unsigned slot);
    // The slot a waiting device takes: a free one, or when the receiver
    // cannot unpair, the one of a device of its kind; none when full.
    std::optional<unsigned> slotFor(const Waiting &waiting, std::optional<unsigned> wanted) const;
    static std::vector<uint8_t> longStatus(uint8_t state, uint8_t error, uint8_t slot);
    Output note(std::vector<uint8_t> report, std::chrono::milliseconds delay = {}, uint64_t tag = 0) const;

    Config _config;
    std::vector<Scheduled> _scheduled;
    std::vector<uint64_t> _withdrawn; // tags to take back after the request
    uint64_t _next_tag = 1;
    bool _lock_open = false;
    bool _discovering = false;
    bool _pairing = false;
};

} // namespace sim
