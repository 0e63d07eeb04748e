/*
 * Passes both directions of code page conversion straight to the Windows API, so its conventions
 * reach the caller: input length -1 means zero-terminated, output size 0 asks for the needed size,
 * and 0 means failure.
 */
#include "native/CodePage.h"

#include <windows.h>

namespace TavloNative {
namespace CodePage {

// The pointer casts below rely on this.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

int toWide(int codePage, const char *input, int inputLength, char16_t *output, int outputSize)
{
    return MultiByteToWideChar(static_cast<UINT>(codePage), 0, input, inputLength,
                               reinterpret_cast<wchar_t *>(output), outputSize);
}

int fromWide(int codePage, const char16_t *input, int inputLength, char *output, int outputSize)
{
    return WideCharToMultiByte(static_cast<UINT>(codePage), 0,
                               reinterpret_cast<const wchar_t *>(input), inputLength, output,
                               outputSize, nullptr, nullptr);
}

} // namespace CodePage
} // namespace TavloNative
