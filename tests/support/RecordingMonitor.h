#pragma once

// A DeviceMonitor that keeps what it is told, "+path" for an arrival and
// "-path" for a removal, in order; a test thread may wait for a number of
// them while run() delivers on another.
//
//   #include "support/RecordingMonitor.h"
//
//   RecordingMonitor monitor("sim:");   // only virtual devices
//   auto running = std::async(std::launch::async, [&] { monitor.run(); });
//   ASSERT_TRUE(monitor.waitFor(1));
//   EXPECT_THAT(monitor.events(), ElementsAre("+sim:kbd"));

#include "hid/DeviceMonitor.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class RecordingMonitor : public HID::DeviceMonitor
{
public:
    // Only paths that begin with `prefix` are kept (the machine's own
    // devices are left out with "sim:").
    explicit RecordingMonitor(std::string prefix = std::string()) : _prefix(std::move(prefix)) {}

    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _events;
    }

    // Waits up to ten seconds until `count` events have arrived.
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(10), [&] { return _events.size() >= count; });
    }

protected:
    void addDevice(const char *path) override { record('+', path); }
    void removeDevice(const char *path) override { record('-', path); }

private:
    void record(char what, const std::string &path)
    {
        if (path.compare(0, _prefix.size(), _prefix) != 0)
            return;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _events.push_back(what + path);
        }
        _changed.notify_all();
    }

    const std::string _prefix;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _events;
};
