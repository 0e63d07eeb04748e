#pragma once

#include <cstdint>
#include <vector>

namespace HID {

class VirtualDevice;

// The behaviour behind a virtual device: it sees every report written to the
// device and answers by queueing input reports on it.
class VirtualDeviceModel
{
public:
    virtual ~VirtualDeviceModel() = default;

    // Called on the writing thread for every report written to `device`,
    // after routing. `collection` is the index of the collection the report was
    // routed to. Throwing std::system_error makes the write fail with it.
    virtual void onReport(VirtualDevice &device, std::size_t collection,
                          const std::vector<uint8_t> &report) = 0;
};

} // namespace HID
