// tavlo record: what it writes down replays as the device was, without the
// ids that name the unit, and reading a device changes nothing on it.

#include "Anonymiser.h"
#include "CommandLine.h"
#include "Commands.h"
#include "HostOutput.h"

#include "support/BusDevice.h"
#include "support/LogCapture.h"

#include "hid/virtual/VirtualBus.h"
#include "native/HIDPPWrapper.h"
#include "sim/ExchangeDevice.h"
#include "sim/Hidpp20Device.h"
#include "sim/Receiver.h"
#include "sim/Scenario.h"
#include "sim/ScenarioDevice.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <iterator>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

using TavloNative::HIDPPWrapper;
using TavloNative::HostString;
using Json = nlohmann::json;

namespace {

const std::string Source = __FILE__;
// Cuts at the last "/tests/" of the path, so a checkout that itself lies below a directory of that
// name still resolves: /a/tests/b/tests/tavlo/X.cpp gives /a/tests/b/examples/desk.json. Source
// has to stand above this line, since constants of one file are initialised in order of
// definition.
const std::string Desk = Source.substr(0, Source.rfind("/tests/")) + "/examples/desk.json";

// Reads in binary so that the bytes come back as they were written. A file that cannot be opened
// gives an empty string, not an error; where the result goes to Json::parse, the parse then
// throws.
std::string contents(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Record : public ::testing::Test
{
protected:
    // The bus is one instance for the whole process, so devices left on it would show up in the
    // next test's listing.
    void TearDown() override { HID::VirtualBus::instance().clear(); }

    // tavlo record ARGS... --out FILE, and the file it wrote.
    Json record(std::vector<std::string> args)
    {
        // The process id keeps test processes that run at the same time apart. Within one process
        // each call uses the same name, which is why the file is removed once it is parsed.
        const std::string out = testing::TempDir() + "tavlo-record-" + std::to_string(getpid()) + ".json";
        args.push_back("--out");
        args.push_back(out);
        testing::internal::CaptureStdout();
        const int code = runRecordCommand(CommandLine("record", args));
        testing::internal::GetCapturedStdout();
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        // After a failed run the parse below still takes place and throws if no file was written.
        EXPECT_EQ(code, 0);
        Json doc = Json::parse(contents(out));
        std::remove(out.c_str());
        return doc;
    }

    // What list --battery --json shows, without the ids that recording replaces.
    static Json listed(bool withUnitIds = false)
    {
        Json list = Json::array();
        const auto devices = HIDPPWrapper::EnumerateDevices(true);
        for (const auto &device : *devices) {
            Json j = toJson(*device);
            if (!withUnitIds)
                j.erase("unitId");
            list.push_back(j);
        }
        return list;
    }

    // The battery and the properties of every listed device, as the commands
    // read them.
    static Json operations(const Json &list)
    {
        // One entry for each listed device, in the order of the list, so that two results can be
        // compared position by position. What a device does not have becomes null and not a
        // missing entry, which would shift the ones after it.
        Json out = Json::array();
        for (const Json &device : list) {
            const HostString path = HostString::FromUtf8(device["path"].get<std::string>());
            // The listing gives the index as hexadecimal text, so the base must be stated: "ff"
            // becomes 255, the index of a device addressed directly.
            const uint8_t index = static_cast<uint8_t>(std::stoul(device["index"].get<std::string>(), nullptr, 16));
            auto battery = std::make_shared<TavloNative::BatteryInfo>();
            auto properties = std::make_shared<TavloNative::DevicePropertyInfo>();
            const bool hasBattery = HIDPPWrapper::GetBatteryInfo(path, index, battery);
            // Set before the try, so that an exception leaves it false and the entry gets null
            // properties.
            bool hasProperties = false;
            try {
                hasProperties = HIDPPWrapper::GetDeviceProperty(path, index, properties);
            } catch (const std::exception &) {
                // No property feature: the same on both sides.
            }
            out.push_back({{"battery", hasBattery ? toJson(*battery) : Json()},
                           {"properties", hasProperties ? toJson(*properties) : Json()}});
        }
        return out;
    }

    // Adds to what is on the bus and removes nothing: several recordings can be replayed one after
    // the other and stand side by side. A caller that wants to see the replay alone clears the bus
    // first.
    static void replay(const Json &doc, const std::string &origin)
    {
        sim::Scenario::loadText(doc.dump(), origin);
    }
};

TEST_F(Record, EveryExampleDeviceReplaysAsItWasListed)
{
    // The order of the paths matters below: recordings[i] belongs to paths[i], and the last device
    // of the example file has to be the basic keyboard, because recordings.back() is checked as
    // the plain one.
    const std::vector<std::string> paths = sim::Scenario::loadFile(Desk);
    const Json before = listed();
    const Json beforeOperations = operations(before);
    // A copy, not a reference: the bus is cleared before this is compared with the replayed
    // device.
    const auto plainInfo = HID::VirtualBus::instance().find("sim:basic-keyboard")->info();
    std::vector<Json> recordings;
    for (const std::string &path : paths)
        recordings.push_back(record({path, "--with-properties"}));

    HID::VirtualBus::instance().clear();
    for (std::size_t i = 0; i < recordings.size(); ++i)
        replay(recordings[i], paths[i]);
    const Json after = listed();
    EXPECT_EQ(after, before);
    EXPECT_EQ(operations(after), beforeOperations);
    // Two empty listings would also be equal, so the number of devices is checked as well.
    ASSERT_GE(before.size(), 5u);

    // The device without HID++ keeps its identity and collections.
    const auto plain = HID::VirtualBus::instance().find("sim:basic-keyboard");
    ASSERT_TRUE(plain);
    EXPECT_EQ(recordings.back()["devices"][0]["kind"], "plain");
    EXPECT_EQ(plain->info().vendorID, plainInfo.vendorID);
    EXPECT_EQ(plain->info().productID, plainInfo.productID);
    // Joined before they are compared, so the test accepts a replay that divides the same text
    // differently between manufacturer and product.
    EXPECT_EQ(plain->info().manufacturer + " " + plain->info().product,
              plainInfo.manufacturer + " " + plainInfo.product);
    ASSERT_EQ(plain->info().collections.size(), plainInfo.collections.size());
    for (std::size_t i = 0; i < plainInfo.collections.size(); ++i)
        EXPECT_EQ(plain->info().collections[i].descriptor, plainInfo.collections[i].descriptor);

    // Recording the replay gives the same devices again.
    for (std::size_t i = 0; i < recordings.size(); ++i)
        EXPECT_EQ(record({paths[i], "--with-properties", "--keep-ids"})["devices"],
                  record({paths[i], "--with-properties", "--keep-ids"})["devices"]);
}

// A collection that is none of the scenario's named ones is written down as
// its model and read back the same.
TEST_F(Record, CollectionsWithoutANameKeepTheirModel)
{
    // Usage pages from 0xFF00 up are vendor-defined. The fields cover the forms the written model
    // has to keep: single usages (1 and 2), a usage range (0x10 to 0x1F) and a field without
    // usages, in an input and in a feature report.
    HID::ReportCollection odd;
    odd.usage = {0xFF20, 0x0003};
    odd.reports[{HID::ReportID::Type::Input, 0x21}] = {
        sim::Collections::field(0x02, 4, 8, {{0xFF20, 1}, {0xFF20, 2}}),
        sim::Collections::rangeField(0x00, 2, 16, {0xFF20, 0x10}, {0xFF20, 0x1F})};
    odd.reports[{HID::ReportID::Type::Feature, 0x22}] = {sim::Collections::field(0x03, 1, 8, {})};
    BusDevice device(busDeviceInfo("odd-collections", {sim::Collections::hidppShort(), odd}),
                     std::make_shared<sim::Hidpp20Device>(sim::Hidpp20Device::Config{}));
    const Json doc = record({device.path()});
    // A collection with a name is written as a plain string, the other one as an object with its
    // usage page and fields. Both forms stand in the same array, in the order of the device.
    EXPECT_EQ(doc["devices"][0]["collections"][0], "hidpp-short");
    EXPECT_EQ(doc["devices"][0]["collections"][1]["usage_page"], 0xFF20);
    // Taken off the bus before the replay, so that what the lookup below finds can only come from
    // the recording.
    device.remove();
    replay(doc, "odd.json");
    const auto replayed = HID::VirtualBus::instance().find("sim:odd-collections");
    ASSERT_TRUE(replayed);
    ASSERT_EQ(replayed->info().collections.size(), 2u);
    EXPECT_EQ(replayed->info().collections[1].descriptor, odd);
}

// Device text that is no valid UTF-8 keeps its length, the bytes JSON cannot
// hold shown as '?'; valid text stays as it is.
TEST_F(Record, TextThatIsNoValidUtf8StillMakesAFile)
{
    sim::Hidpp20Device::Config config;
    // 0xe9 opens a three-byte sequence in UTF-8, but a space follows, so that one byte is invalid
    // and becomes one '?'. The 0xc3 0xa9 after it is a valid character and has to come through
    // untouched. In the serial number, 0xff is a byte that UTF-8 never uses.
    config.name = "Caf\xe9 \xc3\xa9";
    config.serialNumber = "S\xff";
    config.features = {{sim::Hidpp20Device::DeviceFWVersion, 1}, {sim::Hidpp20Device::DeviceTypeName, 2}};
    BusDevice device(busDeviceInfo("latin-device"), std::make_shared<sim::Hidpp20Device>(config));
    // --keep-ids, because otherwise the serial number would be replaced and its '?' could not be
    // checked.
    const Json recorded = record({device.path(), "--keep-ids"})["devices"][0];
    EXPECT_EQ(recorded["deviceName"], "Caf? \xc3\xa9");
    EXPECT_EQ(recorded["serialNumber"], "S?");
}

TEST_F(Record, IdsAreReplacedStablyWithinOneFile)
{
    sim::Scenario::loadFile(Desk);
    // With --exchange the file holds a second device beside the receiver, devices[1], which
    // carries the recorded requests and answers. The ids have to be replaced in both.
    const Json doc = record({"sim:desk-receiver", "--exchange"});
    const Json &mouse = doc["devices"][0]["paired"][0];
    const Json &keyboard = doc["devices"][0]["paired"][1];
    EXPECT_NE(mouse["unitId"], "0x5f3a91c2");
    EXPECT_NE(keyboard["unitId"], "0x0c44e817");
    EXPECT_NE(mouse["unitId"], keyboard["unitId"]);
    // The mouse's serial is its unit id: so it stays in the file.
    EXPECT_EQ(mouse["serial"], mouse["unitId"]);
    // The file lists the paths of the fields it replaced. A set makes the check independent of
    // their order and lets further fields be listed.
    const std::set<std::string> replaced(doc["recorded"]["replaced"].begin(), doc["recorded"]["replaced"].end());
    for (const char *field : {"devices[0].paired[0].unitId", "devices[0].paired[0].serial",
                              "devices[0].paired[1].unitId", "devices[0].paired[2].serial", "devices[1].exchange"})
        EXPECT_TRUE(replaced.count(field)) << field;
    EXPECT_TRUE(doc["recorded"].contains("at"));
    // rfind with position 0 can only match at the start, so this tests for the prefix "tavlo ".
    EXPECT_EQ(doc["recorded"]["by"].get<std::string>().rfind("tavlo ", 0), 0u);
    // Nor do the recorded answers hold them.
    const std::string text = doc.dump();
    // The exchange writes reports as hexadecimal bytes with spaces between them, so the id
    // 0x5f3a91c2 has to be looked for as "5f 3a 91 c2".
    EXPECT_EQ(text.find("5f 3a 91 c2"), std::string::npos);
    EXPECT_EQ(text.find("0c 44 e8 17"), std::string::npos);
    // The counterpart of the two checks above: the replacement does appear in the answers, so the
    // old ids are not missing merely because the answers were left out. The offsets skip "0x" and
    // take the first two bytes; an id 0x12345678 would be looked for as "12 34".
    EXPECT_NE(text.find(mouse["unitId"].get<std::string>().substr(2, 2) + " " +
                        mouse["unitId"].get<std::string>().substr(4, 2)),
              std::string::npos);

    const Json headset = record({"sim:aurora-headset", "--exchange"});
    EXPECT_NE(headset["devices"][0]["serialNumber"], "2347AP0H9X01");
    // The replacement keeps the length of the original, 12 characters, since in an answer it has
    // to fill the same bytes.
    EXPECT_EQ(headset["devices"][0]["serialNumber"].get<std::string>().size(), 12u);
    EXPECT_EQ(headset.dump().find("23 47 41 50"), std::string::npos); // "2347AP0H9X01" in the answer

    const Json kept = record({"sim:desk-receiver", "--keep-ids"});
    EXPECT_EQ(kept["devices"][0]["paired"][0]["unitId"], "0x5f3a91c2");
    EXPECT_EQ(kept["devices"][0]["paired"][1]["serial"], "0x0c44e817");
    // A file with its ids kept says so, and has no "replaced" list at all, not an empty one.
    EXPECT_EQ(kept["recorded"]["idsKept"], true);
    EXPECT_FALSE(kept["recorded"].contains("replaced"));
}

TEST_F(Record, AnIndexRecordsOneDevice)
{
    sim::Scenario::loadFile(Desk);
    const Json receiver = record({"sim:desk-receiver", "2"})["devices"][0];
    // ASSERT, because the next line reads the first entry. The single entry also shows that the
    // receiver's other devices were left out.
    ASSERT_EQ(receiver["paired"].size(), 1u);
    EXPECT_EQ(receiver["paired"][0]["deviceName"], "Fjell Keys K77");
    EXPECT_EQ(record({"sim:aurora-headset", "0xff"})["devices"][0]["deviceName"], "Aurora H9");

    // Returns the message of the refusal, or "(recorded)" if there was none, so a command that
    // wrongly succeeds shows up as a plain mismatch. The capture is ended on both paths, because
    // Google Test allows only one capture of stdout at a time.
    auto failure = [](std::vector<std::string> args) {
        testing::internal::CaptureStdout();
        try {
            runRecordCommand(CommandLine("record", std::move(args)));
        } catch (const std::exception &e) {
            testing::internal::GetCapturedStdout();
            return std::string(e.what());
        }
        testing::internal::GetCapturedStdout();
        return std::string("(recorded)");
    };
    EXPECT_EQ(failure({"sim:aurora-headset", "1"}), "the device is not a receiver: its index is 0xff");
    EXPECT_EQ(failure({"sim:desk-receiver", "0xff"}),
              "the device is a receiver: its paired devices are at indexes 1 to 7");
    EXPECT_EQ(failure({"sim:basic-keyboard", "1"}), "sim:basic-keyboard has no HID++ collection: nothing is paired to it");
    EXPECT_EQ(failure({"sim:desk-receiver", "--out", ""}), "--out needs a file name");
    // Index 5 lies within the receiver's range of 1 to 7 but has nothing paired, which gives
    // another message than the out-of-range 0xff above.
    EXPECT_EQ(failure({"sim:desk-receiver", "5"}), "nothing paired at index 05 of sim:desk-receiver");
    EXPECT_EQ(failure({"sim:desk-receiver", "2", "extra"}), "record: unexpected argument extra");
    // The lambda catches any std::exception and compares text only, so the exception's type is
    // checked separately here.
    EXPECT_THROW(runRecordCommand(CommandLine("record", {"sim:desk-receiver", "2", "extra"})), UsageError);
}

// --out goes through a temporary file renamed over the target: a symbolic
// link there is replaced, not written through, and a file there (here also
// reached through a second hard link) is never written in place.
TEST_F(Record, OutReplacesTheFileAndNeverWritesThroughALink)
{
    sim::Scenario::loadFile(Desk);
    const std::string base = testing::TempDir() + "tavlo-record-out-" + std::to_string(getpid());
    const std::string target = base + ".target", link = base + ".link", other = base + ".other";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes it,
    // so "keep" is on disk before the command runs.
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(runRecordCommand(CommandLine("record", {"sim:aurora-headset", "--out", link})), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(contents(target), "keep");
    struct stat status {};
    // lstat looks at the name itself. stat would follow a symbolic link to the target, which is a
    // regular file, and the check would pass even if the link were still there.
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(Json::parse(contents(link))["devices"][0]["deviceName"], "Aurora H9");

    // Qualified with :: because the local string of the same name hides the function. Afterwards
    // target and other are two names of one file: a write in place through target would change
    // what other shows, while a rename gives target a new file and leaves "keep" under other.
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(runRecordCommand(CommandLine("record", {"sim:aurora-headset", "--out", target})), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(contents(other), "keep");
    EXPECT_EQ(Json::parse(contents(target))["devices"][0]["deviceName"], "Aurora H9");
    // A recording that fails leaves the file as it was.
    EXPECT_THROW(runRecordCommand(CommandLine("record", {"sim:desk-receiver", "5", "--out", other})),
                 std::runtime_error);
    // Nothing is paired at index 5, so the command throws, and the file named by --out still has
    // its old text.
    EXPECT_EQ(contents(other), "keep");
    for (const std::string &file : {target, link, other})
        std::remove(file.c_str());
}

// The receiver's own serial stands only in its information register, which
// the scenario does not hold: it is replaced in the exchange all the same,
// and so are the device's ids wherever an answer carries them.
TEST(Anonymiser, ReplacesWhatTheScenarioCannotSayInTheExchange)
{
    Anonymiser anonymiser(7);
    nlohmann::ordered_json device = {
        {"kind", "receiver"}, {"paired", {{{"index", 1}, {"unitId", "0x11223344"}, {"serial", "0x11223344"}}}}};
    // Has to come before the exchange is anonymised: this is where 0x11223344 gets its
    // replacement, and the exchange then has to use the same one. The serial equals the unit id
    // and therefore gets the same new value.
    anonymiser.anonymiseDevice(device, "devices[0]");
    const std::string unitId = device["paired"][0]["unitId"];
    EXPECT_NE(unitId, "0x11223344");
    EXPECT_EQ(device["paired"][0]["serial"], unitId);

    // Each entry is a short request of 7 bytes (0x10) and its long answer of 20 bytes (0x11), a
    // read of long register 0xB5. The first, to index 0xFF, is the receiver's own information with
    // its serial in bytes 5 to 8. The second carries the paired device's unit id in the same
    // place.
    std::vector<ExchangeLog::Entry> entries = {
        {{0x10, 0xFF, 0x83, 0xB5, 0x03, 0x00, 0x00},
         {{{0x11, 0xFF, 0x83, 0xB5, 0x03, 0xA1, 0xB2, 0xC3, 0xD4, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}}}},
        {{0x10, 0x01, 0x83, 0xB5, 0x30, 0x00, 0x00},
         {{{0x11, 0x01, 0x83, 0xB5, 0x30, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}}}},
    };
    anonymiser.anonymiseExchange(entries, "devices[1]");
    const auto &info = entries[0].answers[0].report;
    // The end of the range is exclusive, so begin + 5 to begin + 9 are the four serial bytes 5 to
    // 8.
    EXPECT_NE(std::vector<uint8_t>(info.begin() + 5, info.begin() + 9), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(info[10], 0x06); // the capacity stays
    const auto &serial = entries[1].answers[0].report;
    char text[16];
    // Written in the scenario's form, lower-case with "0x" in front, so that it compares directly
    // with the unit id. The ten characters and the terminating zero fit the buffer of 16.
    std::snprintf(text, sizeof text, "0x%02x%02x%02x%02x", serial[5], serial[6], serial[7], serial[8]);
    EXPECT_EQ(text, unitId);
    // The exchange is listed under the path given to anonymiseExchange, and comes last because it
    // was anonymised last.
    EXPECT_EQ(anonymiser.replaced().back(), "devices[1].exchange");
}

TEST_F(Record, RefusalsAndSilenceAreRecordedAsTheyAre)
{
    // The keys of "errors" and the numbers in "ignored" are functions of the feature: function 2
    // of 0x0003 answers with error 5, function 1 of 0x1004 does not answer at all. With
    // immediateTimeouts the unanswered request fails at once and the test does not wait. Index 5
    // is left free, so a recording that renumbered the features would be noticed.
    sim::Scenario::loadText(R"({"devices": [
        {"kind": "hidpp20", "name": "odd-device", "knobs": {"immediateTimeouts": true},
         "deviceName": "Odd", "serialNumber": "ODD1",
         "battery": {"stateOfCharge": 40},
         "features": [
            {"id": "0x0001", "index": 1, "version": 1},
            {"id": "0x0003", "index": 2, "errors": {"2": 5}},
            {"id": "0x0005", "index": 3},
            {"id": "0x2201", "index": 4, "hidden": true, "engineering": true},
            {"id": "0x1004", "index": 6, "ignored": [1]}]},
        {"kind": "receiver", "name": "odd-receiver", "knobs": {"immediateTimeouts": true},
         "maxDevices": 3, "paired": [
            {"index": 1, "online": false, "deviceName": "Away"},
            {"index": 3, "kind": "hidpp10", "pairedName": "Old"}]}]})",
                            "odd.json");
    const Json device = record({"sim:odd-device", "--keep-ids"})["devices"][0];
    // The error was given as the number 5 and is written as the text "0x05"; the other values come
    // back as they went in. The hidden engineering feature is recorded too, with its flags.
    const Json expected = Json::parse(R"([
        {"id": "0x0001", "index": 1, "version": 1},
        {"id": "0x0003", "index": 2, "errors": {"2": "0x05"}},
        {"id": "0x0005", "index": 3},
        {"id": "0x2201", "index": 4, "hidden": true, "engineering": true},
        {"id": "0x1004", "index": 6, "ignored": [1]}])");
    EXPECT_EQ(device["features"], expected);
    // The serial number is read with function 2 of feature 0x0003, which refuses, so the field is
    // left out and not written empty.
    EXPECT_FALSE(device.contains("serialNumber"));
    EXPECT_EQ(device["battery"]["capabilities"], 3);
    // The state of charge comes from function 1 of feature 0x1004, the ignored one, while the
    // capabilities come from function 0, which answers. The battery is therefore recorded in part,
    // without a made-up charge.
    EXPECT_FALSE(device["battery"].contains("stateOfCharge"));

    const Json receiver = record({"sim:odd-receiver"})["devices"][0];
    EXPECT_EQ(receiver["maxDevices"], 3);
    // The devices at indexes 1 and 3 follow each other in the array; the empty index 2 leaves no
    // entry. The one that is offline is recorded as well.
    ASSERT_EQ(receiver["paired"].size(), 2u);
    EXPECT_EQ(receiver["paired"][0]["online"], false);
    EXPECT_EQ(receiver["paired"][1]["kind"], "hidpp10");
    EXPECT_EQ(receiver["paired"][1]["pairedName"], "Old");

    // Recorded again from the replay, it is the same device.
    HID::VirtualBus::instance().clear();
    // Json::array is spelled out so that the single device surely becomes an array of one element;
    // bare braces around one value are ambiguous in this library.
    Json doc = {{"devices", Json::array({device})}};
    // Set again for the replay, so that its ignored function also times out at once.
    doc["devices"][0]["knobs"] = {{"immediateTimeouts", true}};
    replay(doc, "replay.json");
    const Json again = record({"sim:odd-device", "--keep-ids"})["devices"][0];
    EXPECT_EQ(again["features"], expected);
    EXPECT_EQ(again["battery"], device["battery"]);
}

// Counts the requests that would change a device's state: register writes,
// and the setters of the hidden features, the properties and the firmware
// update. Every report still reaches the model.
class StateWrites : public HID::VirtualDeviceModel
{
public:
    // Wraps the real model and stands on the bus in its place, so the device behaves as before
    // while its requests are counted.
    explicit StateWrites(std::shared_ptr<HID::VirtualDeviceModel> model) : _model(std::move(model)) {}

    void onReport(HID::VirtualDevice &device, std::size_t collection, const std::vector<uint8_t> &r) override
    {
        ++requests;
        // The size is checked first because changesState reads up to r[3]. A shorter report still
        // counts as a request and is still passed on.
        if (r.size() >= 4 && changesState(r))
            ++writes;
        _model->onReport(device, collection, r);
    }

    // Atomic, so that counting stays well defined if reports come in on another thread than the
    // test's.
    std::atomic<unsigned> requests{0};
    std::atomic<unsigned> writes{0};
    HID::VirtualDeviceModel &model() const { return *_model; }

private:
    // Byte 1 of a report is the device index and byte 2 the register command or the feature index.
    // Byte 3 of a feature request holds the function in its upper half and the caller's id in the
    // lower, so 0x1A is function 1.
    bool changesState(const std::vector<uint8_t> &r) const
    {
        if (r[2] == 0x80 || r[2] == 0x82) // short and long register writes
            return true;
        const sim::Hidpp20Device *device = dynamic_cast<sim::Hidpp20Device *>(_model.get());
        // Declared outside the block below so that it keeps the paired device alive while the raw
        // pointer to it is in use.
        std::shared_ptr<sim::Hidpp20Device> paired;
        if (auto *receiver = dynamic_cast<sim::Receiver *>(_model.get())) {
            // Behind a receiver the features belong to the device at the addressed index. If there
            // is none, the pointer is null and the report counts as no write.
            paired = receiver->paired(r[1]);
            device = paired.get();
        }
        if (!device)
            return false;
        const unsigned function = r[3] >> 4;
        // A feature's index differs from device to device, so the index in the report is looked up
        // in this device's own table before its id decides.
        for (const auto &feature : device->state().features) {
            if (feature.index != r[2])
                continue;
            switch (feature.id) {
            case sim::Hidpp20Device::HiddenFeatures: return function == 1;
            case sim::Hidpp20Device::DeviceProperty: return function >= 1 && function <= 4;
            // A request to the firmware-update feature counts whichever function it calls, so a
            // recording may not touch that feature beyond looking it up.
            case sim::Hidpp20Device::DFU: return true;
            default: return false;
            }
        }
        return false;
    }

    std::shared_ptr<HID::VirtualDeviceModel> _model;
};

TEST_F(Record, ReadsWithoutChangingTheDevice)
{
    std::vector<std::pair<std::string, std::shared_ptr<StateWrites>>> counted;
    // readScenario only builds the devices and puts none on the bus, which leaves room to wrap
    // each model first. The loop runs over a member of the returned temporary, which keeps the
    // whole result alive; going through a function that returns a reference would not.
    for (sim::ScenarioDevice &d : sim::readScenario(contents(Desk), "desk.json").devices) {
        auto counter = std::make_shared<StateWrites>(d.model);
        // Uses the name before the next line moves the info away.
        counted.emplace_back("sim:" + d.info.name, counter);
        HID::VirtualBus::instance().add(std::move(d.info), counter);
    }
    for (const auto &device : counted) {
        record({device.first});
        EXPECT_EQ(device.second->writes, 0u) << device.first;
    }
    // Shows that the reports really pass through the counter; without this, zero writes could also
    // mean that nothing was counted.
    EXPECT_GT(counted[0].second->requests, 20u);

    // Asked for the exchange, it also makes the library's own requests: of a
    // receiver, the connection query, which turns its wireless notifications
    // on, asks and puts the flags back.
    for (const auto &device : counted) {
        // The counters run on through the whole test, so the writes of this one recording are a
        // difference.
        const unsigned before = device.second->writes;
        record({device.first, "--exchange"});
        auto *receiver = dynamic_cast<sim::Receiver *>(&device.second->model());
        EXPECT_EQ(device.second->writes - before, receiver ? 3u : 0u) << device.first;
        if (receiver) {
            EXPECT_EQ(receiver->notificationFlags(), 0u) << device.first;
        }
    }

    // Asked for the properties, it switches the hidden features on and off
    // again, and writes nothing else.
    auto &headset = *std::find_if(counted.begin(), counted.end(),
                                  [](const auto &d) { return d.first == "sim:aurora-headset"; });
    const Json doc = record({headset.first, "--with-properties"});
    // An absolute count, which works because the headset is no receiver and the two loops above
    // left it at 0: one write switches the features on, one switches them off.
    EXPECT_EQ(headset.second->writes, 2u);
    EXPECT_EQ(dynamic_cast<sim::Hidpp20Device &>(headset.second->model()).state().hiddenFeatures, 0);
    EXPECT_EQ(doc["devices"][0]["deviceProperties"]["values"]["5"], "H9-AURORA");
}

// The exchange written beside the device answers the library's own reads,
// and nothing more.
TEST_F(Record, RecordedExchangeAnswersTheLibrary)
{
    sim::Scenario::loadFile(Desk);
    const Json receiver = record({"sim:desk-receiver", "--exchange"});
    // The properties are asked for so that their requests are in the exchange too; operations()
    // reads them from the replay further down.
    const Json headset = record({"sim:aurora-headset", "--exchange", "--with-properties"});
    HID::VirtualBus::instance().clear();
    replay(receiver, "receiver.json");
    replay(headset, "headset.json");
    // Unit ids can be compared here, because the device and its exchange come from the same
    // recording and carry the same replacements.
    const Json list = listed(true);
    ASSERT_EQ(list.size(), 6u);
    // Each device, and the same from its exchange.
    Json structured = Json::array(), replayed = Json::array();
    // Each device is copied, because its path is changed for the comparison while list must keep
    // the real paths: operations() opens the exchange devices by them later.
    for (Json device : list) {
        std::string path = device["path"];
        // "-exchange" has 9 characters. The size check keeps the subtraction from wrapping around
        // on a short path, and asks for a name in front of the suffix:
        // "sim:aurora-headset-exchange" becomes "sim:aurora-headset".
        const bool exchange = path.size() > 9 && path.compare(path.size() - 9, 9, "-exchange") == 0;
        device["path"] = exchange ? path.substr(0, path.size() - 9) : path;
        (exchange ? replayed : structured).push_back(device);
    }
    EXPECT_EQ(replayed, structured);
    Json exchanges = Json::array();
    for (const Json &device : list)
        if (device["path"].get<std::string>().find("-exchange") != std::string::npos)
            exchanges.push_back(device);
    EXPECT_EQ(operations(exchanges), operations(structured));
    // Has to be checked before the unknown request below is made on purpose.
    EXPECT_EQ(sim::ExchangeDevice::failuresOnBus(), std::vector<std::string>{});

    // A request the recording never made.
    LogCapture log;
    auto *exchange =
        dynamic_cast<sim::ExchangeDevice *>(HID::VirtualBus::instance().find("sim:aurora-headset-exchange")->model());
    ASSERT_TRUE(exchange);
    std::vector<std::vector<uint8_t>> unexpected;
    exchange->setFailureHandler(
        [&](const std::string &, const std::vector<uint8_t> &request) { unexpected.push_back(request); });
    // The recording has no answer for the coming request, so without this the call would sit out
    // its timeout.
    HID::VirtualBus::instance().find("sim:aurora-headset-exchange")->setImmediateTimeouts(true);
    TavloNative::ByteArray image = std::make_shared<std::vector<uint8_t>>(16, 0x5A);
    EXPECT_FALSE(HIDPPWrapper::UpdateDeviceConfig(HostString::FromUtf8("sim:aurora-headset-exchange"), 0xFF,
                                                  image, nullptr));
    // Exactly one: the update gives up after the first request that gets no answer and sends
    // nothing further.
    ASSERT_EQ(unexpected.size(), 1u);
    EXPECT_EQ(unexpected[0][2], 0x07); // the firmware-update feature's index
}

} // namespace

// A one-slot receiver's companion device at index 7 is in no pairing slot,
// only in the receiver's report of its connections: it is recorded from
// there, alone too, and replays as it was listed.
TEST_F(Record, ADeviceAtIndexSevenIsRecorded)
{
    // With maxDevices 1 the only pairing slot is index 1, so a search that stopped at the last
    // slot would miss index 7.
    sim::Scenario::loadText(R"({"devices": [{
      "kind": "receiver", "name": "one-slot-receiver", "maxDevices": 1,
      "paired": [
        { "index": 1, "deviceName": "Fjell Mouse M42", "deviceType": "mouse" },
        { "index": 7, "deviceName": "Fjell Pad P7", "deviceType": "trackpad", "wirelessProductId": "0x5211" }
      ]
    }]})", "index-seven");
    const Json before = listed();
    // The two paired devices; the receiver has no entry of its own in the listing.
    ASSERT_EQ(before.size(), 2u);
    const Json doc = record({"sim:one-slot-receiver"});
    const Json paired = doc["devices"][0]["paired"];
    ASSERT_EQ(paired.size(), 2u);
    EXPECT_EQ(paired[1]["index"], 7);
    EXPECT_EQ(paired[1]["wirelessProductId"], "0x5211");
    // Asked for alone, index 7 is found without the mouse in slot 1 being recorded beside it.
    EXPECT_EQ(record({"sim:one-slot-receiver", "7"})["devices"][0]["paired"].size(), 1u);

    HID::VirtualBus::instance().clear();
    replay(doc, "index-seven");
    EXPECT_EQ(listed(), before);
}
