#pragma once

#include "misc/windows/Win32Api.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace HID {

// One overlapped read in flight. The platform writes into the OVERLAPPED and
// the buffer until the read has ended, so the object never moves and its
// destructor cancels a pending read and waits for it to end (a report it had
// received then is dropped: finish() first to keep it).
class AsyncRead
{
public:
    AsyncRead(HANDLE file, HANDLE event, std::size_t size);
    AsyncRead(const AsyncRead &) = delete;
    AsyncRead &operator=(const AsyncRead &) = delete;
    ~AsyncRead();

    // ReadFile: true when it completed at once (`count` set), false when it
    // pends. Throws "ReadFile" on any other outcome.
    bool start(DWORD &count);
    // Collects the pending read after its event was signalled. Throws
    // "GetOverlappedResult" when it failed or has not ended yet.
    DWORD collect();
    // Ends a read that still pends: cancels it and waits for it. Its byte
    // count when it had received a report all the same (it completed before
    // the cancellation could take it), none when it was cancelled.
    std::optional<DWORD> finish();

    const std::vector<uint8_t> &buffer() const { return _buffer; }

private:
    HANDLE _file;
    OVERLAPPED _overlapped;
    bool _pending = false;
    std::vector<uint8_t> _buffer;
};

} // namespace HID
