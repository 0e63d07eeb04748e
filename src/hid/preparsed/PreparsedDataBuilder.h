#pragma once

#include "hid/ReportCollection.h"

#include <cstdint>
#include <vector>

namespace HID {

// Builds the preparsed data that the Windows HID class driver would hand out
// for a collection, in the layout PreparsedData reads: a main item with
// several usages becomes one capability entry per usage (array usages all at
// the item's position, variable usages one report size apart, highest
// position first), and each block ends with unused entries the way the
// driver's blobs do. Lets tests and device models give the Windows backend
// real-looking data.
struct PreparsedDataBuilder
{
    // Zero-filled entries counted after the last entry in use of every block
    // that has entries.
    unsigned unusedEntries = 1;

    std::vector<uint8_t> build(const ReportCollection &collection) const;
};

} // namespace HID
