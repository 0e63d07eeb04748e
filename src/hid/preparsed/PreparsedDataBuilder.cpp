/*
 * Turns a report collection into the binary blob that PreparsedData decodes. build first splits
 * each field into capability entries, grouped into input, output and feature blocks, and tracks
 * bit positions as it goes. Only then is the total entry count known, so the blob is allocated
 * zero-filled in one step and the header, the entries and one trailing link node are written at
 * computed offsets. Bytes that nothing writes stay zero, which is also how the unused entries come
 * about.
 */
#include "hid/preparsed/PreparsedDataBuilder.h"

#include "hid/preparsed/PreparsedData.h"

#include <algorithm>
#include <cstring>

namespace HID {

namespace {

// Stores the low 16 bits, low byte first; higher bits are dropped. Nothing checks the offset, so
// the blob must already have its final size.
void put16(std::vector<uint8_t> &blob, std::size_t offset, unsigned value)
{
    blob[offset] = static_cast<uint8_t>(value);
    blob[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t> &blob, std::size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        blob[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Position and size are kept in bits here; writeEntry splits them into the byte and bit parts of
// the layout.
struct Entry
{
    uint16_t page;
    uint8_t reportID;
    uint32_t bit; // position in the report, the id byte included
    uint16_t size;
    uint16_t count;
    uint32_t flags;
    uint16_t first;
    uint16_t last;
};

// The entries of one field starting at `bit`; returns the bits it takes.
uint32_t splitField(const ReportField &field, uint8_t id, uint32_t bit, std::vector<Entry> &out)
{
    uint16_t size = static_cast<uint16_t>(field.size);
    uint16_t count = static_cast<uint16_t>(field.count);
    auto entry = [&](Usage first, uint16_t last, uint32_t at, uint16_t n) {
        out.push_back({first.usage_page, id, at, size, n, field.flags.bits, first.usage, last});
    };
    // A usage range fits in one entry, since the layout has both a first and a last usage.
    if (field.hasUsageRange()) {
        const auto &range = field.usageRange();
        entry(range.first, range.last.usage, bit, count);
    }
    else {
        ReportField::UsageList usages = field.usageList();
        // A field without usages still needs an entry, or its bits would be missing from the blob.
        if (usages.empty())
            usages.push_back(Usage());
        // Every entry of an array field covers the whole field, so all share the same position and
        // count and only the order is reversed.
        if (!field.flags.variable()) {
            for (auto it = usages.rbegin(); it != usages.rend(); ++it)
                entry(*it, it->usage, bit, count);
        }
        else {
            // One element per usage, the last usage taking the remaining ones.
            std::size_t n = std::min<std::size_t>(usages.size(), std::max<uint16_t>(count, 1));
            // Three usages with size 8 and count 5 at bit 8 give, in this order, usage 2 at bit 24
            // with count 3, usage 1 at bit 16 and usage 0 at bit 8 with count 1 each. Usages
            // beyond the count get no entry, and a count of 0 still yields one entry with count 0.
            for (std::size_t i = n; i-- > 0;) {
                uint16_t share = i + 1 < n ? 1 : static_cast<uint16_t>(count - (n - 1));
                entry(usages[i], usages[i].usage, bit + uint32_t(i) * size, share);
            }
        }
    }
    // The width does not depend on how many entries were made, so the next field starts in the
    // right place.
    return uint32_t(size) * count;
}

// The entries of every report of one type, and the longest report's bytes.
struct Block
{
    std::vector<Entry> entries;
    unsigned byteLength = 0;
};

void writeEntry(std::vector<uint8_t> &blob, std::size_t at, const Entry &e, Usage collectionUsage)
{
    using P = PreparsedData;
    put16(blob, at + P::EntryUsagePage, e.page);
    blob[at + P::EntryReportID] = e.reportID;
    // Bit 20 is stored as byte 2, bit 4.
    blob[at + P::EntryBitPosition] = static_cast<uint8_t>(e.bit % 8);
    put16(blob, at + P::EntryReportSize, e.size);
    put16(blob, at + P::EntryReportCount, e.count);
    put16(blob, at + P::EntryBytePosition, e.bit / 8);
    put16(blob, at + P::EntryBitCount, unsigned(e.size) * e.count);
    put32(blob, at + P::EntryDataBits, e.flags);
    // Rounds up to the first byte boundary at or after the entry's end: 3 bits from bit 8 end at
    // bit 11, giving byte 2.
    put16(blob, at + P::EntryNextBytePosition, (e.bit + unsigned(e.size) * e.count + 7) / 8);
    put16(blob, at + 20, collectionUsage.usage_page); // link collection's usage
    put16(blob, at + 22, collectionUsage.usage);
    put16(blob, at + P::EntryFirstUsage, e.first);
    put16(blob, at + P::EntryLastUsage, e.last);
}

} // namespace

std::vector<uint8_t> PreparsedDataBuilder::build(const ReportCollection &collection) const
{
    Block blocks[3]; // input, output, feature
    for (const auto &[id, fields] : collection.reports) {
        Block &block = blocks[id.type == ReportID::Type::Input    ? 0
                              : id.type == ReportID::Type::Output ? 1
                                                                  : 2];
        // Each report counts from its own start, and the id byte is reserved even when the id is
        // 0.
        uint32_t bit = 8; // after the report id byte
        for (const ReportField &field : fields)
            bit += splitField(field, static_cast<uint8_t>(id.id), bit, block.entries);
        // The length includes the id byte: 12 data bits end at bit 20, which makes 3 bytes.
        block.byteLength = std::max(block.byteLength, unsigned((bit + 7) / 8));
    }

    std::size_t total = 0;
    for (const Block &block : blocks)
        total += block.entries.size() + (block.entries.empty() ? 0 : unusedEntries);
    const std::size_t entriesEnd = PreparsedData::HeaderSize + total * PreparsedData::EntrySize;
    const std::size_t linkNodeSize = 16;
    std::vector<uint8_t> blob(entriesEnd + linkNodeSize, 0);

    // Exactly eight characters without the terminator, filling the bytes before the usage.
    std::memcpy(blob.data(), "HidP KDR", 8);
    put16(blob, PreparsedData::UsageOffset, collection.usage.usage);
    put16(blob, PreparsedData::UsagePageOffset, collection.usage.usage_page);

    std::size_t index = 0;
    for (int b = 0; b < 3; ++b) {
        std::size_t header = PreparsedData::BlockOffset + 8 * b;
        const std::vector<Entry> &entries = blocks[b].entries;
        std::size_t unused = entries.empty() ? 0 : unusedEntries;
        // With 3 input entries and 1 unused, input gets first 0, count 4, end 3, and the output
        // block starts at index 4.
        put16(blob, header + PreparsedData::BlockFirstOffset, unsigned(index));
        put16(blob, header + PreparsedData::BlockCountOffset, unsigned(entries.size() + unused));
        put16(blob, header + PreparsedData::BlockEndOffset, unsigned(index + entries.size()));
        put16(blob, header + PreparsedData::BlockByteLengthOffset, blocks[b].byteLength);
        for (const Entry &e : entries)
            writeEntry(blob, PreparsedData::HeaderSize + index++ * PreparsedData::EntrySize, e,
                       collection.usage);
        // Steps over the unused entries, keeping index in line with the total used to size the
        // blob.
        index += unused;
    }

    // One link collection node, the top-level collection itself.
    put16(blob, 40, unsigned(entriesEnd - PreparsedData::HeaderSize));
    put16(blob, 42, 1);
    put16(blob, entriesEnd, collection.usage.usage);
    put16(blob, entriesEnd + 2, collection.usage.usage_page);
    blob[entriesEnd + 12] = 1; // application collection
    return blob;
}

} // namespace HID
