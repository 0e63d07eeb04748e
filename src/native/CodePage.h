#pragma once

namespace TavloNative {

// The platform's code-page converter with the contract of
// MultiByteToWideChar / WideCharToMultiByte called with flags 0: an input
// length of -1 means zero-terminated (the terminator is converted and
// counted); an output size of 0 asks for the needed length; the answer is the
// number of units written (or needed), 0 on failure (unknown code page, output
// too small). Invalid or unmappable input never fails: it is replaced.
// Code page 0 is the system's ANSI code page (UTF-8 away from Windows).
// Internal to the library.
namespace CodePage {

int toWide(int codePage, const char *input, int inputLength, char16_t *output, int outputSize);
int fromWide(int codePage, const char16_t *input, int inputLength, char *output, int outputSize);

} // namespace CodePage
} // namespace TavloNative
