// kernel32: the last error and the system's message texts.

#include "emulation/EmulatedTree.h"

using win32emu::Emulation;
using win32emu::emu;
using win32emu::Lock;

namespace {

// The table is built on the first call and then shared. FormatMessageW adds the line end, so the
// texts here go without one.
const std::map<DWORD, std::u16string> &messages()
{
    static const std::map<DWORD, std::u16string> table = {
        {0, u"The operation completed successfully."},
        {2, u"The system cannot find the file specified."},
        {5, u"Access is denied."},
        {6, u"The handle is invalid."},
        {8, u"Not enough memory resources are available to process this command."},
        {31, u"A device attached to the system is not functioning."},
        {87, u"The parameter is incorrect."},
        {122, u"The data area passed to a system call is too small."},
        {259, u"No more data is available."},
        {995, u"The I/O operation has been aborted because of either a thread exit or an "
              u"application request."},
        {996, u"Overlapped I/O event is not in a signaled state."},
        {997, u"Overlapped I/O operation is in progress."},
        {1167, u"The device is not connected."},
        {1168, u"Element not found."},
        {1287, u"An unidentified error has occurred."},
        {1784, u"The supplied user buffer is not valid for the requested operation."},
        {0xE000020B, u"The device instance does not exist."},
        // Longer than the 256 characters a caller's buffer holds.
        {0x20000001, std::u16string(300, u'x')},
    };
    return table;
}

constexpr DWORD ErrorMessageNotFound = 317;

} // namespace

// `lastError` is thread-local, so each thread sees just its own errors. Neither this nor
// SetLastError takes the lock, which is why emulated calls can set an error while holding it.
DWORD GetLastError() { return win32emu::lastError; }

void SetLastError(DWORD error) { win32emu::lastError = error; }

DWORD FormatMessageW(DWORD flags, const void *source, DWORD messageId, DWORD languageId,
                     WCHAR *buffer, DWORD size, void *arguments)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("FormatMessageW(" + win32emu::hex(flags) + ", " + win32emu::hex(messageId) + ", " +
             std::to_string(languageId) + ", " + std::to_string(size) + ")");
    // The flags must be exactly FORMAT_MESSAGE_FROM_SYSTEM; combining it with another flag is
    // refused. `languageId` is logged but does not affect the text.
    if (flags != FORMAT_MESSAGE_FROM_SYSTEM || source || arguments || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto it = messages().find(messageId);
    if (it == messages().end()) {
        SetLastError(ErrorMessageNotFound);
        return 0;
    }
    std::u16string text = it->second + u"\r\n";
    // `size` counts characters, including the terminator. "The handle is invalid." has 22, so with
    // the line end and the null it needs 25. The 300-character entry needs 303 and fails with a
    // buffer of 256.
    if (text.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    // The count includes the line end but not the terminator, 24 for the text of code 6. Since the
    // line end is always added, a success is never 0, the value that signals failure.
    return DWORD(text.size());
}
