#pragma once

// Pieces of text that the outputs of "tavlo hid" share.

#include "InputFile.h"

#include "hid/ReportDescriptor.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Descriptor and preparsed-data files are read with readSmallFile
// (InputFile.h), capped at 1 MiB.

// Four lowercase hexadecimal digits, as ids and usages are shown.
std::string hex4(unsigned value);

// The HID++ report types of ReportInfo flags: "HID++ reports: short, long",
// or "no HID++ reports".
std::string hidppReportTypes(uint32_t flags);

// A descriptor model read from a file: the descriptor dump and a line of
// HID++ report types, or with `json` the JSON object of DescriptorJson.h.
void printDescriptorModel(std::ostream &out, const HID::ReportDescriptor &descriptor, bool json);
