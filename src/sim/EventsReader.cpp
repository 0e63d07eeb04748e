// The timed events of a scenario: devices that arrive, leave, switch on and
// switch off at given times after the scenario is loaded.

#include "sim/ScenarioReaders.h"

#include "misc/Excerpt.h"
#include "sim/Hidpp20Device.h"
#include "sim/HidppModel.h"
#include "sim/Receiver.h"

namespace sim {

namespace {

// A day: later events are a mistake more likely than an intent.
constexpr uint64_t MaxEventMs = 24ull * 60 * 60 * 1000;
// readEvents compares the list's size with this bound before it reads an element, so an oversized
// list is refused as a whole.
constexpr std::size_t MaxEvents = 10000;

std::size_t deviceNamed(const ScenarioNode &node, const std::vector<ScenarioDevice> &devices)
{
    const std::string name = node.string();
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].info.name == name)
            return i;
    node.fail("no device named " + Excerpt::quoted(name) + " in the devices list");
}

// A switch applies to a HID++ model: the device itself, or the one paired in
// a receiver's slot.
void checkSwitch(const ScenarioNode &node, const ScenarioDevice &device, uint8_t index)
{
    if (index == 0xFF) {
        if (!std::dynamic_pointer_cast<HidppModel>(device.model))
            node.member("device").fail("a plain device cannot switch on or off");
        return;
    }
    auto receiver = std::dynamic_pointer_cast<Receiver>(device.model);
    if (!receiver)
        node.member("index").fail("only a receiver has devices at index 1 to 7");
    if (!receiver->pairedModel(index))
        node.member("index").fail("no device is paired at this index");
}

// A battery belongs to a HID++ 2.0 device: the device itself, or the one
// paired in a receiver's slot.
void checkBattery(const ScenarioNode &node, const ScenarioDevice &device, uint8_t index)
{
    std::shared_ptr<HID::VirtualDeviceModel> model = device.model;
    if (index != 0xFF) {
        auto receiver = std::dynamic_pointer_cast<Receiver>(device.model);
        if (!receiver)
            node.member("index").fail("only a receiver has paired devices");
        model = receiver->pairedModel(index);
        if (!model)
            node.member("index").fail("no device is paired at this index");
    }
    if (!std::dynamic_pointer_cast<Hidpp20Device>(model))
        node.member("device").fail("only a HID++ 2.0 device has a battery to change");
    if (!node.has("level") && !node.has("millivolts"))
        node.fail("a battery event gives \"level\" or \"millivolts\"");
}

} // namespace

std::vector<ScenarioEvent> readEvents(const ScenarioNode &node, const std::vector<ScenarioDevice> &devices)
{
    if (node.size() > MaxEvents)
        node.fail("at most " + std::to_string(MaxEvents) + " events in one scenario");
    std::vector<ScenarioEvent> events;
    for (std::size_t i = 0; i < node.size(); ++i) {
        const ScenarioNode e = node.element(i);
        e.requireObject();
        e.allowOnly({"at", "do", "device", "index", "every", "level", "millivolts", "status", "comment"});
        ScenarioEvent event;
        event.at = std::chrono::milliseconds(e.member("at").number(MaxEventMs));
        if (auto every = e.optional("every")) {
            event.every = std::chrono::milliseconds(every->number(MaxEventMs));
            if (event.every.count() == 0)
                every->fail("expected a number from 1 to " + std::to_string(MaxEventMs));
        }
        using Action = ScenarioEvent::Action;
        event.action = e.member("do").choice<Action>({{"arrive", Action::Arrive},
                                                      {"leave", Action::Leave},
                                                      {"switch-on", Action::SwitchOn},
                                                      {"switch-off", Action::SwitchOff},
                                                      {"battery", Action::Battery}});
        event.device = deviceNamed(e.member("device"), devices);
        const bool switching = event.action == ScenarioEvent::Action::SwitchOn ||
                               event.action == ScenarioEvent::Action::SwitchOff;
        const bool battery = event.action == ScenarioEvent::Action::Battery;
        if (auto index = e.optional("index")) {
            if (!switching && !battery)
                index->fail("only switch-on, switch-off and battery name an index");
            event.index = uint8_t(index->number(0xFF));
            if (event.index == 0 || (event.index > Receiver::LastPairedIndex && event.index != 0xFF))
                index->fail("expected 1 to 7 (a receiver's device) or 0xff (the device itself)");
        }
        if (switching)
            checkSwitch(e, devices[event.device], event.index);
        for (const char *member : {"level", "millivolts", "status"})
            if (!battery && e.has(member))
                e.member(member).fail("only a battery event gives this");
        if (battery) {
            checkBattery(e, devices[event.device], event.index);
            if (auto level = e.optional("level"))
                event.level = uint8_t(level->number(100));
            if (auto millivolts = e.optional("millivolts"))
                event.millivolts = uint16_t(millivolts->number(0xFFFF));
            if (auto status = e.optional("status"))
                event.batteryStatus = status->choice<uint8_t>(
                    {{"discharging", 0}, {"charging", 1}, {"full", 3}, {"charging-slowly", 4}});
        }
        events.push_back(event);
    }
    return events;
}

} // namespace sim
