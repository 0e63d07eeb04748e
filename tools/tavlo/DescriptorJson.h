#pragma once

// The JSON form of a report descriptor model, shared by "tavlo hid
// --descriptor FILE --json" and "tavlo hid --preparsed FILE... --json":
//
//   {"ok": true,
//    "collections": [{"usage_page": "FF00", "usage": "0001",
//                     "reports": [{"type": "Input"|"Output"|"Feature", "id": "10",
//                                  "fields": [{"flags": F, "count": C, "size": S,
//                                              "usages": [["FF00", "0001"], ...]}]}]}],
//    "hidpp_flags": N}
//
// A field whose usages are a range has "range": [[page, first], [page, last]]
// in place of "usages". Reports come in model order. Usages, pages and
// report ids are hexadecimal strings (JsonOutput.h); flags, counts and
// sizes plain numbers.

#include "hid/ReportDescriptor.h"

#include <nlohmann/json.hpp>

#include <cstdint>

nlohmann::ordered_json descriptorJson(const HID::ReportDescriptor &descriptor, uint32_t hidppFlags);

// The HID++ report types the descriptor check finds (ReportInfo flags),
// without the warnings it writes about the collections it skips.
uint32_t hidppFlagsQuietly(const HID::ReportDescriptor &descriptor);
