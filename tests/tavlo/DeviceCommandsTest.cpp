// tavlo show, tavlo call and the richer list --json over device models.
#include "SimDevices.h"

#include "CommandLine.h"
#include "CommandRun.h"
#include "Commands.h"

#include "support/LogCapture.h"

#include "hidpp20/UnsupportedFeature.h"
#include "misc/Log.h"
#include "sim/Hidpp10Device.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

using D = sim::Hidpp20Device;
using testing::HasSubstr;

namespace {

// A receiver with a mouse at 1, an older device at 2 and a switched-off
// mouse at 3; a headset with the feature set attached directly.
class DeviceCommands : public SimBus
{
protected:
    // Bus paths of the two devices, kept because commands take them as arguments and messages
    // quote them.
    std::string receiverPath, headsetPath;

    void SetUp() override
    {
        SimBus::SetUp();
        // Held in a variable so that it can be switched off before it is paired.
        auto off = model(mouse("Off"));
        off->setOnline(false);
        // Index n fills slot n - 1, so three of the six slots are taken. The helper gives each
        // pairing the product ID 0x4101 and the name "paired"; the name "Paired Mouse" comes from
        // the device itself.
        receiverPath = add("receiver", receiver(6, {{1, model(mouse("Paired Mouse"))},
                                                    {2, std::make_shared<sim::Hidpp10Device>()},
                                                    {3, off}}));
        auto c = mouse("Headset");
        c.type = 8;
        // mouse() uses the indexes 1 to 6, so the feature set goes to 7. Only the headset gets it:
        // the mouse at index 1 has no feature table to read.
        c.features.push_back({D::FeatureSet, 7});
        // Function 2 of the battery feature answers with error 0x05, for the test of device
        // errors. Function 0 is left alone, since the battery and call tests read the voltage
        // through it.
        c.refusals[D::BatteryVoltage].errors = {{2, 0x05}};
        headsetPath = add("headset", model(c));
    }
};

TEST_F(DeviceCommands, ListJsonCarriesIdsProtocolReceiversAndSkips)
{
    LogCapture log;
    // The skipped device is reported as a warning, so that level must be on before the command
    // runs.
    Log::WarningLevel.setEnabled(true);
    Outcome r = run(runListCommand, "list", {"--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The warning of the skipped device, as without --json.
    EXPECT_THAT(log.lines(), testing::ElementsAre("[warning] Skipping device " + receiverPath +
                                                  " index 0x02: Invalid protocol version: 1.0"));
    const auto top = nlohmann::json::parse(r.out);
    const auto &devices = top["devices"];
    // Four devices are attached but two are listed: the mouse at index 1 and the headset. The
    // older device appears under "skipped", and the switched-off mouse only as an offline slot.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]["vendorId"], "1209");
    EXPECT_EQ(devices[0]["productId"], "5201");
    EXPECT_EQ(devices[0]["wirelessProductId"], "4101");
    EXPECT_EQ(devices[0]["protocol"], (nlohmann::json{{"major", 4}, {"minor", 2}}));
    // The headset is attached directly, so no pairing gives it a wireless product ID.
    EXPECT_EQ(devices[1]["wirelessProductId"], nullptr);

    ASSERT_EQ(top["receivers"].size(), 1u);
    const auto &receiver = top["receivers"][0];
    EXPECT_EQ(receiver["path"], receiverPath);
    EXPECT_EQ(receiver["productId"], "5201");
    EXPECT_EQ(receiver["capacity"], 6);
    // Only occupied slots are listed, while the capacity counts all six.
    ASSERT_EQ(receiver["slots"].size(), 3u);
    // The pairing's data is reported even though the mouse is off. The name is therefore "paired",
    // not the "Off" the device would give.
    EXPECT_EQ(receiver["slots"][2], (nlohmann::json{{"index", "03"},
                                                    {"wirelessProductId", "4101"},
                                                    {"kind", "Unknown"},
                                                    {"name", "paired"},
                                                    {"online", false}}));
    EXPECT_EQ(receiver["slots"][0]["online"], true);

    // The reason is the text of the warning above. The switched-off mouse is not counted as
    // skipped.
    EXPECT_EQ(top["skipped"], (nlohmann::json::array({{{"path", receiverPath},
                                                        {"index", "02"},
                                                        {"reason", "Invalid protocol version: 1.0"}}})));
}

TEST_F(DeviceCommands, ShowGivesTheDeviceItsProtocolAndItsFeatureTable)
{
    Outcome text = run(runShowCommand, "show", {headsetPath, "FF"});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("Name        Headset"));
    // The model reports 3950 mV, which the command shows as 76 %.
    EXPECT_THAT(text.out, HasSubstr("Battery     76 % Discharging"));
    EXPECT_THAT(text.out, HasSubstr("Protocol    4.2"));
    EXPECT_THAT(text.out, HasSubstr("0x04   0x1E00   0        -      Enable hidden features"));
    EXPECT_THAT(text.out, HasSubstr("0x07   0x0001   0        -      FeatureSet"));

    Outcome json = run(runShowCommand, "show", {headsetPath, "0xff", "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto top = nlohmann::json::parse(json.out);
    EXPECT_EQ(top["device"]["protocol"]["major"], 4);
    EXPECT_EQ(top["device"]["battery"]["level"], 76);
    // Seven features plus the root at index 0, so the position in the array equals the feature
    // index and entry 3 is the battery.
    ASSERT_EQ(top["features"].size(), 8u);
    EXPECT_EQ(top["features"][3], (nlohmann::json{{"index", "03"},
                                                  {"id", "1001"},
                                                  {"version", 0},
                                                  {"type", "00"},
                                                  {"flags", nlohmann::json::array()},
                                                  {"name", "BatteryVoltage"}}));
    EXPECT_EQ(top["featuresProblem"], nullptr);

    // A device without the feature set: all the rest, and why the table is empty.
    Outcome paired = run(runShowCommand, "show", {receiverPath, "1", "--json"});
    // The missing table does not make the command fail; the exit code stays 0 and
    // "featuresProblem" carries the reason.
    ASSERT_EQ(paired.code, 0) << paired.err;
    const auto p = nlohmann::json::parse(paired.out);
    EXPECT_EQ(p["device"]["name"], "Paired Mouse");
    EXPECT_EQ(p["features"], nlohmann::json::array());
    EXPECT_THAT(p["featuresProblem"].get<std::string>(), HasSubstr("no feature-set feature (0x0001)"));
}

TEST_F(DeviceCommands, ShowOfADeviceNotListedSaysWhy)
{
    // The device answers as protocol 1.0 and is left out of the list, so the error repeats the
    // reason it was skipped for.
    Outcome older = run(runShowCommand, "show", {receiverPath, "2"});
    EXPECT_EQ(older.code, 1);
    EXPECT_EQ(older.err, "tavlo: " + receiverPath + " index 2 is left out of the list: Invalid protocol version: 1.0\n");
    Outcome off = run(runShowCommand, "show", {receiverPath, "3", "--json"});
    EXPECT_EQ(off.code, 1);
    // With --json a failure still prints an object to standard output, besides the line on
    // standard error.
    EXPECT_EQ(nlohmann::json::parse(off.out)["ok"], false);
    // A switched-off device leaves no skip reason to repeat, so the message only says that nothing
    // was found at that index.
    EXPECT_THAT(off.err, HasSubstr("no HID++ 2.0 device at " + receiverPath + " index 3"));
}

TEST_F(DeviceCommands, CallPrintsTheAnswersBytes)
{
    Outcome text = run(runCallCommand, "call", {headsetPath, "ff", "0x1001", "0"});
    ASSERT_EQ(text.code, 0) << text.err;
    // The first two bytes are the voltage, high byte first: 0x0F6E is 3950.
    EXPECT_EQ(text.out, "0F 6E 00\n");
    // The feature ID is hexadecimal with or without 0x, and so are the parameter bytes. Four of
    // them exceed the three a short HID++ report holds, and the answer has the 16 bytes of a long
    // one.
    Outcome json = run(runCallCommand, "call", {headsetPath, "ff", "1001", "0x0", "1", "2", "3", "0x4", "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto top = nlohmann::json::parse(json.out);
    // The caller gives the feature ID; the index 3 is what this device assigns to it.
    EXPECT_EQ(top["featureIndex"], "03");
    EXPECT_EQ(top["featureName"], "BatteryVoltage");
    ASSERT_EQ(top["answer"].size(), 16u);
    EXPECT_EQ(top["answer"][1], "6E");
}

TEST_F(DeviceCommands, CallReportsADeviceErrorWithItsCodeAndName)
{
    // Function 2 is the one SetUp makes the headset refuse.
    Outcome r = run(runCallCommand, "call", {headsetPath, "0xff", "0x1001", "2", "--json"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tavlo: " + headsetPath + " index 0xff answered with the error 0x05 (Vendor internal)\n");
    const auto top = nlohmann::json::parse(r.out);
    EXPECT_EQ(top["ok"], false);
    EXPECT_EQ(top["errorCode"], "05");
    EXPECT_EQ(top["errorName"], "Vendor internal");
    // A feature the device lacks is a failure of its own.
    EXPECT_THROW(run(runCallCommand, "call", {headsetPath, "0xff", "0x1004", "0"}), HIDPP20::UnsupportedFeature);
}

TEST_F(DeviceCommands, CallArgumentsThatAreMalformedAreUsageErrorsNamingThem)
{
    // One byte more than the 16 parameters a request can carry.
    std::vector<std::string> many(17, "00");
    struct Case
    {
        // Only what follows the path and the index, which the loop puts in front.
        std::vector<std::string> args;
        std::string message;
    };
    // Most cases sit just past a limit: 0x10000 is one above a 16-bit ID, 16 one above the highest
    // function, and "100", read as hexadecimal, one above 0xff. "-1" gets as far as the FUNCTION
    // check because a negative number is not an option, while "--bytes" is one. Parameter bytes
    // are counted from 1, so "0xg" after "12" is BYTE 2.
    const std::vector<Case> cases = {
        {{"x"}, "FEATURE must be a feature id such as 0x1004, not \"x\""},
        {{"0x10000", "0"}, "FEATURE must be a feature id such as 0x1004, not \"0x10000\""},
        {{"0x1001"}, "call: missing FUNCTION"},
        {{"0x1001", "16"}, "FUNCTION must be a number from 0 to 15, not \"16\""},
        {{"0x1001", "-1"}, "FUNCTION must be a number from 0 to 15, not \"-1\""},
        {{"0x1001", "0", "100"}, "BYTE 1 must be a hexadecimal byte such as 12 or 0x12, not \"100\""},
        {{"0x1001", "0", "12", "0xg"}, "BYTE 2 must be a hexadecimal byte such as 12 or 0x12, not \"0xg\""},
        {{"0x1001", "0", "--bytes"}, "call: unknown option --bytes"},
    };
    for (const Case &k : cases) {
        std::vector<std::string> args = {headsetPath, "0xff"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        try {
            run(runCallCommand, "call", args);
            // Reached only when the command accepts the arguments. When it throws, run() ends both
            // captures before passing the exception on, so the next case can start its own.
            ADD_FAILURE() << k.message << ": accepted";
        }
        catch (const UsageError &e) {
            EXPECT_EQ(e.what(), k.message);
        }
    }
    std::vector<std::string> args = {headsetPath, "0xff", "0x1001", "0"};
    // All 17 bytes are well formed, so only their number can be refused.
    args.insert(args.end(), many.begin(), many.end());
    try {
        run(runCallCommand, "call", args);
        ADD_FAILURE() << "17 bytes accepted";
    }
    catch (const UsageError &e) {
        // Both sides are C strings here, and EXPECT_EQ would compare their addresses; the loop
        // above compares with a std::string, which compares the text.
        EXPECT_STREQ(e.what(), "The device takes at most 16 parameter bytes in a request, not 17");
    }
}

} // namespace
