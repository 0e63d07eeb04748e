#pragma once

// One function per tavlo command, each in a file of its own and listed in
// the command table of main.cpp. A command reads its options from the
// CommandLine (throwing UsageError for a wrong one), prints its result on
// standard output and returns the exit code; other failures are exceptions,
// which main() prints on one line before exiting with 1.

class CommandLine;

int runHidCommand(const CommandLine &args);
int runListCommand(const CommandLine &args);
int runBatteryCommand(const CommandLine &args);
int runPropertiesCommand(const CommandLine &args);
int runSetPropertiesCommand(const CommandLine &args);
int runUpdateConfigCommand(const CommandLine &args);
int runRecordCommand(const CommandLine &args);
int runShowCommand(const CommandLine &args);
int runCallCommand(const CommandLine &args);
int runPairCommand(const CommandLine &args);
int runUnpairCommand(const CommandLine &args);
