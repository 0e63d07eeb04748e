#include "sim/LineIndex.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace sim {

namespace {

// Scenarios nest a few levels. Deeper values take the line of the deepest
// recorded container.
constexpr std::size_t MaxDepth = 32;
constexpr uint32_t NoParent = UINT32_MAX;

using Entry = LineIndex::Entry;

// One pass over the text, recording where each value starts.
struct Scanner
{
    const std::string &_text;
    std::vector<Entry> &_entries;
    std::string &_keys;
    std::size_t _pos = 0;
    int _line = 1;

    bool more() const { return _pos < _text.size(); }
    void skipSpace();
    void readString(std::string *into);
    void skipScalar();
    void scan();
};

std::string_view keyOf(const std::string &keys, const Entry &e)
{
    return std::string_view(keys).substr(e.key, e.keyLength);
}

} // namespace

LineIndex::LineIndex(const std::string &text)
{
    // Offsets and ids are 32-bit; scenario text is far smaller.
    if (text.size() >= NoParent)
        return;
    Scanner scanner{text, _entries, _keys};
    // A byte order mark is no value.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        scanner._pos = 3;
    scanner.scan();
    const std::string &keys = _keys;
    std::sort(_entries.begin(), _entries.end(), [&keys](const Entry &a, const Entry &b) {
        if (a.parent != b.parent)
            return a.parent < b.parent;
        if (a.element != b.element)
            return b.element;
        if (a.element) {
            if (a.key != b.key)
                return a.key < b.key;
        } else {
            const int order = keyOf(keys, a).compare(keyOf(keys, b));
            if (order != 0)
                return order < 0;
        }
        return a.id < b.id;
    });
}

const LineIndex::Entry *LineIndex::child(uint32_t parent, const std::string &segment) const
{
    // A member: of a key given twice, the parser keeps the last.
    auto byKey = [this](const Entry &e, const std::pair<uint32_t, std::string_view> &k) {
        if (e.parent != k.first)
            return e.parent < k.first;
        if (e.element)
            return false;
        return keyOf(_keys, e) <= k.second;
    };
    auto after = std::partition_point(_entries.begin(), _entries.end(), [&](const Entry &e) {
        return byKey(e, {parent, segment});
    });
    if (after != _entries.begin()) {
        const Entry &e = *(after - 1);
        if (e.parent == parent && !e.element && keyOf(_keys, e) == segment)
            return &e;
    }
    // An element.
    if (segment.empty() || segment.size() > 9 ||
        !std::all_of(segment.begin(), segment.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return nullptr;
    const uint32_t index = uint32_t(std::stoul(segment));
    auto it = std::partition_point(_entries.begin(), _entries.end(), [&](const Entry &e) {
        if (e.parent != parent)
            return e.parent < parent;
        return !e.element || e.key < index;
    });
    if (it != _entries.end() && it->parent == parent && it->element && it->key == index)
        return &*it;
    return nullptr;
}

int LineIndex::line(const std::string &path) const
{
    const Entry *at = child(NoParent, "");
    if (!at)
        return 0;
    std::size_t pos = 0;
    while (pos < path.size() && path[pos] == '/') {
        const std::size_t end = std::min(path.find('/', pos + 1), path.size());
        std::string segment;
        for (std::size_t i = pos + 1; i < end; ++i) {
            if (path[i] == '~' && i + 1 < end && (path[i + 1] == '0' || path[i + 1] == '1')) {
                segment += path[i + 1] == '0' ? '~' : '/';
                ++i;
            } else {
                segment += path[i];
            }
        }
        const Entry *next = child(at->id, segment);
        if (!next)
            break;
        at = next;
        pos = end;
    }
    return at->line;
}

std::string LineIndex::member(const std::string &parent, const std::string &key)
{
    std::string escaped;
    for (char c : key) {
        if (c == '~')
            escaped += "~0";
        else if (c == '/')
            escaped += "~1";
        else
            escaped += c;
    }
    return parent + "/" + escaped;
}

std::string LineIndex::element(const std::string &parent, std::size_t index)
{
    return parent + "/" + std::to_string(index);
}

int LineIndex::lineOfOffset(const std::string &text, std::size_t offset)
{
    int line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n')
            ++line;
    return line;
}

void Scanner::skipSpace()
{
    while (more()) {
        char c = _text[_pos];
        if (c == '\n')
            ++_line;
        else if (c != ' ' && c != '\t' && c != '\r')
            return;
        ++_pos;
    }
}

// Appends the string's bytes to `into` (when given), escapes as written:
// keys with escapes are rare and only cost the line of that one member.
void Scanner::readString(std::string *into)
{
    if (!more() || _text[_pos] != '"')
        return;
    ++_pos;
    while (more()) {
        char c = _text[_pos++];
        if (c == '"')
            break;
        if (c == '\\' && more()) {
            if (into)
                *into += c;
            c = _text[_pos++];
        }
        if (into)
            *into += c;
    }
}

void Scanner::skipScalar()
{
    while (more()) {
        char c = _text[_pos];
        if (c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            return;
        ++_pos;
    }
}

// Iterative, so that deeply nested input cannot exhaust the stack.
void Scanner::scan()
{
    struct Frame
    {
        uint32_t id;
        bool object;
        uint32_t index;
    };
    std::vector<Frame> stack;
    // The value about to start: member `key` or element `key` of `parent`.
    Entry next{NoParent, 0, 0, 0, 0, false};

    // Reads "key" : and sets `next` to the member; false at the end.
    auto memberKey = [&](const Frame &frame) {
        skipSpace();
        if (!more() || _text[_pos] != '"')
            return false;
        const std::size_t begin = _keys.size();
        readString(&_keys);
        next = Entry{frame.id, 0, uint32_t(begin), uint32_t(_keys.size() - begin), 0, false};
        skipSpace();
        if (!more() || _text[_pos] != ':')
            return false;
        ++_pos;
        skipSpace();
        return true;
    };

    skipSpace();
    while (more()) {
        next.id = uint32_t(_entries.size());
        next.line = _line;
        _entries.push_back(next);
        const uint32_t id = next.id;
        const char c = _text[_pos];
        bool valueDone = true;
        if (c == '{' || c == '[') {
            if (stack.size() >= MaxDepth)
                return; // deeper values keep the line of this one
            ++_pos;
            stack.push_back(Frame{id, c == '{', 0});
            skipSpace();
            if (more() && _text[_pos] == (c == '{' ? '}' : ']')) {
                ++_pos;
                stack.pop_back();
            } else if (c == '{') {
                if (!memberKey(stack.back()))
                    return;
                valueDone = false;
            } else {
                next = Entry{id, 0, 0, 0, 0, true};
                valueDone = false;
            }
        } else if (c == '"') {
            readString(nullptr);
        } else {
            skipScalar();
        }
        if (!valueDone)
            continue;
        // After a value: a separator starts the next one, a bracket closes
        // its container (and maybe more).
        for (;;) {
            skipSpace();
            if (stack.empty() || !more())
                return;
            const char d = _text[_pos++];
            if (d == ',') {
                Frame &frame = stack.back();
                ++frame.index;
                if (frame.object) {
                    if (!memberKey(frame))
                        return;
                } else {
                    next = Entry{frame.id, 0, frame.index, 0, 0, true};
                    skipSpace();
                }
                break;
            }
            if (d == ']' || d == '}') {
                stack.pop_back();
                continue;
            }
            return; // not valid JSON: stop recording
        }
    }
}

} // namespace sim
