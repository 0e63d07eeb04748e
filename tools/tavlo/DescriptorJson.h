#pragma once

// The JSON form of a report descriptor model, shared by "tavlo hid
// --descriptor FILE --json" and "tavlo hid --preparsed FILE... --json":
//
//   {"collections": [{"usage_page": P, "usage": U,
//                     "reports": [{"type": "Input"|"Output"|"Feature", "id": N,
//                                  "fields": [{"flags": F, "count": C, "size": S,
//                                              "usages": [[page, id], ...]}]}]}],
//    "hidpp_flags": N}
//
// A field whose usages are a range has "range": [[page, first], [page, last]]
// in place of "usages". Reports come in model order; every number is a
// plain (decimal) JSON number.

#include "hid/ReportDescriptor.h"

#include <nlohmann/json.hpp>

#include <cstdint>

nlohmann::ordered_json descriptorJson(const HID::ReportDescriptor &descriptor, uint32_t hidppFlags);

// The HID++ report types the descriptor check finds (ReportInfo flags),
// without the warnings it writes about the collections it skips.
uint32_t hidppFlagsQuietly(const HID::ReportDescriptor &descriptor);
