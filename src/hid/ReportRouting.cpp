/*
 * Keeps the map from report id to collection index, filled by add() and queried by find().
 */
#include "hid/ReportRouting.h"

#include <stdexcept>

namespace HID {

void ReportRouting::add(const ReportCollection &collection, std::size_t index)
{
    for (const auto &report : collection.reports) {
        auto inserted = _owners.emplace(report.first.id, index);
        // Input 1 and Output 1 of one collection share an entry; another collection's 1 throws.
        if (!inserted.second && inserted.first->second != index)
            throw std::runtime_error("Same Report ID on different handle.");
    }
}

const std::size_t *ReportRouting::find(uint32_t id) const
{
    auto it = _owners.find(id);
    return it == _owners.end() ? nullptr : &it->second;
}

} // namespace HID
