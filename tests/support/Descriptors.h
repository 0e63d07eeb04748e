#pragma once

// Descriptor models of typical devices, as the backends build them, shared by
// every test that needs a device of that kind.
//
//   HID::ReportDescriptor desc = descriptors::receiver();
//   auto info = descriptors::virtualDevice("receiver", desc);  // for VirtualBus::add

#include "hid/ReportDescriptor.h"
#include "hid/virtual/VirtualDevice.h"

#include <cstdint>
#include <string>

namespace descriptors {

// HID++ report ids and the data length after the id byte.
constexpr uint8_t ShortReportID = 0x10;   // 7 bytes in all
constexpr uint8_t LongReportID = 0x11;    // 20 bytes in all
constexpr uint8_t VeryLongReportID = 0x12; // 64 bytes in all
constexpr uint32_t ShortCount = 6;
constexpr uint32_t LongCount = 19;
constexpr uint32_t VeryLongCount = 63;

// A field with these data bits, count and size: with a usage list, or with
// the usages `first` to `last`.
HID::ReportField field(uint32_t flags, uint32_t count, uint32_t size, HID::ReportField::UsageList usages);
HID::ReportField rangeField(uint32_t flags, uint32_t count, uint32_t size, HID::Usage first, HID::Usage last);

// An 8-bit data array (flags 0) of `count` elements with one usage.
HID::ReportField dataArray(uint32_t count, HID::Usage usage);

// A collection with usage `usage` whose input and output report `reportID`
// are both `field` (for collections with a field of their own).
HID::ReportCollection collection(HID::Usage usage, uint8_t reportID, const HID::ReportField &field);

// A HID++ collection: input and output report `reportID`, each one data
// array of `count` bytes whose usage is {page, usage & 0xFF}.
HID::ReportCollection hidppCollection(uint16_t page, uint16_t usage, uint8_t reportID,
                                      uint32_t count);

// A receiver's vendor interface: page 0xFF00, usage 1 carries the short
// report 0x10, usage 2 the long report 0x11.
HID::ReportCollection hidppShort();
HID::ReportCollection hidppLong();
HID::ReportDescriptor receiverHIDPP();

// The page 0xFF43 form used by newer devices: the high byte of each usage is
// the set of report types the device has (here short and long, 0x03), the
// low byte the type of this collection: usages 0x0301 and 0x0302.
HID::ReportDescriptor hidppFF43(uint8_t expectedSet = 0x03);

// A boot-style keyboard (page 1, usage 6): input = 8 modifier bits (range
// 0x0007/0xE0..0xE7), one constant byte, six key codes (range 0x0007/0..0x65);
// output = 5 LED bits (range 0x0008/1..5) and 3 bits of padding.
// reportID 0: the device declares no report ids.
HID::ReportCollection keyboard(uint8_t reportID = 0);

// A mouse (page 1, usage 2): input = 16 button bits (range 0x0009/1..16),
// X and Y as relative 16-bit values, a wheel and a horizontal pan (0x000C/0x238).
HID::ReportCollection mouse(uint8_t reportID = 0);

// What a receiver of wireless devices exposes: keyboard (id 1), mouse (id 2) and
// the HID++ short and long collections, in that order.
HID::ReportDescriptor receiver();

// Identity and collections for VirtualBus::add.
HID::VirtualDeviceInfo virtualDevice(const std::string &name, const HID::ReportDescriptor &desc,
                                     uint16_t vendorID = 0x1209, uint16_t productID = 0x5201);

} // namespace descriptors
