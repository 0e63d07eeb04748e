#pragma once

class CommandLine;

// The preparsed-data options of "tavlo hid": --preparsed FILE... [--json]
// and --save-preparsed PATH DIR. Returns false when neither is given;
// otherwise runs it and sets the exit code.
bool runPreparsedOptions(const CommandLine &args, int &exitCode);
