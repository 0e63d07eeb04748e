// tavlo: the command-line face of the library.
//
// tavlo [--simulate FILE]... COMMAND [ARGS...]
//
// Adding a command: write tools/tavlo/XxxCommand.cpp with
// int runXxxCommand(const CommandLine &), declare it in Commands.h and add
// one line to the table below.

#include "CommandLine.h"
#include "Commands.h"
#include "HostOutput.h"
#include "JsonOutput.h"
#include "TerminalText.h"

#include "misc/Environment.h"
#include "misc/Log.h"
#include "misc/Utf16Codec.h"
#include "misc/Version.h"

#include "sim/ExchangeDevice.h"
#include "sim/Scenario.h"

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
};

const Command Commands[] = {
    {"hid", runHidCommand, "[--dump] | --watch | --descriptor FILE [--json] | --preparsed FILE... [--json]"
                           " | --save-preparsed PATH DIR",
     "every HID device, its collections and HID++ report types"},
    {"list", runListCommand, "[--battery] [--json] [--watch]",
     "every reachable HID++ 2.0 device; with --watch the changes after, until Ctrl-C"},
    {"battery", runBatteryCommand, "PATH INDEX [--json]", "battery state of one device"},
    {"properties", runPropertiesCommand, "PATH INDEX [--json]", "its configurable properties"},
    {"set-properties", runSetPropertiesCommand,
     "PATH INDEX [--name N] [--model-name1 N] [--model-name2 N] [--extended-model-id N] [--json]",
     "change its configurable properties"},
    {"update-config", runUpdateConfigCommand, "PATH INDEX FILE [--json]",
     "send a configuration image through the firmware-update feature", OutputErrors::Reported},
    {"record", runRecordCommand, "PATH [INDEX] [--out FILE] [--with-properties] [--exchange] [--keep-ids]",
     "write a device down as a scenario file, its ids replaced"},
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
    out << "usage: tavlo [--simulate FILE]... COMMAND [ARGS...]\n"
           "\n"
           "  --simulate FILE   add the virtual devices of a scenario file (repeatable;\n"
           "                    TAVLO_SIMULATE=FILE in the environment does the same)\n"
           "  --help            show this text; --help COMMAND or COMMAND --help shows\n"
           "                    one command without running it\n"
           "  --version         show the version of tavlo and its library\n"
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
           "strings, counts, levels and voltages numbers (see docs/json.md).\n"
           "\n"
           "Diagnostics: HIDPP_LOG=debug:report,debug:reportdesc ... (see the README).\n"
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
    std::string command;
    std::vector<std::string> args;
};

GlobalOptions parseGlobal(int argc, char **argv)
{
    GlobalOptions options;
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        }
        else if (arg == "--version") {
            options.version = true;
        }
        else if (arg == "--simulate") {
            if (i + 1 >= argc)
                throw UsageError("--simulate needs a scenario file");
            options.scenarios.push_back(argv[++i]);
        }
        else if (arg.compare(0, 11, "--simulate=") == 0) {
            options.scenarios.push_back(arg.substr(11));
        }
        else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + arg + " (try tavlo --help)");
        }
        else {
            break;
        }
    }
    if (i < argc) {
        options.command = argv[i++];
        options.args.assign(argv + i, argv + argc);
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
};

int run(int argc, char **argv, RunContext &context)
{
    // Before the global options are read: a wrong one is a failure to print
    // as JSON too.
    context.json = jsonRequested(std::vector<std::string>(argv + 1, argv + argc));
    GlobalOptions options = parseGlobal(argc, argv);
    if (options.version) {
        std::cout << "tavlo " << Version::text() << "\n";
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
        throw UsageError("unknown command " + options.command + " (try tavlo --help)");
    context.outputErrors = command->outputErrors;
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
    // On one line whatever the text holds, as an operation's failure.
    auto fail = [&](const char *what, int failure) {
        operationFailed(what, context.json);
        return failure;
    };
    try {
        code = run(argc, argv, context);
    }
    catch (const UsageError &e) {
        code = fail(e.what(), 2);
    }
    catch (const std::exception &e) {
        code = fail(e.what(), 1);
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
