#pragma once

#include "misc/ProtocolCodes.h"
#include "sim/LineIndex.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// A value of a scenario with its place: the path for the line index and the
// name shown in errors ("devices[0].name"). Every getter checks the value's
// type and range and fails with "FILE:LINE: NAME: what is wrong".
class ScenarioNode
{
public:
    using json = nlohmann::json;
    using Keys = std::vector<std::string_view>;

    // The text a scenario came from, shared by every node of it.
    struct Source
    {
        std::string origin;
        LineIndex lines;
    };

    // The top value of a parsed scenario.
    ScenarioNode(const Source &source, const json &document);

    const json &value() const { return _value; }
    const std::string &name() const { return _name; }
    // "FILE:LINE: NAME".
    std::string location() const;
    [[noreturn]] void fail(const std::string &what) const;

    void requireObject() const;
    // Rejects members other than those listed, so that typos do not go unseen.
    void allowOnly(const Keys &keys) const;

    bool has(const char *key) const { return _value.is_object() && _value.contains(key); }
    // A member that must be there.
    ScenarioNode member(const std::string &key) const;
    std::optional<ScenarioNode> optional(const char *key) const;
    // The length of a list, and one of its elements.
    std::size_t size() const;
    ScenarioNode element(std::size_t index) const;

    // An integer from 0 to `max`, given as a JSON number or as a "0x..." string.
    uint64_t number(uint64_t max) const;
    std::string string() const;
    bool boolean() const;
    // Bytes from a string (taken as they are), a list of numbers or one number.
    std::vector<uint8_t> bytes() const;
    // The value paired with the word the string is; any other string fails
    // with `expected "a", "b" or "c"`.
    template <typename T>
    T choice(std::initializer_list<std::pair<const char *, T>> words) const
    {
        std::vector<const char *> names;
        for (const auto &word : words)
            names.push_back(word.first);
        return (words.begin() + wordIndex(names))->second;
    }
    // A word of `words` (its position is the value) or a number from 0 to 255.
    uint8_t codeOf(const std::vector<const char *> &words, const char *what) const;
    // A scenario word of `table` or a number from 0 to 255.
    template <typename Enum, std::size_t N>
    uint8_t codeOf(const ProtocolCodes::CodeName<Enum> (&table)[N], const char *what) const
    {
        std::vector<std::pair<const char *, uint8_t>> words;
        for (const ProtocolCodes::CodeName<Enum> &row : table)
            if (row.scenarioWord)
                words.emplace_back(row.scenarioWord, static_cast<uint8_t>(row.code));
        return codeOfWords(words, what);
    }

    // The member `key`, or `fallback` when it is absent.
    template <typename T> T numberOr(const char *key, T fallback, uint64_t max) const
    {
        auto child = optional(key);
        return child ? T(child->number(max)) : fallback;
    }
    std::string stringOr(const char *key, std::string fallback) const;
    // The same for a name a device shows (its HID strings, its HID++ name):
    // a NUL in it is refused, since the name would end there on the device.
    std::string nameOr(const char *key, std::string fallback) const;
    bool boolOr(const char *key, bool fallback) const;

private:
    std::size_t wordIndex(const std::vector<const char *> &words) const;
    uint8_t codeOfWords(const std::vector<std::pair<const char *, uint8_t>> &words, const char *what) const;
    ScenarioNode(const Source &source, const json &value, std::string path, std::string name);

    const Source &_source;
    const json &_value;
    std::string _path;
    std::string _name;
};

// The keys of `first` followed by those of `second`.
ScenarioNode::Keys joinKeys(const ScenarioNode::Keys &first, const ScenarioNode::Keys &second);

} // namespace sim
