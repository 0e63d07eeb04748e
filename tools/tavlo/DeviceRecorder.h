#pragma once

// tavlo record's reading of a device: one physical device, read through the
// library's protocol clients, described as one device of a scenario file
// (docs/scenarios.md). It only reads: the one request that changes a
// device's state is the hidden-features switch that --with-properties asks
// for, switched back on every way out.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace HIDPP {
class SimpleDispatcher;
}

struct RecordOptions
{
    // Only this device index (a receiver's paired device, or 0xff); every
    // device on the path when empty.
    std::optional<uint8_t> index;
    // Also the configurable properties (0x1806), with the hidden features on.
    bool withProperties = false;
    // Also run the library's own collectors (what list --battery and battery
    // read), so that a recorded exchange holds every request they make.
    bool libraryReads = false;
};

// The device `path` as one scenario device, named `name`. The dispatcher is
// open on `path`. Throws what the device throws where nothing sensible can
// be recorded (it went away); a part the device refuses or leaves
// unanswered is recorded as such.
nlohmann::ordered_json recordDevice(HIDPP::SimpleDispatcher &dispatcher, const std::string &name,
                                    const RecordOptions &options);

// A device without HID++ collections: identity and collections only.
nlohmann::ordered_json recordPlainDevice(const std::string &path, const std::string &name);

// The scenario name for the device at `path`: a virtual device keeps its
// name, any other is named after its product.
std::string scenarioName(const std::string &path, const std::string &product);
