#pragma once

#include "hid/ReportDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace HID {

// Builds the report model from a raw HID report descriptor (HID 1.11), as
// the kernel exposes it in sysfs or as a device sends it:
// - one ReportCollection per top-level collection, with its usage;
// - one ReportField per Input, Output or Feature item, in declaration order,
//   with the item's data bits, report count and report size;
// - the usages as declared: a list of the Usage items (the page in effect
//   when each was declared, or the page of a 32-bit usage), or a range for a
//   lone Usage Minimum/Maximum pair; a mix of both becomes one list;
// - report id 0 for the reports of a descriptor that declares none.
// Global items obey Push and Pop; long items are skipped.
//
// Malformed input (an item running past the end, Pop without Push, an
// unbalanced collection, a main item outside any collection, report id 0 or
// above 255) throws std::runtime_error naming the problem and its offset.
// Nothing is read past `size`.
class DescriptorParser
{
public:
    static ReportDescriptor parse(const uint8_t *data, std::size_t size);
    static ReportDescriptor parse(const std::vector<uint8_t> &descriptor)
    {
        return parse(descriptor.data(), descriptor.size());
    }
};

} // namespace HID
