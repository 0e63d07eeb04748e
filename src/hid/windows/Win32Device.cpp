#include "hid/windows/Win32Device.h"

#include "hid/windows/AsyncRead.h"
#include "misc/windows/ErrorCategory.h"

#include <algorithm>
#include <stdexcept>

namespace HID {

namespace {

constexpr DWORD Access = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD Sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

windows::KernelHandle createEvent(BOOL manualReset, BOOL initialState)
{
    HANDLE event = CreateEventW(nullptr, manualReset, initialState, nullptr);
    if (event == nullptr)
        throw windows::systemError(GetLastError(), "CreateEvent");
    return windows::KernelHandle(event);
}

} // namespace

windows::KernelHandle createReadEvent() { return createEvent(TRUE, TRUE); }

windows::KernelHandle openCollection(const windows::WString &path)
{
    return windows::KernelHandle(CreateFileW(path.c_str(), Access, Sharing, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_OVERLAPPED, nullptr));
}

Win32Device::Win32Device(std::vector<CollectionHandle> handles)
    : _handles(std::move(handles))
{
}

void Win32Device::finishOpening()
{
    _interrupt_event = createEvent(FALSE, FALSE);
    _write_event = createEvent(TRUE, FALSE);
}

Win32Device::~Win32Device()
{
    _interrupt_event.reset();
    _write_event.reset();
    // Collections in opening order, each read event before its file.
    for (auto &handle : _handles) {
        handle.readEvent.reset();
        handle.file.reset();
    }
}

int Win32Device::writeReport(std::size_t collection, const uint8_t *report, std::size_t size)
{
    if (collection >= _handles.size())
        throw std::runtime_error("Report ID not found.");
    if (!_write_event)
        throw std::logic_error("Win32Device written before finishOpening");
    HANDLE file = _handles[collection].file.get();
    // A read may pend on this file meanwhile, from another thread, and the
    // file handle is signalled by the end of any of its operations: the
    // write is waited for on its own event. The event is the device's, so
    // writes go one at a time (a write resets it as it starts).
    std::lock_guard<std::mutex> lock(_write_mutex);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = _write_event.get();
    DWORD count = 0;
    if (!WriteFile(file, report, DWORD(size), &count, &overlapped)) {
        DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING)
            throw windows::systemError(error, "WriteFile");
        if (!GetOverlappedResult(file, &overlapped, &count, TRUE))
            throw windows::systemError(GetLastError(), "GetOverlappedResult");
    }
    return int(count);
}

namespace {

int copyReport(const std::vector<uint8_t> &data, std::size_t count, uint8_t *buffer, std::size_t size)
{
    // The smallest of the three bounds wins: 20 bytes received in a 64-byte read buffer, for a
    // caller with room for 64, copies 20.
    const std::size_t n = std::min<std::size_t>({count, data.size(), size});
    std::copy(data.begin(), data.begin() + n, buffer);
    return int(n);
}

} // namespace

int Win32Device::readQueuedReport(uint8_t *buffer, std::size_t size)
{
    if (_kept.empty())
        return 0;
    // Moved out before pop_front() destroys the element. What does not fit the caller's buffer is
    // dropped, since the report has already left the queue.
    const std::vector<uint8_t> report = std::move(_kept.front());
    _kept.pop_front();
    return copyReport(report, report.size(), buffer, size);
}

void Win32Device::keepReports(const std::vector<std::unique_ptr<AsyncRead>> &reads, const AsyncRead *result)
{
    for (const auto &read : reads) {
        if (read.get() == result)
            continue;
        // A read that ends without a count had no report to keep. The count is capped at the
        // buffer's size, so that the range stays inside it.
        if (std::optional<DWORD> count = read->finish())
            _kept.emplace_back(read->buffer().begin(),
                               read->buffer().begin() + std::min<std::size_t>(*count, read->buffer().size()));
    }
}

int Win32Device::readReport(uint8_t *buffer, std::size_t size, int timeout)
{
    // A report that a read of an earlier call had received comes first.
    if (int n = readQueuedReport(buffer, size))
        return n;
    // The interruption event has index 0 because the wait returns the lowest signalled index. The
    // read events follow in the order of `reads`, so reads[i] belongs to waitList[i + 1].
    std::vector<HANDLE> waitList{_interrupt_event.get()};
    // However this function is left, destroying these cancels and waits for
    // every read still pending.
    std::vector<std::unique_ptr<AsyncRead>> reads;
    const AsyncRead *result = nullptr;
    DWORD count = 0;

    for (auto &handle : _handles) {
        reads.push_back(
            std::make_unique<AsyncRead>(handle.file.get(), handle.readEvent.get(), size));
        // A read that completes at once has set `count` already: the wait is skipped, and no read
        // is started on the remaining collections in this call.
        if (reads.back()->start(count)) {
            result = reads.back().get();
            break;
        }
        waitList.push_back(handle.readEvent.get());
    }

    if (!result) {
        DWORD wait = WaitForMultipleObjects(DWORD(waitList.size()), waitList.data(), FALSE,
                                            timeout < 0 ? INFINITE : DWORD(timeout));
        if (wait == WAIT_OBJECT_0 || wait == WAIT_TIMEOUT) {
            // Reports that came meanwhile wait for the next call.
            keepReports(reads, nullptr);
            return 0;
        }
        if (wait == WAIT_FAILED)
            throw windows::systemError(GetLastError(), "WaitForMultipleObject");
        // Undoes the shift by the interruption event: WAIT_OBJECT_0 + 2 gives 1, the second
        // collection's read. A value outside the wait list is caught by the range check below.
        DWORD index = wait - WAIT_OBJECT_0 - 1;
        if (index >= reads.size())
            throw std::runtime_error("Unexpected return value from WaitForMultipleObject");
        count = reads[index]->collect();
        result = reads[index].get();
    }
    // The other collections' reads end here; a report one of them received
    // meanwhile is not lost but kept for the next call.
    keepReports(reads, result);
    return copyReport(result->buffer(), count, buffer, size);
}

void Win32Device::interruptRead()
{
    if (!SetEvent(_interrupt_event.get()))
        throw windows::systemError(GetLastError(), "SetEvent");
}

// Opens the same collections again in the same order, so that collection indexes mean the same in
// both objects. Kept reports and a pending interruption stay with the original.
std::unique_ptr<DeviceBackend> Win32Device::clone() const
{
    std::vector<CollectionHandle> handles;
    for (const auto &handle : _handles) {
        // ReOpenFile takes its own flags, so overlapped mode is asked for again. If a later
        // collection fails, the handles collected so far close with the vector.
        windows::KernelHandle file(
            ReOpenFile(handle.file.get(), Access, Sharing, FILE_FLAG_OVERLAPPED));
        if (!file)
            throw windows::systemError(GetLastError(), "ReOpenFile");
        windows::KernelHandle event = createReadEvent();
        handles.emplace_back(std::move(file), std::move(event));
    }
    auto copy = std::make_unique<Win32Device>(std::move(handles));
    copy->finishOpening();
    return copy;
}

} // namespace HID
