#pragma once

#include "hid/ReportCollection.h"
#include "hid/ReportDescriptor.h"

#include <cstdint>

namespace sim {

// Top-level collections as real devices declare them, in the form the
// platform backends build.
class Collections
{
public:
    // HID++ report ids.
    static constexpr uint8_t ShortReportID = 0x10;
    static constexpr uint8_t LongReportID = 0x11;
    static constexpr uint8_t VeryLongReportID = 0x12;

    // Page 0xFF00: usage 1 carries the short report 0x10 (6 data bytes),
    // usage 2 the long report 0x11 (19), usage 4 the very long report 0x12
    // (63); input and output, one 8-bit data array each.
    static HID::ReportCollection hidppShort();
    static HID::ReportCollection hidppLong();
    static HID::ReportCollection hidppVeryLong();

    // Page 0xFF43: the same reports, the usage's high byte the set of report
    // types the device has (1 short, 2 long, 4 very long), the low byte the
    // type of this collection.
    static HID::ReportCollection ff43Short(uint8_t supportedSet);
    static HID::ReportCollection ff43Long(uint8_t supportedSet);
    static HID::ReportCollection ff43VeryLong(uint8_t supportedSet);

    // Plain collections (reportID 0: the device declares no report ids).
    // Keyboard: page 1 usage 6, 8 modifier bits, a reserved byte, 6 key codes;
    // 5 LED bits out.
    static HID::ReportCollection keyboard(uint8_t reportID = 0);
    // Mouse: page 1 usage 2, 16 buttons, 16-bit X/Y, wheel and pan.
    static HID::ReportCollection mouse(uint8_t reportID = 0);
    // Consumer control: page 0x0C usage 1, one 16-bit usage array.
    static HID::ReportCollection consumer(uint8_t reportID = 0);

    // What a USB receiver exposes: keyboard (report id 1), mouse (id 2) and
    // the HID++ short and long collections, in that order.
    static HID::ReportDescriptor receiver();

    // One HID++ collection: input and output report `reportID` of `count`
    // data bytes, field usage {page, usage & 0xFF}.
    static HID::ReportCollection hidpp(uint16_t page, uint16_t usage, uint8_t reportID,
                                       uint32_t count);

    // One field with these data bits, count and size: with a usage list, or
    // with the usages `first` to `last`.
    static HID::ReportField field(uint32_t flags, uint32_t count, uint32_t size,
                                  HID::ReportField::UsageList usages);
    static HID::ReportField rangeField(uint32_t flags, uint32_t count, uint32_t size,
                                       HID::Usage first, HID::Usage last);
};

} // namespace sim
