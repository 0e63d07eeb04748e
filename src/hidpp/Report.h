#pragma once

#include "hidpp/DeviceIndex.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

namespace HIDPP {

// One HID++ message as it travels in a HID report. Always exactly the length
// of its type; the constructors enforce it. The bytes are held inline, so
// making, copying and moving a report never allocates.
//
//   offset 0: report id, 1: device index, 2: sub id / feature index,
//   3: register address / function (bits 7..4) and software id (bits 3..0),
//   4..end: parameters.
class Report
{
public:
    // The values are the report ids.
    enum Type : uint8_t
    {
        Short = 0x10,
        Long = 0x11,
        VeryLong = 0x12,
        Extended = 0x20,
        ExtendedLong = 0x21,
    };

    class InvalidReportID : public std::exception
    {
    public:
        const char *what() const noexcept override;
    };

    class InvalidReportLength : public std::exception
    {
    public:
        const char *what() const noexcept override;
    };

    // Offset of the parameter area in every type.
    static constexpr std::size_t HeaderLength = 4;
    // The longest report of any type.
    static constexpr std::size_t MaxReportLength = 64;

    // Takes raw report bytes; throws InvalidReportID or InvalidReportLength.
    explicit Report(const std::vector<uint8_t> &data);
    Report(const uint8_t *data, std::size_t size);
    // HID++ 1.0 request, zero-filled. Throws std::logic_error for a type that
    // is not one of the five.
    Report(Type type, DeviceIndex device, uint8_t subID, uint8_t address);
    // HID++ 2.0 request, zero-filled; only the low 4 bits of function and
    // softwareID are used. Throws std::logic_error for an unknown type.
    Report(Type type, DeviceIndex device, uint8_t featureIndex, unsigned function,
           unsigned softwareID);

    Type type() const { return static_cast<Type>(_data[0]); }
    DeviceIndex deviceIndex() const { return static_cast<DeviceIndex>(_data[1]); }
    uint8_t subID() const { return _data[2]; }
    uint8_t featureIndex() const { return _data[2]; }
    uint8_t address() const { return _data[3]; }
    unsigned function() const { return _data[3] >> 4; }
    unsigned softwareID() const { return _data[3] & 0x0F; }

    uint8_t *parametersBegin() { return _data.data() + HeaderLength; }
    uint8_t *parametersEnd() { return _data.data() + _size; }
    const uint8_t *parametersBegin() const { return _data.data() + HeaderLength; }
    const uint8_t *parametersEnd() const { return _data.data() + _size; }

    // The whole report, for writing it out.
    const uint8_t *data() const { return _data.data(); }
    std::size_t size() const { return _size; }
    // A copy of the whole report.
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data(), data() + _size); }

    // Total length and parameter capacity of a type; std::logic_error for a
    // value that is not one of the five types.
    static std::size_t reportLength(Type type);
    static std::size_t parameterLength(Type type);

    // True when this is a HID++ 1.0 error message (id 0x10, byte 2 = 0x8F).
    // Out-parameters are written only when non-null.
    bool isHIDPP10Error(uint8_t *subID, uint8_t *address, uint8_t *errorCode) const;
    // True when this is a HID++ 2.0 error message (byte 2 = 0xFF). The extra
    // data is bytes 6 up to the last non-zero byte (empty when all are zero).
    bool isHIDPP20Error(uint8_t *featureIndex, unsigned *function, unsigned *softwareID,
                        uint8_t *errorCode, std::vector<uint8_t> *data) const;

private:
    std::array<uint8_t, MaxReportLength> _data;
    uint8_t _size;
};

} // namespace HIDPP
