/*
 * Gives Windows error codes a std::error_category: message() fetches the system's UTF-16 text,
 * cuts it at the first line break and converts it to UTF-8.
 */
#include "misc/windows/ErrorCategory.h"

#include "misc/windows/Utf16.h"
#include "misc/windows/Win32Api.h"

namespace windows {

error_category::~error_category() = default;

const char *error_category::name() const noexcept { return "windows"; }

std::string error_category::message(int code) const
{
    WCHAR buffer[256];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(code), 0,
                                  buffer, 256, nullptr);
    if (length > 256)
        length = 0;
    DWORD end = 0;
    while (end < length && buffer[end] != '\r' && buffer[end] != '\n')
        ++end;
    try {
        return toUtf8(buffer, end);
    }
    catch (const std::range_error &) {
        // Malformed system text counts as no text.
        return std::string();
    }
}

const std::error_category &category()
{
    // Error categories compare by address, so there must be one instance.
    static const error_category instance;
    return instance;
}

} // namespace windows
