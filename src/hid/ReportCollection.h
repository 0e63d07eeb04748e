#pragma once

#include "hid/ReportField.h"
#include "hid/ReportID.h"
#include "hid/Usage.h"

#include <map>
#include <vector>

namespace HID {

// One top-level collection: its usage and every report it declares.
struct ReportCollection
{
    Usage usage;
    std::map<ReportID, std::vector<ReportField>> reports;

    friend bool operator==(const ReportCollection &a, const ReportCollection &b)
    {
        return a.usage == b.usage && a.reports == b.reports;
    }
    friend bool operator!=(const ReportCollection &a, const ReportCollection &b) { return !(a == b); }
};

} // namespace HID
