// kernel32: files on HID interfaces, overlapped reads and writes, cancellation and the collection information control.

#include "emulation/EmulatedTree.h"

using win32emu::Emulation;
using win32emu::emu;
using win32emu::Lock;

// Files, like the other handles, are objects in one table guarded by one mutex, and each file
// refers to its interface by index. A read takes a queued report at once or joins the file's
// pending list, from which a delivered report, a cancellation or an injected error later removes
// it. Writes and controls finish inside the call, even when they are reported as pending. The
// Internal field of the OVERLAPPED tells GetOverlappedResult whether an operation is still
// running.
BOOL CloseHandle(HANDLE handle)
{
    auto &e = emu();
    Lock lock(e.mutex);
    auto it = e.objects.find(handle);
    // A device information set is no kernel handle: only SetupDiDestroyDeviceInfoList frees it.
    if (it == e.objects.end() || dynamic_cast<win32emu::SetObject *>(it->second.get())) {
        e.record("CloseHandle(?)");
        ++e.badReleases;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e.record(std::string("CloseHandle(") + it->second->kind() + ")");
    // The platform would cancel them and later write their completion into
    // memory the caller may have freed: a fault of the caller, counted and
    // not written.
    if (auto *file = dynamic_cast<win32emu::FileObject *>(it->second.get()))
        e.abandonedReads += int(file->pending.size());
    // This destroys the object, so its kind and its pending reads had to be taken before.
    e.objects.erase(it);
    return TRUE;
}

HANDLE CreateFileW(const WCHAR *path, DWORD access, DWORD share, void *security,
                   DWORD disposition, DWORD flags, HANDLE templateFile)
{
    auto &e = emu();
    Lock lock(e.mutex);
    std::u16string name(path);
    e.record("CreateFileW(" + win32emu::narrow(name) + ", " + win32emu::hex(access) + ", " +
             win32emu::hex(share) + ", " + (security ? "sa" : "null") + ", " +
             win32emu::hex(disposition) + ", " + win32emu::hex(flags) + ", " +
             (templateFile ? "template" : "null") + ")");
    if (e.failWin32("CreateFileW"))
        return INVALID_HANDLE_VALUE;
    for (std::size_t i = 0; i < e.ifaces.size(); ++i) {
        if (!win32emu::sameName(e.ifaces[i].spec.path, name))
            continue;
        // Both removeInterface and vanishNode clear this flag, so a path that is still listed can
        // fail to open.
        if (!e.node(e.ifaces[i].node)->present) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        if (e.ifaces[i].spec.openError) {
            SetLastError(e.ifaces[i].spec.openError);
            return INVALID_HANDLE_VALUE;
        }
        auto file = std::make_unique<win32emu::FileObject>();
        // An index rather than a pointer: it stays valid when addInterface grows the list later.
        file->iface = i;
        file->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
        return e.add(std::move(file));
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

HANDLE ReOpenFile(HANDLE original, DWORD access, DWORD share, DWORD flags)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("ReOpenFile(" + win32emu::hex(access) + ", " + win32emu::hex(share) + ", " +
             win32emu::hex(flags) + ")");
    if (e.failWin32("ReOpenFile"))
        return INVALID_HANDLE_VALUE;
    auto *source = e.object<win32emu::FileObject>(original);
    if (!source) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    // The new file shares only the interface. It starts with its own empty queue and no pending
    // reads, so reports already queued on the original stay there, while later ones reach both.
    auto file = std::make_unique<win32emu::FileObject>();
    file->iface = source->iface;
    file->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
    return e.add(std::move(file));
}

BOOL ReadFile(HANDLE handle, void *buffer, DWORD length, DWORD *read, OVERLAPPED *overlapped)
{
    auto &e = emu();
    Lock lock(e.mutex);
    auto *file = e.fileCall("ReadFile", "ReadFile(" + std::to_string(length) + ")", handle);
    if (!file)
        return FALSE;
    // The class driver refuses a buffer shorter than the collection's input
    // reports (the input block's byte length in its preparsed data).
    const auto &blob = e.ifaces[file->iface].spec.preparsed;
    // Little-endian: bytes 0x41 and 0x01 give 0x0141, that is 321, so a read of 64 bytes is
    // refused. A blob shorter than 24 bytes gives 0 and lets every length pass.
    const unsigned inputLength = blob.size() >= 24 ? unsigned(blob[22] | (blob[23] << 8)) : 0;
    if (length < inputLength) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (!e.overlappedCall(file, overlapped))
        return FALSE;
    // Only the pointers are kept: the caller's buffer and OVERLAPPED must stay valid until the
    // read has ended.
    win32emu::PendingRead pending{overlapped, static_cast<uint8_t *>(buffer), length};
    // The queue holds reports that came while no read was pending. They are handed out oldest
    // first, one per read.
    if (!file->queue.empty()) {
        e.complete(pending, file->queue.front());
        file->queue.pop_front();
        if (read)
            *read = DWORD(overlapped->InternalHigh);
        return TRUE;
    }
    // GetOverlappedResult goes by this value to tell that the read has not ended. New reads join
    // at the back because deliverInput completes the front one.
    overlapped->Internal = win32emu::StatusPending;
    file->pending.push_back(pending);
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL WriteFile(HANDLE handle, const void *buffer, DWORD length, DWORD *written,
               OVERLAPPED *overlapped)
{
    auto &e = emu();
    Lock lock(e.mutex);
    auto *file = e.fileCall(
        "WriteFile", "WriteFile(" + std::to_string(length) + (overlapped && overlapped->hEvent ? ", event" : "") + ")",
        handle);
    if (!file)
        return FALSE;
    if (!e.overlappedCall(file, overlapped))
        return FALSE;
    win32emu::Iface *iface = &e.ifaces[file->iface];
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    iface->writes.emplace_back(bytes, bytes + length);
    if (e.writesPend) {
        overlapped->Internal = win32emu::StatusPending;
        overlapped->InternalHigh = 0;
        file->writes.push_back({overlapped, iface->writes.back()});
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    overlapped->Internal = win32emu::StatusSuccess;
    overlapped->InternalHigh = length;
    e.setEvent(overlapped->hEvent, true);
    if (written)
        *written = length;
    Emulation::WriteHook hook = e.writeHook;
    std::u16string path = iface->spec.path;
    std::vector<uint8_t> report = iface->writes.back();
    lock.unlock();
    if (hook)
        hook(path, report);
    return TRUE;
}

BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED *overlapped, DWORD *transferred, BOOL wait)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record(std::string("GetOverlappedResult(") + (wait ? "wait" : "nowait") + ")");
    auto *file = e.object<win32emu::FileObject>(handle);
    DWORD error = 0;
    if (e.fault("GetOverlappedResult", error)) {
        // The operation ended with that error: it no longer pends.
        if (file) {
            auto read = file->find(overlapped);
            if (read != file->pending.end())
                file->pending.erase(read);
            auto write = file->findWrite(overlapped);
            if (write != file->writes.end())
                file->writes.erase(write);
        }
        overlapped->Internal = win32emu::StatusDeviceError;
        overlapped->InternalHigh = 0;
        e.setEvent(overlapped->hEvent, true);
        SetLastError(error);
        return FALSE;
    }
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto write = file->findWrite(overlapped);
    if (write != file->writes.end()) {
        if (!wait) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        const std::vector<uint8_t> report = std::move(write->report);
        file->writes.erase(write);
        if (wait && !overlapped->hEvent && file->othersInFlight(overlapped)) {
            // Without an event Windows waits on the file handle, which the end
            // of any operation on it signals: here the other one ends first,
            // and the wait returns while the write is still in flight. Its
            // caller takes it as done and may free the OVERLAPPED, so the
            // write's end is not written into it.
            ++e.ambiguousWaits;
            if (transferred)
                *transferred = DWORD(overlapped->InternalHigh);
        }
        else {
            overlapped->Internal = win32emu::StatusSuccess;
            overlapped->InternalHigh = report.size();
            e.setEvent(overlapped->hEvent, true);
            if (transferred)
                *transferred = DWORD(report.size());
        }
        Emulation::WriteHook hook = e.writeHook;
        std::u16string path = e.ifaces[file->iface].spec.path;
        lock.unlock();
        // The device takes the report as the write ends.
        if (hook)
            hook(path, report);
        return TRUE;
    }
    // A cancelled read ends once it is waited for, also when another thread
    // cancels it during the wait.
    auto cancelRequested = [&] {
        auto *f = e.object<win32emu::FileObject>(handle);
        auto read = f ? f->find(overlapped) : std::deque<win32emu::PendingRead>::iterator();
        if (!f || read == f->pending.end() || !read->cancelRequested)
            return false;
        e.cancel(*read);
        f->pending.erase(read);
        return true;
    };
    if (overlapped->Internal == win32emu::StatusPending && !(wait && cancelRequested())) {
        if (!wait) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        ++e.blocked;
        e.cv.notify_all();
        e.cv.wait(lock, [&] {
            return overlapped->Internal != win32emu::StatusPending || cancelRequested();
        });
        --e.blocked;
    }
    if (overlapped->Internal == win32emu::StatusCancelled) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    if (transferred)
        *transferred = DWORD(overlapped->InternalHigh);
    return TRUE;
}

BOOL CancelIoEx(HANDLE handle, OVERLAPPED *overlapped)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("CancelIoEx()");
    auto *file = e.object<win32emu::FileObject>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Only requested: the read ends when it is waited for (GetOverlappedResult).
    bool found = false;
    // A null OVERLAPPED marks all pending reads of this file. A read that has already completed is
    // no longer in the list, so cancelling it gives ERROR_NOT_FOUND.
    for (auto &read : file->pending) {
        if (!overlapped || read.overlapped == overlapped) {
            read.cancelRequested = true;
            found = true;
        }
    }
    // Wakes a thread already waiting in GetOverlappedResult, which then sees the request and ends
    // the read itself.
    e.cv.notify_all();
    if (!found) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

BOOL DeviceIoControl(HANDLE handle, DWORD code, void *, DWORD, void *out, DWORD outSize,
                     DWORD *returned, OVERLAPPED *overlapped)
{
    auto &e = emu();
    Lock lock(e.mutex);
    auto *file = e.fileCall("DeviceIoControl",
                            "DeviceIoControl(" + win32emu::hex(code) + ", " + std::to_string(outSize) + ")", handle);
    if (!file)
        return FALSE;
    if (!e.overlappedCall(file, overlapped))
        return FALSE;
    win32emu::Iface *iface = &e.ifaces[file->iface];
    if (code != windows::IoctlHidGetCollectionInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!out || outSize < sizeof(windows::HidCollectionInformation)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    windows::HidCollectionInformation info = {};
    // The size of the preparsed data, which tells the caller how large a buffer that data needs.
    info.DescriptorSize = ULONG(iface->spec.preparsed.size());
    info.VendorID = iface->spec.vendorID;
    info.ProductID = iface->spec.productID;
    std::memcpy(out, &info, sizeof(info));
    if (returned)
        *returned = sizeof(info);
    overlapped->Internal = win32emu::StatusSuccess;
    overlapped->InternalHigh = sizeof(info);
    e.setEvent(overlapped->hEvent, true);
    // As with writes, the data is in place and the event set before the call claims to be pending.
    if (e.controlsPend) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    return TRUE;
}
