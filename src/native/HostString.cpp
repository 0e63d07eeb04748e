/*
 * Builds, compares and converts reference-counted UTF-16 strings. Text passes through a
 * HostStringWriter: it allocates a block for the final size, the caller fills in the units, and
 * take() turns the block into a string without another copy. Empty text ends in the shared static
 * block, so that a null block pointer keeps meaning absent.
 */
#include "native/HostString.h"

#include "native/HostStringWriter.h"
#include "native/Utf8Codec.h"

#include <algorithm>
#include <limits>
#include <new>

namespace TavloNative {

const HostString::Block HostString::emptyBlock{0};

HostString::Block *HostString::allocateBlock(std::size_t capacity)
{
    constexpr std::size_t most =
        (std::numeric_limits<std::size_t>::max() - sizeof(Block)) / sizeof(char16_t) - 1;
    // Checked before the size is computed: a wrapped product would give a small allocation that
    // the caller then writes past.
    if (capacity > most)
        throw std::bad_alloc();
    void *memory = ::operator new(sizeof(Block) + (capacity + 1) * sizeof(char16_t));
    return new (memory) Block(capacity);
}

void HostString::freeBlock(const Block *block) noexcept
{
    block->~Block();
    ::operator delete(const_cast<Block *>(block));
}

HostString HostString::copyOf(const char16_t *units, std::size_t length)
{
    HostStringWriter writer(length);
    std::copy(units, units + length, writer.units());
    return writer.take(length);
}

HostString::HostString(const std::u16string &units)
    : HostString(copyOf(units.data(), units.size()))
{
}

HostString::HostString(const char16_t *units, std::size_t length)
    : HostString(copyOf(units, length))
{
}

HostString::HostString(const char16_t *units)
    : HostString(copyOf(units, units ? std::char_traits<char16_t>::length(units) : 0))
{
}

HostString &HostString::operator=(const HostString &other) noexcept
{
    // Sharing before releasing keeps self-assignment valid: a sole owner's count goes 1, 2, 1,
    // whereas the other order would free the block first.
    other.share();
    release();
    block_ = other.block_;
    return *this;
}

HostString &HostString::operator=(HostString &&other) noexcept
{
    if (this != &other) {
        release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

bool HostString::operator==(const HostString &other) const
{
    if (IsNull() || other.IsNull())
        return IsNull() == other.IsNull();
    return Units() == other.Units();
}

HostString HostString::FromUtf8(const std::string &utf8)
{
    // This first pass has no output and gives the unit count, so the second one fills a block of
    // exactly that size.
    const std::size_t length = Utf8Codec::decode(utf8.data(), utf8.size(), nullptr, 0);
    HostStringWriter writer(length);
    Utf8Codec::decode(utf8.data(), utf8.size(), writer.units(), length);
    return writer.take(length);
}

std::string HostString::ToUtf8() const
{
    return Utf8Codec::encode(Data(), Length());
}

// The writer lives here, beside the block it fills.

HostStringWriter::HostStringWriter(std::size_t capacity)
    : block_(capacity ? HostString::allocateBlock(capacity) : nullptr),
      units_(block_ ? block_->units() : nullptr),
      capacity_(capacity)
{
}

HostStringWriter::~HostStringWriter()
{
    if (block_)
        HostString::freeBlock(block_);
}

HostString HostStringWriter::take(std::size_t length)
{
    length = std::min(length, capacity_);
    HostString::Block *block = block_;
    block_ = nullptr;
    units_ = nullptr;
    capacity_ = 0;
    // An empty result must not keep its block: release() skips blocks of length 0, so nobody would
    // free it.
    if (length == 0) {
        if (block)
            HostString::freeBlock(block);
        return HostString(&HostString::emptyBlock);
    }
    block->length = length;
    block->units()[length] = u'\0';
    return HostString(block);
}

} // namespace TavloNative
