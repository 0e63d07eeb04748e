#pragma once

// One tavlo command run in the test's process, with what it printed.

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

struct Outcome
{
    int code;
    std::string out;
    std::string err;
};

// The command's exit code and its standard output and error; what it throws
// reaches the caller, the output captured so far dropped.
inline Outcome run(int (*command)(const CommandLine &), const char *name, std::vector<std::string> args)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code;
    try {
        code = command(CommandLine(name, std::move(args)));
    }
    catch (...) {
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        throw;
    }
    Outcome r{code, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return r;
}
