#pragma once

#include "hidpp/Device.h"
#include "hidpp/Parameters.h"

#include <cstddef>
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

    enum class RegisterSize
    {
        Short, // 3 bytes
        Long,  // 16 bytes
    };
    static constexpr std::size_t ShortRegisterLength = 3;
    static constexpr std::size_t LongRegisterLength = 16;

    // Reads a register, asking with `params` (at most 3 bytes, else
    // std::logic_error "Register too long"), and returns the answer's
    // parameters: 3 bytes for a short register, 16 for a long one. Throws
    // std::runtime_error "Invalid result length" for an answer of the other
    // size. Request and answer live in fixed storage: nothing is allocated
    // (but for the debug lines when they are on).
    HIDPP::Parameters getRegister(RegisterSize size, uint8_t address,
                                  const HIDPP::Parameters &params, int timeout)
    {
        return getRegister(size, address, params.data(), params.size(), timeout);
    }
    HIDPP::Parameters getRegister(RegisterSize size, uint8_t address, const uint8_t *params,
                                  std::size_t count, int timeout);
    // Writes `params` to a register, short for up to 3 bytes, long for up to
    // 16 (longer throws std::logic_error), and returns the answer's 3
    // parameter bytes (logged by writeRegister only, when asked for).
    // Allocates nothing, as getRegister.
    HIDPP::Parameters setRegister(uint8_t address, const HIDPP::Parameters &params, int timeout)
    {
        return setRegister(address, params.data(), params.size(), timeout);
    }
    HIDPP::Parameters setRegister(uint8_t address, const uint8_t *params, std::size_t count,
                                  int timeout);

    // getRegister and setRegister with vectors.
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
    // One register request and its answer, checked to have the size the
    // sub id calls for.
    HIDPP::Parameters exchange(uint8_t subID, uint8_t address, const uint8_t *params,
                               std::size_t count, int timeout);
    void exchangeVectors(uint8_t subID, uint8_t address, const std::vector<uint8_t> *params,
                         std::vector<uint8_t> *results, int timeout);
};

} // namespace HIDPP10
