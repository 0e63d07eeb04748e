#include "hidpp20/IDeviceFWVersion.h"

#include <algorithm>
#include <stdexcept>

namespace HIDPP20 {

namespace {

constexpr std::size_t DeviceInfoLength = 15;
constexpr std::size_t FirmwareInfoLength = 16;
constexpr std::size_t SerialNumberLength = 12;

uint16_t readBE16(const HIDPP::Parameters &r, std::size_t at)
{
    return static_cast<uint16_t>(r[at] << 8 | r[at + 1]);
}

} // namespace

IDeviceFWVersion::IDeviceFWVersion(Device *device)
    : FeatureClient(device, ID, "DeviceFWVersion")
{
}

IDeviceFWVersion::DeviceInfo IDeviceFWVersion::getDeviceInfo()
{
    const auto r = call(GetDeviceInfo);
    if (r.size() < DeviceInfoLength)
        throw std::runtime_error("Invalid GetDeviceInfo response");
    DeviceInfo info;
    info.entityCount = r[0];
    std::copy(r.begin() + 1, r.begin() + 5, info.unitId.begin());
    // r[5] is not used.
    info.transports = static_cast<TransportFlags>(r[6]);
    std::copy(r.begin() + 7, r.begin() + 13, info.modelIds.begin());
    info.extendedModelId = r[13];
    info.capabilities = static_cast<CapabilitiesFlags>(r[14]);
    return info;
}

IDeviceFWVersion::FirmwareInfo IDeviceFWVersion::getFirmwareInfo(uint8_t entity)
{
    const auto r = call(GetFirmwareInfo, {entity});
    if (r.size() < FirmwareInfoLength)
        throw std::runtime_error("Invalid GetFirmwareInfo response");
    FirmwareInfo info;
    // The high four bits are dropped: 0x12 gives type code 2.
    info.type = static_cast<FirmwareType>(r[0] & 0x0F);
    std::copy(r.begin() + 1, r.begin() + 4, info.prefix.begin());
    info.number = r[4];
    info.revision = r[5];
    info.build = readBE16(r, 6);
    info.active = r[8];
    info.transportId = readBE16(r, 9);
    // Bytes 11 to 15 fill the five-byte array exactly; changing its size means changing this range
    // and FirmwareInfoLength.
    std::copy(r.begin() + 11, r.begin() + 16, info.extra.begin());
    return info;
}

std::vector<uint8_t> IDeviceFWVersion::getSerialNumber()
{
    const auto r = call(GetSerialNumber);
    if (r.size() < SerialNumberLength)
        throw std::runtime_error("Invalid GetSerialNumber response");
    // Bytes after the twelfth are cut off, so the result has a fixed length.
    return std::vector<uint8_t>(r.begin(), r.begin() + SerialNumberLength);
}

} // namespace HIDPP20
