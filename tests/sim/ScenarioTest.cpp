// Scenario files: what they put on the bus, and the errors that name the
// file, the line and the field.

#include "Wire.h"

#include "sim/Hidpp10Device.h"
#include "sim/Hidpp20Device.h"
#include "sim/LineIndex.h"
#include "sim/PlainDevice.h"
#include "sim/Receiver.h"
#include "sim/Scenario.h"

#include "hid/virtual/VirtualBus.h"
#include "hidpp/Device.h"
#include "hidpp/SimpleDispatcher.h"
#include "hidpp10/Device.h"
#include "hidpp10/IReceiver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace simtest;
using sim::Hidpp20Device;
using sim::Scenario;
using sim::ScenarioError;

namespace {

// The examples are found from the path the compiler was given for this source, cut at its last
// "/tests/", so that path must contain it. Source must stay above Examples: these constants are
// initialized in the order they are defined.
const std::string Source = __FILE__;
const std::string Examples = Source.substr(0, Source.rfind("/tests/")) + "/examples/";

// The stream is a temporary, destroyed at the end of its statement, so the file is flushed and
// closed before the path is returned. A second call with the same name overwrites the file.
std::string writeTemp(const std::string &name, const std::string &text)
{
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

// Returns the error text of a scenario held in memory, or "(loaded)" when it is accepted. Devices
// that do load leave the bus at once, so the next case can use the same names. The result is a
// std::string because the text behind what() goes away with the exception.
std::string errorOf(const std::string &text)
{
    try {
        for (const std::string &path : Scenario::loadText(text, "t.json"))
            HID::VirtualBus::instance().remove(path);
    } catch (const ScenarioError &e) {
        return e.what();
    }
    return "(loaded)";
}

// Null either when no device has that path or when its model is of another type. The pointer does
// not own the model, so it must not be used after the device has been removed from the bus.
template <typename Model>
Model *modelAt(const std::string &path)
{
    auto device = HID::VirtualBus::instance().find(path);
    return device ? dynamic_cast<Model *>(device->model()) : nullptr;
}

// The bus is one object for the whole process, so a device left on it would clash by name with a
// later load. Tests store the paths they loaded in added, and TearDown removes them, also after a
// failed ASSERT has ended the test early.
class ScenarioLoad : public ::testing::Test
{
protected:
    void TearDown() override { removeAdded(); }
    // Also called between two loads in one test. Clearing the list keeps TearDown from removing
    // the same paths a second time.
    void removeAdded()
    {
        for (const std::string &path : added)
            HID::VirtualBus::instance().remove(path);
        added.clear();
    }
    std::vector<std::string> added;
};

TEST_F(ScenarioLoad, DeskExample)
{
    added = Scenario::loadFile(Examples + "desk.json");
    ASSERT_EQ(added, (std::vector<std::string>{"sim:desk-receiver", "sim:nordlys-receiver", "sim:aurora-headset",
                                               "sim:aurora-h5", "sim:basic-keyboard"}));
    auto *receiver = modelAt<sim::Receiver>("sim:desk-receiver");
    ASSERT_TRUE(receiver);
    ASSERT_TRUE(receiver->paired(1));
    ASSERT_TRUE(receiver->paired(2));
    // Slot 3: an older HID++ 1.0 device, no HID++ 2.0 model.
    EXPECT_FALSE(receiver->paired(3));
    EXPECT_TRUE(std::dynamic_pointer_cast<sim::Hidpp10Device>(receiver->pairedModel(3)));
    EXPECT_FALSE(receiver->pairedModel(4));
    auto *newer = modelAt<sim::Receiver>("sim:nordlys-receiver");
    ASSERT_TRUE(newer);
    EXPECT_TRUE(newer->paired(1) && newer->paired(4));
    EXPECT_EQ(receiver->paired(1)->state().name, "Fjell Mouse M42");
    auto *headset = modelAt<Hidpp20Device>("sim:aurora-headset");
    ASSERT_TRUE(headset);
    EXPECT_EQ(headset->reportTypes(), Hidpp20Device::Long);
    EXPECT_EQ(headset->state().features.size(), 7u);
    EXPECT_TRUE(modelAt<sim::PlainDevice>("sim:basic-keyboard"));
    EXPECT_EQ(HID::VirtualBus::instance().find("sim:basic-keyboard")->info().vendorID, 0x1209);
}

TEST_F(ScenarioLoad, FieldsReachTheModels)
{
    // Numbers appear both as JSON numbers and as hexadecimal strings, and some lists are shorter
    // than the arrays they fill, so one load covers the conversions and the padding checked below.
    added = Scenario::loadText(R"({"devices": [{
        "kind": "hidpp20", "name": "scenario-fields", "protocol": "2.0",
        "deviceName": "Pad", "deviceType": "trackpad", "unitId": "0x01020304",
        "transports": ["btle", "usb"], "modelIds": [1, "0xB0B0"],
        "firmware": [{"type": "softdevice", "prefix": "SD", "build": 300, "active": false,
                      "extra": [1, 2]}],
        "battery": {"voltage": 3700, "flags": "0x80"},
        "hiddenFeatures": 1,
        "deviceProperties": {"nameCount": 20, "name": "Pad", "needHiddenFeatures": false,
                             "values": {"1": 9, "5": "Pad-14", "7:2": [1, 2, 3]}},
        "dfu": {"status": 2, "script": [5, {"status": 3, "notify": [4, 1], "delayMs": 7}]},
        "features": [{"id": "0x1001", "index": 9, "hidden": true, "version": 2}],
        "knobs": {"latencyMs": 3, "drop": {"every": 4, "requests": [2]}, "wrongLength": [1],
                  "wrongReportId": true, "interleave": 2}
    }]})",
                              "fields.json");
    auto *model = modelAt<Hidpp20Device>("sim:scenario-fields");
    ASSERT_TRUE(model);
    const Hidpp20Device::Config c = model->state();
    EXPECT_EQ(c.protocolMajor, 2);
    // The words count from 0 in the order the error text for an unknown type lists them: keyboard
    // 0, remote-control 1, numpad 2, mouse 3, trackpad 4.
    EXPECT_EQ(c.type, 4);
    EXPECT_EQ(c.unitID, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    // The transports are one bit each in the order bt, btle, wp, usb: btle gives 0x02 and usb
    // 0x08, together 0x0A.
    EXPECT_EQ(c.transports, 0x0A);
    EXPECT_EQ(c.modelIDs, (std::array<uint16_t, 3>{1, 0xB0B0, 0}));
    ASSERT_EQ(c.firmware.size(), 1u);
    EXPECT_EQ(c.firmware[0].type, 5);
    EXPECT_EQ(c.firmware[0].active, 0);
    EXPECT_EQ(c.firmware[0].extra, (std::array<uint8_t, 5>{1, 2, 0, 0, 0}));
    EXPECT_EQ(c.voltageFlags, 0x80);
    // No field of that name is in the scenario: the 9 comes from device property 1.
    EXPECT_EQ(c.extendedModelID, 9);
    // A key without a colon has 0 as its second number, and "7:2" is read as 7 and 2. Both values
    // are filled with zeros to 14 bytes: "Pad-14" has 6, so 8 zeros follow.
    EXPECT_EQ((c.properties.at({5, 0})), (Bytes{'P', 'a', 'd', '-', '1', '4', 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ((c.properties.at({7, 2})).size(), 14u);
    // A script step may be a bare status, like the 5, or an object that adds notifications and a
    // delay.
    ASSERT_EQ(c.dfuScript.size(), 2u);
    EXPECT_EQ(c.dfuScript[1].notify, (std::vector<uint8_t>{4, 1}));
    EXPECT_EQ(c.dfuScript[1].delay, std::chrono::milliseconds(7));
    ASSERT_EQ(c.features.size(), 1u);
    EXPECT_TRUE(c.features[0].hidden);
    const sim::Knobs k = model->knobs();
    EXPECT_EQ(k.latency, std::chrono::milliseconds(3));
    // The list and the interval add up: request 2 is listed, 8 is a multiple of 4, and 3 is
    // neither.
    EXPECT_TRUE(k.drop.contains(2) && k.drop.contains(8) && !k.drop.contains(3));
    EXPECT_TRUE(k.wrongLength.contains(1) && !k.wrongLength.contains(2));
    EXPECT_TRUE(k.wrongReportID.all);
    EXPECT_EQ(k.interleave, 2u);
    EXPECT_EQ(HID::VirtualBus::instance().find("sim:scenario-fields")->info().bus, HID::Bus::USB);
}

// The knobs of devices that leave or answer late or short, by request or by
// the feature and function called.
TEST_F(ScenarioLoad, FaultKnobsByRequestOrByFunction)
{
    // A knob is aimed either by a list of request numbers or by a feature, with or without a
    // function. The first device uses all three forms; the paired one leaves out "as" to show its
    // default, switched off.
    added = Scenario::loadText(R"({"devices": [
      {"kind": "hidpp20", "name": "scenario-leaving",
       "knobs": {"leave": {"at": {"feature": "0x1806", "function": 5}, "as": "unplugged"},
                 "late": {"at": [3], "byMs": 12000}, "shortAnswer": {"feature": "0x1001"}}},
      {"kind": "receiver", "name": "scenario-link", "notificationFlags": "0x000100",
       "paired": [{"index": 1, "knobs": {"leave": {"at": [7]}}}]}
    ]})",
                               "knobs.json");
    const sim::Knobs k = modelAt<Hidpp20Device>("sim:scenario-leaving")->knobs();
    // Aimed at a call, the knob needs no matching request number. Another function of the same
    // feature does not match, and neither does a request number with no call beside it.
    EXPECT_TRUE(k.leaveAt.contains(1, sim::FeatureCall{0x1806, 5}));
    EXPECT_FALSE(k.leaveAt.contains(1, sim::FeatureCall{0x1806, 4}));
    EXPECT_FALSE(k.leaveAt.contains(1));
    EXPECT_EQ(k.leaving, sim::Leaving::Unplugged);
    EXPECT_TRUE(k.late.contains(3));
    EXPECT_EQ(k.lateBy, std::chrono::milliseconds(12000));
    // With no function in the scenario the feature alone decides, so function 2 matches.
    EXPECT_TRUE(k.shortAnswer.contains(9, sim::FeatureCall{0x1001, 2}));
    auto *receiver = modelAt<sim::Receiver>("sim:scenario-link");
    EXPECT_EQ(receiver->notificationFlags(), 0x000100u);
    const sim::Knobs paired = receiver->pairedModel(1)->knobs();
    EXPECT_TRUE(paired.leaveAt.contains(7));
    EXPECT_EQ(paired.leaving, sim::Leaving::SwitchedOff);

    // Half-given knobs are refused rather than filled with a default: a delay without its length,
    // or a function without its feature. The path in the message leads down to the knob or field
    // concerned.
    EXPECT_EQ(errorOf(R"({"devices": [{"kind": "hidpp20", "name": "x", "knobs": {"late": {"at": true}}}]})"),
              "t.json:1: devices[0].knobs.late: missing field \"byMs\"");
    EXPECT_EQ(errorOf(R"({"devices": [{"kind": "hidpp20", "name": "x", "knobs": {"drop": {"function": 1}}}]})"),
              "t.json:1: devices[0].knobs.drop.function: a function needs its \"feature\"");
    EXPECT_EQ(errorOf(R"({"devices": [{"kind": "hidpp20", "name": "x", "knobs": {"leave": {"at": [1], "as": "gone"}}}]})"),
              "t.json:1: devices[0].knobs.leave.as: expected \"switched-off\" or \"unplugged\"");
}

// The fields of newer receivers, older paired devices, the battery features
// 0x1000, 0x1004 and 0x1F20, feature flags and the bus; the defaults of those
// left out.
TEST_F(ScenarioLoad, ReceiverLayoutsOlderDevicesAndBatteryFields)
{
    added = Scenario::loadText(R"({"devices": [
      {"kind": "receiver", "name": "scenario-newer", "layout": "0x5n", "receiverInfo": false,
       "paired": [{"index": 2, "kind": "hidpp10", "pairedName": "Old", "wirelessProductId": "0x1024"},
                  {"index": 3, "deviceName": "A name of many bytes",
                   "features": [{"id": "0x1f20", "index": 4, "engineering": true}],
                   "battery": {"adcFlags": 3, "adcError": 5, "nextLevel": 40, "supportedLevels": 7,
                               "capabilities": 1}}]},
      {"kind": "hidpp20", "name": "scenario-bt", "bus": "bluetooth", "firmware": [{}]}
    ]})",
                               "newer.json");
    auto *receiver = modelAt<sim::Receiver>("sim:scenario-newer");
    ASSERT_TRUE(receiver);
    EXPECT_TRUE(std::dynamic_pointer_cast<sim::Hidpp10Device>(receiver->pairedModel(2)));
    // Its kind defaults to 0: it has no HID++ 2.0 device type.
    HIDPP::SimpleDispatcher reader("sim:scenario-newer");
    // Direct addresses the receiver itself, whose pairing register holds what is known of the
    // device at index 2.
    HIDPP10::Device receiverDevice(&reader, HIDPP::DeviceIndex::Direct);
    // Starts at a value other than the expected one, so the 0 below shows that the call wrote it.
    uint8_t kind = 0xEE;
    HIDPP10::IReceiver(&receiverDevice).readIndexedPairingInfo(2, &kind, nullptr, nullptr);
    EXPECT_EQ(kind, 0);
    auto paired = receiver->paired(3);
    ASSERT_TRUE(paired);
    const Hidpp20Device::Config c = paired->state();
    ASSERT_EQ(c.features.size(), 1u);
    EXPECT_TRUE(c.features[0].engineering);
    EXPECT_FALSE(c.features[0].hidden);
    EXPECT_EQ(c.adcFlags, 3);
    EXPECT_EQ(c.adcError, 5);
    EXPECT_EQ(c.nextLevel, 40);
    EXPECT_EQ(c.supportedLevels, 7);
    EXPECT_EQ(c.batteryCapabilities, 1);

    const Hidpp20Device::Config bt = modelAt<Hidpp20Device>("sim:scenario-bt")->state();
    EXPECT_EQ(HID::VirtualBus::instance().find("sim:scenario-bt")->info().bus, HID::Bus::Bluetooth);
    // A firmware entity is active unless it says otherwise.
    ASSERT_EQ(bt.firmware.size(), 1u);
    EXPECT_EQ(bt.firmware[0].active, 1);
    // Left out of the scenario, these battery fields take defaults that differ from the values
    // given for the paired device above, so the two sets of checks cannot pass on the same
    // numbers.
    EXPECT_EQ(bt.supportedLevels, 0x0F);
    EXPECT_EQ(bt.batteryCapabilities, 3);
    EXPECT_EQ(bt.adcFlags, 1);
    EXPECT_EQ(bt.adcError, 0);

    // The newer layout's name piece holds 13 bytes: the wire shows it.
    HIDPP::SimpleDispatcher dispatcher("sim:scenario-newer");
    HIDPP::Device device(&dispatcher, HIDPP::DeviceIndex(3));
    // The text starts at byte 7 of a 20-byte report, which leaves 13: "A name of man" is the first
    // 13 of the 20 bytes given.
    EXPECT_EQ(device.name(), "A name of man");
    HIDPP::Device old(&dispatcher, HIDPP::DeviceIndex(2));
    // The same dispatcher reaches both devices by index. The older one reports version 1.0, and
    // its name and product id are the pairedName and wirelessProductId of the scenario.
    EXPECT_EQ(old.protocolVersion(), std::make_tuple(1u, 0u));
    EXPECT_EQ(old.name(), "Old");
    EXPECT_EQ(old.productID(), 0x1024);
}

TEST_F(ScenarioLoad, ImmediateTimeoutsReachTheDevice)
{
    // drop set to true holds for all requests. Without immediateTimeouts the read with limit -1
    // would have nothing to end it, and the test would hang.
    added = Scenario::loadText(R"({"devices": [{"kind": "hidpp20", "name": "scenario-silent",
        "knobs": {"drop": true, "immediateTimeouts": true}}]})",
                              "silent.json");
    HID::RawDevice raw("sim:scenario-silent");
    raw.writeReport(shortReport({0x10, 0xFF, 0x00, 0x11}));
    Bytes buffer(64);
    // Without a limit, and still back at once: the device is silent.
    EXPECT_EQ(raw.readReport(buffer, -1), 0);
    // A dropped request still counts: it reached the model, which just did not answer.
    EXPECT_EQ(modelAt<Hidpp20Device>("sim:scenario-silent")->requestCount(), 1u);
}

TEST_F(ScenarioLoad, NothingIsAddedWhenAnyDeviceIsWrong)
{
    const std::string two = R"({"devices": [
  {"kind": "plain", "name": "scenario-twice"},
  {"kind": "plain", "name": "scenario-twice"}
]})";
    EXPECT_EQ(errorOf(two), "t.json:3: devices[1].name: the name \"scenario-twice\" is used twice");
    // The first device was valid on its own, yet it must not stay on the bus when a later one is
    // refused.
    EXPECT_FALSE(HID::VirtualBus::instance().find("sim:scenario-twice"));

    // Now the clash is with a device from an earlier load. That one is meant to stay, so its path
    // goes into added for the fixture to remove.
    added = Scenario::loadText(R"({"devices": [{"kind": "plain", "name": "scenario-taken"}]})", "a.json");
    EXPECT_EQ(errorOf(R"({"devices": [{"kind": "plain", "name": "scenario-new"},
                 {"kind": "plain", "name": "scenario-taken"}]})"),
              "t.json:2: devices[1].name: a virtual device named \"scenario-taken\" is already present");
    EXPECT_FALSE(HID::VirtualBus::instance().find("sim:scenario-new"));
}

TEST(ScenarioErrors, MissingFile)
{
    try {
        Scenario::loadFile("/nonexistent/desk.json");
        // FAIL returns from the test; without it a load that succeeds would let the test pass.
        FAIL() << "loaded";
    } catch (const ScenarioError &e) {
        EXPECT_STREQ(e.what(), "/nonexistent/desk.json: cannot open file: No such file or directory");
    }
}

TEST(ScenarioErrors, MalformedJsonGivesTheParsersLine)
{
    const std::string path = writeTemp("bad.json", "{\n  \"devices\": [\n    {\"kind\": \"plain\",, }\n  ]\n}\n");
    try {
        Scenario::loadFile(path);
        FAIL() << "loaded";
    } catch (const ScenarioError &e) {
        const std::string what = e.what();
        // rfind with position 0 can match only at the start, so this is a prefix test. The rest of
        // the message is the JSON library's wording and is left open.
        EXPECT_EQ(what.rfind(path + ":3: invalid JSON: ", 0), 0u) << what;
        // The library puts its exception name in front of its messages, and the scenario error
        // must not carry it along.
        EXPECT_EQ(what.find("json.exception"), std::string::npos) << what;
    }
    EXPECT_EQ(errorOf("{\"devices\": [\n"), "t.json:2: invalid JSON: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal");
}

TEST(ScenarioErrors, WrongFieldsNameTheFieldAndItsLine)
{
    struct Case
    {
        std::string text;
        std::string error;
    };
    const std::string head = "{\"devices\": [\n";
    // The line is that of the value concerned: a name after one more line break gives 3, and a
    // vendorId after two gives 4. A missing field has no line, so the object's is given. The entry
    // with an empty list of reports is there to show that it is accepted.
    const Case cases[] = {
        {"[]", "t.json:1: expected an object with a \"devices\" list"},
        {head + "{\"kind\": \"plain\",\n \"name\": 5}]}", "t.json:3: devices[0].name: expected a string"},
        {head + "{\"kind\": \"plain\",\n \"nmae\": \"x\"}]}", "t.json:3: devices[0].nmae: unknown field"},
        {head + "{\"kind\": \"plain\"}]}", "t.json:2: devices[0]: missing field \"name\""},
        {head + "{\"kind\": \"mouse\", \"name\": \"x\"}]}",
         "t.json:2: devices[0].kind: unknown kind \"mouse\" (receiver, hidpp20, plain, exchange)"},
        {head + "{\"kind\": \"plain\", \"name\": \"x\",\n\n \"vendorId\": 70000}]}",
         "t.json:4: devices[0].vendorId: expected a number from 0 to 65535"},
        {head + "{\"kind\": \"plain\", \"name\": \"x\", \"productId\": \"0xZZ\"}]}",
         "t.json:2: devices[0].productId: expected a number from 0 to 65535 (\"0xZZ\" is not hexadecimal)"},
        {head + "{\"kind\": \"plain\", \"name\": \"x\", \"collections\": [\"joystick\"]}]}",
         "t.json:2: devices[0].collections[0]: unknown collection type \"joystick\" (hidpp-short, "
         "hidpp-long, hidpp-verylong, ff43-short, ff43-long, ff43-verylong, keyboard, mouse, consumer)"},
        {head + "{\"kind\": \"hidpp20\", \"name\": \"x\", \"collections\": [\"mouse\"]}]}",
         "t.json:2: devices[0]: a HID++ device needs a HID++ collection (or kind \"plain\")"},
        {head + "{\"kind\": \"hidpp20\", \"name\": \"x\", \"deviceType\": \"robot\"}]}",
         "t.json:2: devices[0].deviceType: unknown device type \"robot\" (keyboard, remote-control, numpad, "
         "mouse, trackpad, trackball, presenter, receiver, headset, webcam, steering-wheel, joystick, gamepad, "
         "dock, speaker, microphone, ... (20 words, see "
         "docs/scenarios.md), or a number)"},
        {head + "{\"kind\": \"hidpp20\", \"name\": \"x\", \"transports\": [\"usb\", \"radio\"]}]}",
         "t.json:2: devices[0].transports[1]: unknown transport \"radio\" (bt, btle, wp, usb)"},
        {head + "{\"kind\": \"hidpp20\", \"name\": \"x\", \"firmware\": [{\"type\": \"app\"}]}]}",
         "t.json:2: devices[0].firmware[0].type: unknown firmware type \"app\" (firmware, bootloader, hardware, "
         "touchpad, optical-sensor, softdevice, rf-companion-mcu, factory-application, rgb-custom-effect, "
         "motor-drive, or a number)"},
        {head + "{\"kind\": \"hidpp20\", \"name\": \"x\", \"features\": [\n  {\"id\": 1, \"index\": 0}]}]}",
         "t.json:3: devices[0].features[0].index: index 0 is the root feature's"},
        {head + "{\"kind\": \"hidpp20\", \"name\": \"x\", \"features\": [\n  {\"id\": 1, \"index\": 1},\n  "
                "{\"id\": 2, \"index\": 1}]}]}",
         "t.json:4: devices[0].features[1].index: index used twice"},
        {head + "{\"kind\": \"hidpp20\", \"name\": \"x\", \"protocol\": \"four\"}]}",
         "t.json:2: devices[0].protocol: expected \"MAJOR.MINOR\", e.g. \"4.2\""},
        {head + "{\"kind\": \"hidpp20\", \"name\": \"x\", \"features\": [\n  {\"id\": 3, \"index\": 1, "
                "\"errors\": {\"16\": 5}}]}]}",
         "t.json:3: devices[0].features[0].errors.16: functions are numbered 0 to 15"},
        {head + "{\"kind\": \"hidpp20\", \"name\": \"x\", \"features\": [\n  {\"id\": 3, \"index\": 1, "
                "\"errors\": {\"2\": 0}}]}]}",
         "t.json:3: devices[0].features[0].errors.2: an error code is 1 to 255"},
        {head + "{\"kind\": \"hidpp20\", \"name\": \"x\", \"features\": [\n  {\"id\": 3, \"index\": 1, "
                "\"ignored\": [16]}]}]}",
         "t.json:3: devices[0].features[0].ignored[0]: expected a number from 0 to 15"},
        {head + "{\"kind\": \"plain\", \"name\": \"x\", \"collections\": [{\"usage_page\": 1, \"usage\": 2, "
                "\"reports\": [{\"type\": \"In\", \"id\": 0, \"fields\": []}]}]}]}",
         "t.json:2: devices[0].collections[0].reports[0].type: expected \"Input\", \"Output\" or \"Feature\""},
        {head + "{\"kind\": \"plain\", \"name\": \"x\", \"collections\": [{\"usage_page\": 1, \"usage\": 2, "
                "\"reports\": [{\"type\": \"Input\", \"id\": 0, \"fields\": [{\"usages\": [[1]]}]}]}]}]}",
         "t.json:2: devices[0].collections[0].reports[0].fields[0].usages[0]: expected a usage [page, id]"},
        {head + "{\"kind\": \"plain\", \"name\": \"x\", \"collections\": [{\"usage_page\": 1, \"usage\": 2, "
                "\"reports\": []}]}]}",
         "(loaded)"},
        {"{\"recorded\": 5, \"devices\": []}", "t.json:1: recorded: expected an object"},
        {head + "{\"kind\": \"hidpp20\", \"name\": \"x\", \"deviceProperties\": {\"values\":\n"
                "  {\"1\": [1, 2]}}}]}",
         "t.json:3: devices[0].deviceProperties.values.1: property 1 holds 1 bytes"},
        {head + "{\"kind\": \"hidpp20\", \"name\": \"x\", \"deviceProperties\": {\"values\": {\"12\": 1}}}]}",
         "t.json:2: devices[0].deviceProperties.values.12: property keys are 0 to 9"},
        {head + "{\"kind\": \"hidpp20\", \"name\": \"x\", \"knobs\": {\"drop\": \"often\"}}]}",
         "t.json:2: devices[0].knobs.drop: expected true, false, a list of request numbers or {\"every\": N}"},
        {head + "{\"kind\": \"receiver\", \"name\": \"r\", \"maxDevices\": 2, \"paired\": [\n"
                "  {\"index\": 1},\n  {\"index\": 3}]}]}",
         "t.json:4: devices[0].paired[1].index: expected a device index from 1 to maxDevices (2), or 7"},
        {head + "{\"kind\": \"receiver\", \"name\": \"r\", \"paired\": [\n  {\"index\": 1,\n"
                "   \"battery\": {\"voltage\": -1}}]}]}",
         "t.json:4: devices[0].paired[0].battery.voltage: expected a number from 0 to 65535"},
        {head + "{\"kind\": \"receiver\", \"name\": \"r\", \"paired\": [\n  {\"index\": 1,\n"
                "   \"knobs\": {\"immediateTimeouts\": true}}]}]}",
         "t.json:4: devices[0].paired[0].knobs.immediateTimeouts: set it on the receiver: it applies to the link"},
        {head + "{\"kind\": \"receiver\", \"name\": \"r\", \"layout\": \"0x4n\"}]}",
         "t.json:2: devices[0].layout: expected \"0x2n\" or \"0x5n\""},
        {head + "{\"kind\": \"receiver\", \"name\": \"r\", \"paired\": [\n  {\"index\": 1, \"kind\": \"hidpp30\"}]}]}",
         "t.json:3: devices[0].paired[0].kind: a paired device is \"hidpp20\" or \"hidpp10\""},
        {head + "{\"kind\": \"receiver\", \"name\": \"r\", \"paired\": [\n  {\"index\": 1, \"kind\": \"hidpp10\",\n"
                "   \"features\": []}]}]}",
         "t.json:4: devices[0].paired[0].features: unknown field"},
        {head + "{\"kind\": \"receiver\", \"name\": \"r\", \"layout\": \"0x5n\", \"paired\": [\n"
                "  {\"index\": 1, \"pairedName\": \"fourteen bytes\"}]}]}",
         "t.json:3: devices[0].paired[0].pairedName: at most 13 bytes"},
        {head + "{\"kind\": \"plain\", \"name\": \"x\", \"bus\": \"i2c\"}]}",
         "t.json:2: devices[0].bus: expected \"usb\" or \"bluetooth\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorOf(c.text), c.error);
    }
}

// A device of `n` firmware entities.
std::string withFirmware(std::size_t n)
{
    std::string list;
    for (std::size_t i = 0; i < n; ++i)
        list += std::string(i ? "," : "") + "{\"build\": " + std::to_string(i) + "}";
    return R"({"devices": [{"kind": "hidpp20", "name": "scenario-fw", "firmware": [)" + list + "]}]}";
}

std::string withDevices(std::size_t n)
{
    std::string list;
    for (std::size_t i = 0; i < n; ++i)
        list += std::string(i ? ",\n" : "") + "{\"kind\": \"plain\", \"name\": \"scenario-many-" +
                std::to_string(i) + "\"}";
    return "{\"devices\": [\n" + list + "]}";
}

std::string hidppWith(const std::string &fields)
{
    return "{\"devices\": [\n{\"kind\": \"hidpp20\", \"name\": \"x\", " + fields + "}]}";
}

// Nesting is refused beyond 64 levels before the parser builds anything, so
// a file of nothing but brackets costs no more than its text; brackets in
// strings do not count.
// Input of any length reaches an error text only as a short excerpt, marked
// as cut, so that no error line built from a file gets long.
TEST(ScenarioErrors, InputIsQuotedAsAnExcerpt)
{
    const std::string head = "{\"devices\": [{\"kind\": \"plain\", \"name\": \"x\", ";
    // 2 to the power 20 is 1048576, the number of bytes the message must report behind the 60 that
    // are shown.
    const std::string key(1 << 20, 'k');
    const std::string word(100000, 'w');
    // Used with an x behind them, which makes the text invalid JSON: the long input then comes
    // back through the parser's message and not through a field check.
    const std::string digits(100000, '9');
    struct Case
    {
        const char *what;
        std::string text;
        std::string starts; // the text's start, before the excerpt's end
    };
    // A long value shows as its first 60 bytes, three dots and its full length. A line break in a
    // key shows as the four characters \x0a, which keeps the message on one line. The device type
    // stops at the 60 bytes, leaving the rest of its message unchecked but for its length.
    const Case cases[] = {
        {"a 1 MB key", head + "\"" + key + "\": 1}]}", "t.json:1: devices[0]." + std::string(60, 'k') + "...(1048576 bytes): unknown field"},
        {"a 100,000-digit number", "{\"devices\": [" + digits + "x]}", "t.json:1:"},
        {"a long unknown kind", "{\"devices\": [{\"kind\": \"" + word + "\", \"name\": \"x\"}]}",
         "t.json:1: devices[0].kind: unknown kind \"" + std::string(60, 'w') + "...(100000 bytes)\""},
        {"a long transport", R"({"devices": [{"kind": "hidpp20", "name": "x", "transports": [")" + word + "\"]}]}",
         "t.json:1: devices[0].transports[0]: unknown transport \"" + std::string(60, 'w') + "...(100000 bytes)\""},
        {"a long device type", R"({"devices": [{"kind": "hidpp20", "name": "x", "deviceType": ")" + word + "\"}]}",
         "t.json:1: devices[0].deviceType: unknown device type \"" + std::string(60, 'w')},
        {"a long event device", R"({"devices": [], "events": [{"at": 1, "do": "leave", "device": ")" + word + "\"}]}",
         "t.json:1: events[0].device: no device named \"" + std::string(60, 'w') + "...(100000 bytes)\""},
        {"a control character in a key", head + "\"a\\nb\": 1}]}", "t.json:1: devices[0].a\\x0ab: unknown field"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error = errorOf(c.text);
        // The output on failure is cut too, or one broken case could print a megabyte.
        EXPECT_LE(error.size(), 300u) << error.substr(0, 400);
        EXPECT_EQ(error.substr(0, c.starts.size()), c.starts) << error.substr(0, 400);
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // The parser's message puts the excerpt somewhere behind its own words, so the table checks
    // just the start and the excerpt is searched for here.
    EXPECT_NE(errorOf("{\"devices\": [" + digits + "x]}").find("...(100000 bytes)"), std::string::npos);
}

TEST(ScenarioErrors, NestingDeeperThan64LevelsIsRefused)
{
    // As many closing as opening brackets, so the text is valid JSON and its depth is the one
    // thing that can be refused.
    auto nested = [](std::size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    // The top object is one level, "comment" holds the rest.
    EXPECT_EQ(errorOf("{\"devices\": [], \"comment\": " + nested(63) + "}"), "(loaded)");
    EXPECT_EQ(errorOf("{\"devices\": [],\n \"comment\": " + nested(64) + "}"),
              "t.json:2: nested deeper than 64 levels");
    EXPECT_EQ(errorOf("{\"devices\": [], \"comment\": \"" + std::string(100, '[') + "\"}"), "(loaded)");
    // Exactly 16 MiB, the largest size accepted, so the refusal is for depth and not for size. The
    // brackets are not closed either, but the depth error comes before a syntax error.
    EXPECT_EQ(errorOf(std::string(16 * 1024 * 1024, '[')), "t.json:1: nested deeper than 64 levels");
}

// The names a device shows end at a NUL on the device: refused, not cut.
TEST(ScenarioErrors, NulInsideANameIsRefused)
{
    const std::string expected = "a NUL character (\\u0000) is not allowed in a name";
    // The NUL stands inside a name, at its end and at its start, in fields that are read in
    // different places: a cut at the NUL would otherwise go unnoticed, most easily for the one at
    // the end.
    const std::string cases[] = {
        "{\"devices\": [{\"kind\": \"hidpp20\", \"name\": \"x\", \"deviceName\": \"Fjell\\u0000Mouse\"}]}",
        "{\"devices\": [{\"kind\": \"plain\", \"name\": \"x\", \"product\": \"P\\u0000\"}]}",
        "{\"devices\": [{\"kind\": \"plain\", \"name\": \"x\", \"manufacturer\": \"\\u0000M\"}]}",
        "{\"devices\": [{\"kind\": \"receiver\", \"name\": \"r\", \"paired\": [{\"index\": 1, "
        "\"pairedName\": \"a\\u0000b\"}]}]}",
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        EXPECT_NE(errorOf(text).find(expected), std::string::npos) << errorOf(text);
    }
}

// Scenarios the reader used to take (or took apart with an exception of the
// JSON library) although the devices they describe are broken.
TEST(ScenarioErrors, RefusedScenarios)
{
    struct Case
    {
        std::string text;
        // Either the start of the message, beginning with t.json:, or a part found anywhere in it;
        // the loop below tells the two apart by that prefix.
        std::string error;
    };
    // One byte more than the 255 a HID++ name can hold. LimitsThemselvesAreAccepted loads a
    // product of exactly 255.
    const std::string longProduct(256, 'p');
    // Some values would slip past a looser reader: cut to 32 bits, both -4294967295 and 4294967297
    // become 1, and 256 is one more than a byte holds. The raw NUL is appended as a character,
    // because a string built from a literal would end at it.
    const Case cases[] = {
        // A number the parser cannot hold: a scenario error with its line.
        {"{\"devices\": [],\n \"comment\": 1e400}",
         "t.json:2: invalid JSON: number overflow parsing '1e400'"},
        {hidppWith("\n\"battery\": {\"voltage\": -1e999}"),
         "t.json:3: invalid JSON: number overflow parsing '-1e999'"},
        // A NUL ends the parser's text: what followed would be ignored.
        {std::string("{\"devices\": []}\n") + '\0' + "{\"devices\": [{\"kind\": \"plain\", \"name\": \"b\"}]}",
         "t.json:2: invalid JSON: a NUL byte in the text"},
        // The protocol version is exactly DIGITS.DIGITS, each 0 to 255.
        {hidppWith("\"protocol\": \"-4294967295.0\""),
         "t.json:2: devices[0].protocol: expected \"MAJOR.MINOR\", e.g. \"4.2\""},
        {hidppWith("\"protocol\": \"4294967297.0\""), "devices[0].protocol: expected \"MAJOR.MINOR\""},
        {hidppWith("\"protocol\": \"+4.2\""), "devices[0].protocol: expected \"MAJOR.MINOR\""},
        {hidppWith("\"protocol\": \" 4.2\""), "devices[0].protocol: expected \"MAJOR.MINOR\""},
        {hidppWith("\"protocol\": \"4. 2\""), "devices[0].protocol: expected \"MAJOR.MINOR\""},
        {hidppWith("\"protocol\": \"4.2 \""), "devices[0].protocol: expected \"MAJOR.MINOR\""},
        {hidppWith("\"protocol\": \"4.256\""), "devices[0].protocol: expected \"MAJOR.MINOR\""},
        {hidppWith("\"protocol\": \"4\""), "devices[0].protocol: expected \"MAJOR.MINOR\""},
        {hidppWith("\"protocol\": \"4.\""), "devices[0].protocol: expected \"MAJOR.MINOR\""},
        {hidppWith("\"protocol\": \".2\""), "devices[0].protocol: expected \"MAJOR.MINOR\""},
        {hidppWith("\"protocol\": \"4.2.1\""), "devices[0].protocol: expected \"MAJOR.MINOR\""},
        {hidppWith("\"protocol\": \"0x4.2\""), "devices[0].protocol: expected \"MAJOR.MINOR\""},
        // The entity count is one byte on the wire.
        {withFirmware(256), "t.json:1: devices[0].firmware: at most 255 firmware entities"},
        // Report ids shared between collections: the device could never open.
        {hidppWith("\"collections\": [{\"type\": \"keyboard\", \"reportId\": 16}, \"hidpp-short\"]"),
         "t.json:2: devices[0].collections[1]: report id 0x10 is already used by devices[0].collections[0]; "
         "each collection needs its own"},
        {hidppWith("\"collections\": [\"hidpp-short\", \"hidpp-long\",\n {\"type\": \"mouse\", \"reportId\": 17}]"),
         "t.json:3: devices[0].collections[2].reportId: report id 0x11 is already used by devices[0].collections[1]"},
        {hidppWith("\"collections\": [\"hidpp-short\", \"hidpp-long\", \"hidpp-long\"]"),
         "t.json:2: devices[0].collections[2]: report id 0x11 is already used by devices[0].collections[1]"},
        {hidppWith("\"collections\": [\"hidpp-long\", \"ff43-long\"]"),
         "devices[0].collections[1]: report id 0x11 is already used by devices[0].collections[0]"},
        {"{\"devices\": [{\"kind\": \"plain\", \"name\": \"x\", \"collections\": [\"keyboard\", \"mouse\"]}]}",
         "devices[0].collections[1]: report id 0x00 is already used by devices[0].collections[0]"},
        {"{\"devices\": [{\"kind\": \"receiver\", \"name\": \"x\", \"collections\": [\"hidpp-short\", "
         "{\"type\": \"consumer\", \"reportId\": 16}]}]}",
         "devices[0].collections[1].reportId: report id 0x10 is already used by devices[0].collections[0]"},
        // reportId applies to the plain collections only.
        {hidppWith("\"collections\": [{\"type\": \"hidpp-short\", \"reportId\": 5}, \"hidpp-long\"]"),
         "t.json:2: devices[0].collections[0].reportId: only keyboard, mouse and consumer collections take "
         "a report id (the HID++ ones have theirs)"},
        {hidppWith("\"collections\": [{\"type\": \"ff43-long\", \"reportId\": 17}]"),
         "devices[0].collections[0].reportId: only keyboard, mouse and consumer collections"},
        // The name becomes a path, a C string.
        {"{\"devices\": [{\"kind\": \"plain\", \"name\": \"a\\u0000b\"}]}",
         "t.json:1: devices[0].name: control characters are not allowed in a name (it becomes the path)"},
        {"{\"devices\": [{\"kind\": \"plain\", \"name\": \"a\\nb\"}]}",
         "devices[0].name: control characters are not allowed"},
        {"{\"devices\": [{\"kind\": \"plain\", \"name\": \"dev\\u001b[2J\"}]}",
         "devices[0].name: control characters are not allowed"},
        {"{\"devices\": [{\"kind\": \"plain\", \"name\": \"a\\u007f\"}]}",
         "devices[0].name: control characters are not allowed"},
        // The number of devices.
        {withDevices(1025), "t.json:1: devices: at most 1024 devices in one scenario"},
        // A long product is the default HID++ name: say so, not "missing field".
        {"{\"devices\": [{\"kind\": \"hidpp20\", \"name\": \"x\",\n \"product\": \"" + longProduct + "\"}]}",
         "t.json:2: devices[0].product: longer than 255 bytes, the most a HID++ name holds; give a shorter "
         "\"deviceName\""},
        {hidppWith("\"deviceName\": \"" + longProduct + "\""), "t.json:2: devices[0].deviceName: at most 255 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        const std::string error = errorOf(c.text);
        if (c.error.rfind("t.json:", 0) == 0)
            EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(ScenarioLoad, LimitsThemselvesAreAccepted)
{
    // The counterpart to RefusedScenarios: 255 entities and 1024 devices load where 256 and 1025
    // are refused.
    added = Scenario::loadText(withFirmware(255), "fw.json");
    EXPECT_EQ(modelAt<Hidpp20Device>("sim:scenario-fw")->state().firmware.size(), 255u);
    // Needed before the next load, since assigning to added forgets the paths in it and those
    // devices would stay on the bus.
    removeAdded();

    added = Scenario::loadText(withDevices(1024), "many.json");
    EXPECT_EQ(added.size(), 1024u);
    removeAdded();

    struct Version
    {
        const char *text;
        uint8_t major, minor;
    };
    // The smallest and largest version, and one with leading zeros, which are read as decimal:
    // 04.002 is 4.2.
    for (const Version &v : {Version{"0.0", 0, 0}, Version{"255.255", 255, 255}, Version{"04.002", 4, 2}}) {
        added = Scenario::loadText(R"({"devices": [{"kind": "hidpp20", "name": "scenario-version",
            "protocol": ")" + std::string(v.text) + "\"}]}",
                                  "version.json");
        const Hidpp20Device::Config c = modelAt<Hidpp20Device>("sim:scenario-version")->state();
        EXPECT_EQ(c.protocolMajor, v.major) << v.text;
        EXPECT_EQ(c.protocolMinor, v.minor) << v.text;
        removeAdded();
    }

    // Plain collections of their own ids beside the HID++ ones; a name of
    // printable bytes, UTF-8 among them; a product of 255 bytes.
    added = Scenario::loadText(R"({"devices": [{"kind": "hidpp20", "name": "scenario-ids é~",
        "product": ")" + std::string(255, 'p') + R"(",
        "collections": [{"type": "keyboard", "reportId": 1}, {"type": "mouse", "reportId": 2},
                        {"type": "consumer", "reportId": 3}, "hidpp-short", "hidpp-long"]}]})",
                              "ids.json");
    ASSERT_TRUE(modelAt<Hidpp20Device>("sim:scenario-ids é~"));
    // No deviceName was given, so the product of 255 bytes became the HID++ name without being
    // cut.
    EXPECT_EQ(modelAt<Hidpp20Device>("sim:scenario-ids é~")->state().name.size(), 255u);
    HID::RawDevice raw("sim:scenario-ids é~"); // the ids are apart: it opens
}

TEST(ScenarioErrors, FilesThatAreNoScenario)
{
    // Like errorOf, but loads from a path, so it covers the checks on the file itself. The return
    // type is spelled out because the lambda would otherwise return the pointer from what(), which
    // ends with the exception.
    auto errorOfFile = [](const std::string &path) -> std::string {
        try {
            for (const std::string &device : Scenario::loadFile(path))
                HID::VirtualBus::instance().remove(device);
        } catch (const ScenarioError &e) {
            return e.what();
        }
        return "(loaded)";
    };
    const std::string directory = ::testing::TempDir() + "scenario-directory";
    std::filesystem::create_directories(directory);
    EXPECT_EQ(errorOfFile(directory), directory + ": is a directory, not a scenario file");

    // Read no further than the limit, whatever the size.
    const std::string big = writeTemp("big.json", "{\"devices\": []}");
    // Grows the file with zero bytes to one past the limit. Since a NUL in the text is an error
    // too, the message shows that the size is checked first.
    std::filesystem::resize_file(big, 16 * 1024 * 1024 + 1);
    EXPECT_EQ(errorOfFile(big), big + ": scenario file too large (more than 16 MiB)");
    // This device gives bytes without end and no useful size, so it shows that the limit is
    // applied while reading. Systems without it skip the check.
    if (std::filesystem::exists("/dev/zero")) {
        EXPECT_EQ(errorOfFile("/dev/zero"), "/dev/zero: scenario file too large (more than 16 MiB)");
    }
    std::filesystem::remove(big);

    // Text in memory has the same limit; up to it, it is read.
    std::string text = "{\"devices\": []}";
    // Spaces behind the object are ignored by JSON, so the text stays valid at exactly the limit.
    text.resize(16 * 1024 * 1024, ' ');
    EXPECT_EQ(errorOf(text), "(loaded)");
    text += ' ';
    EXPECT_EQ(errorOf(text), "t.json: scenario file too large (more than 16 MiB)");
}

// Must be the first in its process to call loadFromEnvironment: a call made before it would use up
// the one that loads.
TEST(ScenarioEnvironment, LoadsTheFileOnce)
{
    const std::string path =
        writeTemp("env.json", R"({"devices": [{"kind": "plain", "name": "scenario-env"}]})");
    ::setenv("TAVLO_SIMULATE", path.c_str(), 1);
    Scenario::loadFromEnvironment();
    EXPECT_TRUE(HID::VirtualBus::instance().find("sim:scenario-env"));
    // Removed by hand so that the find after the second call can tell a new load from the old
    // device.
    HID::VirtualBus::instance().remove("sim:scenario-env");
    // Once per process: not again, even though the device is gone.
    Scenario::loadFromEnvironment();
    EXPECT_FALSE(HID::VirtualBus::instance().find("sim:scenario-env"));
    ::unsetenv("TAVLO_SIMULATE");
}

// Loads from the environment twice; exits 0 when both calls threw the same
// error.
void loadTwiceFromEnvironment(const std::string &path)
{
    ::setenv("TAVLO_SIMULATE", path.c_str(), 1);
    // Both start empty and stay so if a call does not throw, which the exit code below treats as
    // failure.
    std::string errors[2];
    for (std::string &error : errors) {
        try {
            Scenario::loadFromEnvironment();
        } catch (const ScenarioError &e) {
            error = e.what();
        }
    }
    // EXPECT_EXIT matches its pattern against stderr, so the texts are printed for it here.
    std::fprintf(stderr, "first=[%s] second=[%s]\n", errors[0].c_str(), errors[1].c_str());
    // The exit is required: a death test fails if its statement returns. Both texts must be there
    // and equal, so a second call that silently succeeds gives 1.
    std::exit(!errors[0].empty() && errors[0] == errors[1] ? 0 : 1);
}

TEST(ScenarioEnvironment, AFailedLoadFailsAgain)
{
    // In a process of its own: the first call of the process is the one
    // that loads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = writeTemp("env-fails.json", "{\"devices\": [],\n \"comment\": 1e400}");
    EXPECT_EXIT(loadTwiceFromEnvironment(path), ::testing::ExitedWithCode(0),
                "first=\\[.*env-fails.json:2: invalid JSON: number overflow parsing '1e400'\\]");
}

} // namespace

TEST(ScenarioLines, DeepNestingIsNotRecordedBeyondABound)
{
    // Containers nested beyond the bound are not recorded: what is inside
    // takes the line of the deepest recorded parent.
    std::string text;
    // One bracket to a line, so the container at depth n opens on line n.
    for (int i = 0; i < 40; ++i)
        text += "[\n";
    text += std::string(40, ']');
    const sim::LineIndex index(text);
    std::string path;
    for (int i = 0; i < 32; ++i)
        path += "/0";
    EXPECT_EQ(index.line(path), 33);
    EXPECT_EQ(index.line(path + "/0/0/0"), 33); // the deepest recorded parent's

    const std::string deep = "{\"devices\": " + std::string(2000, '[') + std::string(2000, ']') + "}";
    // Refused before the parse now, for its depth.
    EXPECT_EQ(errorOf(deep), "t.json:1: nested deeper than 64 levels");
}

TEST(ScenarioLines, LongKeysAndListsAreRecordedOnce)
{
    // Each value is its parent and key: a long key over a long list costs
    // its length once, not once per element (this text took 40 GB).
    const std::string key(200000, 'A');
    std::string list;
    for (int i = 0; i < 200000; ++i)
        list += i ? ",0" : "0";
    const std::string text = "{\"devices\": [],\n\"comment\": {\"" + key + "\":\n[" + list + ",\n7]}}";
    EXPECT_EQ(errorOf(text), "(loaded)");
    const sim::LineIndex index(text);
    const std::string at = sim::LineIndex::member(sim::LineIndex::member("", "comment"), key);
    EXPECT_EQ(index.line(at), 3);
    EXPECT_EQ(index.line(sim::LineIndex::element(at, 199999)), 3);
    EXPECT_EQ(index.line(sim::LineIndex::element(at, 200000)), 4);
    EXPECT_EQ(index.line(sim::LineIndex::element(at, 200001)), 3); // none: the list's
    EXPECT_EQ(errorOf("{\"devices\": [], \"comment\": {\"" + key + "\": [" + list + "]},\n\"x\": 1}"),
              "t.json:2: x: unknown field");
}

TEST(ScenarioLines, PathsFindTheirValue)
{
    const sim::LineIndex index("{\"a\": 1,\n\"0\": {\"x/y\":\n2, \"t~\": 3},\n\"l\": [\n4,\n[5]],"
                               "\n\"a\": 6,\n\"\": 7}");
    EXPECT_EQ(index.line(""), 1);
    EXPECT_EQ(index.line("/a"), 7);   // a key given twice: the parser keeps the last
    EXPECT_EQ(index.line("/0"), 2);   // a member named like an index
    EXPECT_EQ(index.line("/0/x~1y"), 3);
    EXPECT_EQ(index.line("/0/t~0"), 3);
    EXPECT_EQ(index.line("/0/0"), 2); // no element in an object: the parent
    EXPECT_EQ(index.line("/l/1/0"), 6);
    // x is no list index, so the list's own line is given, where its bracket opens.
    EXPECT_EQ(index.line("/l/x"), 4);
    EXPECT_EQ(index.line("/"), 8);    // the empty key
    // Falls back over both unknown steps to the top object.
    EXPECT_EQ(index.line("/missing/deeper"), 1);
    // An empty text holds no value at all, so not even the top has a line, and the result is 0.
    EXPECT_EQ(sim::LineIndex("").line(""), 0);
}
