/*
 * Obtains a collection's preparsed data and, by a separate device request, its length. The file is
 * used for overlapped requests, so the length query waits on the caller's event if it does not
 * complete at once.
 */
#include "hid/windows/PreparsedDataHandle.h"

#include "misc/windows/ErrorCategory.h"

namespace HID {

namespace {

// HidD_GetPreparsedData does not say how long the blob is; the collection
// information the class driver keeps does.
std::size_t preparsedDataSize(HANDLE file, HANDLE event)
{
    windows::HidCollectionInformation info = {};
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event;
    DWORD returned = 0;
    if (!DeviceIoControl(file, windows::IoctlHidGetCollectionInformation, nullptr, 0, &info,
                         sizeof(info), &returned, &overlapped)) {
        DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING)
            throw windows::systemError(error, "DeviceIoControl");
        // Waits without a limit, because the platform writes into info and overlapped, which live
        // on this stack frame.
        if (!GetOverlappedResult(file, &overlapped, &returned, TRUE))
            throw windows::systemError(GetLastError(), "GetOverlappedResult");
    }
    // A shorter answer would leave the size unset.
    if (returned < sizeof(info.DescriptorSize))
        throw windows::systemError(ERROR_INVALID_USER_BUFFER, "DeviceIoControl");
    return info.DescriptorSize;
}

} // namespace

PreparsedDataHandle::PreparsedDataHandle(HANDLE file, HANDLE event)
{
    PHIDP_PREPARSED_DATA data = nullptr;
    if (!HidD_GetPreparsedData(file, &data))
        throw windows::systemError(GetLastError(), "HidD_GetPreparsedData");
    // Owned before the size query, which may throw.
    _data.reset(data);
    _size = preparsedDataSize(file, event);
}

} // namespace HID
