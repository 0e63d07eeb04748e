#pragma once

#include "hid/virtual/VirtualDevice.h"
#include "hid/virtual/VirtualDeviceModel.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// One device read from a scenario, ready for HID::VirtualBus::add.
struct ScenarioDevice
{
    HID::VirtualDeviceInfo info;
    std::shared_ptr<HID::VirtualDeviceModel> model;
    bool immediateTimeouts = false;
    // Where the device's name stands, for errors found when adding it.
    std::string location; // "FILE:LINE: devices[N].name"
};

// Limits of one scenario: the text's size (a file is read no further) and
// the number of devices.
constexpr std::size_t MaxScenarioBytes = 16 * 1024 * 1024;
constexpr std::size_t MaxScenarioDevices = 1024;
// Far deeper than any scenario needs; a file of nothing but brackets would
// otherwise cost the parser many times its size in memory.
constexpr std::size_t MaxScenarioDepth = 64;

// Reads the devices of a scenario text; throws ScenarioError.
std::vector<ScenarioDevice> readScenario(const std::string &text, const std::string &origin);

} // namespace sim
