#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace TavloNative {

// The host's string: UTF-16 code units, possibly absent (a null reference).
// A present string may be empty; absent and empty are different values.
// Copies share the characters, which are never changed after construction;
// a present string holds them in one allocation (none when empty), counted
// by its copies, which several threads may make and drop at once.
class HostString
{
public:
    // Absent.
    HostString() = default;
    HostString(std::nullptr_t) {}
    // Present, holding these code units (embedded zero units included).
    HostString(const std::u16string &units);
    HostString(const char16_t *units, std::size_t length);
    // Present, up to the first zero unit.
    HostString(const char16_t *units);

    HostString(const HostString &other) noexcept : block_(other.block_) { share(); }
    HostString(HostString &&other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    HostString &operator=(const HostString &other) noexcept;
    HostString &operator=(HostString &&other) noexcept;
    ~HostString() { release(); }

    // Conversions to and from UTF-8 for programs that are no host: invalid
    // input becomes U+FFFD. An absent string gives "".
    static HostString FromUtf8(const std::string &utf8);
    std::string ToUtf8() const;

    bool IsNull() const { return !block_; }
    // Length in UTF-16 code units; 0 when absent.
    std::size_t Length() const { return block_ ? block_->length : 0; }
    // The characters, zero-terminated; a pointer to an empty string when absent.
    const char16_t *Data() const { return Length() ? block_->units() : u""; }
    // The code units; empty when absent. Valid while this string lives.
    std::u16string_view Units() const { return {Data(), Length()}; }

    static bool IsNullOrEmpty(const HostString &s) { return s.Length() == 0; }

    // Equal when both are absent or both hold the same units.
    bool operator==(const HostString &other) const;
    bool operator!=(const HostString &other) const { return !(*this == other); }

private:
    friend class HostStringWriter;

    // The one allocation of a present, non-empty string: the number of
    // strings sharing it and the length, followed by the units and a zero
    // unit. Every empty string shares one static block whose count is unused.
    struct Block
    {
        constexpr explicit Block(std::size_t n) : references(1), length(n) {}
        const char16_t *units() const { return reinterpret_cast<const char16_t *>(this + 1); }
        char16_t *units() { return reinterpret_cast<char16_t *>(this + 1); }

        mutable std::atomic<std::size_t> references;
        std::size_t length;
    };

    static const Block emptyBlock;
    // A block with room for `capacity` units and a zero unit, counted once.
    static Block *allocateBlock(std::size_t capacity);
    static void freeBlock(const Block *block) noexcept;

    explicit HostString(const Block *block) : block_(block) {}
    // A present string of these units, in one allocation.
    static HostString copyOf(const char16_t *units, std::size_t length);

    void share() const noexcept
    {
        if (block_ && block_->length)
            block_->references.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept
    {
        if (block_ && block_->length &&
            block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            freeBlock(block_);
    }

    const Block *block_ = nullptr;
};

} // namespace TavloNative
