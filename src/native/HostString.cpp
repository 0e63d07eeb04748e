/*
 * Builds host strings on shared, unchanging buffers; an absent string reads as empty through
 * Units(), yet still compares unequal to an empty one.
 */
#include "native/HostString.h"

#include "native/Utf8Codec.h"

namespace TavloNative {

namespace {

const std::u16string &emptyUnits()
{
    // Static, so the reference from Units() and the pointer from Data() outlive the call when the
    // string is absent.
    static const std::u16string empty;
    return empty;
}

} // namespace

HostString::HostString(std::u16string units)
    : units_(std::make_shared<const std::u16string>(std::move(units)))
{
}

HostString::HostString(const char16_t *units, std::size_t length)
    : units_(std::make_shared<const std::u16string>(units, length))
{
}

// A null pointer gives a present, empty string here, not an absent one.
HostString::HostString(const char16_t *units)
    : units_(std::make_shared<const std::u16string>(units ? units : u""))
{
}

const char16_t *HostString::Data() const
{
    return Units().c_str();
}

const std::u16string &HostString::Units() const
{
    return units_ ? *units_ : emptyUnits();
}

bool HostString::operator==(const HostString &other) const
{
    // Past this test both strings are present, so both pointers can be dereferenced.
    if (IsNull() || other.IsNull())
        return IsNull() == other.IsNull();
    return *units_ == *other.units_;
}

HostString HostString::FromUtf8(const std::string &utf8)
{
    return HostString(Utf8Codec::decode(utf8.data(), utf8.size()));
}

std::string HostString::ToUtf8() const
{
    return Utf8Codec::encode(Data(), Length());
}

} // namespace TavloNative
