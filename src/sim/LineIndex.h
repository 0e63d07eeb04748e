#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Where each value of a JSON text starts, by path ("" the top value,
// "/devices/0/name" a member of an element). Built from text that a JSON
// parser has already accepted; tolerant of anything else (it never reads past
// the text, it just records less). Containers nested more than 32 deep, and
// what follows them, are not recorded.
//
// Each value is recorded once, as its parent and its key or index, so the
// index takes memory in proportion to the text, however long keys and lists
// are.
class LineIndex
{
public:
    explicit LineIndex(const std::string &text);

    // Line (1-based) of the value at `path`, or of its nearest recorded
    // parent; 0 when nothing is known.
    int line(const std::string &path) const;
    // The path of member `key` / element `index` of the value at `parent`.
    static std::string member(const std::string &parent, const std::string &key);
    static std::string element(const std::string &parent, std::size_t index);
    // Line of the byte at `offset` (0-based) of `text`.
    static int lineOfOffset(const std::string &text, std::size_t offset);

    // One recorded value: a member (its key is _keys[key, key + keyLength))
    // or an element (`key` is its index) of the value `parent`.
    struct Entry
    {
        uint32_t parent;
        uint32_t id;
        uint32_t key;
        uint32_t keyLength;
        int line;
        bool element;
    };

private:
    // The child of `parent` named by one path segment, or nullptr.
    const Entry *child(uint32_t parent, const std::string &segment) const;

    std::vector<Entry> _entries; // sorted by parent, kind, key or index, id
    std::string _keys;           // the member keys, one after the other
};

} // namespace sim
