#pragma once

#include "sim/ScenarioDevice.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

// Applies the timed events of the scenarios loaded, on a thread of its own,
// until the process exits: devices arrive on the virtual bus and leave it,
// HID++ models switch on and off.
class ScenarioTimeline
{
public:
    // The one timeline, for the life of the process.
    static ScenarioTimeline &instance();
    ScenarioTimeline(const ScenarioTimeline &) = delete;
    ScenarioTimeline &operator=(const ScenarioTimeline &) = delete;

    // The events of a scenario loaded now, over its devices (an event names
    // one by its place in the list).
    void schedule(const std::vector<ScenarioEvent> &events,
                  const std::vector<std::shared_ptr<const ScenarioDevice>> &devices);
    // Drops the events still to come; one being applied ends first.
    void clear();
    // Ends the thread for good (an event being applied ends first) and
    // drops the events; none is scheduled afterwards. Done at exit, before
    // the statics the events use are destroyed.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Pending
    {
        Clock::time_point due;
        uint64_t order; // equal times in the order scheduled
        ScenarioEvent event;
        std::shared_ptr<const ScenarioDevice> device;
    };

    ScenarioTimeline() = default;
    void loop();
    static void apply(const ScenarioEvent &event, const ScenarioDevice &device);

    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<Pending> _pending; // a heap, earliest first
    uint64_t _next_order = 0;
    bool _applying = false;
    bool _stopped = false;
    std::thread _thread;
};

} // namespace sim
