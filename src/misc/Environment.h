#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Text the system hands every program, as UTF-8 on every platform, like all
// narrow text inside the library. On Windows the environment and file names
// are UTF-16; their narrow forms there (getenv, fopen) use the ANSI code page
// and cannot carry every character.

// The value of an environment variable; nothing when it is not set.
std::optional<std::string> environmentVariable(const char *name);

// The file name of a UTF-8 string, for opening files by any name.
inline std::filesystem::path utf8Path(const std::string &name)
{
    return std::filesystem::u8path(name);
}
