/*
 * Keeps one process-wide copy of the settings behind a mutex and hands it out by value, so a later
 * set() does not alter a copy already taken.
 */
#include "hid/linux/HidrawSettings.h"

#include <fcntl.h>

#include <mutex>

namespace HID {

namespace {

struct SharedSettings
{
    std::mutex mutex;
    HidrawSettings settings;
};

SharedSettings &shared()
{
    // Built on first use, so callers that run during static initialization find it ready.
    static SharedSettings instance;
    return instance;
}

} // namespace

HidrawSettings HidrawSettings::current()
{
    std::lock_guard<std::mutex> lock(shared().mutex);
    return shared().settings;
}

void HidrawSettings::set(HidrawSettings settings)
{
    std::lock_guard<std::mutex> lock(shared().mutex);
    shared().settings = std::move(settings);
}

void HidrawSettings::reset()
{
    set(HidrawSettings());
}

int HidrawSettings::open(const std::string &node) const
{
    if (openNode)
        return openNode(node);
    return ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

} // namespace HID
