#include "hid/windows/AsyncRead.h"

#include "misc/Log.h"
#include "misc/windows/ErrorCategory.h"

namespace HID {

AsyncRead::AsyncRead(HANDLE file, HANDLE event, std::size_t size)
    : _file(file), _overlapped(), _buffer(size)
{
    _overlapped.hEvent = event;
}

AsyncRead::~AsyncRead() { finish(); }

std::optional<DWORD> AsyncRead::finish()
{
    if (!_pending)
        return std::nullopt;
    _pending = false;
    // Not found: the read has ended meanwhile, with a report or a failure.
    if (!CancelIoEx(_file, &_overlapped) && GetLastError() != ERROR_NOT_FOUND) {
        DWORD error = GetLastError();
        Log::error() << "Failed to cancel async read: " << windows::category().message(int(error))
                     << std::endl;
    }
    // Whether cancelled or completed meanwhile, the platform must be done with
    // the buffer before it goes.
    DWORD count = 0;
    if (GetOverlappedResult(_file, &_overlapped, &count, TRUE))
        return count;
    return std::nullopt;
}

bool AsyncRead::start(DWORD &count)
{
    if (ReadFile(_file, _buffer.data(), DWORD(_buffer.size()), &count, &_overlapped))
        return true;
    DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING)
        throw windows::systemError(error, "ReadFile");
    _pending = true;
    return false;
}

DWORD AsyncRead::collect()
{
    DWORD count = 0;
    if (!GetOverlappedResult(_file, &_overlapped, &count, FALSE)) {
        DWORD error = GetLastError();
        // A read that has not ended stays pending, so that it is cancelled
        // and waited for before its buffer goes.
        _pending = error == ERROR_IO_INCOMPLETE;
        throw windows::systemError(error, "GetOverlappedResult");
    }
    _pending = false;
    return count;
}

} // namespace HID
