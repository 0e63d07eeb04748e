#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace TavloNative {

// The host's string: UTF-16 code units, possibly absent (a null reference).
// A present string may be empty; absent and empty are different values.
// Copies share the characters, which are never changed after construction.
class HostString
{
public:
    // Absent.
    HostString() = default;
    HostString(std::nullptr_t) {}
    // Present, holding these code units (embedded zero units included).
    HostString(std::u16string units);
    HostString(const char16_t *units, std::size_t length);
    // Present, up to the first zero unit.
    HostString(const char16_t *units);

    // Conversions to and from UTF-8 for programs that are no host: invalid
    // input becomes U+FFFD. An absent string gives "".
    static HostString FromUtf8(const std::string &utf8);
    std::string ToUtf8() const;

    bool IsNull() const { return !units_; }
    // Length in UTF-16 code units; 0 when absent.
    std::size_t Length() const { return units_ ? units_->size() : 0; }
    // The characters, zero-terminated; a pointer to an empty string when absent.
    const char16_t *Data() const;
    // The code units; empty when absent.
    const std::u16string &Units() const;

    static bool IsNullOrEmpty(const HostString &s) { return s.Length() == 0; }

    // Equal when both are absent or both hold the same units.
    bool operator==(const HostString &other) const;
    bool operator!=(const HostString &other) const { return !(*this == other); }

private:
    std::shared_ptr<const std::u16string> units_;
};

} // namespace TavloNative
