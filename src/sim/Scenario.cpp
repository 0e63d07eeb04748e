#include "sim/Scenario.h"

#include "sim/ScenarioDevice.h"

#include "hid/virtual/VirtualBus.h"
#include "misc/Environment.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

namespace sim {

std::vector<std::string> Scenario::loadFile(const std::string &path)
{
    std::error_code status;
    if (std::filesystem::is_directory(utf8Path(path), status))
        throw ScenarioError(path + ": is a directory, not a scenario file");
    std::ifstream in(utf8Path(path), std::ios::binary);
    if (!in) {
        const int error = errno;
        throw ScenarioError(path + ": cannot open file: " + std::strerror(error));
    }
    // Read no further than one byte past the limit, which the reader then
    // refuses: the path may name a device or a pipe that never ends.
    std::string text;
    char buffer[65536];
    while (in && text.size() <= MaxScenarioBytes) {
        in.read(buffer, sizeof buffer);
        text.append(buffer, std::size_t(in.gcount()));
    }
    if (in.bad() || (!in.eof() && text.size() <= MaxScenarioBytes))
        throw ScenarioError(path + ": cannot read file");
    return loadText(text, path);
}

std::vector<std::string> Scenario::loadText(const std::string &text, const std::string &origin)
{
    std::vector<ScenarioDevice> devices = readScenario(text, origin);
    HID::VirtualBus &bus = HID::VirtualBus::instance();

    std::set<std::string> names;
    for (const ScenarioDevice &device : devices) {
        if (!names.insert(device.info.name).second)
            throw ScenarioError(device.location + ": the name \"" + device.info.name +
                                "\" is used twice");
        if (bus.find("sim:" + device.info.name))
            throw ScenarioError(device.location + ": a virtual device named \"" +
                                device.info.name + "\" is already present");
    }

    std::vector<std::string> added;
    try {
        for (ScenarioDevice &device : devices) {
            auto virtualDevice = bus.add(std::move(device.info), device.model);
            added.push_back(virtualDevice->path());
            if (device.immediateTimeouts)
                virtualDevice->setImmediateTimeouts(true);
        }
    } catch (const std::exception &e) {
        // Someone else took a name meanwhile: leave the bus as it was.
        for (const std::string &path : added)
            bus.remove(path);
        throw ScenarioError(origin + ": " + e.what());
    }
    return added;
}

void Scenario::loadFromEnvironment()
{
    static std::mutex mutex;
    static bool done = false;
    static std::optional<ScenarioError> failure;

    std::lock_guard<std::mutex> lock(mutex);
    if (done) {
        if (failure)
            throw *failure;
        return;
    }
    done = true;
    const std::string file = environmentVariable("TAVLO_SIMULATE").value_or("");
    if (file.empty())
        return;
    try {
        loadFile(file);
    } catch (const ScenarioError &e) {
        failure = e;
        throw;
    } catch (const std::exception &e) {
        // Anything else is remembered the same way, so that later calls do
        // not return as if the file had been loaded.
        failure = ScenarioError(file + ": " + e.what());
        throw *failure;
    }
}

} // namespace sim
