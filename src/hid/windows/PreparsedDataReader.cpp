/*
 * Copies the preparsed data of a device's collections into separate byte vectors, opening, reading
 * and closing one collection at a time.
 */
#include "hid/windows/PreparsedDataReader.h"

#include "hid/windows/CollectionInterfaces.h"
#include "hid/windows/PreparsedDataHandle.h"
#include "hid/windows/Win32Device.h"
#include "misc/windows/Handles.h"

namespace HID {

std::vector<std::vector<uint8_t>> readPreparsedData(const std::string &path)
{
    std::vector<std::vector<uint8_t>> blobs;
    forEachCollectionInterface(path, [&](const windows::WString &interfacePath) {
        windows::KernelHandle file = openCollection(interfacePath);
        // Skipped, not fatal, so a blob's position need not match its interface's.
        if (!file)
            return;
        windows::KernelHandle event = createReadEvent();
        PreparsedDataHandle preparsed(file.get(), event.get());
        blobs.emplace_back(preparsed.data(), preparsed.data() + preparsed.size());
    });
    return blobs;
}

} // namespace HID
