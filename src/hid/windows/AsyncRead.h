#pragma once

#include "misc/windows/Win32Api.h"

#include <cstdint>
#include <vector>

namespace HID {

// One overlapped read in flight. The platform writes into the OVERLAPPED and
// the buffer until the read has ended, so the object never moves and its
// destructor cancels a pending read and waits for it to end.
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

    const std::vector<uint8_t> &buffer() const { return _buffer; }

private:
    HANDLE _file;
    OVERLAPPED _overlapped;
    bool _pending = false;
    std::vector<uint8_t> _buffer;
};

} // namespace HID
