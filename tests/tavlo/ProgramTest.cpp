// The tavlo program itself, run as a child process: what main() does with
// --help, output that cannot be written and error lines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using testing::HasSubstr;
using testing::StartsWith;

namespace {

const std::string Desk = TAVLO_EXAMPLES "/desk.json";
const std::string Events = TAVLO_EXAMPLES "/desk-events.json";

struct Outcome
{
    int code = -1;
    std::string out;
    std::string err;
};

// Where the child's standard output goes; BrokenPipe is a pipe whose reading
// end is closed before the child writes (tavlo ... | head -1 once head is gone).
enum class Output { Captured, Full, Closed, BrokenPipe };

std::string contents(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts the program with `args`, its standard error going to `errFile`;
// `setUpOutput` arranges its standard output in the child.
template <typename SetUp>
pid_t startTavlo(std::vector<std::string> args, const std::string &errFile, SetUp setUpOutput)
{
    std::vector<char *> argv;
    static char program[] = TAVLO_PROGRAM;
    argv.push_back(program);
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, STDERR_FILENO);
        setUpOutput();
        unsetenv("TAVLO_SIMULATE");
        execv(program, argv.data());
        _exit(127);
    }
    return child;
}

// Waits for the child to end; one that runs on (a watcher that should have
// stopped) is killed after a minute, so that the test fails instead of hanging.
bool waitExited(pid_t child, int &status)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return true;
        if (ended < 0)
            return false;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

Outcome tavlo(std::vector<std::string> args, Output output = Output::Captured)
{
    // ctest runs the tests of this file side by side: names of their own.
    const std::string base = testing::TempDir() + "tavlo-program-" + std::to_string(getpid());
    const std::string outFile = base + ".out";
    const std::string errFile = base + ".err";
    pid_t child = startTavlo(std::move(args), errFile, [&] {
        if (output == Output::Closed) {
            close(STDOUT_FILENO);
        }
        else if (output == Output::BrokenPipe) {
            int ends[2];
            if (pipe(ends) != 0)
                _exit(126);
            close(ends[0]);
            dup2(ends[1], STDOUT_FILENO);
            // As a shell leaves it: SIGPIPE at its default, which ends the program.
            signal(SIGPIPE, SIG_DFL);
        }
        else {
            int out = open(output == Output::Full ? "/dev/full" : outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                           0600);
            dup2(out, STDOUT_FILENO);
        }
    });
    Outcome r;
    int status = 0;
    if (!waitExited(child, status))
        r.err = "still running after a minute: killed\n";
    else if (WIFEXITED(status))
        r.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.err = "killed by signal " + std::to_string(WTERMSIG(status)) + "\n";
    if (output == Output::Captured)
        r.out = contents(outFile);
    r.err += contents(errFile);
    std::remove(outFile.c_str());
    std::remove(errFile.c_str());
    return r;
}

TEST(Program, HelpBeforeOrAfterACommandShowsItsUsageAndRunsNothing)
{
    const std::string image = testing::TempDir() + "tavlo-program-image-" + std::to_string(getpid()) + ".bin";
    std::ofstream(image, std::ios::binary) << std::string(40, '\x5a');
    const std::vector<std::vector<std::string>> cases = {
        {"--simulate", Desk, "--help", "update-config", "sim:aurora-headset", "0xff", image},
        {"--help", "--simulate", Desk, "update-config", "sim:aurora-headset", "0xff", image},
        {"-h", "update-config"},
        {"--simulate", Desk, "update-config", "sim:aurora-headset", "0xff", image, "--help"},
    };
    for (const auto &args : cases) {
        Outcome r = tavlo(args);
        EXPECT_EQ(r.code, 0) << testing::PrintToString(args) << r.err;
        EXPECT_THAT(r.out, StartsWith("usage: tavlo [--simulate FILE]... update-config PATH INDEX FILE [--json]\n"
                                      "  send a configuration image through the firmware-update feature\n\n"
                                      "  PATH "))
            << testing::PrintToString(args);
        EXPECT_EQ(r.err, "");
    }
    std::remove(image.c_str());

    Outcome battery = tavlo({"--help", "battery"});
    EXPECT_EQ(battery.code, 0) << battery.err;
    EXPECT_THAT(battery.out, StartsWith("usage: tavlo [--simulate FILE]... battery PATH INDEX"));
    EXPECT_EQ(battery.err, "");

    Outcome all = tavlo({"--help"});
    EXPECT_EQ(all.code, 0);
    EXPECT_THAT(all.out, HasSubstr("commands:\n"));

    Outcome unknown = tavlo({"--help", "nosuch"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.err, "tavlo: unknown command nosuch (try tavlo --help)\n");
}

// The example's devices: those of the newer receiver are listed, the older
// HID++ 1.0 device is left out with a warning, the headsets show a battery.
TEST(Program, ListOfTheExample)
{
    Outcome r = tavlo({"--simulate", Desk, "list", "--battery"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "[warning] Skipping device sim:desk-receiver index 0x03: Invalid protocol version: 1.0\n");
    EXPECT_THAT(r.out, HasSubstr("sim:nordlys-receiver  01     Trackball  Fjell Ball T3"));
    EXPECT_THAT(r.out, HasSubstr("sim:nordlys-receiver  04     Numpad     Fjell Pad N10"));
    EXPECT_THAT(r.out, testing::Not(HasSubstr("sim:desk-receiver     03")));
    EXPECT_THAT(r.out, testing::ContainsRegex("sim:aurora-h5 .* 69 % Charging"));
}

// Every device the example's list shows can be shown, feature table and all;
// the JSON's index goes back into the command as it is.
TEST(Program, ShowOfEveryDeviceTheExampleLists)
{
    Outcome list = tavlo({"--simulate", Desk, "list", "--json"});
    ASSERT_EQ(list.code, 0) << list.err;
    const auto devices = nlohmann::json::parse(list.out)["devices"];
    ASSERT_FALSE(devices.empty());
    for (const auto &device : devices) {
        const std::string path = device["path"], index = device["index"];
        Outcome show = tavlo({"--simulate", Desk, "show", path, index, "--json"});
        ASSERT_EQ(show.code, 0) << path << " " << index << ": " << show.err;
        const auto shown = nlohmann::json::parse(show.out);
        EXPECT_EQ(shown["device"]["name"], device["name"]);
        EXPECT_GE(shown["features"].size(), 4u) << path << " " << index;
        EXPECT_EQ(shown["featuresProblem"], nullptr);
    }
    // A raw request on a virtual device, and a device error as one.
    Outcome call = tavlo({"--simulate", Desk, "call", "sim:aurora-headset", "FF", "0x1004", "1"});
    EXPECT_EQ(call.code, 0) << call.err;
    EXPECT_EQ(call.out.substr(0, 3), "50 ");
    Outcome refused = tavlo({"--simulate", Desk, "call", "sim:aurora-headset", "FF", "0x1004", "9"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_THAT(refused.err, HasSubstr("answered with the error 0x07 (Invalid function ID)"));
    Outcome usage = tavlo({"--simulate", Desk, "call", "sim:aurora-headset", "FF", "0x1004", "1", "1234"});
    EXPECT_EQ(usage.code, 2);
    EXPECT_THAT(usage.err, HasSubstr("BYTE 1 must be"));
}

TEST(Program, OutputThatCannotBeWrittenIsAFailure)
{
    struct Case
    {
        const char *what;
        std::vector<std::string> args;
        Output output;
        std::string reason;
    };
    const Case cases[] = {
        {"list --json on a full disk", {"--simulate", Desk, "list", "--json"}, Output::Full, std::strerror(ENOSPC)},
        {"list on a full disk", {"--simulate", Desk, "list", "--battery"}, Output::Full, std::strerror(ENOSPC)},
        {"battery to a closed output", {"--simulate", Desk, "battery", "sim:aurora-headset", "0xff"},
         Output::Closed, std::strerror(EBADF)},
        {"help on a full disk", {"--help"}, Output::Full, std::strerror(ENOSPC)},
        // The watchers end too, though they would run until Ctrl-C.
        {"list --watch on a full disk", {"--simulate", Events, "list", "--watch"}, Output::Full,
         std::strerror(ENOSPC)},
        {"list --watch --json to a closed output", {"--simulate", Events, "list", "--watch", "--json"},
         Output::Closed, std::strerror(EBADF)},
        {"hid --watch on a full disk", {"--simulate", Events, "hid", "--watch"}, Output::Full,
         std::strerror(ENOSPC)},
        {"hid --watch to a closed output", {"--simulate", Events, "hid", "--watch"}, Output::Closed,
         std::strerror(EBADF)},
    };
    for (const Case &c : cases) {
        Outcome r = tavlo(c.args, c.output);
        EXPECT_EQ(r.code, 1) << c.what;
        // The list warns first about the older device it leaves out.
        EXPECT_THAT(r.err, testing::EndsWith("tavlo: cannot write the output: " + c.reason + "\n")) << c.what;
        EXPECT_EQ(r.err.find("tavlo:"), r.err.rfind("tavlo:")) << c.what;
    }
    // Written in full: success as before.
    Outcome fine = tavlo({"--simulate", Desk, "battery", "sim:aurora-headset", "0xff"});
    EXPECT_EQ(fine.code, 0) << fine.err;
    EXPECT_THAT(fine.out, HasSubstr("Level"));
}

// A device index is a byte, in decimal, after "0x", or as the JSON writes
// it when that has a letter; nothing else is taken.
TEST(Program, TakesAnIndexInDecimalOrHexadecimal)
{
    for (const char *index : {"0xff", "0XFF", "0x0ff", "255", "007", "0x7", "FF", "ff", "fF"}) {
        Outcome r = tavlo({"--simulate", Desk, "battery", "sim:aurora-headset", index});
        EXPECT_NE(r.code, 2) << index << ": " << r.err;
    }
    for (const char *index : {"", "0x", "0x100", "0xfff", "256", "1000", "-1", "+1", "0x-1", " 1",
                              "1 ", "0xg", "1e2", "0b1", "FFF", "0FF", "g", "+f"}) {
        Outcome r = tavlo({"--simulate", Desk, "battery", "sim:aurora-headset", index});
        EXPECT_EQ(r.code, 2) << index;
        EXPECT_THAT(r.err, HasSubstr("INDEX must be a number from 0 to 255")) << index;
    }
}

// Error lines quote what they were given (paths, file names) with terminal
// controls escaped, on one line.
TEST(Program, ErrorLinesEscapeControlCharacters)
{
    Outcome usage = tavlo({"battery", "sim:x", "\x1b[2J\n"});
    EXPECT_EQ(usage.code, 2);
    EXPECT_EQ(usage.err, "tavlo: INDEX must be a number from 0 to 255, 0x00 to 0xff, or two hexadecimal digits with a letter (FF, 1a), not \"\\x1b[2J\\x0a\"\n");

    const std::string missing = testing::TempDir() + "no\x1b]0;title\a\xc2\x9b.bin";
    Outcome file = tavlo({"update-config", "sim:x", "1", missing});
    EXPECT_EQ(file.code, 1);
    EXPECT_EQ(file.err, "tavlo: cannot open " + testing::TempDir() + "no\\x1b]0;title\\x07\\u{9b}.bin: " +
                            std::strerror(ENOENT) + "\n");
}

// The device recorded from the example lists as the example does, but for
// the unit ids, which the recording replaced.
TEST(Program, RecordedReceiverListsAsTheExample)
{
    const std::string file = testing::TempDir() + "tavlo-program-record-" + std::to_string(getpid()) + ".json";
    Outcome recorded = tavlo({"--simulate", Desk, "record", "sim:desk-receiver", "--out", file});
    ASSERT_EQ(recorded.code, 0) << recorded.err;
    EXPECT_EQ(recorded.out, "Recorded sim:desk-receiver into " + file + "\n");
    Outcome example = tavlo({"--simulate", Desk, "list", "--battery", "--json"});
    Outcome replay = tavlo({"--simulate", file, "list", "--battery", "--json"});
    ASSERT_EQ(replay.code, 0) << replay.err;
    auto receiverDevices = [](const std::string &text) {
        nlohmann::json devices = nlohmann::json::array();
        const nlohmann::json list = nlohmann::json::parse(text);
        for (nlohmann::json device : list["devices"])
            if (device["path"] == "sim:desk-receiver") {
                device.erase("unitId");
                devices.push_back(device);
            }
        return devices;
    };
    const auto expected = receiverDevices(example.out);
    EXPECT_EQ(expected.size(), 2u);
    EXPECT_EQ(receiverDevices(replay.out), expected);
    EXPECT_NE(replay.out.find("\"unitId\""), std::string::npos);
    EXPECT_EQ(replay.out.find("5f3a91c2"), std::string::npos);
    std::remove(file.c_str());
}

// A receiver of one pairing slot with a device at index 7 beside it, as a
// scenario gives it: the list shows both, and the one at 7 is reachable.
TEST(Program, ReceiverDeviceAtIndexSeven)
{
    const std::string file = testing::TempDir() + "tavlo-program-seven-" + std::to_string(getpid()) + ".json";
    // Waits last as long as on a real receiver: its slots are asked side by
    // side, and the register's refusals for index 7 may be held meanwhile.
    std::ofstream(file) << R"({"devices": [{"kind": "receiver", "name": "one-slot", "maxDevices": 1,
        "paired": [
          {"index": 1, "deviceName": "Fjell Mouse M42"},
          {"index": 7, "deviceName": "Fjell Pad P7", "wirelessProductId": "0x5211", "battery": {"voltage": 3950},
           "features": [{"id": "0x0003", "index": 1}, {"id": "0x0005", "index": 2}, {"id": "0x1001", "index": 3}]}]}],
      "events": [{"at": 60000, "do": "switch-off", "device": "one-slot", "index": 7}]})";
    Outcome list = tavlo({"--simulate", file, "list", "--json"});
    ASSERT_EQ(list.code, 0) << list.err;
    const auto devices = nlohmann::json::parse(list.out)["devices"];
    ASSERT_EQ(devices.size(), 2u) << list.out;
    EXPECT_EQ(devices[1]["index"], "07");
    EXPECT_EQ(devices[1]["name"], "Fjell Pad P7");
    Outcome battery = tavlo({"--simulate", file, "battery", "sim:one-slot", "7", "--json"});
    ASSERT_EQ(battery.code, 0) << battery.err;
    EXPECT_EQ(nlohmann::json::parse(battery.out)["battery"]["voltage"], 3950);
    std::remove(file.c_str());
}

// A replayed exchange that meets a request it has no answer for fails the
// run with the request's bytes, even where the command itself succeeds (a
// device that does not answer is left out of the list), at once and in
// agreement: the JSON object says so too.
TEST(Program, ReplayWithoutAnAnswerFails)
{
    const std::string file = testing::TempDir() + "tavlo-program-exchange-" + std::to_string(getpid()) + ".json";
    std::ofstream(file) << R"({"devices": [{"kind": "exchange", "name": "replay", "exchange": []}]})";
    const std::string reason = "replay failed: sim:replay: no recorded answer for request 10 FF 00 11 00 00 00; "
                               "the log is empty";
    Outcome r = tavlo({"--simulate", file, "list", "--json"});
    EXPECT_EQ(r.code, 1);
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["error"], reason);
    EXPECT_THAT(r.err, HasSubstr("tavlo: " + reason + "\n"));
    Outcome text = tavlo({"--simulate", file, "list"});
    EXPECT_EQ(text.code, 1);
    EXPECT_THAT(text.err, HasSubstr("tavlo: " + reason + "\n"));
    std::remove(file.c_str());
}

// A device that the enumeration leaves out is named on standard error, with
// its index and why.
TEST(Program, ASkippedDeviceIsNamedOnStandardError)
{
    const std::string file = testing::TempDir() + "tavlo-program-skip-" + std::to_string(getpid()) + ".json";
    std::ofstream(file) << R"({"devices": [{"kind": "receiver", "name": "skip-receiver", "maxDevices": 2,
        "knobs": {"immediateTimeouts": true},
        "paired": [{"index": 1, "deviceName": "Listed", "deviceType": "mouse",
                    "features": [{"id": "0x0003", "index": 1}, {"id": "0x0005", "index": 2}]},
                   {"index": 2, "deviceName": "Never Answers", "deviceType": "mouse", "knobs": {"drop": true},
                    "features": [{"id": "0x0003", "index": 1}, {"id": "0x0005", "index": 2}]}]}]})";
    Outcome r = tavlo({"--simulate", file, "list"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Listed"));
    EXPECT_EQ(r.err, "[warning] Skipping device sim:skip-receiver index 0x02: no answer to the protocol probe within "
                     "2000 ms\n");
    std::remove(file.c_str());
}

std::string writeImage(const std::string &what, std::size_t size)
{
    const std::string file =
        testing::TempDir() + "tavlo-program-" + what + "-" + std::to_string(getpid()) + ".bin";
    std::ofstream(file, std::ios::binary) << std::string(size, '\x5a');
    return file;
}

// An exception that ends a host operation names the device and the step in
// its error line and its JSON; a usage error is of kind Argument.
TEST(Program, AnExceptionNamesTheDeviceAndTheStep)
{
    const std::string image = writeImage("unsupported", 32);
    Outcome r = tavlo({"--simulate", Desk, "update-config", "sim:desk-receiver", "1", image, "--json"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tavlo: update-config sim:desk-receiver 01: the feature lookup failed: Feature [0x00d0] DFU "
                     "unsupported.\n");
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["errorKind"], "UnsupportedFeature");
    EXPECT_EQ(j["errorPath"], "sim:desk-receiver");
    EXPECT_EQ(j["errorIndex"], "01");
    EXPECT_EQ(j["errorStep"], "feature lookup");
    std::remove(image.c_str());

    Outcome usage = tavlo({"battery", "--json"});
    EXPECT_EQ(usage.code, 2);
    const auto u = nlohmann::json::parse(usage.out);
    EXPECT_EQ(u["errorKind"], "Argument");
    EXPECT_FALSE(u.contains("errorPath"));
}

TEST(Program, VersionIsTheProjectVersion)
{
    Outcome r = tavlo({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_THAT(r.out, testing::MatchesRegex("tavlo [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                             "library TavloNative [0-9]+\\.[0-9]+\\.[0-9]+\n"));
    EXPECT_THAT(tavlo({"--help"}).out, HasSubstr("--version"));
}

// COMMAND --help explains each argument and option of the usage line, on a
// line of its own.
TEST(Program, EachCommandsHelpDescribesEveryOption)
{
    const std::string all = tavlo({"--help"}).out;
    for (const char *command :
         {"hid", "list", "battery", "properties", "set-properties", "update-config", "record", "pair", "unpair"}) {
        SCOPED_TRACE(command);
        ASSERT_THAT(all, HasSubstr(std::string("\n  ") + command + " "));
        Outcome r = tavlo({command, "--help"});
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string usage = r.out.substr(0, r.out.find('\n'));
        std::size_t described = 0;
        // Past "--simulate FILE]...", the command's own options.
        const std::size_t own = usage.find(command);
        for (std::size_t at = usage.find("--", own); at != std::string::npos; at = usage.find("--", at + 2)) {
            const std::string option = usage.substr(at, usage.find_first_of(" ]", at) - at);
            EXPECT_THAT(r.out, HasSubstr("\n  " + option + " ")) << option;
            ++described;
        }
        EXPECT_GT(described, 0u);
    }
}

// -v, -vv and --log, before or after the command, switch on what HIDPP_LOG
// would, and win over it.
TEST(Program, VerbosityAndLogCategories)
{
    const std::vector<std::string> battery = {"battery", "sim:aurora-headset", "0xff"};
    auto run = [&](std::vector<std::string> options, bool after = false) {
        std::vector<std::string> args = {"--simulate", Desk};
        if (!after)
            args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), battery.begin(), battery.end());
        if (after)
            args.insert(args.end(), options.begin(), options.end());
        return tavlo(args);
    };
    Outcome report = run({"--log", "report"});
    EXPECT_EQ(report.code, 0) << report.err;
    EXPECT_THAT(report.err, StartsWith("[debug:report] Send HID report: "));
    EXPECT_THAT(report.err, testing::Not(HasSubstr("[debug:hid]")));
    EXPECT_THAT(run({"--log=hid,report"}, true).err, HasSubstr("[debug:hid]"));
    EXPECT_THAT(run({"-v"}).err, HasSubstr("[info:feature]"));
    EXPECT_THAT(run({"-v"}).err, testing::Not(HasSubstr("[debug:")));
    EXPECT_THAT(run({"-vv"}, true).err, HasSubstr("[debug:report]"));
    EXPECT_EQ(run({}).err, "");

    setenv("HIDPP_LOG", "-warning", 1);
    EXPECT_EQ(tavlo({"--simulate", Desk, "list"}).err, "");
    EXPECT_THAT(tavlo({"--simulate", Desk, "-v", "list"}).err, HasSubstr("[warning] Skipping device"));
    unsetenv("HIDPP_LOG");

    for (const std::vector<std::string> &wrong : {std::vector<std::string>{"--log", "nope"},
                                                  std::vector<std::string>{"--log"},
                                                  std::vector<std::string>{"--log=report,"}}) {
        Outcome r = tavlo(wrong);
        EXPECT_EQ(r.code, 2) << testing::PrintToString(wrong);
        EXPECT_THAT(r.err, StartsWith("tavlo: --log")) << testing::PrintToString(wrong);
    }
}

// hid --json: the HID devices with their ids and each collection's usage
// and report lengths.
TEST(Program, HidListAsJson)
{
    Outcome r = tavlo({"--simulate", Desk, "hid", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["ok"], true);
    nlohmann::json receiver;
    for (const nlohmann::json &device : j["devices"])
        if (device["path"] == "sim:desk-receiver")
            receiver = device;
    ASSERT_TRUE(receiver.is_object()) << r.out;
    EXPECT_EQ(receiver["vendorId"], "1209");
    EXPECT_EQ(receiver["productId"], "C5E2");
    ASSERT_EQ(receiver["collections"].size(), 4u);
    EXPECT_EQ(receiver["collections"][2], nlohmann::json({{"usagePage", "FF00"}, {"usage", "0001"},
                                                          {"inputReportLength", 7}, {"outputReportLength", 7},
                                                          {"featureReportLength", 0}}));
    EXPECT_EQ(receiver["collections"][3]["inputReportLength"], 20);
    EXPECT_EQ(tavlo({"--simulate", Desk, "hid", "--json", "--dump"}).code, 2);
}

// A closed standard output does not stop an update: SIGPIPE used to kill
// tavlo in the middle, leaving a partial image. Now the output error ends
// the progress output only and the exit status is the update's.
TEST(Program, UpdateGoesOnWhenTheOutputIsClosed)
{
    const std::string image = writeImage("pipe", 64 * 1024);
    Outcome r = tavlo({"--simulate", Desk, "update-config", "sim:aurora-headset", "0xff", image}, Output::BrokenPipe);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, std::string("tavlo: cannot write the output: ") + std::strerror(EPIPE) + "\n");
    // Other commands keep the shell's way: lost output ends them (SIGPIPE).
    Outcome list = tavlo({"--simulate", Desk, "list"}, Output::BrokenPipe);
    EXPECT_THAT(list.err, StartsWith("killed by signal " + std::to_string(SIGPIPE) + "\n"));
    std::remove(image.c_str());
}

// What a program interrupted after its first line wrote and how it ended.
struct Interrupted
{
    std::string first; // its first line, with the newline
    std::string shown; // all it wrote to standard output, the first line too
    int status = 0;
    bool ended = false; // it ended within the wait
};

// Starts tavlo with `arguments`, waits for the first line on its standard
// output, sends it `signal`, and keeps what it writes until it ends.
Interrupted interruptAfterFirstLine(std::vector<std::string> arguments, const std::string &errFile, int signal)
{
    Interrupted run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    pid_t child = startTavlo(std::move(arguments), errFile, [&] {
        close(out[0]);
        dup2(out[1], STDOUT_FILENO);
    });
    close(out[1]);
    char c;
    while (run.first.find('\n') == std::string::npos && read(out[0], &c, 1) == 1)
        run.first += c;
    run.shown = run.first;
    kill(child, signal);
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        run.shown.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    run.ended = waitExited(child, run.status);
    return run;
}

// Ctrl-C during an update, or SIGTERM or SIGHUP (a service stopped, a
// terminal closed): the chunk in flight is finished, then the update stops
// and says that the device may hold a partial image.
TEST(Program, InterruptStopsAnUpdateBetweenChunks)
{
    const std::string scenario = testing::TempDir() + "tavlo-program-slow-" + std::to_string(getpid()) + ".json";
    std::ofstream(scenario) << R"({"devices": [{"kind": "hidpp20", "name": "slow", "knobs": {"latencyMs": 5},
        "features": [{"id": "0x00d0", "index": 1}], "dfu": {"status": 1}}]})";
    const std::string image = writeImage("interrupt", 400 * 16);
    const std::string errFile = testing::TempDir() + "tavlo-program-interrupt-" + std::to_string(getpid()) + ".err";
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // The first progress line says the update runs; then the signal.
        const Interrupted run = interruptAfterFirstLine(
            {"--simulate", scenario, "update-config", "sim:slow", "0xff", image}, errFile, signal);
        EXPECT_EQ(run.first, "progress 0 %\n");
        const std::string &shown = run.shown;
        const int status = run.status;
        ASSERT_TRUE(run.ended);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_THAT(shown, testing::Not(HasSubstr("100 %")));
        EXPECT_THAT(contents(errFile),
                    testing::MatchesRegex("tavlo: interrupted: the configuration update of sim:slow index 0xff "
                                          "stopped after [0-9]+ of 400 chunks; the device may hold a partial "
                                          "image\n"));
    }
    std::remove(errFile.c_str());
    std::remove(image.c_str());
    std::remove(scenario.c_str());
}

// Every command's --json prints exactly one object, {"ok": true, ...} on
// success and {"ok": false, "error": "..."} on failure, usage errors
// included; ids are hexadecimal strings, counts and levels numbers.
TEST(Program, JsonContractOfEveryCommand)
{
    const std::string image = writeImage("json", 40);
    const std::string missing = testing::TempDir() + "tavlo-program-missing.bin";
    std::remove(missing.c_str());
    const std::string descriptor = testing::TempDir() + "tavlo-program-descriptor-" + std::to_string(getpid()) + ".bin";
    std::ofstream(descriptor, std::ios::binary) << std::string{'\x06', '\x00', '\xFF', '\x09', '\x01', '\xA1', '\x01',
                                                               '\x85', '\x10', '\x75', '\x08', '\x95', '\x06', '\x09',
                                                               '\x01', '\x81', '\x00', '\xC0'};
    struct Case
    {
        std::vector<std::string> args;
        int code;
        // A member that must be there on success, and its value.
        const char *pointer;
        nlohmann::json value;
    };
    const Case cases[] = {
        {{"list", "--battery"}, 0, "/devices/0/index", "01"},
        {{"list", "--bogus"}, 2, nullptr, {}},
        {{"--bogus", "list"}, 2, nullptr, {}},
        {{"battery", "sim:aurora-headset", "0xff"}, 0, "/battery/level", 80},
        {{"battery", "sim:aurora-headset", "0xff"}, 0, "/index", "FF"},
        {{"battery", "sim:nope", "1"}, 1, nullptr, {}},
        {{"battery", "sim:aurora-headset"}, 2, nullptr, {}},
        {{"properties", "sim:aurora-headset", "0xff"}, 0, "/properties/extendedModelId", "02"},
        {{"properties", "sim:nope", "1"}, 1, nullptr, {}},
        {{"set-properties", "sim:aurora-headset", "0xff", "--model-name1", "H9"}, 0, "/written/modelName1", "H9"},
        {{"set-properties", "sim:aurora-headset", "0xff", "--model-name1", "ABCDEFGHIJKLMNO"}, 1, nullptr, {}},
        {{"update-config", "sim:aurora-headset", "0xff", image}, 0, "/chunksAccepted", 3},
        {{"update-config", "sim:aurora-headset", "0xff", missing}, 1, nullptr, {}},
        {{"hid", "--descriptor", descriptor}, 0, "/collections/0/reports/0/id", "10"},
        {{"hid", "--descriptor", missing}, 1, nullptr, {}},
        {{"hid", "--preparsed", missing}, 1, nullptr, {}},
    };
    for (const Case &k : cases) {
        std::vector<std::string> args = {"--simulate", Desk};
        args.insert(args.end(), k.args.begin(), k.args.end());
        args.push_back("--json");
        SCOPED_TRACE(testing::PrintToString(args));
        Outcome r = tavlo(args);
        EXPECT_EQ(r.code, k.code) << r.err;
        nlohmann::json j;
        ASSERT_NO_THROW(j = nlohmann::json::parse(r.out)) << r.out;
        ASSERT_TRUE(j.is_object());
        EXPECT_EQ(j["ok"], k.code == 0);
        if (k.code != 0) {
            ASSERT_TRUE(j["error"].is_string());
            EXPECT_THAT(r.err, HasSubstr("tavlo: " + j["error"].get<std::string>() + "\n"));
        }
        else {
            EXPECT_EQ(j.value(nlohmann::json::json_pointer(k.pointer), nlohmann::json()), k.value) << r.out;
        }
    }
    std::remove(image.c_str());
    std::remove(descriptor.c_str());
}

// The example of devices that come and go: the list, then one JSON object
// per change as the scenario's events happen, until Ctrl-C ends it cleanly.
// The JSON lines of `list --watch --json` (with `extra` options) on the
// events example until `count` have come, then Ctrl-C, which ends it with
// status 0.
std::vector<std::string> watchEventsExample(std::vector<std::string> extra, std::size_t count)
{
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    const std::string errFile = testing::TempDir() + "tavlo-program-watch-" + std::to_string(getpid()) + ".err";
    std::vector<std::string> arguments = {"--simulate", TAVLO_EXAMPLES "/desk-events.json", "list", "--watch", "--json"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    pid_t child = startTavlo(arguments, errFile, [&] {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
    });
    close(pipeFds[1]);
    EXPECT_GT(child, 0);

    // Lines until the last change, within the scenario's time and some spare.
    std::vector<std::string> lines;
    std::string pending;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (lines.size() < count && std::chrono::steady_clock::now() < until) {
        pollfd fd = {pipeFds[0], POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, std::size_t(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            lines.push_back(pending.substr(0, end));
    }
    kill(child, SIGINT);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    close(pipeFds[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << contents(errFile);
    std::remove(errFile.c_str());
    return lines;
}

TEST(Program, ListWatchShowsTheChangesOfTheEventsExampleUntilInterrupted)
{
    const std::vector<std::string> lines = watchEventsExample({}, 5);
    ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
    const nlohmann::json list = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(list["ok"], true);
    ASSERT_EQ(list["devices"].size(), 1u);
    EXPECT_EQ(list["devices"][0]["name"], "Fjell Mouse M42");
    auto change = [](const char *what, const char *name, const char *index, const char *path) {
        return nlohmann::json({{"change", what}, {"name", name}, {"index", index}, {"path", path}});
    };
    // The headset plugged in, the mouse switched off and on, the headset
    // pulled out; no battery line without --battery.
    EXPECT_EQ(nlohmann::json::parse(lines[1]), change("arrived", "Aurora H9", "FF", "sim:events-headset"));
    EXPECT_EQ(nlohmann::json::parse(lines[2]), change("removed", "Fjell Mouse M42", "01", "sim:events-receiver"));
    EXPECT_EQ(nlohmann::json::parse(lines[3]), change("arrived", "Fjell Mouse M42", "01", "sim:events-receiver"));
    EXPECT_EQ(nlohmann::json::parse(lines[4]), change("removed", "Aurora H9", "FF", "sim:events-headset"));
}

TEST(Program, ListWatchWithBatteryShowsTheBatteriesOfTheEventsExampleAsTheyChange)
{
    const std::vector<std::string> lines = watchEventsExample({"--battery"}, 11);
    ASSERT_EQ(lines.size(), 11u) << testing::PrintToString(lines);
    std::vector<std::string> batteries;
    for (const std::string &line : lines) {
        const nlohmann::json j = nlohmann::json::parse(line);
        if (j.value("change", "") != "battery")
            continue;
        batteries.push_back(j["path"].get<std::string>() + " " + j["index"].get<std::string>() + " " +
                            std::to_string(j["battery"]["level"].get<int>()) + " " +
                            j["battery"]["chargeStatus"].get<std::string>());
    }
    // The mouse drains (but says nothing while switched off), the headset
    // charges while it is plugged in.
    EXPECT_EQ(batteries, (std::vector<std::string>{
                             "sim:events-receiver 01 76 Discharging", "sim:events-receiver 01 70 Discharging",
                             "sim:events-headset FF 45 Charging", "sim:events-headset FF 50 Charging",
                             "sim:events-headset FF 55 Charging", "sim:events-receiver 01 63 Discharging"}));
}

// Ctrl-C ends list --watch while a slow device still holds up the first
// list: at once, with the usual status, and without the list.
TEST(Program, ListWatchEndsOnCtrlCDuringTheFirstList)
{
    const std::string scenario = testing::TempDir() + "tavlo-program-slowlist-" + std::to_string(getpid()) + ".json";
    // Each answer a second late: the list takes a minute or so.
    std::ofstream(scenario) << R"({"devices": [{"kind": "hidpp20", "name": "slow", "knobs": {"latencyMs": 1000}}]})";
    const std::string errFile = testing::TempDir() + "tavlo-program-slowlist-" + std::to_string(getpid()) + ".err";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = startTavlo({"--simulate", scenario, "list", "--watch", "--battery"}, errFile, [&] {
        close(out[0]);
        dup2(out[1], STDOUT_FILENO);
        // The report traffic on standard error says when the list has begun.
        setenv("HIDPP_LOG", "debug:report", 1);
    });
    close(out[1]);
    ASSERT_GT(child, 0);
    while (contents(errFile).find("Send HID report") == std::string::npos)
        usleep(10000);
    kill(child, SIGINT);
    int status = 0;
    ASSERT_TRUE(waitExited(child, status));
    std::string shown;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        shown.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(shown, "");
    std::remove(errFile.c_str());
    std::remove(scenario.c_str());
}

} // namespace

namespace {

const std::string Pairing = TAVLO_EXAMPLES "/pairing.json";

std::vector<nlohmann::json> jsonLines(const std::string &out)
{
    std::vector<nlohmann::json> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(nlohmann::json::parse(out.substr(start, end - start)));
    return lines;
}

std::vector<std::string> stepsOf(const std::vector<nlohmann::json> &lines)
{
    std::vector<std::string> steps;
    for (const nlohmann::json &line : lines)
        steps.push_back(line.contains("step") ? line["step"].get<std::string>() : "result");
    return steps;
}

} // namespace

// The pairing example from the shell: each step a JSON line, the result the
// last one; a pairing that finds the receiver full says why.
TEST(Program, PairShowsEachStepAndTheResult)
{
    Outcome older = tavlo({"--simulate", Pairing, "pair", "sim:pairing-older", "--json"});
    EXPECT_EQ(older.code, 0) << older.err;
    std::vector<nlohmann::json> lines = jsonLines(older.out);
    EXPECT_THAT(stepsOf(lines), testing::ElementsAre("open", "found", "paired", "result"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1]["kind"], "trackball");
    EXPECT_EQ(lines.back()["ok"], true);
    EXPECT_EQ(lines.back()["index"], "02");

    Outcome newer = tavlo({"--simulate", Pairing, "pair", "sim:pairing-newer", "--timeout", "5", "--json"});
    EXPECT_EQ(newer.code, 0) << newer.err;
    lines = jsonLines(newer.out);
    EXPECT_THAT(stepsOf(lines), testing::ElementsAre("open", "found", "passkey", "paired", "result"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1]["address"], "f0:0d:4b:65:79:73");
    EXPECT_EQ(lines[2]["passkey"], "123456");
    EXPECT_EQ(lines[2]["entry"], "typed");

    Outcome text = tavlo({"--simulate", Pairing, "pair", "sim:pairing-newer"});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("Passkey 123456: type it on the device, then Enter.\n"));
    EXPECT_THAT(text.out, HasSubstr("Paired at index 2: keyboard \"Fjell Keys\"\n"));

    Outcome full = tavlo({"--simulate", Pairing, "pair", "sim:pairing-full", "--json"});
    EXPECT_EQ(full.code, 1);
    lines = jsonLines(full.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["ok"], false);
    EXPECT_EQ(lines.back()["reason"], "too-many-devices");
    EXPECT_EQ(full.err, "tavlo: pairing on sim:pairing-full failed: the receiver has no free slot (too many "
                        "devices)\n");
}

TEST(Program, UnpairAndItsFailures)
{
    struct Case
    {
        std::vector<std::string> args;
        int code;
        const char *err;
    };
    const Case cases[] = {
        {{"unpair", "sim:pairing-older", "1"}, 0, ""},
        {{"unpair", "sim:pairing-older", "3"}, 1, "no device is paired at index 3"},
        {{"unpair", "sim:pairing-older", "0x80"}, 1, "index 128 is outside the paired range"},
        {{"unpair", "sim:pairing-full", "1"}, 1, "the receiver cannot unpair index 1"},
        {{"unpair", "sim:nope", "1"}, 1, "could not unpair sim:nope index 1"},
        {{"unpair", "sim:pairing-older"}, 2, "missing INDEX"},
        {{"unpair", "sim:pairing-older", "1", "2"}, 2, "unexpected argument 2"},
        {{"unpair", "sim:pairing-older", "one"}, 2, "INDEX must be a number"},
        {{"pair"}, 2, "missing PATH"},
        {{"pair", "sim:pairing-older", "sim:pairing-newer"}, 2, "unexpected argument sim:pairing-newer"},
        {{"pair", "sim:pairing-older", "--timeout", "0"}, 2, "--timeout must be a number of seconds from 1 to 255"},
        {{"pair", "sim:pairing-older", "--timeout", "256"}, 2, "not \"256\""},
        {{"pair", "sim:nope"}, 1, "no pairing on sim:nope"},
    };
    for (const Case &k : cases) {
        std::vector<std::string> args = {"--simulate", Pairing};
        args.insert(args.end(), k.args.begin(), k.args.end());
        SCOPED_TRACE(testing::PrintToString(args));
        Outcome r = tavlo(args);
        EXPECT_EQ(r.code, k.code) << r.err;
        EXPECT_THAT(r.err, HasSubstr(k.err));
    }
}

// Ctrl-C, SIGTERM or SIGHUP while the receiver looks for a device cancel
// the pairing, which says so.
TEST(Program, InterruptCancelsAPairing)
{
    const std::string scenario = testing::TempDir() + "tavlo-program-idle-" + std::to_string(getpid()) + ".json";
    std::ofstream(scenario) << R"({"devices": [{"kind": "receiver", "name": "idle", "layout": "0x5n"}]})";
    const std::string errFile = testing::TempDir() + "tavlo-program-pair-" + std::to_string(getpid()) + ".err";
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const Interrupted run =
            interruptAfterFirstLine({"--simulate", scenario, "pair", "sim:idle", "--json"}, errFile, signal);
        EXPECT_EQ(run.first, "{\"step\":\"open\"}\n");
        const std::string &shown = run.shown;
        const int status = run.status;
        ASSERT_TRUE(run.ended);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::vector<nlohmann::json> lines = jsonLines(shown);
        ASSERT_EQ(lines.size(), 3u) << shown;
        EXPECT_EQ(lines[1]["reason"], "cancelled");
        EXPECT_EQ(lines[2]["ok"], false);
        EXPECT_EQ(contents(errFile), "tavlo: pairing on sim:idle failed: the pairing was cancelled\n");
    }
    std::remove(errFile.c_str());
    std::remove(scenario.c_str());
}
