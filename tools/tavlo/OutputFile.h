#pragma once

// Writing a file the user named (its name in UTF-8) so that nothing already
// there is harmed: the bytes go to a new temporary file in the same
// directory, created exclusively (never through an existing file or
// symbolic link), which then replaces the target in one step. A reader sees
// the old file or the new one, never a part; a symbolic link at the target
// is replaced, not followed.

#include <cstdint>
#include <string>
#include <vector>

// Throws std::runtime_error "cannot write NAME: REASON" with the system's
// reason; the temporary file is removed on every failure.
void replaceFile(const std::string &name, const std::vector<uint8_t> &bytes);

// Throws std::runtime_error when `dir` is empty or no directory that exists,
// with the system's reason: "cannot save into DIR: REASON".
void requireDirectory(const std::string &dir);
