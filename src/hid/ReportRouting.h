#pragma once

#include "hid/ReportCollection.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace HID {

// Which collection of a device each report id is written through: the one
// that declares it. An id declared by two collections could not be routed,
// so it makes the device fail to open.
class ReportRouting
{
public:
    // Registers the report ids of the collection at `index`; throws
    // std::runtime_error "Same Report ID on different handle." when one of
    // them belongs to another collection already.
    void add(const ReportCollection &collection, std::size_t index);

    // The collection that declares the report id byte, or nullptr.
    const std::size_t *find(uint32_t id) const;

private:
    std::map<uint32_t, std::size_t> _owners;
};

} // namespace HID
