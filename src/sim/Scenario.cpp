#include "sim/Scenario.h"

#include "sim/ScenarioDevice.h"
#include "sim/ScenarioTimeline.h"

#include "hid/virtual/VirtualBus.h"
#include "misc/Environment.h"
#include "misc/Excerpt.h"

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

namespace {

// Whether the device waits for an event to arrive: its first arrival or
// leaving (by time, then file order) is an arrival.
bool arrivesLater(const std::vector<ScenarioEvent> &events, std::size_t device)
{
    const ScenarioEvent *first = nullptr;
    for (const ScenarioEvent &event : events) {
        if (event.device != device || (event.action != ScenarioEvent::Action::Arrive &&
                                       event.action != ScenarioEvent::Action::Leave))
            continue;
        if (!first || event.at < first->at)
            first = &event;
    }
    return first && first->action == ScenarioEvent::Action::Arrive;
}

} // namespace

std::vector<std::string> Scenario::loadText(const std::string &text, const std::string &origin)
{
    ScenarioContents contents = readScenario(text, origin);
    HID::VirtualBus &bus = HID::VirtualBus::instance();

    std::set<std::string> names;
    for (const ScenarioDevice &device : contents.devices) {
        if (!names.insert(device.info.name).second)
            throw ScenarioError(device.location + ": the name " + Excerpt::quoted(device.info.name) +
                                " is used twice");
        if (bus.find("sim:" + device.info.name))
            throw ScenarioError(device.location + ": a virtual device named " +
                                Excerpt::quoted(device.info.name) + " is already present");
    }

    std::vector<std::shared_ptr<const ScenarioDevice>> devices;
    for (ScenarioDevice &device : contents.devices)
        devices.push_back(std::make_shared<const ScenarioDevice>(std::move(device)));
    std::vector<std::string> added;
    try {
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (arrivesLater(contents.events, i))
                continue;
            auto virtualDevice = bus.add(devices[i]->info, devices[i]->model);
            added.push_back(virtualDevice->path());
            if (devices[i]->immediateTimeouts)
                virtualDevice->setImmediateTimeouts(true);
        }
    } catch (const std::exception &e) {
        // Someone else took a name meanwhile: leave the bus as it was.
        for (const std::string &path : added)
            bus.remove(path);
        throw ScenarioError(origin + ": " + e.what());
    }
    ScenarioTimeline::instance().schedule(contents.events, devices);
    return added;
}

void Scenario::dropEvents() { ScenarioTimeline::instance().clear(); }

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
