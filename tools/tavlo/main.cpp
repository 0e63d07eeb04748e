// tavlo: the command-line face of the library.
//
// tavlo [--simulate FILE]... COMMAND [ARGS...]
//
// Adding a command: write tools/tavlo/XxxCommand.cpp with
// int runXxxCommand(const CommandLine &), declare it in Commands.h and add
// one line to the table below.

#include "CommandLine.h"
#include "Commands.h"
#include "TerminalText.h"

#include "misc/Environment.h"
#include "misc/Log.h"
#include "misc/Utf16Codec.h"

#include "sim/ExchangeDevice.h"
#include "sim/Scenario.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Command
{
    const char *name;
    int (*run)(const CommandLine &);
    const char *arguments;
    const char *summary;
};

const Command Commands[] = {
    {"hid", runHidCommand, "[--dump] | --watch | --descriptor FILE [--json] | --preparsed FILE... [--json]"
                           " | --save-preparsed PATH DIR",
     "every HID device, its collections and HID++ report types"},
    {"list", runListCommand, "[--battery] [--json]", "every reachable HID++ 2.0 device"},
    {"battery", runBatteryCommand, "PATH INDEX [--json]", "battery state of one device"},
    {"properties", runPropertiesCommand, "PATH INDEX [--json]", "its configurable properties"},
    {"set-properties", runSetPropertiesCommand,
     "PATH INDEX [--name N] [--model-name1 N] [--model-name2 N] [--extended-model-id N] [--json]",
     "change its configurable properties"},
    {"update-config", runUpdateConfigCommand, "PATH INDEX FILE [--json]",
     "send a configuration image through the firmware-update feature"},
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
           "Diagnostics: HIDPP_LOG=debug:report,debug:reportdesc ... (see the README).\n"
           "Exit codes: 0 success, 1 failure, 2 usage error.\n";
}

struct GlobalOptions
{
    std::vector<std::string> scenarios;
    bool help = false;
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

int run(int argc, char **argv)
{
    GlobalOptions options = parseGlobal(argc, argv);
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
    int code = command->run(CommandLine(command->name, options.args));
    // A replayed exchange that met a request it has no answer for fails the
    // run, whatever the command made of the missing answer.
    for (const std::string &failure : sim::ExchangeDevice::failuresOnBus()) {
        std::cerr << "tavlo: replay failed: " << terminalText(failure) << std::endl;
        code = 1;
    }
    return code;
}

// Errors are shown on one line whatever their text holds, with no terminal
// control in it.
std::string oneLine(const std::string &text)
{
    return terminalText(text);
}

// Standard output written out; false when any of it could not be (a full
// disk, a closed pipe or descriptor), with the reason in `reason`.
bool outputWritten(std::string &reason)
{
    errno = 0;
    std::cout.flush();
    bool ok = !std::cout.fail();
    int error = errno;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (ok)
            error = errno;
        ok = false;
    }
    if (!ok)
        reason = error ? std::strerror(error) : "write error";
    return ok;
}

// The exit code, 1 in place of 0 when the output was lost.
int finish(int code)
{
    std::string reason;
    if (!outputWritten(reason)) {
        std::cerr << "tavlo: cannot write the output: " << reason << std::endl;
        return code == 0 ? 1 : code;
    }
    return code;
}

int tavloMain(int argc, char **argv)
{
    // Warnings, such as a device left out of the list, are for the person at
    // the shell; HIDPP_LOG=-warning silences them.
    Log::WarningLevel.setEnabled(true);
    Log::init();
    int code;
    try {
        code = run(argc, argv);
    }
    catch (const UsageError &e) {
        std::cerr << "tavlo: " << oneLine(e.what()) << std::endl;
        code = 2;
    }
    catch (const std::exception &e) {
        std::cerr << "tavlo: " << oneLine(e.what()) << std::endl;
        code = 1;
    }
    return finish(code);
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
int main(int argc, char **argv)
{
    return tavloMain(argc, argv);
}
#endif
