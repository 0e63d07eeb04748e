#pragma once

// Builders for the HID++ reports tests write to devices and expect back.
//
//   #include "support/HidppWire.h"
//
//   dev.queueAnswer({wire::probeAnswer(0xFF, 4, 2)});
//   dev.queueAnswer({wire::longReport(0xFF, 0x05, wire::fnsw(2), {0x01, 0x02})});
//   EXPECT_EQ(raw.ask(wire::shortReport({0x10, 0xFF, 0x00, 0x11})), ...);

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace wire {

using Bytes = std::vector<uint8_t>;

// A whole report of type `id` (0x10, 0x11 or 0x12), zero-filled after the
// parameters; parameters beyond the type's capacity are cut.
inline Bytes report(uint8_t id, uint8_t index, uint8_t byte2, uint8_t byte3, const Bytes &params)
{
    const std::size_t length = id == 0x10 ? 7 : id == 0x11 ? 20 : 64;
    Bytes r(length, 0);
    r[0] = id;
    r[1] = index;
    r[2] = byte2;
    r[3] = byte3;
    std::copy_n(params.begin(), std::min(params.size(), length - 4), r.begin() + 4);
    return r;
}

inline Bytes shortReport(uint8_t index, uint8_t byte2, uint8_t byte3, const Bytes &params = {})
{
    return report(0x10, index, byte2, byte3, params);
}

inline Bytes longReport(uint8_t index, uint8_t byte2, uint8_t byte3, const Bytes &params = {})
{
    return report(0x11, index, byte2, byte3, params);
}

// A report of `length` bytes that begins with `head` (its report id
// included) and is zero-filled after it: for reports spelt byte by byte,
// malformed ones too. A head longer than `length` is cut.
inline Bytes padded(std::size_t length, std::initializer_list<uint8_t> head)
{
    Bytes r(length, 0);
    std::copy_n(head.begin(), std::min(head.size(), length), r.begin());
    return r;
}

// Short (7 bytes) and long (20 bytes) reports spelt from their first bytes:
// shortReport({0x10, 0xFF, 0x00, 0x11}).
inline Bytes shortReport(std::initializer_list<uint8_t> head)
{
    return padded(7, head);
}

inline Bytes longReport(std::initializer_list<uint8_t> head)
{
    return padded(20, head);
}

// Byte 3 of a HID++ 2.0 message; software id 7 is what feature calls use.
inline uint8_t fnsw(unsigned function, unsigned softwareID = 7)
{
    return static_cast<uint8_t>((function & 0x0F) << 4 | (softwareID & 0x0F));
}

// The protocol-version query the probe writes to device `index`.
inline Bytes probeRequest(uint8_t index = 0xFF)
{
    return shortReport(index, 0x00, 0x11);
}

// The answer of a HID++ 2.0 device to the protocol-version query.
inline Bytes probeAnswer(uint8_t index = 0xFF, uint8_t major = 4, uint8_t minor = 2)
{
    return shortReport(index, 0x00, 0x11, {major, minor});
}

// A HID++ 1.0 error message about the request (subID, address).
inline Bytes hidpp10Error(uint8_t index, uint8_t subID, uint8_t address, uint8_t code)
{
    return shortReport(index, 0x8F, subID, {address, code});
}

// What a receiver answers to the protocol-version query.
inline Bytes receiverProbeAnswer()
{
    return hidpp10Error(0xFF, 0x00, 0x11, 0x01);
}

// The read of a receiver's pairing register 0xB5 for information `type`
// (slot-specific types add the slot), and the receiver's long answer.
inline Bytes pairingRead(uint8_t type)
{
    return shortReport(0xFF, 0x83, 0xB5, {type, 0x00, 0x00});
}

inline Bytes pairingAnswer(const Bytes &params)
{
    return longReport(0xFF, 0x83, 0xB5, params);
}

// A HID++ 2.0 error message about the request (feature, fnsw byte).
inline Bytes hidpp20Error(uint8_t index, uint8_t feature, uint8_t fnswByte, uint8_t code,
                          const Bytes &extra = {})
{
    Bytes params = {fnswByte, code};
    params.insert(params.end(), extra.begin(), extra.end());
    return longReport(index, 0xFF, feature, params);
}

// The request bytes a caller should have written: the same builders.
inline Bytes concat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace wire
