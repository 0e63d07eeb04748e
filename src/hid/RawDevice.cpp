/*
 * Opens a HID device by path and passes its reads and writes to the one backend that serves it,
 * virtual or platform. Opening yields the identity, the descriptor model and the backend; a
 * routing table built from the model then picks the collection for each write by the report's
 * first byte. Reads need no routing, as the backend waits on the collections itself. Reports that
 * were moved go to the debug log and then to the tap, if one is set. A moved-from device has no
 * Impl, which most operations answer with std::logic_error.
 */
#include "hid/RawDevice.h"

#include "hid/DeviceBackend.h"
#include "hid/PlatformBackend.h"
#include "hid/ReportRouting.h"
#include "hid/virtual/VirtualBackend.h"
#include "misc/Log.h"
#include "misc/Utf16Codec.h"

#include <map>
#include <stdexcept>

namespace HID {

struct RawDevice::Impl
{
    ReportRouting routing;
    std::unique_ptr<DeviceBackend> backend;
    Tap *tap = nullptr;
};

namespace {

OpenedDevice openDevice(const std::string &path)
{
    // Every backend takes the path as UTF-8 text; one that is not fails here
    // the same way on every platform (std::range_error).
    Utf16Codec::checkUtf8(path.data(), path.size());
    if (VirtualBackend::isVirtualPath(path))
        return VirtualBackend::open(path);
    return platform::open(path);
}

ReportRouting buildRouting(const ReportDescriptor &descriptor)
{
    ReportRouting routing;
    // The index stored here is what writeReport later hands to the backend, so it must stay the
    // collection's place in opening order.
    for (std::size_t i = 0; i < descriptor.size(); ++i)
        routing.add(descriptor[i], i);
    return routing;
}

[[noreturn]] void throwMovedFrom()
{
    throw std::logic_error("RawDevice was moved from");
}

} // namespace

// Virtual paths are their own key and come back unchanged; the others get the platform's single
// spelling.
std::string RawDevice::canonicalPath(const std::string &path)
{
    if (VirtualBackend::isVirtualPath(path))
        return path;
    return platform::canonicalPath(path);
}

RawDevice::RawDevice(const std::string &path) : _path(path)
{
    OpenedDevice opened = openDevice(path);
    auto impl = std::make_unique<Impl>();
    // Throws before anything is kept; the backend closes what it opened.
    impl->routing = buildRouting(opened.descriptor);
    impl->backend = std::move(opened.backend);
    if (!impl->backend)
        throw std::runtime_error("Device backend missing for " + path);
    _p = std::move(impl);
    _vendor_id = opened.vendorID;
    _product_id = opened.productID;
    _name = std::move(opened.name);
    _bus = opened.bus;
    _report_desc = std::move(opened.descriptor);
    // Reads _report_desc, so it has to follow the move above; finishOpening() comes last because
    // backends expect the dump to be done by then.
    dumpReportDescriptor();
    _p->backend->finishOpening();
}

RawDevice::RawDevice(const RawDevice &other)
    : _path(other._path), _vendor_id(other._vendor_id), _product_id(other._product_id), _name(other._name),
      _bus(other._bus),
      _report_desc(other._report_desc)
{
    if (!other._p)
        throwMovedFrom();
    auto impl = std::make_unique<Impl>();
    impl->routing = other._p->routing;
    // The clone opens the collections again in the same order, so the copied routing indexes still
    // fit. If it throws, the new Impl is released and no device results.
    impl->backend = other._p->backend->clone();
    _p = std::move(impl);
}

RawDevice::RawDevice(RawDevice &&other) noexcept
    : _p(std::move(other._p)), _path(std::move(other._path)), _vendor_id(other._vendor_id), _product_id(other._product_id),
      _name(std::move(other._name)), _bus(other._bus), _report_desc(std::move(other._report_desc))
{
}

RawDevice::~RawDevice() = default;

int RawDevice::writeReport(const std::vector<uint8_t> &report)
{
    return writeReport(report.data(), report.size());
}

int RawDevice::writeReport(const uint8_t *report, std::size_t size)
{
    if (!_p)
        throwMovedFrom();
    if (size == 0)
        throw std::runtime_error("Report ID not found.");
    // A report starting with 0x10 goes to the collection that routing holds for id 0x10; an
    // unknown id throws before the backend is touched.
    const std::size_t *collection = _p->routing.find(report[0]);
    if (!collection)
        throw std::runtime_error("Report ID not found.");
    int written = _p->backend->writeReport(*collection, report, size);
    // A backend that throws skips both the log and the tap, so neither shows a failed write.
    Log::debug("report").printBytes("Send HID report:", report, report + size);
    if (_p->tap)
        _p->tap->written(report, size);
    return written;
}

int RawDevice::readReport(std::vector<uint8_t> &report, int timeout)
{
    int n = readReport(report.data(), report.size(), timeout);
    // Shrinks the vector to the report: a 64-byte buffer that receives 7 bytes ends at size 7, and
    // must be enlarged before it is reused for longer reports. On 0 the size stays as it was.
    if (n > 0)
        report.resize(static_cast<std::size_t>(n));
    return n;
}

int RawDevice::readReport(uint8_t *buffer, std::size_t size, int timeout)
{
    if (!_p)
        throwMovedFrom();
    // No report fits: a read would take one off the device and lose it.
    if (size == 0)
        throw std::logic_error("readReport needs a buffer");
    int n = _p->backend->readReport(buffer, size, timeout);
    if (n > 0) {
        Log::debug("report").printBytes("Recv HID report:", buffer, buffer + n);
        if (_p->tap)
            _p->tap->read(buffer, std::size_t(n));
    }
    return n;
}

int RawDevice::readQueuedReport(uint8_t *buffer, std::size_t size)
{
    if (!_p)
        throwMovedFrom();
    if (size == 0)
        throw std::logic_error("readReport needs a buffer");
    int n = _p->backend->readQueuedReport(buffer, size);
    if (n > 0) {
        Log::debug("report").printBytes("Recv HID report:", buffer, buffer + n);
        if (_p->tap)
            _p->tap->read(buffer, std::size_t(n));
    }
    return n;
}

void RawDevice::setTap(Tap *tap)
{
    if (!_p)
        throwMovedFrom();
    _p->tap = tap;
}

void RawDevice::interruptRead()
{
    // Does nothing on a moved-from device, unlike the reads and writes, which throw.
    if (_p)
        _p->backend->interruptRead();
}

void RawDevice::dumpReportDescriptor() const
{
    Log log = Log::debug("reportdesc");
    if (std::ostream *out = log.stream())
        writeReportDescriptor(*out, _report_desc);
}

} // namespace HID
