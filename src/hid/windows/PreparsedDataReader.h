#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace HID {

// The preparsed data of every collection of the device that `path` names and
// that can be opened, in opening order: what RawDevice rebuilds its
// descriptor from, for users to send in with a report of a misread device.
std::vector<std::vector<uint8_t>> readPreparsedData(const std::string &path);

} // namespace HID
