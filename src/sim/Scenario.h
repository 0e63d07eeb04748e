#pragma once

#include "sim/ScenarioError.h"

#include <string>
#include <vector>

namespace sim {

// Scenario files: JSON descriptions of virtual devices (receivers with their
// paired devices, HID++ 2.0 devices, plain HID devices) that are put on
// HID::VirtualBus, each at the path "sim:" + its name. The format is described
// in docs/scenarios.md.
//
// Loading is all or nothing: when any device of a file is wrong (or its name
// is taken on the bus), ScenarioError is thrown and no device is added.
class Scenario
{
public:
    // Loads the file and returns the paths of the devices added, in file order.
    // Its timed events follow from then on; a device whose first arrival
    // or leaving is an arrival comes with it.
    static std::vector<std::string> loadFile(const std::string &path);
    // The same for scenario text; `origin` names it in error messages.
    static std::vector<std::string> loadText(const std::string &text, const std::string &origin);
    // Drops every timed event still to come, of every scenario loaded.
    static void dropEvents();
    // Loads the file named by TAVLO_SIMULATE, the first time it is called in
    // the process; later calls do nothing (or throw the first call's error
    // again). Nothing happens when the variable is unset or empty.
    static void loadFromEnvironment();
};

} // namespace sim
