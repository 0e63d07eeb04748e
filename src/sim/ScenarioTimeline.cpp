#include "sim/ScenarioTimeline.h"

#include "hid/virtual/VirtualBus.h"
#include "misc/Log.h"
#include "sim/HidppModel.h"
#include "sim/Receiver.h"

#include <algorithm>

namespace sim {

namespace {

struct Later
{
    template <typename P> bool operator()(const P &a, const P &b) const
    {
        return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
};

} // namespace

ScenarioTimeline &ScenarioTimeline::instance()
{
    // Never destroyed, its thread never joined: in a Windows DLL the system
    // ends the thread before the library's statics would go, and a join
    // there would never return. At exit the thread waits or ends with the
    // process.
    static ScenarioTimeline *timeline = new ScenarioTimeline;
    return *timeline;
}

void ScenarioTimeline::schedule(const std::vector<ScenarioEvent> &events,
                                const std::vector<std::shared_ptr<const ScenarioDevice>> &devices)
{
    if (events.empty())
        return;
    const Clock::time_point loaded = Clock::now();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const ScenarioEvent &event : events) {
            _pending.push_back({loaded + event.at, _next_order++, event, devices.at(event.device)});
            std::push_heap(_pending.begin(), _pending.end(), Later());
        }
        if (!_thread.joinable())
            _thread = std::thread([this] { loop(); });
    }
    _cv.notify_all();
}

void ScenarioTimeline::clear()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _pending.clear();
    // From inside an event (a bus listener) it cannot wait for itself.
    if (std::this_thread::get_id() != _thread.get_id())
        _cv.wait(lock, [this] { return !_applying; });
}

void ScenarioTimeline::loop()
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        if (_pending.empty()) {
            _cv.wait(lock);
            continue;
        }
        const Clock::time_point due = _pending.front().due;
        if (Clock::now() < due) {
            _cv.wait_until(lock, due);
            continue;
        }
        std::pop_heap(_pending.begin(), _pending.end(), Later());
        Pending next = std::move(_pending.back());
        _pending.pop_back();
        if (next.event.every.count() > 0) {
            _pending.push_back({next.due + next.event.every, _next_order++, next.event, next.device});
            std::push_heap(_pending.begin(), _pending.end(), Later());
        }
        // Without the lock: the bus's listeners run in it, and may load
        // another scenario.
        _applying = true;
        lock.unlock();
        try {
            apply(next.event, *next.device);
        }
        catch (const std::exception &e) {
            Log::error() << "Scenario event for sim:" << next.device->info.name << " failed: " << e.what()
                         << std::endl;
        }
        lock.lock();
        _applying = false;
        _cv.notify_all();
    }
}

void ScenarioTimeline::apply(const ScenarioEvent &event, const ScenarioDevice &device)
{
    HID::VirtualBus &bus = HID::VirtualBus::instance();
    const std::string path = "sim:" + device.info.name;
    switch (event.action) {
    case ScenarioEvent::Action::Arrive:
        if (!bus.find(path)) {
            auto added = bus.add(device.info, device.model);
            if (device.immediateTimeouts)
                added->setImmediateTimeouts(true);
        }
        return;
    case ScenarioEvent::Action::Leave:
        bus.remove(path);
        return;
    case ScenarioEvent::Action::SwitchOn:
    case ScenarioEvent::Action::SwitchOff: {
        const bool on = event.action == ScenarioEvent::Action::SwitchOn;
        if (event.index == 0xFF) {
            if (auto model = std::dynamic_pointer_cast<HidppModel>(device.model))
                model->setOnline(on);
        }
        else if (auto receiver = std::dynamic_pointer_cast<Receiver>(device.model)) {
            if (auto paired = receiver->pairedModel(event.index))
                paired->setOnline(on);
            // A receiver tells of the link change, as its notifications allow.
            auto notification = receiver->linkNotification(event.index);
            auto virtualDevice = bus.find(path);
            if (notification && virtualDevice)
                virtualDevice->queueInput(std::move(*notification));
        }
        return;
    }
    }
}

} // namespace sim
