#pragma once

class CommandLine;

// The options of "tavlo hid" that watch devices and read saved descriptors:
// --watch, and --descriptor FILE [--json]. Returns false when neither is
// given; otherwise runs it and sets the exit code.
bool runHidrawOptions(const CommandLine &args, int &exitCode);
