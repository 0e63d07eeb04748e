#pragma once

#include "hid/DeviceBackend.h"
#include "hid/virtual/VirtualDevice.h"

#include <memory>
#include <string>

namespace HID {

// Serves a RawDevice opened on a "sim:" path from the virtual bus.
class VirtualBackend : public DeviceBackend
{
public:
    static constexpr const char *PathPrefix = "sim:";
    static bool isVirtualPath(const std::string &path);

    // Opens every collection of the bus device at `path` that does not refuse
    // to open. Throws std::system_error (ENOENT) when there is no such device.
    static OpenedDevice open(const std::string &path);

    explicit VirtualBackend(std::shared_ptr<VirtualDevice> device);

    int writeReport(std::size_t collection, const uint8_t *report, std::size_t size) override;
    int readReport(uint8_t *buffer, std::size_t size, int timeout) override;
    int readQueuedReport(uint8_t *buffer, std::size_t size) override;
    void interruptRead() override;
    std::unique_ptr<DeviceBackend> clone() const override;

private:
    std::shared_ptr<VirtualDevice> _device;
    std::unique_ptr<VirtualDevice::Reader> _reader;
};

} // namespace HID
