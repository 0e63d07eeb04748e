// The tavlo commands over HIDPPWrapper: output, JSON and exit codes.
#include "SimDevices.h"
#include "support/LeavingDevice.h"

#include "CommandLine.h"
#include "CommandRun.h"
#include "Commands.h"
#include "HostOutput.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#ifdef __linux__
#include "FakeSysfs.h"
#include "RawDescriptors.h"
#endif
#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using D = sim::Hidpp20Device;
#endif

namespace {

// Puts three devices on the simulated bus: a receiver with a mouse in slot 2, a headset attached
// directly, which is addressed by index 0xff, and a keyboard without HID++ reports. Tests add
// their own devices after these, so those come later in the lists.
class Commands : public SimBus
{
protected:
    std::string receiverPath, headsetPath;

    void SetUp() override
    {
        SimBus::SetUp();
        receiverPath = add("receiver", receiver(6, {{2, model(mouse("Paired Mouse"))}}));
        auto c = mouse("Headset");
        c.type = 8;
        // Property {5, 0} is what the commands show as "Model name 1" and modelName1, and what
        // --model-name1 sets.
        c.properties[{5, 0}] = {'H', '9'};
        headsetPath = add("headset", model(c));
        addKeyboard("keyboard");
    }
};

TEST_F(Commands, ListAsJson)
{
    Outcome r = run(runListCommand, "list", {"--battery", "--json"});
    ASSERT_EQ(r.code, 0);
    auto top = nlohmann::json::parse(r.out);
    EXPECT_EQ(top["ok"], true);
    auto j = top["devices"];
    // The paired mouse and the headset; the keyboard is left out because it has no HID++ reports.
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["path"], receiverPath);
    // JSON gives the index as two hexadecimal digits without a prefix. The table below writes the
    // same slot as 2, and a direct device as 0xff.
    EXPECT_EQ(j[0]["index"], "02");
    EXPECT_EQ(j[0]["name"], "Paired Mouse");
    EXPECT_EQ(j[0]["battery"]["level"], 76);
    EXPECT_EQ(j[1]["deviceType"], "Headset");
    EXPECT_EQ(j[1]["connectionType"], "USB");
    EXPECT_EQ(j[1]["transportIds"]["USB"], "C542");
    EXPECT_EQ(j[1]["firmware"][0]["prefix"], "NRM");
}

TEST_F(Commands, ListAsTable)
{
    Outcome r = run(runListCommand, "list", {});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("PATH", 0), 0u);
    EXPECT_EQ(r.out.find("BATTERY"), std::string::npos);
    EXPECT_NE(r.out.find("sim:receiver  02 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sim:headset   FF "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NRM 12.03.B002A"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("11223344  C54200000000"), std::string::npos) << r.out;
}

// Firmware as PPP MM.mm.Bbbbb in upper-case hexadecimal, PPP MM.mm when the
// build is 0; every entity in the device's order, a repeated type too,
// hardware and entities of other types in the JSON; the charge speed only
// while charging.
TEST_F(Commands, ListShowsVersionsEntitiesAndBatteries)
{
    auto c = mouse("Versions");
    c.firmware[0].number = 0xAB;
    c.firmware[0].revision = 0x0C;
    c.firmware[0].build = 0x00EF;
    c.firmware[1].build = 0;
    sim::Hidpp20Device::Firmware hardware;
    hardware.type = 2;
    hardware.number = 1;
    hardware.active = 0;
    sim::Hidpp20Device::Firmware other = hardware;
    other.type = 12;
    other.prefix = "OTH";
    sim::Hidpp20Device::Firmware repeated = other;
    repeated.type = 0;
    repeated.prefix = "DUP";
    repeated.revision = 2;
    repeated.transportID = 0x5205;
    c.firmware.push_back(hardware);
    c.firmware.push_back(other);
    c.firmware.push_back(repeated);
    c.voltage = 3950; // discharging, speed Standard from the flags
    std::string path = add("versions", model(c));
    auto charging = mouse("Charging");
    charging.features = {{D::DeviceFWVersion, 1}, {D::DeviceTypeName, 2}, {D::ADCMeasurement, 3}};
    charging.adcFlags = 0x03;
    add("charging", model(charging));

    Outcome r = run(runListCommand, "list", {"--battery"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("NRM AB.0C.B00EF, ABL 01.00, OTH 01.00, DUP 01.02  76 % Discharging\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("76 % Charging (Standard)"), std::string::npos) << r.out;

    Outcome json = run(runListCommand, "list", {"--json", "--battery"});
    auto j = nlohmann::json::parse(json.out)["devices"];
    const nlohmann::json *versions = nullptr;
    for (const auto &d : j)
        if (d["path"] == path)
            versions = &d;
    ASSERT_TRUE(versions);
    const nlohmann::json &fw = (*versions)["firmware"];
    ASSERT_EQ(fw.size(), 5u);
    EXPECT_EQ(fw[0]["version"], "NRM AB.0C.B00EF");
    EXPECT_EQ(fw[0]["active"], true);
    EXPECT_EQ(fw[0]["transportId"], "C542");
    EXPECT_EQ(fw[1]["version"], "ABL 01.00");
    EXPECT_EQ(fw[2]["type"], "Hardware");
    EXPECT_EQ(fw[2]["version"], "01.00");
    EXPECT_EQ(fw[3]["prefix"], "OTH");
    EXPECT_EQ(fw[4]["type"], "Firmware");
    EXPECT_EQ(fw[4]["prefix"], "DUP");
    EXPECT_EQ(fw[4]["active"], false);
    EXPECT_EQ(fw[4]["transportId"], "5205");
    // The record as it is: a feature's speed stays in the JSON.
    EXPECT_EQ((*versions)["battery"]["chargeSpeed"], "Standard");
}

TEST_F(Commands, BatteryAndProperties)
{
    Outcome b = run(runBatteryCommand, "battery", {receiverPath, "2", "--json"});
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(nlohmann::json::parse(b.out)["battery"]["chargeStatus"], "Discharging");
    Outcome p = run(runPropertiesCommand, "properties", {headsetPath, "0xff"});
    ASSERT_EQ(p.code, 0) << p.err;
    EXPECT_NE(p.out.find("Model name 1       H9\n"), std::string::npos) << p.out;

    // The operation answers false: exit code 1 and one line on stderr.
    Outcome k = run(runBatteryCommand, "battery", {"sim:keyboard", "0xFF"});
    EXPECT_EQ(k.code, 1);
    // Counting line breaks checks that the error is a single line without fixing its wording.
    EXPECT_EQ(std::count(k.err.begin(), k.err.end(), '\n'), 1);
    EXPECT_TRUE(k.out.empty());
    // Also when the path it quotes holds a line break.
    Outcome n = run(runBatteryCommand, "battery", {"sim:no\nsuch", "1"});
    EXPECT_EQ(n.code, 1);
    // The line break within the path must come out escaped, or there would be two.
    EXPECT_EQ(std::count(n.err.begin(), n.err.end(), '\n'), 1) << n.err;
}

TEST_F(Commands, SetProperties)
{
    // Index 255 and the 0xff used for reading back below are the same device index in two
    // notations.
    Outcome r = run(runSetPropertiesCommand, "set-properties",
                {headsetPath, "255", "--name", "Studio", "--model-name1", "abc", "--extended-model-id", "0x05"});
    ASSERT_EQ(r.code, 0) << r.err;
    Outcome p = run(runPropertiesCommand, "properties", {headsetPath, "0xff", "--json"});
    auto j = nlohmann::json::parse(p.out)["properties"];
    EXPECT_EQ(j["modelName1"], "abc");
    // Given as 0x05, read back as two digits without the prefix.
    EXPECT_EQ(j["extendedModelId"], "05");

    // These are 15 characters, one more than a model name holds.
    Outcome tooLong = run(runSetPropertiesCommand, "set-properties", {headsetPath, "0xff", "--model-name2", "ABCDEFGHIJKLMNO"});
    EXPECT_EQ(tooLong.code, 1);
}

// Every value is checked before anything is written: a model name too long
// used to fail after the device name had been written, and was blamed on "a
// model name" even when --name was the long one.
TEST_F(Commands, SetPropertiesChecksEveryValueBeforeWriting)
{
    auto c = mouse("Before");
    c.properties[{5, 0}] = {'o', 'l', 'd'};
    // The test keeps its own handle on the device model so that it can ask how many requests have
    // arrived.
    auto device = model(c);
    std::string path = add("before", device);
    // One byte over the 255 that --name accepts.
    const std::string longName(256, 'n');
    struct Case
    {
        std::vector<std::string> args;
        std::string err;
    };
    // Each case pairs one value that is too long with at least one check of what the message must
    // name: the option at fault, its length and its limit. In the first, the good --name comes
    // before the bad value and would be written first by a command that checks as it goes. In the
    // last, eight two-byte characters make 16 bytes although they are fewer than 14 characters.
    const Case cases[] = {
        {{path, "0xff", "--name", "New", "--model-name2", "ABCDEFGHIJKLMNO"},
         "tavlo: --model-name2 is 15 bytes long; it holds at most 14 bytes (UTF-8): nothing was written\n"},
        {{path, "0xff", "--name", longName, "--model-name1", "ok"},
         "tavlo: --name is 256 bytes long; it holds at most 255 bytes (UTF-8): nothing was written\n"},
        // 14 bytes in UTF-8 is the limit, not 14 characters.
        {{path, "0xff", "--model-name1", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
         "tavlo: --model-name1 is 16 bytes long; it holds at most 14 bytes (UTF-8): nothing was written\n"},
    };
    for (const Case &k : cases) {
        const unsigned before = device->requestCount();
        Outcome r = run(runSetPropertiesCommand, "set-properties", k.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, k.err);
        // An unchanged count shows that not a single request was sent, not even one that reads.
        EXPECT_EQ(device->requestCount(), before) << "the device was reached";
    }
    Outcome p = run(runPropertiesCommand, "properties", {path, "0xff", "--json"});
    EXPECT_EQ(nlohmann::json::parse(p.out)["properties"]["modelName1"], "old");

    // A name longer than this device holds is refused by the device layer
    // before any write, and named so.
    Outcome name = run(runSetPropertiesCommand, "set-properties", {path, "0xff", "--name", std::string(200, 'x')});
    // With 200 bytes the name passes the command's own limit of 255, so the refusal has to come
    // from the limit of this device.
    EXPECT_EQ(name.code, 1);
    EXPECT_NE(name.err.find("Device name too long"), std::string::npos) << name.err;
}

// A false answer says why, and two common wrong inputs get a hint.
TEST_F(Commands, FailuresSayWhyWithHints)
{
    auto silent = mouse("Silent");
    auto quiet = model(silent);
    sim::Knobs knobs;
    knobs.drop.all = true;
    quiet->setKnobs(knobs);
    std::string silentPath = add("silent", quiet);
    auto none = mouse("No battery");
    none.features = {{D::DeviceFWVersion, 1}, {D::DeviceTypeName, 2}};
    std::string nonePath = add("nobattery", model(none));

    struct Case
    {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{silentPath, "0xff"}, "tavlo: battery sim:silent FF: no answer to the protocol probe within 500 ms\n"},
        {{nonePath, "0xff"}, "tavlo: battery sim:nobattery FF: the device has no battery feature\n"},
        {{"/dev/hidraw99", "0xff"},
         "tavlo: battery /dev/hidraw99 FF: the device open failed: Refused device path /dev/hidraw99"},
    };
    for (const Case &k : cases) {
        Outcome r = run(runBatteryCommand, "battery", k.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.substr(0, k.err.size()), k.err);
    }
#ifdef __linux__
    Outcome node = run(runBatteryCommand, "battery", {"/dev/hidraw99", "0xff"});
    EXPECT_NE(node.err.find("; /dev/hidraw99 is a hidraw node; name the device by its sysfs path"), std::string::npos)
        << node.err;
#endif
    // A slot index on a device attached directly: the probe meets HID++ 2.0
    // where a receiver would answer 1.0.
    try {
        run(runBatteryCommand, "battery", {headsetPath, "1"});
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Invalid protocol version: 4.2; sim:headset is attached directly, not through a receiver: use index 0xff");
    }
    // An empty slot of a receiver gets no such hint.
    Outcome empty = run(runBatteryCommand, "battery", {receiverPath, "3"});
    EXPECT_EQ(empty.code, 1);
    EXPECT_EQ(empty.err.find("use index 0xff"), std::string::npos) << empty.err;
}

#ifdef __linux__
// Over hidraw: a node path gets the device's sysfs path, and a device whose
// nodes cannot be opened says which node and why, not only that it has no
// HID++ reports.
TEST(CommandsOverHidraw, NodePathsAndUnopenedNodesAreExplained)
{
    FakeSysfs sysfs;
    const std::string usb = sysfs.addUsbDevice("1-2", 0x1209, 0x5201, "Fjell", "USB Receiver");
    const std::string node = sysfs.addUsbInterface(usb, 2, raw::bytes(raw::ReceiverHIDPP));

    Outcome byNode = run(runBatteryCommand, "battery", {"/dev/" + node, "0xff"});
    EXPECT_EQ(byNode.code, 1);
    EXPECT_NE(byNode.err.find("; /dev/" + node + " is a hidraw node; name its device by its sysfs path: " + usb + "\n"),
              std::string::npos)
        << byNode.err;

    sysfs.refuse(node, EACCES);
    Outcome refused = run(runBatteryCommand, "battery", {usb, "0xff"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "tavlo: battery " + usb +
                               " FF: the device has no HID++ reports: cannot open " + sysfs.root() + "/dev/" +
                               node + ": " + std::strerror(EACCES) + " (see the udev rule in docs/hidraw.md)\n");
}
#endif

// --json prints one object also when the operation fails.
TEST_F(Commands, JsonFailuresAreOneObject)
{
    std::string file = ::testing::TempDir() + "tavlo-config-json.bin";
    std::ofstream(file, std::ios::binary) << std::string(40, '\x5a');
    struct Case
    {
        int (*command)(const CommandLine &);
        const char *name;
        std::vector<std::string> args;
        nlohmann::json where; // errorKind, and errorPath, errorIndex, errorStep when known
    };
    const nlohmann::json noDevice = {
        {"errorKind", "Platform"}, {"errorPath", "sim:nope"}, {"errorIndex", "01"}, {"errorStep", "device open"}};
    const Case cases[] = {
        {runBatteryCommand, "battery", {"sim:nope", "1", "--json"}, noDevice},
        {runPropertiesCommand, "properties", {"sim:nope", "1", "--json"}, noDevice},
        {runSetPropertiesCommand, "set-properties", {"sim:nope", "1", "--name", "x", "--json"}, noDevice},
        {runSetPropertiesCommand, "set-properties", {headsetPath, "0xff", "--model-name1", std::string(15, 'm'), "--json"},
         {{"errorKind", "Refused"}}},
        {runUpdateConfigCommand, "update-config", {"sim:nope", "1", file, "--json"}, noDevice},
    };
    for (const Case &k : cases) {
        Outcome r = run(k.command, k.name, k.args);
        EXPECT_EQ(r.code, 1) << k.name;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["ok"], false) << r.out;
        ASSERT_TRUE(j["error"].is_string()) << r.out;
        EXPECT_EQ("tavlo: " + j["error"].get<std::string>() + "\n", r.err) << k.name;
        nlohmann::json where = j;
        for (const char *key : {"ok", "error", "path", "index", "bytes", "chunks", "chunksAccepted"})
            where.erase(key);
        EXPECT_EQ(where, k.where) << k.name << ": " << r.out;
    }
    std::remove(file.c_str());
}

TEST_F(Commands, UsageErrors)
{
    // Covers missing arguments, values above 255 in both notations (0x1ff is 511), a negative
    // number, text, a prefix without digits, and an argument too many.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"sim:headset"},
        {"sim:headset", "256"},
        {"sim:headset", "0x1ff"},
        {"sim:headset", "-1"},
        {"sim:headset", "abc"},
        {"sim:headset", "0x"},
        {"sim:headset", "1", "extra"},
    };
    for (const auto &args : wrong)
        EXPECT_THROW(run(runBatteryCommand, "battery", args), UsageError) << ::testing::PrintToString(args);
    // With nothing to set, the command is refused as wrong usage, not treated as a success that
    // did nothing.
    EXPECT_THROW(run(runSetPropertiesCommand, "set-properties", {"sim:headset", "1"}), UsageError);
    EXPECT_THROW(run(runSetPropertiesCommand, "set-properties", {"sim:headset", "1", "--name", ""}), UsageError);
    // Zero is refused as an extended model id, and an empty text as a name.
    EXPECT_THROW(run(runSetPropertiesCommand, "set-properties", {"sim:headset", "1", "--extended-model-id", "0"}),
                 UsageError);
    EXPECT_THROW(run(runUpdateConfigCommand, "update-config", {"sim:headset", "1"}), UsageError);
    EXPECT_THROW(run(runListCommand, "list", {"--bogus"}), UsageError);
}

TEST_F(Commands, UpdateConfigProgressLines)
{
    std::string file = ::testing::TempDir() + "tavlo-config.bin";
    {
        // The block closes the stream, so all 40 bytes are in the file before the command opens
        // it.
        std::ofstream out(file, std::ios::binary);
        out << std::string(40, '\x5a');
    }
    Outcome r = run(runUpdateConfigCommand, "update-config", {headsetPath, "0xff", file});
    ASSERT_EQ(r.code, 0) << r.err;
    // Standard output is no terminal here: plain lines, no bar, and 100 %
    // once the whole image is in.
    EXPECT_EQ(r.out, "progress 0 %\nprogress 40 %\nprogress 80 %\nprogress 100 %\n"
                     "Configuration written: 40 bytes in 3 chunks.\n");
    // --json: one summary, no entry per chunk.
    Outcome j = run(runUpdateConfigCommand, "update-config", {headsetPath, "0xff", file, "--json"});
    ASSERT_EQ(j.code, 0);
    // Both sides are parsed, so neither the order of keys nor the spacing matters, but an
    // additional key would fail the test.
    EXPECT_EQ(nlohmann::json::parse(j.out),
              nlohmann::json::parse(R"({"ok": true, "path": "sim:headset", "index": "FF", "bytes": 40, "chunks": 3,
                                       "chunksAccepted": 3})"));

    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
    }
    // An empty image is a failed operation with exit code 1, while a file that is gone is an
    // exception.
    EXPECT_EQ(run(runUpdateConfigCommand, "update-config", {headsetPath, "0xff", file}).code, 1);
    std::remove(file.c_str());
    EXPECT_THROW(run(runUpdateConfigCommand, "update-config", {headsetPath, "0xff", file}), std::runtime_error);
}

#ifndef _WIN32
// Runs update-config with standard output on a terminal; what it showed there.
std::string onATerminal(const std::vector<std::string> &args, int &code)
{
    // Set first, so that the early returns and a thrown exception leave a value that is no exit
    // code of the command.
    code = -1;
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return "";
    }
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (terminal < 0) {
        ADD_FAILURE() << "cannot open the terminal side";
        close(master);
        return "";
    }
    testing::internal::CaptureStderr(); // error lines stay off the test's output
    // Text still buffered belongs to the old standard output and would turn up on the terminal
    // after the switch.
    std::fflush(stdout);
    std::cout.flush();
    int saved = dup(STDOUT_FILENO);
    // The descriptor itself is replaced, not just a stream buffer, because the command has to find
    // a terminal behind standard output.
    dup2(terminal, STDOUT_FILENO);
    try {
        code = runUpdateConfigCommand(CommandLine("update-config", args));
    }
    catch (const std::exception &e) {
        // Caught here so that the code below still restores standard output, which the rest of the
        // test program needs.
        ADD_FAILURE() << e.what();
    }
    // The reverse of the flush above: what the command printed must reach the terminal before the
    // descriptor is switched back.
    std::fflush(stdout);
    std::cout.flush();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    testing::internal::GetCapturedStderr();
    // The last open descriptor of the terminal side goes here, as restoring standard output
    // already dropped the other one. While one is open, the read loop would wait for more input
    // and never end. Nothing is read until the command has finished, so its output has to fit into
    // the terminal's buffer.
    close(terminal);
    std::string shown;
    char buffer[512];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0) // EIO once the terminal side is closed and drained
        shown.append(buffer, static_cast<std::size_t>(n));
    close(master);
    return shown;
}

// Standard output on a terminal: one bar redrawn in place, ending at 100 %.
TEST_F(Commands, UpdateConfigProgressBarOnATerminal)
{
    std::string file = ::testing::TempDir() + "tavlo-config-bar.bin";
    {
        std::ofstream out(file, std::ios::binary);
        out << std::string(40, '\x5a');
    }
    int code = -1;
    std::string shown = onATerminal({headsetPath, "0xff", file}, code);

    EXPECT_EQ(code, 0);
    // The plain lines for files and pipes must not be mixed with the bar.
    EXPECT_EQ(shown.find("progress"), std::string::npos) << shown;
    // The bar is 40 characters wide, so 40 % fills 16 of them and leaves 24 dots. The number is
    // padded to three places, which keeps the length the same at each redraw.
    EXPECT_NE(shown.find("\r[" + std::string(16, '#') + std::string(24, '.') + "]  40 %"), std::string::npos) << shown;
    // The command ends the bar with a line feed; the terminal driver turns it into \r\n.
    EXPECT_NE(shown.find("\r[" + std::string(40, '#') + "] 100 %\r\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Configuration written: 40 bytes in 3 chunks."), std::string::npos) << shown;

    // A failure before the first chunk drew no bar: nothing to end, no
    // empty line. One after it ends the bar before the error line.
    std::string none = onATerminal({"sim:nope", "1", file}, code);
    EXPECT_EQ(code, 1);
    // The error line went to stderr, which the helper captures and drops, so nothing at all is
    // left.
    EXPECT_EQ(none, "") << none;
    auto c = mouse("refusing");
    c.dfuScript = {{1, {}, {}}, {4, {}, {}}};
    std::string refusing = add("refusing", model(c));
    std::string partial = onATerminal({refusing, "0xff", file}, code);
    EXPECT_EQ(code, 1);
    // The bar stands at 0 % although one chunk was accepted, because the figure shown for a chunk
    // counts what lay before it. The refused second chunk draws nothing, so 40 % does not appear.
    // The closing line break keeps the error message off the bar's line.
    EXPECT_EQ(partial, "\r[" + std::string(40, '.') + "]   0 %\r\n") << partial;
    std::remove(file.c_str());
}
#endif

TEST_F(Commands, UpdateConfigFailuresSayWhatHappened)
{
    std::string file = ::testing::TempDir() + "tavlo-config-fail.bin";
    std::ofstream(file, std::ios::binary) << std::string(64, '\x5a');
    auto c = mouse("refusing");
    c.dfuScript = {{1, {}, {}}, {4, {}, {}}}; // takes the first chunk, refuses the second
    std::string refusing = add("refusing", model(c));
    struct Case
    {
        const char *what;
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {"no such device", {"sim:nope", "1", file},
         "tavlo: update-config sim:nope 01: the device open failed: No virtual device sim:nope: No such file or "
         "directory\n"},
        {"refused midway", {refusing, "0xff", file},
         "tavlo: update-config " + refusing + " FF: the device refused chunk 2 of 4 (packet status 4); 1 of 4 "
         "chunks were accepted: the device may hold a partial image\n"},
    };
    for (const Case &k : cases) {
        Outcome r = run(runUpdateConfigCommand, "update-config", k.args);
        EXPECT_EQ(r.code, 1) << k.what;
        EXPECT_EQ(r.err, k.err) << k.what;
        EXPECT_EQ(r.out.find("Configuration written"), std::string::npos) << k.what;
    }
    std::remove(file.c_str());
}

// The image is read with a cap, and a FILE that is no readable file says so.
TEST_F(Commands, UpdateConfigImageFileErrors)
{
    const std::string dir = ::testing::TempDir() + "tavlo-config-dir";
    const std::string missing = ::testing::TempDir() + "tavlo-config-missing.bin";
    const std::string large = ::testing::TempDir() + "tavlo-config-large.bin";
    std::filesystem::create_directory(dir);
    // A file left over from an earlier run would spoil the "missing" case.
    std::remove(missing.c_str());
    {
        std::ofstream out(large, std::ios::binary);
    }
    // One byte more than the 16 MiB that the command reads at most.
    std::filesystem::resize_file(large, (std::size_t(16) << 20) + 1); // sparse: costs no disk
    struct Case
    {
        std::string file;
        std::string error;
    };
    std::vector<Case> cases = {
        {dir, dir + " is a directory, not a file"},
        {missing, "cannot open " + missing + ": " + std::strerror(ENOENT)},
        {large, large + " is too large (more than 16 MiB)"},
    };
#ifndef _WIN32
    // This device never reaches an end and its size does not tell how much can be read, so the
    // limit has to hold while reading. A check of the file size alone would not stop it.
    cases.push_back({"/dev/zero", "/dev/zero is too large (more than 16 MiB)"});
#endif
    for (const Case &k : cases) {
        try {
            run(runUpdateConfigCommand, "update-config", {headsetPath, "0xff", k.file});
            ADD_FAILURE() << k.file << ": no error";
        }
        catch (const std::runtime_error &e) {
            // File errors are exceptions with the bare text; the "tavlo: " in front is not part of
            // it.
            EXPECT_EQ(e.what(), k.error);
        }
    }
    std::remove(large.c_str());
    std::filesystem::remove(dir);
}

TEST_F(Commands, InvalidIndexIsNamedAsSuch)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"-1", "INDEX must be a number from 0 to 255, 0x00 to 0xff, or two hexadecimal digits with a letter (FF, 1a), not \"-1\""},
        {"-0x1", "INDEX must be a number from 0 to 255, 0x00 to 0xff, or two hexadecimal digits with a letter (FF, 1a), not \"-0x1\""},
        {"256", "INDEX must be a number from 0 to 255, 0x00 to 0xff, or two hexadecimal digits with a letter (FF, 1a), not \"256\""},
    };
    for (const auto &k : cases) {
        try {
            run(runBatteryCommand, "battery", {headsetPath, k.first});
            ADD_FAILURE() << k.first << ": accepted";
        }
        catch (const UsageError &e) {
            EXPECT_EQ(e.what(), k.second);
        }
    }
    try {
        run(runBatteryCommand, "battery", {headsetPath});
        ADD_FAILURE() << "accepted";
    }
    catch (const UsageError &e) {
        EXPECT_STREQ(e.what(), "battery: missing INDEX");
    }
}

// Bare digits are decimal as before; a bare form with a letter is
// hexadecimal, as the JSON writes indexes.
TEST(HostArguments, IndexFormsAndTheirValues)
{
    for (const auto &k : std::vector<std::pair<std::string, int>>{
             {"1", 1}, {"10", 10}, {"255", 255}, {"0x10", 16}, {"FF", 255}, {"ff", 255}, {"1a", 26}, {"A", 10}})
        EXPECT_EQ(parseByte(k.first, "INDEX"), k.second) << k.first;
}

// Device strings in tables and fields have their control characters
// escaped; --json keeps them as they are (JSON escapes them itself).
TEST_F(Commands, TextOutputEscapesDeviceStrings)
{
    auto c = mouse("Evil\x1b[2J\nMouse\xc2\x9b");
    c.firmware[0].prefix = "\x1b\vX";
    c.properties[{5, 0}] = {'\x1b', 'c', '\f'};
    std::string evil = add("evil", model(c));

    Outcome list = run(runListCommand, "list", {});
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 4) << list.out; // header and 3 devices
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Evil\\x1b[2J\\x0aMouse\\u{9b}  USB"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\\x1b\\x0bX 12.03.B002A"), std::string::npos) << list.out;

    Outcome json = run(runListCommand, "list", {"--json"});
    ASSERT_EQ(json.code, 0);
    auto j = nlohmann::json::parse(json.out)["devices"];
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[2]["name"], "Evil\x1b[2J\nMouse\xc2\x9b");
    EXPECT_EQ(j[2]["firmware"][0]["prefix"], "\x1b\vX");

    Outcome p = run(runPropertiesCommand, "properties", {evil, "0xff"});
    ASSERT_EQ(p.code, 0) << p.err;
    EXPECT_NE(p.out.find("Model name 1       \\x1bc\\x0c\n"), std::string::npos) << p.out;
    EXPECT_EQ(nlohmann::json::parse(run(runPropertiesCommand, "properties", {evil, "0xff", "--json"}).out)["properties"]["modelName1"],
              "\x1b" "c\f");

    Outcome failed = run(runBatteryCommand, "battery", {"sim:\x1b[31mno\x7f", "1"});
    EXPECT_EQ(failed.err, "tavlo: battery sim:\\x1b[31mno\\x7f 01: the device open failed: No virtual device "
                          "sim:\\x1b[31mno\\x7f: No such file or directory\n");
}

// A refused write says which field was refused and which were written
// before it; --json gives the kind, the device and the step.
TEST_F(Commands, ARefusedWriteSaysWhatWasWritten)
{
    auto c = mouse("Refusing");
    sim::Knobs knobs;
    // The name is written; then the model name's write goes unanswered:
    // its request is the last to the property feature.
    auto reference = std::make_shared<RecordingDevice>(c);
    std::string referencePath = add("reference", reference);
    ASSERT_EQ(run(runSetPropertiesCommand, "set-properties", {referencePath, "0xff", "--name", "N", "--model-name1", "M"})
                  .code,
              0);
    const auto requests = reference->requests();
    for (unsigned i = 0; i < requests.size(); ++i)
        if (requests[i][2] == samples::Property)
            knobs.drop.requests = {i + 1};
    auto refusing = model(c);
    refusing->setKnobs(knobs);
    std::string path = add("refusing", refusing);
    Outcome r = run(runSetPropertiesCommand, "set-properties", {path, "0xff", "--name", "N", "--model-name1", "M", "--json"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tavlo: set-properties " + path + " FF: model name 1 was not written: no answer to the property "
                     "write within 10000 ms; written before it: the device name\n");
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["errorKind"], "Timeout");
    EXPECT_EQ(j["errorStep"], "property write");
    EXPECT_EQ(j["errorIndex"], "FF");
    EXPECT_EQ(j["errorPath"], path);
}

// A device that leaves during its battery read is listed with the reset
// record, and says why: "batteryError" in the JSON, the reason in the table.
TEST_F(Commands, ABatteryReadThatFailedSaysWhy)
{
    std::string leaving = add("leaving", std::make_shared<LeavingDevice>(mouse("Leaving"), samples::Battery));
    Outcome json = run(runListCommand, "list", {"--battery", "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto devices = nlohmann::json::parse(json.out)["devices"];
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0]["batteryError"], nullptr);
    const auto &left = devices[2];
    EXPECT_EQ(left["name"], "Leaving");
    EXPECT_EQ(left["battery"]["level"], 0);
    EXPECT_EQ(left["battery"]["chargeStatus"], "Unknown");
    EXPECT_EQ(left["batteryError"]["errorKind"], "Platform");
    EXPECT_EQ(left["batteryError"]["errorStep"], "battery-status request");
    EXPECT_EQ(left["batteryError"]["error"].get<std::string>().rfind("the battery-status request failed: the device left", 0), 0u)
        << left;
    EXPECT_EQ(run(runListCommand, "list", {"--json"}).out.find("\"batteryError\": {"), std::string::npos);

    // Once gone it stays gone: the table is made with one that has not left yet.
    HID::VirtualBus::instance().remove(leaving);
    add("leaving", std::make_shared<LeavingDevice>(mouse("Leaving"), samples::Battery));
    Outcome table = run(runListCommand, "list", {"--battery"});
    EXPECT_NE(table.out.find("- (the battery-status request failed: the device left"), std::string::npos) << table.out;
}

} // namespace
