/*
 * Supplies tests with report fields, collections, whole descriptors and a device identity to put
 * on the bus. Most functions pass their arguments on to sim::Collections, so a change there
 * reaches the tests as well. The general collection() builder fills in its reports here, and
 * virtualDevice() adjusts what busDeviceInfo() returns.
 */
#include "Descriptors.h"
#include "BusDevice.h"

#include "sim/Collections.h"

namespace descriptors {

using HID::ReportCollection;
using HID::ReportField;
using HID::Usage;
using sim::Collections;

// The library's device models carry these same collections; the tests take
// them from there rather than spelling them out a second time.

ReportField field(uint32_t flags, uint32_t count, uint32_t size, ReportField::UsageList usages)
{
    return Collections::field(flags, count, size, std::move(usages));
}

ReportField rangeField(uint32_t flags, uint32_t count, uint32_t size, Usage first, Usage last)
{
    return Collections::rangeField(flags, count, size, first, last);
}

ReportField dataArray(uint32_t count, Usage usage)
{
    // Flags 0 and size 8 make each element one data byte: dataArray(6, usage) describes 6 bytes,
    // which with the report id make a 7-byte report.
    return field(0, count, 8, {usage});
}

ReportCollection collection(Usage usage, uint8_t reportID, const ReportField &field)
{
    ReportCollection c;
    c.usage = usage;
    // The key includes the report type, so input and output can share one number without
    // overwriting each other.
    c.reports[HID::ReportID(HID::ReportID::Type::Input, reportID)] = {field};
    c.reports[HID::ReportID(HID::ReportID::Type::Output, reportID)] = {field};
    return c;
}

ReportCollection hidppCollection(uint16_t page, uint16_t usage, uint8_t reportID, uint32_t count)
{
    return Collections::hidpp(page, usage, reportID, count);
}

ReportCollection hidppShort()
{
    return Collections::hidppShort();
}

ReportCollection hidppLong()
{
    return Collections::hidppLong();
}

HID::ReportDescriptor receiverHIDPP()
{
    return hidppShortAndLong();
}

HID::ReportDescriptor hidppFF43(uint8_t expectedSet)
{
    return {Collections::ff43Short(expectedSet), Collections::ff43Long(expectedSet)};
}

ReportCollection keyboard(uint8_t reportID)
{
    return Collections::keyboard(reportID);
}

ReportCollection mouse(uint8_t reportID)
{
    return Collections::mouse(reportID);
}

HID::ReportDescriptor receiver()
{
    return Collections::receiver();
}

HID::VirtualDeviceInfo virtualDevice(const std::string &name, const HID::ReportDescriptor &desc,
                                     uint16_t vendorID, uint16_t productID)
{
    // busDeviceInfo() is given only the product ID, so the vendor ID is set afterwards.
    HID::VirtualDeviceInfo info = busDeviceInfo(name, desc, productID);
    info.vendorID = vendorID;
    info.product = "USB Receiver";
    return info;
}

} // namespace descriptors
