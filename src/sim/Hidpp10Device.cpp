/*
 * Answers each request it accepts with a HID++ 1.0 error, and drops malformed ones.
 */
#include "sim/Hidpp10Device.h"

namespace sim {

namespace {

constexpr uint8_t ErrorMessage = 0x8F;
constexpr uint8_t FirstRegisterSubID = 0x80;

} // namespace

Hidpp10Device::Hidpp10Device(uint8_t reportTypes) : HidppModel(reportTypes) {}

std::vector<HidppModel::Output> Hidpp10Device::handle(const std::vector<uint8_t> &request)
{
    if (!wellFormed(request))
        return {};
    if (!_paired && request[1] != 0xFF)
        return {};
    // Byte 2 decides the code: 0x81 gives InvalidAddress, 0x00 gives InvalidSubID.
    const uint8_t code = request[2] >= FirstRegisterSubID ? InvalidAddress : InvalidSubID;
    return {{{0x10, request[1], ErrorMessage, request[2], request[3], code, 0x00}}};
}

} // namespace sim
