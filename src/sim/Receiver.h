#pragma once

#include "sim/Hidpp20Device.h"
#include "sim/HidppModel.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace sim {

// A HID++ 1.0 receiver on the wire: it rejects HID++ 2.0 requests with the
// HID++ 1.0 error "invalid sub ID", answers reads of its pairing register
// 0xB5 and hands reports for device indexes 1 to 6 to the device paired in
// that slot (slot = index - 1), whose answers come back with that index.
// Switched off (setOnline(false)), it passes nothing on either.
class Receiver : public HidppModel
{
public:
    // HID++ 1.0 error codes the model sends.
    static constexpr uint8_t InvalidSubID = 1;
    static constexpr uint8_t InvalidAddress = 2;
    static constexpr uint8_t InvalidValue = 3;
    static constexpr uint8_t UnknownDevice = 8;

    struct Pairing
    {
        uint8_t byte1 = 0;          // register 0x2n bytes 1 and 2, passed as they are
        uint8_t byte2 = 8;
        uint16_t wirelessProductID = 0;
        uint8_t deviceType = 0;     // the receiver's device kind code
        uint32_t serial = 0;        // register 0x3n bytes 1 to 4
        uint32_t extended = 0;      // register 0x3n bytes 5 to 8
        uint8_t powerSwitch = 0;    // register 0x3n byte 9, low nibble
        std::string name;           // register 0x4n, at most 14 bytes
        std::shared_ptr<Hidpp20Device> device; // may be null: paired but no model
    };

    struct Config
    {
        uint8_t maxDevices = 6; // 1 to 6
        std::array<std::optional<Pairing>, 6> slots;
    };

    explicit Receiver(Config config, uint8_t reportTypes = Short | Long);

    // The device paired for device index 1 to 6, or null.
    std::shared_ptr<Hidpp20Device> paired(unsigned deviceIndex) const;

    void receive(const std::vector<uint8_t> &report, Sink &sink) override;

protected:
    std::vector<Output> handle(const std::vector<uint8_t> &request) override;
    bool hidpp10Requests() const override { return true; }

private:
    std::vector<uint8_t> error(const std::vector<uint8_t> &request, uint8_t code) const;
    std::vector<uint8_t> pairingRegister(const std::vector<uint8_t> &request) const;
    const Pairing *slot(unsigned index) const;

    Config _config;
};

} // namespace sim
