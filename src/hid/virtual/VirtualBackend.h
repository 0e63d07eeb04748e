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

    int writeReport(std::size_t collection, const std::vector<uint8_t> &report) override;
    int readReport(std::vector<uint8_t> &report, int timeout) override;
    int readQueuedReport(std::vector<uint8_t> &report) override;
    void interruptRead() override;
    std::unique_ptr<DeviceBackend> clone() const override;

private:
    std::shared_ptr<VirtualDevice> _device;
    std::unique_ptr<VirtualDevice::Reader> _reader;
};

} // namespace HID
