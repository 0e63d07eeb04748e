// tavlo: the command-line face of the library.
//
// tavlo [--simulate FILE]... COMMAND [ARGS...]
//
// Adding a command: write tools/tavlo/XxxCommand.cpp with
// int runXxxCommand(const CommandLine &), declare it in Commands.h and add
// one line to the table below.

#include "CommandLine.h"
#include "Commands.h"
#include "FailureText.h"
#include "HostOutput.h"
#include "JsonOutput.h"
#include "TerminalText.h"

#include "misc/Environment.h"
#include "misc/Excerpt.h"
#include "misc/Log.h"
#include "misc/Utf16Codec.h"
#include "misc/Version.h"

#include "sim/ExchangeDevice.h"
#include "sim/Scenario.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The library's log categories that --log takes (the usage names them too).
#define LOG_CATEGORIES "call, data, dispatcher, exchange, feature, hid, register, report, reportdesc"

// What a failed write of standard output means for the exit status.
enum class OutputErrors
{
    Fail,     // the output is the command's result: lost output is a failure
    Reported, // the command's work is the result (an update): said, not counted,
              // and a closed pipe (SIGPIPE) does not end the program
};

struct Command
{
    const char *name;
    int (*run)(const CommandLine &);
    const char *arguments;
    const char *summary;
    OutputErrors outputErrors = OutputErrors::Fail;
    // What COMMAND --help says of each argument and option, a line each.
    const char *details = nullptr;
};

// The device arguments of the commands that take them.
#define DEVICE_DETAILS                                                                                       \
    "  PATH                 the device's path, as list shows it\n"                                           \
    "  INDEX                its index: 1 to 7 on a receiver, 255 (0xff) for a device\n"                      \
    "                       attached directly; decimal, 0x and hexadecimal, or two\n"   \
    "                       hexadecimal digits with a letter as the JSON has it (FF)\n"
#define JSON_DETAILS "  --json               print one JSON object, also on failure (see json.md)\n"

const Command Commands[] = {
    {"hid", runHidCommand, "[--dump] [--json] | --watch | --descriptor FILE [--json] | --preparsed FILE... [--json]"
                           " | --save-preparsed PATH DIR",
     "every HID device, its collections and HID++ report types", OutputErrors::Fail,
     "  --dump               also the report descriptor model of each device\n"
     "  --json               the list as one JSON object: path, ids, each collection's\n"
     "                       usage page, usage and report lengths (see json.md)\n"
     "  --watch              the devices present, then each arrival and removal, until\n"
     "                       Ctrl-C\n"
     "  --descriptor FILE    parse a raw report descriptor saved from a device (sysfs\n"
     "                       report_descriptor) into the model; --json as JSON\n"
     "  --preparsed FILE...  rebuild a device's collections from saved Windows preparsed\n"
     "                       data, one file per collection in order; --json as JSON\n"
     "  --save-preparsed PATH DIR\n"
     "                       save the preparsed data of the device PATH into DIR, one\n"
     "                       file per collection\n"},
    {"list", runListCommand, "[--battery] [--json] [--watch]",
     "every reachable HID++ 2.0 device; with --watch the changes after, until Ctrl-C", OutputErrors::Fail,
     "  --battery            also read each device's battery state\n"
     "  --json               print one JSON object (with --watch one object a line)\n"
     "  --watch              after the list, a line for each device that arrives or\n"
     "                       leaves, until Ctrl-C\n"},
    {"battery", runBatteryCommand, "PATH INDEX [--json]", "battery state of one device", OutputErrors::Fail,
     DEVICE_DETAILS JSON_DETAILS},
    {"properties", runPropertiesCommand, "PATH INDEX [--json]", "its configurable properties", OutputErrors::Fail,
     DEVICE_DETAILS JSON_DETAILS},
    {"set-properties", runSetPropertiesCommand,
     "PATH INDEX [--name N] [--model-name1 N] [--model-name2 N] [--extended-model-id N] [--json]",
     "change its configurable properties", OutputErrors::Fail,
     DEVICE_DETAILS
     "  --name N             the device name\n"
     "  --model-name1 N      the first model name\n"
     "  --model-name2 N      the second model name\n"
     "  --extended-model-id N\n"
     "                       the extended model id, 1 to 255 (decimal or 0x...)\n"
     "                       Only what is given is written.\n" JSON_DETAILS},
    {"update-config", runUpdateConfigCommand, "PATH INDEX FILE [--json]",
     "send a configuration image through the firmware-update feature", OutputErrors::Reported,
     DEVICE_DETAILS
     "  FILE                 the configuration image, sent in chunks of 16 bytes\n"
     "                       Ctrl-C, SIGTERM or SIGHUP stop it after the chunk in flight.\n" JSON_DETAILS},
    {"show", runShowCommand, "PATH INDEX [--json]",
     "one device as list --battery shows it, with its protocol version and feature table", OutputErrors::Fail,
     DEVICE_DETAILS JSON_DETAILS},
    {"call", runCallCommand, "PATH INDEX FEATURE FUNCTION [BYTES...] [--json]",
     "send one raw feature request (FEATURE 0x1004, FUNCTION 0-15, BYTES 12 or 0x12) and show the answer",
     OutputErrors::Fail,
     DEVICE_DETAILS
     "  FEATURE              the feature id in hexadecimal: 0x1004 or 1004\n"
     "  FUNCTION             the function number, 0 to 15\n"
     "  BYTES...             the parameter bytes in hexadecimal, each 12 or 0x12; at\n"
     "                       most 16 (60 on a device with very long reports)\n"
     "                       The answer's parameter bytes are printed in hexadecimal.\n" JSON_DETAILS},
    {"record", runRecordCommand, "PATH [INDEX] [--out FILE] [--with-properties] [--exchange] [--keep-ids]",
     "write a device down as a scenario file, its ids replaced", OutputErrors::Fail,
     "  PATH                 the device's path, as list or hid shows it\n"
     "  INDEX                only the device at this index (a receiver's slot, or 0xff)\n"
     "  --out FILE           write the scenario into FILE (replaced once complete)\n"
     "                       instead of standard output\n"
     "  --with-properties    also the configurable properties\n"
     "  --exchange           also the exchange of reports, replayable byte for byte\n"
     "  --keep-ids           keep the unit ids and serial numbers as they are\n"},
    {"pair", runPairCommand, "PATH [--timeout SECONDS] [--json]",
     "pair a new device to a receiver, showing each step and the passkey", OutputErrors::Fail,
     "  PATH                 the receiver's path, as hid shows it\n"
     "  --timeout SECONDS    how long the receiver looks for a device, 1 to 255\n"
     "                       (default 30). Ctrl-C, SIGTERM or SIGHUP cancel the\n"
     "                       pairing and close the receiver's pairing lock.\n"
     "  --json               one JSON object a line for each step, the last one the\n"
     "                       result (see json.md)\n"},
    {"unpair", runUnpairCommand, "PATH INDEX [--json]", "unpair the device at INDEX of a receiver",
     OutputErrors::Fail,
     "  PATH                 the receiver's path, as hid shows it\n"
     "  INDEX                the paired device's index (decimal or 0x and hexadecimal)\n" JSON_DETAILS},
};

const Command *findCommand(const std::string &name)
{
    for (const Command &command : Commands)
        if (name == command.name)
            return &command;
    return nullptr;
}

void printUsage(std::ostream &out)
{
    out << "usage: tavlo [--simulate FILE]... [-v|-vv] [--log CATEGORY[,CATEGORY]] COMMAND [ARGS...]\n"
           "\n"
           "  --simulate FILE   add the virtual devices of a scenario file (repeatable;\n"
           "                    TAVLO_SIMULATE=FILE in the environment does the same)\n"
           "  -v, -vv           show the library's warnings and info; -vv adds debug\n"
           "  --log CATEGORY[,CATEGORY]\n"
           "                    show the library's debug messages of these categories\n"
           "                    (report: the reports sent and received): call, data,\n"
           "                    dispatcher, exchange, feature, hid, register, report,\n"
           "                    reportdesc\n"
           "  --help            show this text; --help COMMAND or COMMAND --help shows\n"
           "                    one command without running it\n"
           "  --version         show the version of tavlo and its library\n"
           "\n"
           "-v, -vv and --log may also follow the command; they apply after HIDPP_LOG.\n"
           "\n"
           "commands:\n";
    for (const Command &command : Commands) {
        std::string line = std::string("  ") + command.name + " " + command.arguments;
        out << line;
        // Two blanks at least between a command and its summary: the man
        // page is made from this text and tells them apart so.
        if (line.size() + 2 <= 30)
            out << std::string(30 - line.size(), ' ');
        else
            out << "\n" << std::string(30, ' ');
        out << command.summary << "\n";
    }
    out << "\n"
           "--json makes a command print one JSON object, also when it fails:\n"
           "{\"ok\": true, ...} or {\"ok\": false, \"error\": \"...\"}; ids are hexadecimal\n"
           "strings, counts, levels and voltages numbers (see json.md).\n"
           "\n"
           "INDEX is a device index: decimal (1, 255), 0x-hexadecimal (0xff), or two\n"
           "hexadecimal digits with a letter as the JSON writes it (FF); bare digits\n"
           "are decimal.\n"
           "\n"
           "Diagnostics: -v, --log, or HIDPP_LOG=debug:report,debug:reportdesc ... (see\n"
           "the README).\n"
           "\n"
           "Exit status:\n"
           "  0  success\n"
           "  1  failure: the operation answered false or failed (the reason on standard\n"
           "     error), the update was interrupted, or the output could not be written\n"
           "  2  usage error: a wrong command line\n";
}

struct GlobalOptions
{
    std::vector<std::string> scenarios;
    bool help = false;
    bool version = false;
    int verbosity = 0; // -v 1, -vv 2
    std::vector<std::string> logCategories;
    std::string command;
    std::vector<std::string> args;
};

// Takes -v, -vv and --log at args[i] (and --log's value after it); false
// when args[i] is none of them.
bool takeLogOption(const std::vector<std::string> &args, std::size_t &i, GlobalOptions &options)
{
    const std::string &arg = args[i];
    if (arg == "-v" || arg == "-vv") {
        options.verbosity = std::max(options.verbosity, int(arg.size()) - 1);
        return true;
    }
    std::string value;
    if (arg == "--log") {
        if (i + 1 >= args.size())
            throw UsageError("--log needs a category (" LOG_CATEGORIES ")");
        value = args[++i];
    }
    else if (arg.compare(0, 6, "--log=") == 0) {
        value = arg.substr(6);
    }
    else {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        const std::string category = value.substr(start, comma == std::string::npos ? comma : comma - start);
        if (std::string(" " LOG_CATEGORIES ",").find(" " + category + ",") == std::string::npos)
            throw UsageError("--log: no category '" + category + "' (the categories: " LOG_CATEGORIES ")");
        options.logCategories.push_back(category);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

// After HIDPP_LOG, which Log::init() has read: -v, -vv and --log switch on,
// whatever the variable switched off.
void applyLogOptions(const GlobalOptions &options)
{
    if (options.verbosity >= 1) {
        Log::WarningLevel.reset(true);
        Log::InfoLevel.reset(true);
    }
    if (options.verbosity >= 2)
        Log::DebugLevel.reset(true);
    for (const std::string &category : options.logCategories) {
        Log::DebugLevel.setEnabled(category.c_str(), true);
        Log::InfoLevel.setEnabled(category.c_str(), true);
    }
}

GlobalOptions parseGlobal(int argc, char **argv)
{
    GlobalOptions options;
    const std::vector<std::string> all(argv, argv + argc);
    std::size_t i = 1;
    for (; i < all.size(); ++i) {
        std::string arg = all[i];
        if (takeLogOption(all, i, options)) {
            continue;
        }
        else if (arg == "--help" || arg == "-h") {
            options.help = true;
        }
        else if (arg == "--version") {
            options.version = true;
        }
        else if (arg == "--simulate") {
            if (i + 1 >= all.size())
                throw UsageError("--simulate needs a scenario file");
            options.scenarios.push_back(all[++i]);
        }
        else if (arg.compare(0, 11, "--simulate=") == 0) {
            options.scenarios.push_back(arg.substr(11));
        }
        else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + Excerpt::of(arg) + " (try tavlo --help)");
        }
        else {
            break;
        }
    }
    if (i < all.size()) {
        options.command = all[i++];
        // The log options may follow the command too (up to "--").
        for (; i < all.size(); ++i) {
            if (all[i] == "--") {
                options.args.insert(options.args.end(), all.begin() + long(i), all.end());
                break;
            }
            if (!takeLogOption(all, i, options))
                options.args.push_back(all[i]);
        }
    }
    return options;
}

void loadScenarios(const std::vector<std::string> &files)
{
    // The host-facing API loads TAVLO_SIMULATE on its first operation, but
    // the hid commands reach the devices without it: load it here, first.
    sim::Scenario::loadFromEnvironment();
    const std::optional<std::string> fromEnvironment = environmentVariable("TAVLO_SIMULATE");
    for (const std::string &file : files) {
        // Already loaded through the environment; loading it twice would
        // clash on the device names.
        if (file == fromEnvironment)
            continue;
        sim::Scenario::loadFile(file);
    }
}

// What main() needs to know of the run for its failures and its output.
struct RunContext
{
    bool json = false; // the failure is printed as a JSON object too
    OutputErrors outputErrors = OutputErrors::Fail;
    std::string command; // "" until it is known
};

int run(int argc, char **argv, RunContext &context)
{
    // Before the global options are read: a wrong one is a failure to print
    // as JSON too.
    context.json = jsonRequested(std::vector<std::string>(argv + 1, argv + argc));
    GlobalOptions options = parseGlobal(argc, argv);
    applyLogOptions(options);
    if (options.version) {
        // The command's own version, and that of the library it runs on (what
        // tavlo_version() and the .NET assembly report).
        std::cout << "tavlo " TAVLO_TOOL_VERSION "\n"
                  << "library TavloNative " << Version::text() << "\n";
        return 0;
    }
    if (options.command.empty()) {
        if (options.help) {
            printUsage(std::cout);
            return 0;
        }
        throw UsageError("no command given (try tavlo --help)");
    }
    const Command *command = findCommand(options.command);
    if (!command)
        throw UsageError("unknown command " + Excerpt::of(options.command) + " (try tavlo --help)");
    context.outputErrors = command->outputErrors;
    context.command = command->name;
#ifdef SIGPIPE
    if (command->outputErrors == OutputErrors::Reported)
        std::signal(SIGPIPE, SIG_IGN);
#endif
    // "tavlo --help COMMAND" and "tavlo COMMAND ... --help" show the
    // command's usage and run nothing.
    bool help = options.help;
    for (const std::string &arg : options.args) {
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h")
            help = true;
    }
    if (help) {
        std::cout << "usage: tavlo [--simulate FILE]... " << command->name << " " << command->arguments
                  << "\n  " << command->summary << "\n";
        if (command->details)
            std::cout << "\n" << command->details;
        return 0;
    }
    loadScenarios(options.scenarios);
    // A replayed exchange that met a request it has no answer for fails the
    // run, whatever the command made of the missing answer; the JSON object
    // says so as well.
    setJsonSuccessCheck([] {
        const std::vector<std::string> failures = sim::ExchangeDevice::failuresOnBus();
        return failures.empty() ? std::string() : "replay failed: " + failures.front();
    });
    int code = command->run(CommandLine(command->name, options.args));
    for (const std::string &failure : sim::ExchangeDevice::failuresOnBus()) {
        std::cerr << "tavlo: replay failed: " << terminalText(failure) << std::endl;
        code = 1;
    }
    return code;
}

// std::cout's buffer in the program: it writes through stdout (so that it
// keeps its order with printf) and keeps the system's reason of the first
// write that failed, which may be long before the end (an output larger than
// the stdio buffer meets a full disk while it is written).
class StdoutBuffer : public std::streambuf
{
public:
    int firstError() const { return _error; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        errno = 0;
        const std::size_t written = std::fwrite(s, 1, static_cast<std::size_t>(n), stdout);
        if (written != static_cast<std::size_t>(n))
            record();
        return static_cast<std::streamsize>(written);
    }

    int sync() override
    {
        errno = 0;
        if (std::fflush(stdout) == 0)
            return 0;
        record();
        return -1;
    }

private:
    void record()
    {
        if (!_error)
            _error = errno ? errno : EIO;
    }

    int _error = 0;
};

StdoutBuffer *stdoutBuffer = nullptr;

// Standard output written out; false when any of it could not be (a full
// disk, a closed pipe or descriptor), with the reason in `reason`.
bool outputWritten(std::string &reason)
{
    errno = 0;
    std::cout.flush();
    bool ok = !std::cout.fail();
    int error = stdoutBuffer && stdoutBuffer->firstError() ? stdoutBuffer->firstError() : errno;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (ok)
            error = errno;
        ok = false;
    }
    if (!ok)
        reason = error ? std::strerror(error) : "write error";
    return ok;
}

// The exit code, 1 in place of 0 when the output was lost, unless the
// command's work is its result.
int finish(int code, OutputErrors outputErrors)
{
    std::string reason;
    if (!outputWritten(reason)) {
        std::cerr << "tavlo: cannot write the output: " << reason << std::endl;
        if (outputErrors == OutputErrors::Reported)
            return code;
        return code == 0 ? 1 : code;
    }
    return code;
}

int tavloRun(int argc, char **argv);

int tavloMain(int argc, char **argv)
{
    StdoutBuffer buffer;
    stdoutBuffer = &buffer;
    std::streambuf *previous = std::cout.rdbuf(&buffer);
    const int code = tavloRun(argc, argv);
    std::cout.rdbuf(previous);
    stdoutBuffer = nullptr;
    return code;
}

int tavloRun(int argc, char **argv)
{
    // Warnings, such as a device left out of the list, are for the person at
    // the shell; HIDPP_LOG=-warning silences them.
    Log::WarningLevel.setEnabled(true);
    Log::init();
    int code;
    RunContext context;
    try {
        code = run(argc, argv, context);
    }
    catch (const UsageError &e) {
        TavloNative::FailureReason usage;
        usage.kind = TavloNative::FailureReason::Kind::Argument;
        usage.text = e.what();
        code = 2;
        operationFailed(e.what(), context.json, usage);
    }
    catch (const std::exception &e) {
        // On one line whatever the text holds, as an operation's failure;
        // one that ended a host operation names its device and step.
        const TavloNative::FailureReason reason = reasonOf(std::current_exception());
        const std::string words = reason.path.empty() ? e.what() : reasonWords(reason);
        code = 1;
        operationFailed(failureLine(context.command, reason, words), context.json, reason);
    }
    return finish(code, context.outputErrors);
}

} // namespace

#ifdef _WIN32
// The arguments as the system holds them, UTF-16 (linked with -municode), so
// that a file name with any character reaches the commands, in UTF-8.
int wmain(int argc, wchar_t **wargv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const std::u16string units(wargv[i], wargv[i] + std::wcslen(wargv[i]));
        args.push_back(Utf16Codec::encode(units.data(), units.size(), Utf16Codec::Invalid::Replace));
    }
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    return tavloMain(argc, argv.data());
}
#else
// A standard descriptor the caller closed is taken by /dev/null opened the
// wrong way round: the first file or device the program opens does not
// become its output, and writing there fails as on a closed descriptor.
void holdClosedStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor, this one: the lower ones are open.
        const int held = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (held >= 0 && held != fd)
            close(held);
    }
}

int main(int argc, char **argv)
{
    holdClosedStandardDescriptors();
    return tavloMain(argc, argv);
}
#endif
