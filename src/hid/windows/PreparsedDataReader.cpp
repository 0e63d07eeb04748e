#include "hid/windows/PreparsedDataReader.h"

#include "hid/windows/CollectionInterfaces.h"
#include "hid/windows/PreparsedDataHandle.h"
#include "hid/windows/Win32Device.h"
#include "hid/windows/WinHandle.h"

namespace HID {

std::vector<std::vector<uint8_t>> readPreparsedData(const std::string &path)
{
    std::vector<std::vector<uint8_t>> blobs;
    forEachCollectionInterface(path, [&](const windows::WString &interfacePath) {
        WinHandle file = openCollection(interfacePath);
        if (!file.valid())
            return;
        WinHandle event = createReadEvent();
        PreparsedDataHandle preparsed(file.get(), event.get());
        blobs.emplace_back(preparsed.data(), preparsed.data() + preparsed.size());
    });
    return blobs;
}

} // namespace HID
