/*
 * Converts text between UTF-8 and UTF-16 by bit arithmetic, keeping no state between calls. The
 * three whole-text readers of UTF-8 run through decodeUnits, which steps over the bytes with
 * decodeOne and hands each resulting unit to a callback; they therefore agree on what is invalid
 * and differ only in what they do with a unit. The other direction joins surrogate pairs into code
 * points before appendUtf8 writes their bytes.
 */
#include "misc/Utf16Codec.h"

#include <stdexcept>

namespace {

constexpr char16_t Replacement = 0xFFFD;

// Picks the shortest form by range, then puts six bits into each trailing byte: U+20AC becomes E2
// 82 AC. Surrogates are not checked for here; encode() has paired or replaced them before the
// call.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    }
    else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The length of the well-formed sequence at s[0] (1 to 4) and its code
// point, or 0 and the length of the maximal invalid subsequence there.
std::size_t decodeOne(const unsigned char *s, std::size_t n, char32_t &c, std::size_t &invalid)
{
    unsigned char b = s[0];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    // C0 and C1 could only begin overlong forms of ASCII, so they end in the last branch, together
    // with stray continuation bytes and F5 to FF.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        c = b & 0x1F;
    }
    else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        c = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (b == 0xED)
            hi = 0x9F; // no encoded surrogates
    }
    else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        c = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    }
    else {
        invalid = 1;
        return 0;
    }
    for (std::size_t j = 1; j < len; ++j) {
        // The length test comes first so that a cut-off sequence is not read past its end. The
        // offending byte is not counted in `invalid`, so it is decoded afresh: E2 82 41 gives 2,
        // and the next call yields 'A'.
        if (j >= n || s[j] < (j == 1 ? lo : 0x80) || s[j] > (j == 1 ? hi : 0xBF)) {
            invalid = j;
            return 0;
        }
        c = (c << 6) | (s[j] & 0x3F);
    }
    return len;
}

// Calls emit(unit) for each UTF-16 unit of the text; what is invalid is
// refused or emitted as U+FFFD.
template <typename Emit>
void decodeUnits(const char *data, std::size_t n, Utf16Codec::Invalid invalid, Emit &&emit)
{
    const auto *s = reinterpret_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < n;) {
        char32_t c = 0;
        std::size_t bad = 0;
        std::size_t len = decodeOne(s + i, n - i, c, bad);
        if (len == 0) {
            if (invalid == Utf16Codec::Invalid::Refuse)
                throw std::range_error("invalid UTF-8 sequence");
            emit(Replacement);
            // `bad` is at least 1 whenever the length is 0, so the loop advances.
            i += bad;
            continue;
        }
        if (c < 0x10000) {
            emit(static_cast<char16_t>(c));
        }
        else {
            // U+1F600 leaves 0xF600 here: its upper ten bits give D83D, its lower ten DE00.
            c -= 0x10000;
            emit(static_cast<char16_t>(0xD800 + (c >> 10)));
            emit(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        i += len;
    }
}

} // namespace

std::u16string Utf16Codec::decode(const char *data, std::size_t n, Invalid invalid)
{
    std::u16string out;
    // Enough for the whole result: no sequence gives more units than it has bytes, as four bytes
    // give two units.
    out.reserve(n);
    decodeUnits(data, n, invalid, [&out](char16_t unit) { out.push_back(unit); });
    return out;
}

void Utf16Codec::checkUtf8(const char *data, std::size_t n)
{
    decodeUnits(data, n, Invalid::Refuse, [](char16_t) {});
}

std::size_t Utf16Codec::decodeReplacing(const char *data, std::size_t n, char16_t *out, std::size_t capacity)
{
    std::size_t count = 0;
    decodeUnits(data, n, Invalid::Replace, [&](char16_t unit) {
        // Counting goes on past the capacity, because the answer is the size the whole text needs.
        if (count < capacity)
            out[count] = unit;
        ++count;
    });
    return count;
}

std::size_t Utf16Codec::sequenceAt(const char *data, std::size_t n, char32_t &codePoint)
{
    std::size_t invalid = 0;
    // decodeOne reads its first byte unconditionally, hence the test for an empty range. The code
    // point has a meaning only when the answer is not 0.
    return n == 0 ? 0 : decodeOne(reinterpret_cast<const unsigned char *>(data), n, codePoint, invalid);
}

std::string Utf16Codec::encode(const char16_t *u, std::size_t n, Invalid invalid)
{
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = u[i];
        // A high surrogate at the end of the text, or before anything but a low one, falls to the
        // branch below, and the unit after it is examined on its own. D83D DE00 joins to U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF) {
            if (invalid == Invalid::Refuse)
                throw std::range_error("unpaired UTF-16 surrogate");
            c = Replacement;
        }
        appendUtf8(out, c);
    }
    return out;
}
