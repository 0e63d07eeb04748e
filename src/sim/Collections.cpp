/*
 * Builds HID report collections in memory from small field descriptions. field() and rangeField()
 * make single fields, the collection builders arrange them into input and output reports keyed by
 * report id, and receiver() joins four collections into one descriptor. The order of fields in a
 * report is its bit layout, so reordering them changes the format.
 */
#include "sim/Collections.h"

namespace sim {

using HID::ReportCollection;
using HID::ReportField;
using HID::ReportID;
using HID::Usage;

namespace {

// HID main item bits: 0x01 constant, 0x02 variable, 0x04 relative; 0x06 is therefore a relative
// variable.
constexpr uint32_t DataArray = 0x00;
constexpr uint32_t Constant = 0x01;
constexpr uint32_t DataVarAbs = 0x02;
constexpr uint32_t DataVarRel = 0x06;

ReportID input(uint8_t id) { return ReportID(ReportID::Type::Input, id); }
ReportID output(uint8_t id) { return ReportID(ReportID::Type::Output, id); }

} // namespace

ReportField Collections::field(uint32_t flags, uint32_t count, uint32_t size, ReportField::UsageList usages)
{
    ReportField f;
    f.flags = ReportField::Flags(flags);
    f.count = count;
    f.size = size;
    f.usages = std::move(usages);
    return f;
}

ReportField Collections::rangeField(uint32_t flags, uint32_t count, uint32_t size, Usage first, Usage last)
{
    ReportField f = field(flags, count, size, {});
    // Takes the place of the empty list that field() stored.
    f.usages = ReportField::UsageRange{first, last};
    return f;
}

ReportCollection Collections::hidpp(uint16_t page, uint16_t usage, uint8_t reportID, uint32_t count)
{
    ReportCollection c;
    c.usage = Usage(page, usage);
    // The mask drops the supported set from the high byte: usage 0x0701 gives field usage 0x01.
    const ReportField data = field(DataArray, count, 8, {Usage(page, usage & 0xFF)});
    c.reports[input(reportID)] = {data};
    c.reports[output(reportID)] = {data};
    return c;
}

// Counts leave out the id byte: with it the three reports take 7, 20 and 64 bytes.
ReportCollection Collections::hidppShort() { return hidpp(0xFF00, 0x01, ShortReportID, 6); }
ReportCollection Collections::hidppLong() { return hidpp(0xFF00, 0x02, LongReportID, 19); }
ReportCollection Collections::hidppVeryLong() { return hidpp(0xFF00, 0x04, VeryLongReportID, 63); }

ReportCollection Collections::ff43Short(uint8_t supportedSet)
{
    // A supported set of 7 gives 0x0700 | 0x01 = 0x0701.
    return hidpp(0xFF43, uint16_t(supportedSet << 8) | 0x01, ShortReportID, 6);
}

ReportCollection Collections::ff43Long(uint8_t supportedSet)
{
    return hidpp(0xFF43, uint16_t(supportedSet << 8) | 0x02, LongReportID, 19);
}

ReportCollection Collections::ff43VeryLong(uint8_t supportedSet)
{
    return hidpp(0xFF43, uint16_t(supportedSet << 8) | 0x04, VeryLongReportID, 63);
}

ReportCollection Collections::keyboard(uint8_t reportID)
{
    ReportCollection c;
    c.usage = Usage(0x0001, 0x0006);
    // 8 modifier bits, 8 constant bits and 6 key slots of 8 bits make 64 bits. Each modifier has
    // its own bit, while a slot names a pressed key.
    c.reports[input(reportID)] = {
        rangeField(DataVarAbs, 8, 1, Usage(0x0007, 0xE0), Usage(0x0007, 0xE7)),
        field(Constant, 1, 8, {}),
        rangeField(DataArray, 6, 8, Usage(0x0007, 0x00), Usage(0x0007, 0x65)),
    };
    // Three constant bits pad the five LED bits to a whole byte.
    c.reports[output(reportID)] = {
        rangeField(DataVarAbs, 5, 1, Usage(0x0008, 0x01), Usage(0x0008, 0x05)),
        field(Constant, 1, 3, {}),
    };
    return c;
}

ReportCollection Collections::mouse(uint8_t reportID)
{
    ReportCollection c;
    c.usage = Usage(0x0001, 0x0002);
    // 16 + 2 * 16 + 8 + 8 = 64 bits, so every field starts on a byte boundary.
    c.reports[input(reportID)] = {
        rangeField(DataVarAbs, 16, 1, Usage(0x0009, 0x01), Usage(0x0009, 0x10)),
        field(DataVarRel, 2, 16, {Usage(0x0001, 0x30), Usage(0x0001, 0x31)}),
        field(DataVarRel, 1, 8, {Usage(0x0001, 0x38)}),
        field(DataVarRel, 1, 8, {Usage(0x000C, 0x0238)}),
    };
    return c;
}

ReportCollection Collections::consumer(uint8_t reportID)
{
    ReportCollection c;
    c.usage = Usage(0x000C, 0x0001);
    // The single slot can name one control at a time; usages up to 0x0FFF need more than 8 bits.
    c.reports[input(reportID)] = {
        rangeField(DataArray, 1, 16, Usage(0x000C, 0x0001), Usage(0x000C, 0x0FFF)),
    };
    return c;
}

HID::ReportDescriptor Collections::receiver()
{
    // Reports are told apart by id, so keyboard and mouse can't both keep the default 0 here.
    return {keyboard(1), mouse(2), hidppShort(), hidppLong()};
}

} // namespace sim
