#pragma once

#include "native/ArgumentException.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace TavloNative {

// The host's dictionary as this library uses it: enumeration yields the
// entries in insertion order, nothing is ever removed, and Add of a key that
// is present throws ArgumentException. Keys are few (at most a dozen), so a
// linear search is the cheapest lookup. Handed around as
// std::shared_ptr<Dictionary<K, V>> (null = absent).
template <typename Key, typename Value>
class Dictionary
{
public:
    using KeyValuePair = std::pair<Key, Value>;
    using const_iterator = typename std::vector<KeyValuePair>::const_iterator;

    void Add(Key key, Value value)
    {
        if (ContainsKey(key))
            throw ArgumentException("An item with the same key has already been added.");
        entries_.emplace_back(std::move(key), std::move(value));
    }

    // Room for `count` entries in all, so that adding them allocates once.
    void Reserve(std::size_t count) { entries_.reserve(count); }

    bool ContainsKey(const Key &key) const { return find(key) != entries_.end(); }

    // Copies the value of `key` into `value` and answers true, or answers false.
    bool TryGetValue(const Key &key, Value &value) const
    {
        auto it = find(key);
        if (it == entries_.end())
            return false;
        value = it->second;
        return true;
    }

    std::size_t Count() const { return entries_.size(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

private:
    const_iterator find(const Key &key) const
    {
        return std::find_if(entries_.begin(), entries_.end(),
                            [&](const KeyValuePair &e) { return e.first == key; });
    }

    std::vector<KeyValuePair> entries_;
};

} // namespace TavloNative
