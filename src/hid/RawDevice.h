#pragma once

#include "hid/Bus.h"
#include "hid/ReportDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HID {

// One physical HID device with all of its top-level collections that could be
// opened, presented as one device: one identity, one descriptor model, writes
// routed by report id, reads from every collection at once.
//
// Paths that begin with "sim:" are served by the virtual bus; every other path
// goes to the platform backend.
class RawDevice
{
public:
    explicit RawDevice(const std::string &path);
    RawDevice(const RawDevice &other);
    RawDevice(RawDevice &&other) noexcept;
    RawDevice &operator=(const RawDevice &) = delete;
    RawDevice &operator=(RawDevice &&) = delete;
    ~RawDevice();

    // The path it was opened by.
    const std::string &path() const { return _path; }
    // The key of a device: two paths name the same device exactly when their
    // canonical paths are equal.
    static std::string canonicalPath(const std::string &path);

    uint16_t vendorID() const { return _vendor_id; }
    uint16_t productID() const { return _product_id; }
    const std::string &name() const { return _name; }
    Bus bus() const { return _bus; }
    const ReportDescriptor &reportDescriptor() const { return _report_desc; }

    // Writes one output report; byte 0 is the report id that selects the
    // collection. Returns the number of bytes written.
    int writeReport(const std::vector<uint8_t> &report);
    int writeReport(const uint8_t *report, std::size_t size);
    // Waits up to `timeout` ms (negative: no limit, 0: only what is there) for
    // one input report. The vector's size is the buffer size on entry and the
    // report's size on return. Returns 0 on time-out or interruption.
    int readReport(std::vector<uint8_t> &report, int timeout = -1);
    // The same into `size` bytes at `buffer`; returns the report's length.
    int readReport(uint8_t *buffer, std::size_t size, int timeout);
    // A report that is already waiting, taken without waiting and, where the
    // backend can, without reading the clock. Returns its length, or 0 when
    // there is none or the backend cannot tell; a read then finds it.
    int readQueuedReport(uint8_t *buffer, std::size_t size);
    // Makes the waiting read, or else the next one that has to wait, return 0.
    // May be called from any thread.
    void interruptRead();

    // Sees every report this device writes and reads, on the thread that
    // moves it, after the move succeeded (a recorder of the exchange).
    class Tap
    {
    public:
        virtual ~Tap() = default;
        virtual void written(const uint8_t *report, std::size_t size) = 0;
        virtual void read(const uint8_t *report, std::size_t size) = 0;
    };
    // Not owned: it must outlive the device, or be taken off (null) first.
    // Set it before the device is used from several threads; a copy of the
    // device starts without one.
    void setTap(Tap *tap);

    struct Impl;

private:
    void dumpReportDescriptor() const;

    std::unique_ptr<Impl> _p;
    std::string _path;
    uint16_t _vendor_id = 0;
    uint16_t _product_id = 0;
    std::string _name;
    Bus _bus = Bus::Unknown;
    ReportDescriptor _report_desc;
};

} // namespace HID
