#pragma once

#include "hid/Bus.h"
#include "hid/ReportDescriptor.h"
#include "misc/Log.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HID {

// The seam between RawDevice and whatever serves an opened device: the
// platform (Win32, hidraw) or the virtual bus. Internal to the library.
//
// Errors: a device that went away or a failing platform call is a
// std::system_error; anything else a backend detects is a std::runtime_error.
class DeviceBackend
{
public:
    virtual ~DeviceBackend() = default;

    // Writes the whole report to the collection at `collection` (its index in
    // the descriptor) and blocks until done. Returns the number of bytes written.
    virtual int writeReport(std::size_t collection, const uint8_t *report, std::size_t size) = 0;
    // The read of RawDevice::readReport into `buffer` (`size` > 0 bytes): first
    // collection in opening order wins, the interruption wins over reports;
    // returns the report's length (cut to `size`), 0 on time-out or
    // interruption.
    virtual int readReport(uint8_t *buffer, std::size_t size, int timeout) = 0;
    // A report that is already waiting, taken without waiting or reading the
    // clock; 0 when there is none or the backend cannot tell that cheaply.
    virtual int readQueuedReport(uint8_t *, std::size_t) { return 0; }
    // Auto-reset interruption; callable from any thread.
    virtual void interruptRead() = 0;
    // Opens every collection again, with fresh read and interruption signals.
    virtual std::unique_ptr<DeviceBackend> clone() const = 0;
    // The last step of opening, once the descriptor has been dumped: what a
    // backend makes after its collections (the Win32 interruption event).
    virtual void finishOpening() {}
};

// What opening a device yields: its identity, its descriptor model (one
// collection per opened collection, in opening order) and the open backend.
struct OpenedDevice
{
    uint16_t vendorID = 0;
    uint16_t productID = 0;
    std::string name; // manufacturer, one space, product
    Bus bus = Bus::Unknown;
    ReportDescriptor descriptor;
    std::unique_ptr<DeviceBackend> backend;
};

// The "hid" debug line of a device whose first collection has opened, with
// the identity taken from it.
inline void logOpenedDevice(const OpenedDevice &opened)
{
    Log::debug("hid").printf("Opened device \"%s\" (%04x:%04x)\n", opened.name.c_str(),
                             unsigned(opened.vendorID), unsigned(opened.productID));
}

} // namespace HID
