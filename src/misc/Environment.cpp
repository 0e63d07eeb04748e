/*
 * Reads an environment variable into a string of its own, through the wide interface on Windows
 * and getenv elsewhere.
 */
#include "misc/Environment.h"

#include "misc/Utf16Codec.h"

#include <cstdlib>

#ifdef _WIN32
#include <cwchar>
#endif

std::optional<std::string> environmentVariable(const char *name)
{
#ifdef _WIN32
    const std::string narrowName(name);
    const std::wstring wideName(narrowName.begin(), narrowName.end()); // names are ASCII
    const wchar_t *value = _wgetenv(wideName.c_str());
    if (!value)
        return std::nullopt;
    // wchar_t has 16 bits on Windows, so each element is one UTF-16 unit.
    const std::u16string units(value, value + std::wcslen(value));
    return Utf16Codec::encode(units.data(), units.size(), Utf16Codec::Invalid::Replace);
#else
    const char *value = std::getenv(name);
    if (!value)
        return std::nullopt;
    // The bytes are passed on unconverted.
    return std::string(value);
#endif
}
