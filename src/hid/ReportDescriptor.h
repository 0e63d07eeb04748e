#pragma once

#include "hid/ReportCollection.h"

#include <ostream>
#include <vector>

namespace HID {

// One element per opened top-level collection, in opening order.
using ReportDescriptor = std::vector<ReportCollection>;

// Writes the model in the text form of RawDevice's "reportdesc" log: per
// collection "Collection: <usage>", per report "- Report <type> <id>", per
// field its flags, count*size and usages; every line ends with std::endl.
void writeReportDescriptor(std::ostream &out, const ReportDescriptor &descriptor);

} // namespace HID
