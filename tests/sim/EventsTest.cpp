// Scenario events: devices that arrive, leave, switch off and on at given
// times after loading, and the errors of the "events" list.

#include "hid/RawDevice.h"
#include "sim/Hidpp20Device.h"
#include "sim/HidppModel.h"
#include "sim/Receiver.h"
#include "sim/Scenario.h"

#include "hid/virtual/VirtualBus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using sim::Scenario;
using sim::ScenarioError;
using testing::ElementsAre;

namespace {

// The text stops right after "events": so that each test can add its own list. The names come back
// as bus paths such as "sim:ev-headset". The receiver has room for two devices but only index 2 is
// taken, and the cases about an empty index depend on that.
const std::string Devices = R"({"devices": [
  {"kind": "receiver", "name": "ev-receiver", "maxDevices": 2,
   "paired": [{"index": 2, "deviceName": "Ev Mouse"}]},
  {"kind": "hidpp20", "name": "ev-headset"},
  {"kind": "plain", "name": "ev-keyboard"}],
 "events": )";

// The argument is the whole value of "events", brackets included, so a test can also pass
// something that is not a list.
std::string scenario(const std::string &events) { return Devices + events + "}"; }

// The device list is the same valid one in each case, so a refusal can only come from the events.
// Loading has to throw a ScenarioError whose text names the event by its position and, where there
// is one, the field.
TEST(ScenarioEventErrors, NameTheEventAndItsField)
{
    struct Case
    {
        std::string events;
        // A part of the message that must appear, not the whole of it.
        std::string error;
    };
    // Neighbouring cases separate errors that are easy to mix up. Index 8 lies outside the allowed
    // numbers, while 7 is allowed but has nothing paired. Index 1 would fit in the receiver's two
    // places and is empty all the same, so it gets the same message as 7. The time limit is tested
    // one past its end, with 86400001.
    const Case cases[] = {
        {R"({})", "expected a list"},
        {R"([{"do": "arrive", "device": "ev-headset"}])", "events[0]: missing field \"at\""},
        {R"([{"at": 1, "do": "explode", "device": "ev-headset"}])",
         "events[0].do: expected \"arrive\", \"leave\", \"switch-on\", \"switch-off\" or \"battery\""},
        {R"([{"at": 1, "do": "leave", "device": "ev-mouse"}])",
         "events[0].device: no device named \"ev-mouse\" in the devices list"},
        {R"([{"at": 1, "do": "leave", "device": "ev-headset", "index": 1}])",
         "events[0].index: only switch-on, switch-off and battery name an index"},
        {R"([{"at": 1, "do": "battery", "device": "ev-keyboard", "level": 5}])",
         "events[0].device: only a HID++ 2.0 device has a battery to change"},
        {R"([{"at": 1, "do": "battery", "device": "ev-headset", "status": "charging"}])",
         "events[0]: a battery event gives \"level\" or \"millivolts\""},
        {R"([{"at": 1, "do": "battery", "device": "ev-headset", "level": 101}])",
         "events[0].level: expected a number from 0 to 100"},
        {R"([{"at": 1, "do": "leave", "device": "ev-headset", "level": 5}])",
         "events[0].level: only a battery event gives this"},
        {R"([{"at": 1, "do": "switch-off", "device": "ev-receiver", "index": 8}])",
         "events[0].index: expected 1 to 7 (a receiver's device) or 0xff (the device itself)"},
        {R"([{"at": 1, "do": "switch-off", "device": "ev-receiver", "index": 7}])",
         "events[0].index: no device is paired at this index"},
        {R"([{"at": 1, "do": "switch-off", "device": "ev-receiver", "index": 1}])",
         "events[0].index: no device is paired at this index"},
        {R"([{"at": 1, "do": "switch-off", "device": "ev-headset", "index": 2}])",
         "events[0].index: only a receiver has devices at index 1 to 7"},
        {R"([{"at": 1, "do": "switch-off", "device": "ev-keyboard"}])",
         "events[0].device: a plain device cannot switch on or off"},
        {R"([{"at": 1, "every": 0, "do": "leave", "device": "ev-headset"}])",
         "events[0].every: expected a number from 1 to 86400000"},
        {R"([{"at": 86400001, "do": "leave", "device": "ev-headset"}])",
         "events[0].at: expected a number from 0 to 86400000"},
        {R"([{"at": 1, "do": "leave", "device": "ev-headset", "when": 2}])", "events[0].when: unknown field"},
    };
    for (const Case &c : cases) {
        try {
            Scenario::loadText(scenario(c.events), "e.json");
            // Reaching this line means that the faulty list was accepted. The test notes it and
            // goes on, so one run shows all such cases.
            ADD_FAILURE() << "loaded: " << c.events;
        }
        catch (const ScenarioError &e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.error), std::string::npos) << what;
        }
        // Loading is all or nothing: a fault in the events must not leave the valid devices on the
        // bus. The check also needs a bus that was empty before the test.
        EXPECT_TRUE(HID::VirtualBus::instance().paths().empty()) << c.events;
        // If a case did load by mistake, its events must not go on into the next case.
        Scenario::dropEvents();
    }
}

// What the bus reports, as "+path" and "-path", with a way to wait for it.
class BusChanges
{
public:
    // Subscribing hands out a pointer to this object, so it must stay where it is until the
    // destructor has unsubscribed.
    BusChanges()
        : _id(HID::VirtualBus::instance().subscribe([this](const std::string &path, bool added) {
              // A report can come from the thread that runs the events while the test's thread
              // reads the list, so both take the lock.
              std::lock_guard<std::mutex> lock(_mutex);
              _lines.push_back((added ? "+" : "-") + path);
              _cv.notify_all();
          }))
    {
    }
    ~BusChanges() { HID::VirtualBus::instance().unsubscribe(_id); }

    // Returns as soon as at least `count` lines are there, or after ten seconds with what has come
    // so far. A missing event therefore shows as a mismatch in the test instead of a hang. The
    // result can be longer than `count`, and it is a copy made under the lock.
    std::vector<std::string> waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _cv.wait_for(lock, 10s, [&] { return _lines.size() >= count; });
        return _lines;
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<std::string> _lines;
    // Must stay the last member. Members are initialised in the order of their declaration, so the
    // mutex, the condition variable and the list exist before the subscription whose callback uses
    // them.
    int _id;
};

class ScenarioEventsThreads : public testing::Test
{
protected:
    ~ScenarioEventsThreads() override
    {
        // The events go first: an arrival that fired after the bus was cleared would put a device
        // back for the next test to find.
        Scenario::dropEvents();
        HID::VirtualBus::instance().clear();
    }
};

TEST_F(ScenarioEventsThreads, DevicesArriveAndLeaveInTheOrderOfTheirTimes)
{
    // Subscribed before loading, since loading itself reports the first two devices.
    BusChanges changes;
    // The headset's first event is an arrival: it is not there before it.
    std::vector<std::string> added = Scenario::loadText(scenario(R"([
        {"at": 40, "do": "leave", "device": "ev-headset"},
        {"at": 20, "do": "arrive", "device": "ev-headset"},
        {"at": 30, "do": "leave", "device": "ev-keyboard"}])"),
                                                        "e.json");
    EXPECT_THAT(added, ElementsAre("sim:ev-receiver", "sim:ev-keyboard"));
    // Two lines come from loading and three from the events. The list gives the times as 40, 20,
    // 30, but they must take effect as 20, 30, 40: headset in, keyboard out, headset out.
    EXPECT_THAT(changes.waitFor(5), ElementsAre("+sim:ev-receiver", "+sim:ev-keyboard", "+sim:ev-headset",
                                                "-sim:ev-keyboard", "-sim:ev-headset"));
}

TEST_F(ScenarioEventsThreads, APairedDeviceSwitchesOffAndOnAgain)
{
    Scenario::loadText(scenario(R"([
        {"at": 10, "do": "switch-off", "device": "ev-receiver", "index": 2},
        {"at": 30, "do": "switch-on", "device": "ev-receiver", "index": 2},
        {"at": 40, "do": "leave", "device": "ev-headset"}])"),
                       "e.json");
    auto device = HID::VirtualBus::instance().find("sim:ev-receiver");
    // The cast relies on "ev-receiver" being of kind receiver, and 2 is the index of its one
    // paired device.
    auto paired = static_cast<sim::Receiver *>(device->model())->pairedModel(2);
    // Starts with the state before the switch-off at 10 ms; the loop then adds an entry only when
    // the state differs from the last one. It looks about once a millisecond, and the device is
    // off from 10 to 30 ms, so the gap is wide enough to be seen. Ten seconds bound the wait if a
    // change never comes.
    std::vector<bool> seen{paired->online()};
    for (auto until = std::chrono::steady_clock::now() + 10s;
         seen.size() < 3 && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(1ms))
        if (paired->online() != seen.back())
            seen.push_back(paired->online());
    EXPECT_THAT(seen, ElementsAre(true, false, true));
}

TEST_F(ScenarioEventsThreads, RepeatedEventsComeAgainAfterTheirPeriod)
{
    // Has to be in place before loading, because the slice below counts on the two lines that
    // loading adds.
    BusChanges changes;
    Scenario::loadText(scenario(R"([
        {"at": 0, "every": 20, "do": "arrive", "device": "ev-headset"},
        {"at": 10, "every": 20, "do": "leave", "device": "ev-headset"}])"),
                       "e.json");
    // Arrivals are due at 0, 20 and 40 ms and departures at 10, 30 and 50 ms. Six lines are the
    // two devices added by loading and two full rounds of the headset.
    std::vector<std::string> lines = changes.waitFor(6);
    // Stops the test here if lines are missing, since the iterators below would run past the end.
    // More than six lines are fine, as the events keep repeating.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 2, lines.begin() + 6),
                ElementsAre("+sim:ev-headset", "-sim:ev-headset", "+sim:ev-headset", "-sim:ev-headset"));
}

// A battery event changes what the device answers and sends the
// notification of its battery feature, through its receiver for a paired
// device.
TEST_F(ScenarioEventsThreads, ABatteryEventIsAnsweredAndAnnounced)
{
    // Has its own device list, because the shared one gives the mouse no battery. The voltage
    // starts at 3900 so that 3700 can only come from the event.
    Scenario::loadText(R"({"devices": [
        {"kind": "receiver", "name": "ev-receiver", "maxDevices": 2,
         "paired": [{"index": 2, "deviceName": "Ev Mouse", "battery": {"voltage": 3900}}]}],
      "events": [{"at": 10, "do": "battery", "device": "ev-receiver", "index": 2,
                  "millivolts": 3700, "status": "charging"}]})",
                       "e.json");
    auto device = HID::VirtualBus::instance().find("sim:ev-receiver");
    // Opened on the receiver's path, as the paired mouse has none of its own on the bus.
    HID::RawDevice raw("sim:ev-receiver");
    uint8_t report[64];
    const int n = raw.readReport(report, sizeof report, 5000);
    // Twenty bytes make a long report. The comparison below leaves out byte 0, the report id.
    ASSERT_EQ(n, 20);
    // Index 2, the battery feature's index (0x1004 at 3 for a device with a
    // battery and no features listed), function 0 with software id 0, its
    // state of charge, levels and status: charging.
    EXPECT_EQ(std::vector<uint8_t>(report + 1, report + 8),
              (std::vector<uint8_t>{0x02, 0x03, 0x00, 100, 0x08, 0x01, 0x01}));
    auto paired = std::static_pointer_cast<sim::Hidpp20Device>(
        static_cast<sim::Receiver *>(device->model())->pairedModel(2));
    // The notification alone would not show that later answers change too, so the model's own
    // state is checked as well.
    EXPECT_EQ(paired->state().voltage, 3700);
}

// At exit the timeline's thread is stopped before the statics go: a
// witness made before the events start goes after the timeline's stop and
// the bus, and sees the headset's events no more.
TEST(ScenarioExitThreads, EventsEndBeforeTheStaticsGo)
{
    // In this style the child process starts the test program anew instead of continuing a copy of
    // a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct Witness
            {
                // Shared ownership keeps the headset alive after the bus has let go of it, so the
                // destructor can still look at it.
                std::shared_ptr<HID::VirtualDevice> headset;
                // Runs while the statics are being destroyed and watches for at least 50 ms. The
                // events switch the headset about every millisecond, so a timeline still running
                // would be noticed. It leaves through _Exit, because calling std::exit again
                // during an exit is undefined; code 3 then fails the expected 0.
                ~Witness()
                {
                    auto *model = static_cast<sim::HidppModel *>(headset->model());
                    const bool online = model->online();
                    for (int i = 0; i < 50; ++i, std::this_thread::sleep_for(1ms))
                        if (model->online() != online)
                            std::_Exit(3);
                }
            };
            static Witness witness;
            Scenario::loadText(scenario(R"([
                {"at": 0, "every": 2, "do": "switch-off", "device": "ev-headset"},
                {"at": 1, "every": 2, "do": "switch-on", "device": "ev-headset"}])"),
                               "e.json");
            witness.headset = HID::VirtualBus::instance().find("sim:ev-headset");
            auto *model = static_cast<sim::HidppModel *>(witness.headset->model());
            int changes = 0;
            for (bool online = model->online(); changes < 4; std::this_thread::sleep_for(100us))
                if (model->online() != online) {
                    online = !online;
                    // Exit only after four changes: they prove that the events were running,
                    // without which a quiet headset at exit would prove nothing.
                    ++changes;
                }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
