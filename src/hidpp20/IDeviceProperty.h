#pragma once

#include "hidpp20/FeatureClient.h"

#include <cstdint>
#include <string>
#include <vector>

namespace HIDPP20 {

// Feature 0x1806: the device name (written in pieces, then committed), the
// extended model id and numbered property values.
class IDeviceProperty : public FeatureClient
{
public:
    static constexpr uint16_t ID = 0x1806;

    enum Function : uint32_t
    {
        GetDeviceNameCount = 0,
        SetDeviceName = 1,
        CommitDeviceName = 2,
        SetExtendedModelId = 3,
        SetProperty = 4,
        GetProperty = 5,
    };

    // Name bytes carried by one SetDeviceName piece.
    static constexpr std::size_t NamePieceLength = 15;

    explicit IDeviceProperty(Device *device);

    uint8_t getDeviceNameCount();
    // Writes the name in the pieces the name count asks for and commits its
    // length. A name longer than those pieces carry is refused with
    // std::runtime_error before anything is written.
    void setDeviceName(const std::string &name);
    void setExtendedModelId(uint8_t id);
    // `value` receives everything after the echoed key and selector.
    void getProperty(uint8_t key, uint8_t selector, std::vector<uint8_t> &value);
    // The same for a property `length` bytes long: `value` receives that
    // many bytes (or all MaxValueLength that an answer carries, for a longer
    // one). An answer with fewer is malformed: std::runtime_error, `value`
    // untouched.
    void getProperty(uint8_t key, uint8_t selector, std::size_t length, std::vector<uint8_t> &value);

    // The most value bytes one answer carries (a very long report).
    static constexpr std::size_t MaxValueLength = 58;
    void setProperty(uint8_t key, uint8_t selector, std::vector<uint8_t>::const_iterator first,
                     std::vector<uint8_t>::const_iterator last);

private:
    // The base's device once more; no operation uses it yet.
    [[maybe_unused]] Device *_device;
};

} // namespace HIDPP20
