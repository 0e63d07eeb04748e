#pragma once

#include "hid/virtual/VirtualDevice.h"
#include "hid/virtual/VirtualDeviceModel.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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

// One timed change of a scenario's devices.
struct ScenarioEvent
{
    enum class Action
    {
        Arrive,    // put on the bus (again)
        Leave,     // taken off the bus
        SwitchOn,  // answers again
        SwitchOff, // silent: takes reports and answers none
        Battery,   // its battery changes, and it says so
    };
    std::chrono::milliseconds at{0};    // after the scenario was loaded
    std::chrono::milliseconds every{0}; // 0: once; else again after every such time
    Action action = Action::Arrive;
    std::size_t device = 0;             // in the scenario's device list
    uint8_t index = 0xFF;               // switch, battery: 0xFF the device itself, 1 to 7 a receiver's device
    // Battery: the new level (percent) or millivolts, and the status (0
    // discharging, 1 charging, 3 full, 4 charging slowly).
    std::optional<uint8_t> level;
    std::optional<uint16_t> millivolts;
    uint8_t batteryStatus = 0;
};

// What a scenario text describes.
struct ScenarioContents
{
    std::vector<ScenarioDevice> devices;
    std::vector<ScenarioEvent> events;
};

// Limits of one scenario: the text's size (a file is read no further) and
// the number of devices.
constexpr std::size_t MaxScenarioBytes = 16 * 1024 * 1024;
constexpr std::size_t MaxScenarioDevices = 1024;
// Far deeper than any scenario needs; a file of nothing but brackets would
// otherwise cost the parser many times its size in memory.
constexpr std::size_t MaxScenarioDepth = 64;

// Reads the devices and events of a scenario text; throws ScenarioError.
ScenarioContents readScenario(const std::string &text, const std::string &origin);

} // namespace sim
