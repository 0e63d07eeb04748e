/*
 * Connects the generic device backend to the virtual bus. open looks the path up, gathers identity
 * and descriptors from the collections that open, and creates a backend holding the device and a
 * reader of its own. Reads go to that reader, while writes go to the device, so both follow the
 * device's rules on removal and failure.
 */
#include "hid/virtual/VirtualBackend.h"

#include "hid/virtual/VirtualBus.h"
#include "misc/Log.h"

#include <cerrno>
#include <system_error>

namespace HID {

bool VirtualBackend::isVirtualPath(const std::string &path)
{
    return path.compare(0, 4, PathPrefix) == 0;
}

OpenedDevice VirtualBackend::open(const std::string &path)
{
    auto device = VirtualBus::instance().find(path);
    if (!device)
        throw std::system_error(ENOENT, std::generic_category(), "No virtual device " + path);
    const VirtualDeviceInfo &info = device->info();
    OpenedDevice opened;
    for (std::size_t i = 0; i < info.collections.size(); ++i) {
        if (info.collections[i].openFails) {
            Log::debug() << "Failed to open device " << path << ": collection " << i
                         << " refuses to be opened" << std::endl;
            continue;
        }
        // An empty descriptor list means that no collection has opened yet; if none does, the
        // identity fields stay unset.
        if (opened.descriptor.empty()) {
            // The identity comes with the first collection that opens.
            opened.vendorID = info.vendorID;
            opened.productID = info.productID;
            opened.name = info.manufacturer + " " + info.product;
            opened.bus = info.bus;
            logOpenedDevice(opened);
        }
        opened.descriptor.push_back(info.collections[i].descriptor);
    }
    // Creating the backend opens a reader, which throws ENODEV if the device was removed since the
    // lookup.
    opened.backend = std::make_unique<VirtualBackend>(std::move(device));
    return opened;
}

// The reader refers to the device, so _device must stay declared before _reader: it is then set
// first and destroyed last.
VirtualBackend::VirtualBackend(std::shared_ptr<VirtualDevice> device)
    : _device(std::move(device)), _reader(_device->openReader())
{
}

int VirtualBackend::writeReport(std::size_t collection, const uint8_t *report, std::size_t size)
{
    // Callers count opened collections only. If device collection 0 refuses to open, index 0 here
    // means device collection 1; an index past the opened ones throws std::out_of_range.
    _device->write(_reader->collections().at(collection), std::vector<uint8_t>(report, report + size));
    return static_cast<int>(size);
}

int VirtualBackend::readReport(uint8_t *buffer, std::size_t size, int timeout)
{
    return _reader->read(buffer, size, timeout);
}

int VirtualBackend::readQueuedReport(uint8_t *buffer, std::size_t size)
{
    return _reader->readQueued(buffer, size);
}

void VirtualBackend::interruptRead()
{
    _reader->interrupt();
}

// The clone shares the device but has its own input queue and interruption flag.
std::unique_ptr<DeviceBackend> VirtualBackend::clone() const
{
    return std::make_unique<VirtualBackend>(_device);
}

} // namespace HID
