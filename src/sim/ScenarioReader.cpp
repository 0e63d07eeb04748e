// Scenario text to devices: the JSON parse, with every error naming the file
// and the line, and the top level of the walk. The parts of each device are
// read by the readers of ScenarioReaders.h.

#include "sim/ScenarioDevice.h"

#include "misc/Excerpt.h"
#include "sim/LineIndex.h"
#include "sim/ScenarioError.h"
#include "sim/ScenarioReaders.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace sim {

namespace {

using json = nlohmann::json;

ScenarioDevice readDeviceOfKind(const ScenarioNode &node)
{
    node.requireObject();
    const ScenarioNode kindNode = node.member("kind");
    const std::string kind = kindNode.string();
    if (kind == "plain")
        return readPlain(node);
    if (kind == "hidpp20")
        return readDirectHidpp20(node);
    if (kind == "receiver")
        return readReceiver(node);
    if (kind == "exchange")
        return readExchange(node);
    kindNode.fail("unknown kind " + Excerpt::quoted(kind) + " (receiver, hidpp20, plain, exchange)");
}

ScenarioDevice readDevice(const ScenarioNode &node)
{
    ScenarioDevice device = readDeviceOfKind(node);
    device.location = node.member("name").location();
    return device;
}

// The text of a parser exception without its "[json.exception....] " tag.
std::string exceptionText(const json::exception &e)
{
    const std::string text = e.what();
    const std::size_t bracket = text.find("] ");
    return bracket == std::string::npos ? text : text.substr(bracket + 2);
}

// The parser quotes the text it stopped at ("...; last read: 'TOKEN'",
// "number overflow parsing 'TOKEN'"), which may be as long as the file:
// only an excerpt of it is kept.
std::string withTokenExcerpt(const std::string &reason)
{
    const std::size_t open = reason.find('\'');
    const std::size_t close = reason.rfind('\'');
    if (open == std::string::npos || close == open)
        return Excerpt::of(reason, 2 * Excerpt::Length);
    return reason.substr(0, open + 1) + Excerpt::of(std::string_view(reason).substr(open + 1, close - open - 1)) +
           Excerpt::of(std::string_view(reason).substr(close), Excerpt::Length);
}

std::string parseErrorText(const json::parse_error &e)
{
    // "[json.exception.parse_error.101] parse error at line 3, column 5: reason"
    std::string text = e.what();
    const std::size_t column = text.find(", column ");
    if (column != std::string::npos) {
        const std::size_t colon = text.find(": ", column);
        if (colon != std::string::npos)
            return withTokenExcerpt(text.substr(colon + 2));
    }
    return withTokenExcerpt(exceptionText(e));
}

// Takes every value and keeps the position of the error that ends the parse.
struct ErrorPosition : json::json_sax_t
{
    std::size_t position = 0;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t &) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t at, const std::string &, const nlohmann::detail::exception &) override
    {
        position = at;
        return false;
    }
};

// The offset of the first bracket that opens a level deeper than
// MaxScenarioDepth, found before the parser builds anything; brackets inside
// strings do not count.
std::optional<std::size_t> tooDeep(const std::string &text)
{
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MaxScenarioDepth)
                return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

} // namespace

ScenarioContents readScenario(const std::string &text, const std::string &origin)
{
    if (text.size() > MaxScenarioBytes)
        throw ScenarioError(origin + ": scenario file too large (more than " +
                            std::to_string(MaxScenarioBytes / (1024 * 1024)) + " MiB)");
    // The parser takes a NUL byte for the end of the text and would ignore
    // what follows.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        throw ScenarioError(origin + ":" + std::to_string(LineIndex::lineOfOffset(text, nul)) +
                            ": invalid JSON: a NUL byte in the text");
    if (const std::optional<std::size_t> deep = tooDeep(text))
        throw ScenarioError(origin + ":" + std::to_string(LineIndex::lineOfOffset(text, *deep)) +
                            ": nested deeper than " + std::to_string(MaxScenarioDepth) + " levels");
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error &e) {
        // The parser's position is the byte it stopped at, 1-based.
        const std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        throw ScenarioError(origin + ":" + std::to_string(LineIndex::lineOfOffset(text, offset)) +
                            ": invalid JSON: " + parseErrorText(e));
    } catch (const json::exception &e) {
        // Valid syntax the parser still refuses (a number beyond a double,
        // say): a second pass finds where it stopped.
        ErrorPosition where;
        json::sax_parse(text, &where);
        const std::size_t offset = where.position > 0 ? where.position - 1 : 0;
        throw ScenarioError(origin + ":" + std::to_string(LineIndex::lineOfOffset(text, offset)) +
                            ": invalid JSON: " + withTokenExcerpt(exceptionText(e)));
    }
    const ScenarioNode::Source source{origin, LineIndex(text)};
    const ScenarioNode top(source, document);
    if (!document.is_object())
        throw ScenarioError(origin + ":" + std::to_string(source.lines.line("")) +
                            ": expected an object with a \"devices\" list");
    top.allowOnly({"devices", "comment", "recorded", "events"});
    // What tavlo record says of the recording; the devices do not depend on it.
    if (auto recorded = top.optional("recorded"))
        recorded->requireObject();
    const ScenarioNode devices = top.member("devices");
    if (devices.size() > MaxScenarioDevices)
        devices.fail("at most " + std::to_string(MaxScenarioDevices) + " devices in one scenario");
    ScenarioContents result;
    try {
        for (std::size_t i = 0; i < devices.size(); ++i)
            result.devices.push_back(readDevice(devices.element(i)));
        if (auto events = top.optional("events"))
            result.events = readEvents(*events, result.devices);
    } catch (const json::exception &e) {
        // Not expected from a checked walk; still a scenario error.
        throw ScenarioError(origin + ": " + withTokenExcerpt(exceptionText(e)));
    }
    return result;
}

} // namespace sim
