/*
 * Converts text and bytes between the host's types and the native layers' standard ones. Code page
 * text takes two CodePage calls, one to measure and one to fill, and zero from either gives an
 * empty string. stoss goes through ctoss, so both stop at the first zero byte.
 */
#include "native/Util.h"

#include "native/ArgumentException.h"
#include "native/CodePage.h"
#include "native/HostStringWriter.h"
#include "native/NullReferenceException.h"

#include <algorithm>
#include <limits>

namespace TavloNative {
namespace Util {

ByteArray BytePtrToByteArray(const uint8_t *bytePtr, int32_t size)
{
    // Checked before the cast to size_t, which would turn -1 into a huge size.
    if (size < 0)
        throw ArgumentException("Negative array size.");
    ByteArray array = NewByteArray(static_cast<std::size_t>(size));
    if (size > 0)
        std::copy(bytePtr, bytePtr + size, array->begin());
    return array;
}

void ByteArrayToByteVector(std::vector<uint8_t> &byteVector, const ByteArray &byteArray)
{
    if (!byteArray)
        throw NullReferenceException();
    byteVector.assign(byteArray->begin(), byteArray->end());
}

HostString wstoss(const std::u16string &ws)
{
    // Passing only the pointer drops the length, so five units with a zero in third place become
    // two.
    return HostString(ws.c_str());
}

HostString wctoss(const char16_t *wc)
{
    return HostString(wc ? wc : u"");
}

std::u16string sstows(const HostString &ss)
{
    return std::u16string(ss.Units());
}

HostString stoss(const std::string &s, int32_t codePage)
{
    return ctoss(s.c_str(), codePage);
}

HostString ctoss(const char *c, int32_t codePage)
{
    // Empty in every code page, and without the terminator's block.
    if (!c || *c == '\0')
        return HostString(u"");
    // Length -1 reads up to the zero byte and counts the terminator: "abc" in UTF-8 gives 4, and
    // take keeps 3.
    int length = CodePage::toWide(codePage, c, -1, nullptr, 0);
    if (length == 0)
        return HostString(u"");
    // Decoded straight into the string, terminator included: one allocation.
    HostStringWriter writer(static_cast<std::size_t>(length));
    if (CodePage::toWide(codePage, c, -1, writer.units(), length) == 0)
        return HostString(u"");
    // Up to the first zero unit: the terminator, or one a code page decoded.
    return writer.take(std::char_traits<char16_t>::length(writer.units()));
}

std::string sstos(const HostString &ss, int32_t codePage)
{
    if (HostString::IsNullOrEmpty(ss))
        return {};
    if (ss.Length() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    int units = static_cast<int>(ss.Length());
    // With an explicit length, embedded zero units are encoded and no terminator is counted: "abc"
    // in UTF-8 gives 3.
    int length = CodePage::fromWide(codePage, ss.Data(), units, nullptr, 0);
    if (length == 0)
        return {};
    std::string result(static_cast<std::size_t>(length), '\0');
    if (CodePage::fromWide(codePage, ss.Data(), units, &result[0], length) == 0)
        return {};
    return result;
}

} // namespace Util
} // namespace TavloNative
