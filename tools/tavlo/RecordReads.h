#pragma once

// The small pieces tavlo record reads a device with: what one request came
// to, and the values as a scenario file writes them.

#include "hidpp/Dispatcher.h"
#include "hidpp10/Error.h"
#include "hidpp20/Error.h"
#include "hidpp20/UnsupportedFeature.h"
#include "misc/Utf16Codec.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace record {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

inline std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

inline uint16_t be16(const Bytes &r, std::size_t at) { return uint16_t(r[at] << 8 | r[at + 1]); }

inline uint32_t be32(const Bytes &r, std::size_t at)
{
    return uint32_t(r[at]) << 24 | uint32_t(r[at + 1]) << 16 | uint32_t(r[at + 2]) << 8 | r[at + 3];
}

// Text as JSON can hold it: a byte that starts no valid UTF-8 sequence
// becomes '?', so that the text keeps its length, which the scenario bounds.
inline std::string validText(std::string text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint;
        const std::size_t n = Utf16Codec::sequenceAt(text.data() + i, text.size() - i, codePoint);
        if (n == 0)
            text[i++] = '?';
        else
            i += n;
    }
    return text;
}

// Bytes up to the first zero, as valid text.
template <typename Iterator>
std::string textOf(Iterator first, Iterator last)
{
    return validText(std::string(first, std::find(first, last, 0)));
}

// Printable text as a string, anything else as a list of numbers (the
// scenario takes either; a JSON string holds only valid text).
inline Json bytesJson(const Bytes &bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b >= 0x20 && b < 0x7F; }))
        return std::string(bytes.begin(), bytes.end());
    return Json(bytes);
}

// What one request came to: an answer, a refusal with an error code, or
// nothing (no answer in time).
struct Outcome
{
    std::optional<Bytes> answer;
    uint8_t error = 0;
};

// Runs one request. Device errors and time-outs are what the device said;
// a platform failure (the device went away) ends the recording.
template <typename F>
Outcome attempt(F &&request)
{
    Outcome outcome;
    try {
        outcome.answer = request();
    }
    catch (const HIDPP20::Error &e) {
        outcome.error = uint8_t(e.errorCode());
    }
    catch (const HIDPP10::Error &e) {
        outcome.error = uint8_t(e.errorCode());
    }
    catch (const HIDPP::Dispatcher::TimeoutError &) {
    }
    return outcome;
}

// The same for reads whose refusal is no fact worth keeping: true when it
// answered. Malformed answers count as unanswered.
template <typename F>
bool answered(F &&read)
{
    try {
        read();
        return true;
    }
    catch (const std::system_error &) {
        throw;
    }
    catch (const HIDPP20::Error &) {
    }
    catch (const HIDPP10::Error &) {
    }
    catch (const HIDPP::Dispatcher::TimeoutError &) {
    }
    catch (const HIDPP20::UnsupportedFeature &) {
    }
    catch (const std::runtime_error &) {
    }
    return false;
}

} // namespace record
