/*
 * Turns parsed JSON values into checked C++ values, with errors that name file, line and field. A
 * walk starts at the node of the whole document and goes down through member() and element(); each
 * step extends the path used to look up the line and the name shown to the user. The getters check
 * type and range before converting and report through fail(), which throws. The ...Or getters and
 * optional() treat an absent member as no error, but one that is present must still pass its
 * getter's check. Nodes refer to one Source and the JSON document, so both must outlive them.
 */
#include "sim/ScenarioNode.h"

#include "misc/Excerpt.h"
#include "misc/Hex.h"
#include "sim/ScenarioError.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

// The most bytes of a node's name in an error (each key in it is an
// excerpt already; only a deep one gets this long).
constexpr std::size_t NameLength = 120;
// The most bytes of the known words an error lists.
constexpr std::size_t KnownWordsLength = 160;
// The most bytes of an error line; a longer one (a deep name, a long
// excerpt and a long list at once) is cut as a whole.
constexpr std::size_t ErrorLength = 280;

} // namespace

ScenarioNode::ScenarioNode(const Source &source, const json &document)
    : ScenarioNode(source, document, "", "")
{
}

// Only references to the source and the value are kept; the path and the name are owned.
ScenarioNode::ScenarioNode(const Source &source, const json &value, std::string path,
                           std::string name)
    : _source(source), _value(value), _path(std::move(path)), _name(std::move(name))
{
}

std::string ScenarioNode::location() const
{
    const int line = _source.lines.line(_path);
    // Names are built of excerpts already; a deep one is cut as a whole too.
    return _source.origin + ":" + std::to_string(line) + ": " + Excerpt::of(_name, NameLength);
}

void ScenarioNode::fail(const std::string &what) const
{
    // Place and reason are cut together, so neither can push the line past the limit. The throw
    // lets the getters go on without an else.
    throw ScenarioError(Excerpt::of(location() + ": " + what, ErrorLength));
}

void ScenarioNode::requireObject() const
{
    if (!_value.is_object())
        fail("expected an object");
}

void ScenarioNode::allowOnly(const Keys &keys) const
{
    // Checked first, because the key() of an iterator over anything but an object throws the JSON
    // library's own exception, without a line.
    requireObject();
    for (auto it = _value.begin(); it != _value.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
            member(it.key()).fail("unknown field");
}

ScenarioNode ScenarioNode::member(const std::string &key) const
{
    // Without this, find() on a list or a number would give end() and the error would speak of a
    // missing field.
    requireObject();
    auto it = _value.find(key);
    if (it == _value.end())
        fail("missing field \"" + key + "\"");
    // A key of any length may come from the file: the name shows an excerpt.
    const std::string shown = Excerpt::of(key);
    // The path takes the whole key, since the line is looked up by it; only the name is shortened.
    // Key "name" under "devices[0]" shows as "devices[0].name".
    return ScenarioNode(_source, *it, LineIndex::member(_path, key),
                        _name.empty() ? shown : _name + "." + shown);
}

std::optional<ScenarioNode> ScenarioNode::optional(const char *key) const
{
    // A member whose value is null counts as present and is left to its getter to refuse.
    if (!has(key))
        return std::nullopt;
    return member(key);
}

std::size_t ScenarioNode::size() const
{
    if (!_value.is_array())
        fail("expected a list");
    return _value.size();
}

ScenarioNode ScenarioNode::element(std::size_t index) const
{
    // Called for its type check alone. The index is not checked, so callers stay below size(), as
    // bytes() does.
    size();
    return ScenarioNode(_source, _value[index], LineIndex::element(_path, index),
                        _name + "[" + std::to_string(index) + "]");
}

uint64_t ScenarioNode::number(uint64_t max) const
{
    const std::string range = "expected a number from 0 to " + std::to_string(max);
    uint64_t v = 0;
    // The parser stores integers from 0 up as unsigned, so -1 and 1.5 end in the last branch.
    if (_value.is_number_unsigned()) {
        v = _value.get<uint64_t>();
    } else if (_value.is_string()) {
        const std::string &s = _value.get_ref<const std::string &>();
        // "0x" and 1 to 16 digits make 3 to 18 characters, as much as 64 bits hold.
        if (s.size() < 3 || s.size() > 18 || !Hex::prefixed(s))
            fail(range + " (a JSON number or a \"0x...\" string)");
        const std::optional<uint64_t> parsed = Hex::parse(std::string_view(s).substr(2));
        if (!parsed)
            fail(range + " (\"" + s + "\" is not hexadecimal)");
        v = *parsed;
    } else {
        fail(range);
    }
    // Covers both forms: "0x1FF" parses to 511 and is refused for a max of 255.
    if (v > max)
        fail(range);
    return v;
}

std::string ScenarioNode::string() const
{
    if (!_value.is_string())
        fail("expected a string");
    return _value.get<std::string>();
}

bool ScenarioNode::boolean() const
{
    if (!_value.is_boolean())
        fail("expected true or false");
    return _value.get<bool>();
}

std::vector<uint8_t> ScenarioNode::bytes() const
{
    // Text is not read as a number here: "0x12" gives four bytes, while the number 18 gives one.
    if (_value.is_string()) {
        const std::string s = string();
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    if (_value.is_array()) {
        std::vector<uint8_t> bytes;
        for (std::size_t i = 0; i < size(); ++i)
            bytes.push_back(uint8_t(element(i).number(0xFF)));
        return bytes;
    }
    return {uint8_t(number(0xFF))};
}

std::size_t ScenarioNode::wordIndex(const std::vector<const char *> &words) const
{
    const std::string s = string();
    std::string expected;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (s == words[i])
            return i;
        // Builds the list while searching: for a, b and c it ends as "a", "b" or "c".
        expected += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + std::string("\"") + words[i] + "\"";
    }
    fail("expected " + expected);
}

uint8_t ScenarioNode::codeOf(const std::vector<const char *> &words, const char *what) const
{
    std::vector<std::pair<const char *, uint8_t>> coded;
    for (std::size_t i = 0; i < words.size(); ++i)
        coded.emplace_back(words[i], uint8_t(i));
    return codeOfWords(coded, what);
}

uint8_t ScenarioNode::codeOfWords(const std::vector<std::pair<const char *, uint8_t>> &words,
                                  const char *what) const
{
    if (_value.is_string()) {
        const std::string s = string();
        // A string with the hexadecimal prefix skips the words and is read by number() below.
        if (!Hex::prefixed(s)) {
            for (const auto &word : words)
                if (s == word.first)
                    return word.second;
            // A long list is cut, so that the line stays short.
            std::string known;
            std::size_t listed = 0;
            for (const auto &word : words) {
                if (known.size() + std::strlen(word.first) > KnownWordsLength)
                    break;
                known += (known.empty() ? "" : ", ") + std::string(word.first);
                ++listed;
            }
            if (listed < words.size())
                known += ", ... (" + std::to_string(words.size()) + " words, see docs/scenarios.md)";
            fail("unknown " + std::string(what) + " " + Excerpt::quoted(s) + " (" + known + ", or a number)");
        }
    }
    return uint8_t(number(0xFF));
}

std::string ScenarioNode::stringOr(const char *key, std::string fallback) const
{
    auto child = optional(key);
    return child ? child->string() : fallback;
}

std::string ScenarioNode::nameOr(const char *key, std::string fallback) const
{
    auto child = optional(key);
    if (!child)
        return fallback;
    std::string name = child->string();
    if (name.find('\0') != std::string::npos)
        child->fail("a NUL character (\\u0000) is not allowed in a name: the name would end there");
    return name;
}

bool ScenarioNode::boolOr(const char *key, bool fallback) const
{
    auto child = optional(key);
    return child ? child->boolean() : fallback;
}

ScenarioNode::Keys joinKeys(const ScenarioNode::Keys &first, const ScenarioNode::Keys &second)
{
    // The views are copied, not their text, which must outlive the result. Duplicates stay and do
    // no harm in allowOnly().
    ScenarioNode::Keys keys = first;
    keys.insert(keys.end(), second.begin(), second.end());
    return keys;
}

} // namespace sim
