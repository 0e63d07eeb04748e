/*
 * Builds, validates and classifies HID++ messages held in a fixed inline array. The table in
 * lengthOf decides both which ids exist and how long each report is; the raw constructor, the
 * request constructors and the length queries all go through it. Since its shortest entry is 7
 * bytes, the header accessors and the error checks can read bytes 0 to 5 of a constructed report
 * without testing its size.
 */
#include "hidpp/Report.h"

#include <algorithm>
#include <stdexcept>

namespace HIDPP {

namespace {

// Total length of a report id, 0 when the id is none of the five types.
std::size_t lengthOf(uint8_t id)
{
    switch (id) {
    case Report::Short:
        return 7;
    case Report::Long:
        return 20;
    case Report::VeryLong:
        return 64;
    case Report::Extended:
        return 12;
    case Report::ExtendedLong:
        return 32;
    }
    return 0;
}

} // namespace

const char *Report::InvalidReportID::what() const noexcept
{
    return "Invalid Report ID for a HID++ report";
}

const char *Report::InvalidReportLength::what() const noexcept
{
    return "Invalid Report Length for a HID++ report";
}

Report::Report(const std::vector<uint8_t> &data) : Report(data.data(), data.size())
{
}

Report::Report(const uint8_t *data, std::size_t size)
{
    // An empty buffer has to be rejected before data[0] is read.
    if (size == 0)
        throw InvalidReportID();
    std::size_t length = lengthOf(data[0]);
    if (length == 0)
        throw InvalidReportID();
    if (size != length)
        throw InvalidReportLength();
    std::copy(data, data + size, _data.begin());
    _size = static_cast<uint8_t>(size);
}

Report::Report(Type type, DeviceIndex device, uint8_t subID, uint8_t address)
    : _data{}, _size(static_cast<uint8_t>(reportLength(type)))
{
    _data[0] = type;
    _data[1] = device;
    _data[2] = subID;
    _data[3] = address;
}

// Function 2 with software id 0xA gives byte 3 = 0x2A; function 0x12 gives the same byte, since
// its upper bits are masked off.
Report::Report(Type type, DeviceIndex device, uint8_t featureIndex, unsigned function,
               unsigned softwareID)
    : Report(type, device, featureIndex,
             static_cast<uint8_t>(((function & 0x0F) << 4) | (softwareID & 0x0F)))
{
}

std::size_t Report::reportLength(Type type)
{
    std::size_t length = lengthOf(type);
    if (length == 0)
        throw std::logic_error("Invalid HID++ report type");
    return length;
}

std::size_t Report::parameterLength(Type type)
{
    return reportLength(type) - HeaderLength;
}

// Bytes 10 01 8F 81 02 03 00 report error 3 for the request with sub id 0x81 and address 2.
bool Report::isHIDPP10Error(uint8_t *subID, uint8_t *address, uint8_t *errorCode) const
{
    if (_data[0] != Short || _data[2] != 0x8F)
        return false;
    if (subID)
        *subID = _data[3];
    if (address)
        *address = _data[4];
    if (errorCode)
        *errorCode = _data[5];
    return true;
}

bool Report::isHIDPP20Error(uint8_t *featureIndex, unsigned *function, unsigned *softwareID,
                            uint8_t *errorCode, std::vector<uint8_t> *data) const
{
    if (_data[2] != 0xFF)
        return false;
    if (featureIndex)
        *featureIndex = _data[3];
    if (function)
        *function = _data[4] >> 4;
    if (softwareID)
        *softwareID = _data[4] & 0x0F;
    if (errorCode)
        *errorCode = _data[5];
    if (data) {
        const uint8_t *first = _data.data() + 6;
        const uint8_t *last = _data.data() + _size;
        // Zeros at the end count as padding, inner ones are kept: 05 00 07 00 00 gives 05 00 07.
        while (last > first && last[-1] == 0)
            --last;
        data->assign(first, last);
    }
    return true;
}

} // namespace HIDPP
