#pragma once

#include <exception>
#include <memory>

namespace TavloNative {

// The host's null-reference exception: an absent record, array or list was
// used where a present one is required.
class NullReferenceException : public std::exception
{
public:
    const char *what() const noexcept override
    {
        return "Object reference not set to an instance of an object.";
    }
};

// The record a host reference designates; NullReferenceException when absent.
template <typename Record>
Record &present(const std::shared_ptr<Record> &record)
{
    if (!record)
        throw NullReferenceException();
    return *record;
}

} // namespace TavloNative
