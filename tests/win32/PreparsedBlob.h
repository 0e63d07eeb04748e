#pragma once

// Hand-made preparsed-data blobs for the reconstruction tests: entries placed
// exactly as a case needs, each block followed by unused entries the way the
// driver's blobs are.

#include "hid/preparsed/PreparsedData.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace blob {

struct Entry
{
    uint16_t page;
    uint8_t reportID;
    uint32_t position; // bit position in the report
    uint16_t size;
    uint16_t count;
    uint32_t bits;
    uint16_t first;
    uint16_t last;
};

inline void put16(std::vector<uint8_t> &b, std::size_t at, unsigned v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Input, output and feature entries in that order; `unused` zero-filled
// entries after the last in use of each block.
inline std::vector<uint8_t> make(HID::Usage usage, const std::vector<Entry> &input,
                                 const std::vector<Entry> &output = {},
                                 const std::vector<Entry> &feature = {}, unsigned unused = 2)
{
    using P = HID::PreparsedData;
    const std::vector<Entry> *blocks[3] = {&input, &output, &feature};
    std::size_t total = input.size() + output.size() + feature.size() + 3 * unused;
    std::vector<uint8_t> b(P::HeaderSize + total * P::EntrySize, 0);
    std::memcpy(b.data(), "HidP KDR", 8);
    put16(b, P::UsageOffset, usage.usage);
    put16(b, P::UsagePageOffset, usage.usage_page);
    std::size_t index = 0;
    for (int k = 0; k < 3; ++k) {
        std::size_t header = P::BlockOffset + 8 * k;
        put16(b, header + P::BlockFirstOffset, unsigned(index));
        put16(b, header + P::BlockCountOffset, unsigned(blocks[k]->size() + unused));
        put16(b, header + P::BlockEndOffset, unsigned(index + blocks[k]->size()));
        for (const Entry &e : *blocks[k]) {
            std::size_t at = P::HeaderSize + index * P::EntrySize;
            put16(b, at + P::EntryUsagePage, e.page);
            b[at + P::EntryReportID] = e.reportID;
            b[at + P::EntryBitPosition] = uint8_t(e.position % 8);
            put16(b, at + P::EntryReportSize, e.size);
            put16(b, at + P::EntryReportCount, e.count);
            put16(b, at + P::EntryBytePosition, e.position / 8);
            for (int i = 0; i < 4; ++i)
                b[at + P::EntryDataBits + i] = uint8_t(e.bits >> (8 * i));
            put16(b, at + P::EntryFirstUsage, e.first);
            put16(b, at + P::EntryLastUsage, e.last);
            ++index;
        }
        index += unused;
    }
    return b;
}

} // namespace blob
