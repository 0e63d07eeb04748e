#pragma once

#include "hid/DeviceBackend.h"
#include "hid/windows/CollectionHandle.h"
#include "misc/windows/Utf16.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace HID {

class AsyncRead;

// The open collections of one physical device, with overlapped reads on all
// of them at once and an interruption event that beats every report.
// One thread may read while others write: writes wait on an event of their
// own, never on a file handle a read pends on, and take turns with each
// other. Reads are for one thread at a time.
class Win32Device : public DeviceBackend
{
public:
    // Takes the opened collections; finishOpening() creates the
    // interruption event, which every read needs, and the write event.
    explicit Win32Device(std::vector<CollectionHandle> handles);
    ~Win32Device() override;

    int writeReport(std::size_t collection, const uint8_t *report, std::size_t size) override;
    int readReport(uint8_t *buffer, std::size_t size, int timeout) override;
    // A report kept from an earlier read.
    int readQueuedReport(uint8_t *buffer, std::size_t size) override;
    void interruptRead() override;
    std::unique_ptr<DeviceBackend> clone() const override;
    void finishOpening() override;

private:
    // Ends the reads but `result`, keeping the reports they had received.
    void keepReports(const std::vector<std::unique_ptr<AsyncRead>> &reads, const AsyncRead *result);

    std::vector<CollectionHandle> _handles;
    // Reports that reads received while they were ended, for the next calls.
    std::deque<std::vector<uint8_t>> _kept;
    windows::KernelHandle _interrupt_event;
    // The completion event of the write in progress (manual reset); the
    // mutex gives it to one write at a time.
    windows::KernelHandle _write_event;
    std::mutex _write_mutex;
};

// Creates the manual-reset, signalled event of a collection's reads.
windows::KernelHandle createReadEvent();

// Opens a collection's interface path for overlapped reads and writes; an
// invalid handle (GetLastError says why) when it cannot be opened.
windows::KernelHandle openCollection(const windows::WString &path);

} // namespace HID
