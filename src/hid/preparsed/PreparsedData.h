#pragma once

#include "hid/ReportCollection.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace HID {

// The HID class driver's parsed form of one top-level collection (what
// HidD_GetPreparsedData hands out on Windows), decoded from a blob of known
// size. Layout, little-endian:
//   8: usage, 10: usage page of the collection;
//   16, 24, 32: input, output and feature blocks of four uint16 each: index of
//     the block's first capability entry, number of entries (including unused
//     ones after the last in use), index one past its last entry in use,
//     report byte length;
//   44: the capability entries, 104 bytes each.
class PreparsedData
{
public:
    static constexpr std::size_t HeaderSize = 44;
    static constexpr std::size_t EntrySize = 104;
    // Offsets inside the header and inside a capability entry.
    static constexpr std::size_t UsageOffset = 8;
    static constexpr std::size_t UsagePageOffset = 10;
    static constexpr std::size_t BlockOffset = 16; // + 8 * block
    static constexpr std::size_t BlockFirstOffset = 0;
    static constexpr std::size_t BlockCountOffset = 2;
    static constexpr std::size_t BlockEndOffset = 4;
    static constexpr std::size_t BlockByteLengthOffset = 6;
    static constexpr std::size_t EntryUsagePage = 0;
    static constexpr std::size_t EntryReportID = 2;
    static constexpr std::size_t EntryBitPosition = 3;
    static constexpr std::size_t EntryReportSize = 4;
    static constexpr std::size_t EntryReportCount = 6;
    static constexpr std::size_t EntryBytePosition = 8;
    static constexpr std::size_t EntryBitCount = 10;
    static constexpr std::size_t EntryDataBits = 12;
    static constexpr std::size_t EntryNextBytePosition = 16;
    static constexpr std::size_t EntryFirstUsage = 60;
    static constexpr std::size_t EntryLastUsage = 62;

    // One capability entry, as far as it is read.
    struct Capability
    {
        ReportID::Type type = ReportID::Type::Input;
        uint16_t usagePage = 0;
        uint8_t reportID = 0;
        int32_t position = 0; // bit position in the report
        uint16_t reportSize = 0;
        uint16_t reportCount = 0;
        uint32_t dataBits = 0;
        uint16_t firstUsage = 0;
        uint16_t lastUsage = 0;
    };

    // Decodes the blob. Throws std::runtime_error, without reading past
    // `size`, when the blob is too short for what its header declares.
    PreparsedData(const uint8_t *data, std::size_t size);

    const Usage &usage() const { return _usage; }
    // The entries in use: input, then output, then feature, each in the
    // platform's order.
    const std::vector<Capability> &capabilities() const { return _caps; }

    // Rebuilds the collection, merging the runs of entries that the platform
    // split one main item into. Inconsistent runs are logged (error,
    // "reportdesc") and merged as far as they go.
    ReportCollection collection() const;

private:
    Usage _usage;
    std::vector<Capability> _caps;
};

// The collection described by a preparsed-data blob; see PreparsedData.
inline ReportCollection reconstructCollection(const uint8_t *data, std::size_t size)
{
    return PreparsedData(data, size).collection();
}

} // namespace HID
