#include "HostArguments.h"

#include "CommandLine.h"

#include "misc/Excerpt.h"
#include "misc/Hex.h"

#include <algorithm>
#include <optional>
#include <string_view>

DeviceAddress deviceAddress(const CommandLine &args)
{
    DeviceAddress address;
    address.path = args.positional(0, "PATH");
    address.index = parseByte(args.positional(1, "INDEX"), "INDEX");
    return address;
}

uint8_t parseByte(const std::string &text, const char *what)
{
    std::optional<uint64_t> value;
    if (text.size() > 2 && Hex::prefixed(text)) {
        if (text.size() <= 5)
            value = Hex::parse(std::string_view(text).substr(2));
    } else if (!text.empty() && text.size() <= 3 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        value = std::stoul(text);
    } else if (!text.empty() && text.size() <= 2) {
        // As the JSON writes ids ("FF"): one or two hexadecimal digits, one
        // of them a letter; bare digits alone keep their decimal meaning.
        value = Hex::parse(text);
    }
    if (!value || *value > 0xFF)
        throw UsageError(std::string(what) +
                         " must be a number from 0 to 255, 0x00 to 0xff, or two hexadecimal digits with a letter "
                         "(FF, 1a), not " + Excerpt::quoted(text));
    return static_cast<uint8_t>(*value);
}
