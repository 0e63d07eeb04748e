#pragma once

#include <string>
#include <vector>

namespace TavloNative {

// Windows command-line splitting, for starting processes where the platform
// takes an argument vector. Internal to the library.
namespace CommandLine {

// Splits like CommandLineToArgvW: words separated by blanks and tabs; the
// first word is the program, taken up to the next blank or, when it starts
// with a quote, up to the next quote, with no escapes. In the other words
// quotes group blanks into a word and are dropped, "" inside quotes is a
// literal quote, 2n backslashes before a quote give n backslashes and
// 2n+1 give n backslashes and a literal quote; other backslashes are literal.
// Leading blanks are skipped; an empty or blank line gives no word.
std::vector<std::string> split(const std::string &line);

} // namespace CommandLine
} // namespace TavloNative
