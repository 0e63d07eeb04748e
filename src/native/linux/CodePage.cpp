// Windows code pages through iconv; the system's code pages (0, the "ANSI"
// code page, among them) are UTF-8 here, as on a Linux desktop. A terminator
// is added after the conversion rather than converted, so that an encoding
// with shift states (UTF-7, ISO-2022) ends its text before the zero.
#include "native/CodePage.h"

#include "native/Utf8Codec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>

namespace TavloNative {
namespace CodePage {

namespace {

constexpr int Utf8CodePage = 65001;

// The system's code pages, which Windows resolves from the user's settings
// (ANSI 0, OEM 1, the thread's ANSI 3), are all UTF-8 here.
bool isUtf8(int codePage)
{
    return codePage == 0 || codePage == 1 || codePage == 3 || codePage == Utf8CodePage;
}

// The iconv name of a Windows code page; null for the ones a byte converter
// does not accept (UTF-16 and UTF-32 are not multi-byte code pages).
std::string iconvName(int codePage)
{
    switch (codePage) {
    case 1200: case 1201: case 12000: case 12001:
        return {};
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 28591: case 28592: case 28593: case 28594: case 28595:
    case 28596: case 28597: case 28598: case 28599:
        return "ISO-8859-" + std::to_string(codePage - 28590);
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 65000: return "UTF-7";
    case 2: // the system's Macintosh code page
    case 10000: return "MACINTOSH";
    case 10029: return "MAC-CENTRALEUROPE";
    case 20932: return "EUC-JP";
    case 20936: return "GB2312";
    case 50220: case 50221: case 50222: return "ISO-2022-JP";
    case 50225: return "ISO-2022-KR";
    case 50227: return "ISO-2022-CN";
    case 51936: return "EUC-CN";
    default:
        if (codePage <= 0)
            return {};
        return "CP" + std::to_string(codePage);
    }
}

class Converter
{
public:
    Converter(const std::string &to, const std::string &from)
        : cd_(iconv_open(to.c_str(), from.c_str()))
    {
    }
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of [in, in + length); each unconvertible step of `skip`
    // input bytes is replaced by `replacement`. Never fails.
    std::string run(const char *in, std::size_t length, std::size_t skip,
                    const std::string &replacement)
    {
        std::string out;
        char buffer[256];
        auto *src = const_cast<char *>(in);
        std::size_t left = length;
        while (left > 0) {
            char *dst = buffer;
            std::size_t room = sizeof(buffer);
            std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, dst - buffer);
            if (r != static_cast<std::size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ: invalid or unmappable; EINVAL: cut short at the end.
            out += replacement;
            std::size_t n = errno == EINVAL ? left : std::min(skip, left);
            src += n;
            left -= n;
        }
        char *dst = buffer;
        std::size_t room = sizeof(buffer);
        iconv(cd_, nullptr, nullptr, &dst, &room); // flush shift state
        out.append(buffer, dst - buffer);
        return out;
    }

private:
    iconv_t cd_;
};

template <typename Unit>
int deliver(const std::basic_string<Unit> &result, Unit *output, int outputSize)
{
    if (result.size() > 0x7fffffff)
        return 0;
    int needed = static_cast<int>(result.size());
    if (outputSize == 0)
        return needed;
    if (outputSize < needed || !output)
        return 0;
    std::memcpy(output, result.data(), result.size() * sizeof(Unit));
    return needed;
}

} // namespace

int toWide(int codePage, const char *input, int inputLength, char16_t *output, int outputSize)
{
    if (!input || inputLength < -1 || inputLength == 0 || outputSize < 0)
        return 0;
    const bool terminated = inputLength == -1;
    std::size_t length = terminated ? std::strlen(input) : std::size_t(inputLength);
    const std::size_t room = output ? std::size_t(outputSize) : 0;
    std::size_t units;
    if (isUtf8(codePage)) {
        // Straight into the caller's buffer, for the size query too: the
        // library's own text is UTF-8, and converting it allocates nothing.
        units = Utf8Codec::decode(input, length, output, room);
    }
    else {
        std::string name = iconvName(codePage);
        if (name.empty())
            return 0;
        Converter converter("UTF-16LE", name);
        if (!converter.ok())
            return 0;
        std::string bytes = converter.run(input, length, 1, std::string("\xFD\xFF", 2));
        units = bytes.size() / 2;
        for (std::size_t i = 0; i < units && i < room; ++i)
            output[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                              static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    const std::size_t needed = units + (terminated ? 1 : 0);
    if (needed > 0x7fffffff)
        return 0;
    if (outputSize == 0)
        return static_cast<int>(needed);
    if (needed > room)
        return 0;
    if (terminated)
        output[units] = u'\0';
    return static_cast<int>(needed);
}

int fromWide(int codePage, const char16_t *input, int inputLength, char *output, int outputSize)
{
    if (!input || inputLength < -1 || inputLength == 0 || outputSize < 0)
        return 0;
    const bool terminated = inputLength == -1;
    std::size_t length = terminated ? std::char_traits<char16_t>::length(input) : std::size_t(inputLength);
    std::string result;
    if (isUtf8(codePage)) {
        result = Utf8Codec::encode(input, length);
    }
    else {
        std::string name = iconvName(codePage);
        if (name.empty())
            return 0;
        Converter converter(name, "UTF-16LE");
        if (!converter.ok())
            return 0;
        std::string bytes(length * 2, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            bytes[2 * i] = static_cast<char>(input[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(input[i] >> 8);
        }
        result = converter.run(bytes.data(), bytes.size(), 2, "?");
    }
    if (terminated)
        result += '\0';
    return deliver(result, output, outputSize);
}

} // namespace CodePage
} // namespace TavloNative
