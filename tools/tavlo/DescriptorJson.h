#pragma once

// The JSON form of a report descriptor model, shared by "tavlo hid
// --descriptor FILE --json" and "tavlo hid --preparsed FILE... --json":
//
//   {"collections": [{"usage_page": "FF00", "usage": "0001",
//                     "reports": [{"type": "Input"|"Output"|"Feature", "id": "10",
//                                  "fields": [{"flags": F, "count": C, "size": S,
//                                              "usages": [["FF00", "0001"], ...]}]}]}],
//    "hidpp_flags": N}
//
// A field whose usages are a range has "range": [[page, first], [page, last]]
// in place of "usages". Reports come in model order. Usages, pages and
// report ids are hexadecimal strings (JsonOutput.h), or with
// IdNotation::Numbers plain numbers as a scenario file's collections take
// them (tavlo record); flags, counts and sizes are plain numbers.

#include "hid/ReportDescriptor.h"

#include <nlohmann/json.hpp>

#include <cstdint>

enum class IdNotation
{
    Hex,
    Numbers,
};

nlohmann::ordered_json descriptorJson(const HID::ReportDescriptor &descriptor, uint32_t hidppFlags,
                                      IdNotation notation = IdNotation::Hex);

// The HID++ report types the descriptor check finds (ReportInfo flags),
// without the warnings it writes about the collections it skips.
uint32_t hidppFlagsQuietly(const HID::ReportDescriptor &descriptor);
