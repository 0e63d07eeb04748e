#include "sim/ScenarioTimeline.h"

#include "hid/virtual/VirtualBus.h"
#include "misc/Log.h"
#include "misc/ProcessExit.h"
#include "sim/HidppModel.h"
#include "sim/Hidpp20Device.h"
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

// Stops the timeline's thread when the statics go at exit. Made once the
// thread starts, after the virtual bus: so it goes first, while the bus and
// everything else an event uses are still there.
struct StopAtExit
{
    ~StopAtExit()
    {
        if (threadsRunWhileStaticsGo())
            ScenarioTimeline::instance().stop();
    }
};

} // namespace

ScenarioTimeline &ScenarioTimeline::instance()
{
    // Never destroyed: where the system has ended the thread before the
    // statics go (a Windows DLL), it stays as the thread left it.
    static ScenarioTimeline *timeline = new ScenarioTimeline;
    return *timeline;
}

void ScenarioTimeline::schedule(const std::vector<ScenarioEvent> &events,
                                const std::vector<std::shared_ptr<const ScenarioDevice>> &devices)
{
    if (events.empty())
        return;
    const Clock::time_point loaded = Clock::now();
    HID::VirtualBus::instance(); // made before stopAtExit, so it goes after
    static StopAtExit stopAtExit;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopped)
            return;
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

void ScenarioTimeline::stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopped = true;
        _pending.clear();
        thread = std::move(_thread);
    }
    _cv.notify_all();
    if (!thread.joinable())
        return;
    // From inside an event the thread ends once it is back in the loop.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

void ScenarioTimeline::loop()
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        if (_stopped)
            return;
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
    case ScenarioEvent::Action::Battery: {
        std::shared_ptr<HID::VirtualDeviceModel> model = device.model;
        if (event.index != 0xFF) {
            auto receiver = std::dynamic_pointer_cast<Receiver>(device.model);
            model = receiver ? receiver->pairedModel(event.index) : nullptr;
        }
        auto battery = std::dynamic_pointer_cast<Hidpp20Device>(model);
        auto virtualDevice = bus.find(path);
        if (!battery || !virtualDevice)
            return;
        // A paired device's notification comes through its receiver, which
        // passes nothing on while it is switched off itself.
        if (event.index != 0xFF && !std::static_pointer_cast<HidppModel>(device.model)->online())
            return;
        Hidpp20Device::BatteryStep step{event.level, event.millivolts, event.batteryStatus};
        if (auto notification = battery->changeBattery(step, event.index))
            virtualDevice->queueInput(std::move(*notification));
        return;
    }
    }
}

} // namespace sim
