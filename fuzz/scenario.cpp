// A scenario file's text through the loader: parsed, checked, its devices put
// on the virtual bus and each opened once, then taken off the bus again.
//
// Input: the text of the file, nothing else. A ScenarioError is the loader
// refusing the text; any other exception, and a device the loader accepted
// that cannot be opened, is a finding.

#include "support/FuzzDevice.h"
#include "support/FuzzEnvironment.h"

#include "hid/RawDevice.h"
#include "hid/virtual/VirtualBus.h"
#include "sim/Scenario.h"
#include "sim/ScenarioError.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUpEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    fuzz::setLogging(false);
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> paths;
    try {
        paths = sim::Scenario::loadText(text, "fuzz.json");
    }
    catch (const sim::ScenarioError &e) {
        if (!*e.what())
            fuzz::finding("a scenario error without a message");
    }
    for (const std::string &path : paths) {
        try {
            HID::RawDevice device(path);
        }
        catch (const std::exception &) {
            fuzz::finding("an accepted scenario device that does not open");
        }
    }
    HID::VirtualBus::instance().clear();
    return 0;
}
