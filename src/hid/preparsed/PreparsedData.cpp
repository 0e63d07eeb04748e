/*
 * Decodes a preparsed HID data block into report fields. The constructor checks the header and the
 * entry ranges against the size, then reads the entries into a flat list. collection() walks that
 * list in order and groups it by report, merging the entries into which one item was split. Bad
 * sizes or ranges throw, while oddities between split entries are only logged.
 */
#include "hid/preparsed/PreparsedData.h"

#include "misc/Log.h"

#include <map>
#include <stdexcept>
#include <string>

namespace HID {

namespace {

// Assembled from bytes, low byte first, so neither the alignment of `p` nor the byte order of the
// host matters: 34 12 gives 0x1234.
uint16_t u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t u32(const uint8_t *p)
{
    // Widened before shifting, as a top byte of 0x80 or more shifted by 24 would not fit a signed
    // int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// In the order of the three blocks in the header; the constructor uses one index for both.
const ReportID::Type BlockTypes[3] = {ReportID::Type::Input, ReportID::Type::Output,
                                      ReportID::Type::Feature};

void logError(const char *text) { Log::error("reportdesc") << text << std::endl; }

using Capability = PreparsedData::Capability;

// One capability entry at `e`, of the block of type `type`.
Capability readEntry(const uint8_t *e, ReportID::Type type)
{
    using P = PreparsedData;
    Capability cap;
    cap.type = type;
    cap.usagePage = u16(e + P::EntryUsagePage);
    cap.reportID = e[P::EntryReportID];
    // A position in bits: byte 2, bit 3 gives 19.
    cap.position = int32_t(u16(e + P::EntryBytePosition)) * 8 + e[P::EntryBitPosition];
    cap.reportSize = u16(e + P::EntryReportSize);
    cap.reportCount = u16(e + P::EntryReportCount);
    cap.dataBits = u32(e + P::EntryDataBits);
    cap.firstUsage = u16(e + P::EntryFirstUsage);
    cap.lastUsage = u16(e + P::EntryLastUsage);
    return cap;
}

// The field an entry starts: a single usage, or a range when its first and
// last usage ids differ.
ReportField startField(const Capability &cap)
{
    ReportField field;
    field.flags = ReportField::Flags(cap.dataBits);
    field.count = cap.reportCount;
    field.size = cap.reportSize;
    if (cap.firstUsage == cap.lastUsage)
        field.usages = ReportField::UsageList{Usage(cap.usagePage, cap.firstUsage)};
    else
        field.usages = ReportField::UsageRange{Usage(cap.usagePage, cap.firstUsage),
                                               Usage(cap.usagePage, cap.lastUsage)};
    return field;
}

// Merges an entry of a split item (at or below `last`, the position of the
// entry before it) into the field it continues. False when it is ignored.
bool continueField(ReportField &field, const Capability &cap, int32_t last)
{
    // One usage is added at a time, which a range cannot take. The caller then keeps its last
    // position, so the ignored entry has no effect on those that follow.
    if (field.hasUsageRange() || cap.firstUsage != cap.lastUsage) {
        logError("Split item is a range item");
        return false;
    }
    Usage usage(cap.usagePage, cap.firstUsage);
    // A mismatch is logged only; the merge goes on with the size and flags of the entry that
    // started the field.
    if (cap.reportSize != field.size || cap.dataBits != field.flags.bits)
        logError("Split item mismatch");
    auto &usages = field.usageList();
    if (cap.position == last) {
        // Array: every usage at the same position, each with the full count.
        if (cap.reportCount != field.count)
            logError("Split item report count mismatch");
        // Inserted at the front because the entries come last usage first: 3, 2, 1 end up as 1, 2,
        // 3.
        usages.insert(usages.begin(), usage);
    }
    else {
        // Variable: one report size lower per usage, counts add up.
        if (last - cap.position != int32_t(cap.reportSize))
            logError("Split item unexpected position");
        // Entries of size 1 and count 1 at positions 10, 9 and 8 become one field with a count of
        // 3.
        field.count += cap.reportCount;
        // A lone usage that comes again is not listed twice; only the count grows.
        if (!(usages.size() == 1 && usages.front() == usage))
            usages.insert(usages.begin(), usage);
    }
    return true;
}

} // namespace

PreparsedData::PreparsedData(const uint8_t *data, std::size_t size)
{
    // Must precede the header reads below, which do no checking of their own.
    if (size < HeaderSize)
        throw std::runtime_error("Preparsed data too short: " + std::to_string(size) +
                                 " bytes, the header alone needs " + std::to_string(HeaderSize));
    _usage = Usage(u16(data + UsagePageOffset), u16(data + UsageOffset));

    struct Block
    {
        std::size_t first, count, end;
    } blocks[3];
    std::size_t counted = 0, needed = 0;
    for (int b = 0; b < 3; ++b) {
        const uint8_t *block = data + BlockOffset + 8 * b;
        blocks[b] = {u16(block + BlockFirstOffset), u16(block + BlockCountOffset),
                     u16(block + BlockEndOffset)};
        // An empty block, with its end equal to its first, is accepted.
        if (blocks[b].end < blocks[b].first)
            throw std::runtime_error("Preparsed data has an invalid " +
                                     std::string(ReportID::typeName(BlockTypes[b])) +
                                     " entry range");
        counted += blocks[b].count;
        if (blocks[b].end > needed)
            needed = blocks[b].end;
    }
    // The table has to hold both the highest end index and the sum of the counts: counts of 2, 3
    // and 1 with a highest end of 5 need 6 entries.
    if (counted > needed)
        needed = counted;
    // The subtraction cannot wrap after the header check, and the division leaves out a partial
    // entry at the end.
    if ((size - HeaderSize) / EntrySize < needed)
        throw std::runtime_error("Preparsed data too short: " + std::to_string(size) +
                                 " bytes for " + std::to_string(needed) + " capability entries");

    for (int b = 0; b < 3; ++b) {
        // The indices refer to one table shared by the three blocks, and the end is exclusive.
        for (std::size_t i = blocks[b].first; i < blocks[b].end; ++i)
            _caps.push_back(readEntry(data + HeaderSize + i * EntrySize, BlockTypes[b]));
    }
}


ReportCollection PreparsedData::collection() const
{
    ReportCollection collection;
    collection.usage = _usage;
    // Kept per report, since positions can only be compared within the same type and report ID.
    std::map<ReportID, int32_t> lastPosition;

    for (const Capability &cap : _caps) {
        ReportID key(cap.type, cap.reportID);
        auto &fields = collection.reports[key];
        auto last = lastPosition.find(key);
        // A higher position starts a new field; an equal or lower one continues the last.
        // Positions 8, 18, 17, 16, 24 give three fields, with 17 and 16 merged into the one begun
        // at 18. A recorded position implies that a field was pushed, so fields.back() below is
        // valid.
        if (last == lastPosition.end() || last->second < cap.position) {
            fields.push_back(startField(cap));
            lastPosition[key] = cap.position;
        }
        else if (continueField(fields.back(), cap, last->second))
            last->second = cap.position;
    }
    return collection;
}

} // namespace HID
