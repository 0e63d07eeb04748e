#pragma once

#include "hidpp/Device.h"

#include <cstdint>
#include <vector>

namespace HIDPP10 {

// A HID++ 1.0 device (in practice a receiver at index 0xFF): short (3 byte)
// and long (16 byte) registers, and data packets.
class Device : public HIDPP::Device
{
public:
    // Throws HIDPP::Device::InvalidProtocolVersion unless the device answers
    // the probe as exactly 1.0.
    Device(HIDPP::Dispatcher *dispatcher, HIDPP::DeviceIndex index);
    explicit Device(HIDPP::Device &&device);

    // The size of `results` on entry picks the register: up to 3 bytes short,
    // up to 16 long, longer throws std::logic_error.
    void readRegister(uint8_t address, const std::vector<uint8_t> *params,
                      std::vector<uint8_t> &results, int timeout);
    // The size of `params` picks the register, as for readRegister.
    void writeRegister(uint8_t address, const std::vector<uint8_t> &params,
                       std::vector<uint8_t> *results, int timeout);

    void writeShortRegister(uint8_t address, const std::vector<uint8_t> *params,
                            std::vector<uint8_t> *results, int timeout);
    void readShortRegister(uint8_t address, const std::vector<uint8_t> *params,
                           std::vector<uint8_t> *results, int timeout);
    void writeLongRegister(uint8_t address, const std::vector<uint8_t> *params,
                           std::vector<uint8_t> *results, int timeout);
    void readLongRegister(uint8_t address, const std::vector<uint8_t> *params,
                          std::vector<uint8_t> *results, int timeout);

    // Sends up to 16 bytes as one data packet. With `waitForAck`, waits without
    // limit for the acknowledgement and throws WriteError when it reports an
    // error.
    void writeDataPacket(uint8_t subID, uint8_t sequence,
                         std::vector<uint8_t>::const_iterator first,
                         std::vector<uint8_t>::const_iterator last, bool waitForAck);

private:
    void exchange(uint8_t subID, uint8_t address, const std::vector<uint8_t> *params,
                  std::vector<uint8_t> *results, int timeout);
};

} // namespace HIDPP10
