#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

namespace TavloNative {

// The host's list: entries keep the order of the Add calls. Handed around as
// std::shared_ptr<List<T>> (null = absent).
template <typename T>
class List
{
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    void Add(T item) { items_.push_back(std::move(item)); }
    // Room for `count` items in all, so that adding them allocates once.
    void Reserve(std::size_t count) { items_.reserve(count); }
    std::size_t Count() const { return items_.size(); }
    // Throws std::out_of_range for an index outside the list.
    const T &operator[](std::size_t index) const { return items_.at(index); }
    T &operator[](std::size_t index) { return items_.at(index); }

    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    std::vector<T> items_;
};

} // namespace TavloNative
