#include "hidpp20/IDeviceProperty.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace HIDPP20 {

namespace {

constexpr std::size_t NameRequestLength = 16;

} // namespace

IDeviceProperty::IDeviceProperty(Device *device)
    : FeatureClient(device, ID, "Configurable device properties"), _device(device)
{
}

uint8_t IDeviceProperty::getDeviceNameCount()
{
    const auto r = call(GetDeviceNameCount);
    if (r.empty())
        throw std::runtime_error("Invalid GetDeviceNameCount response");
    return r[0];
}

void IDeviceProperty::setDeviceName(const std::string &name)
{
    const std::size_t count = getDeviceNameCount();
    // Pieces start at 0, 15, 30, ... below count; bytes past the last piece
    // would never be written, yet the commit would claim them.
    const std::size_t pieces = (count + NamePieceLength - 1) / NamePieceLength;
    if (name.size() > pieces * NamePieceLength)
        throw std::runtime_error("Device name too long");

    for (std::size_t p = 0; p < count; p += NamePieceLength) {
        std::vector<uint8_t> params(NameRequestLength, 0);
        params[0] = static_cast<uint8_t>(p);
        if (name.size() > p) {
            const std::size_t n = std::min(NamePieceLength, name.size() - p);
            std::copy_n(name.begin() + p, n, params.begin() + 1);
        }
        if (call(SetDeviceName, params.data(), params.size()).empty())
            throw std::runtime_error("Invalid SetDeviceName response");
    }

    std::vector<uint8_t> commit(NameRequestLength, 0);
    commit[0] = static_cast<uint8_t>(name.size());
    if (call(CommitDeviceName, commit.data(), commit.size()).empty())
        throw std::runtime_error("Invalid CommitDeviceName response");
}

void IDeviceProperty::setExtendedModelId(uint8_t id)
{
    if (call(SetExtendedModelId, {id}).empty())
        throw std::runtime_error("Invalid SetExtendedModelId response");
}

void IDeviceProperty::getProperty(uint8_t key, uint8_t selector, std::vector<uint8_t> &value)
{
    const auto r = call(GetProperty, {key, selector});
    // At least one value byte must follow the echo. On failure the caller's vector keeps its old
    // content.
    if (r.size() < 3 || r[0] != key || r[1] != selector)
        throw std::runtime_error("Invalid GetProperty response");
    value.assign(r.begin() + 2, r.end());
}

void IDeviceProperty::getProperty(uint8_t key, uint8_t selector, std::size_t length,
                                  std::vector<uint8_t> &value)
{
    std::vector<uint8_t> answer;
    getProperty(key, selector, answer);
    // A device that answers in a shorter report than the value needs has
    // cut it: what is left is no value of the property.
    if (answer.size() < std::min(length, MaxValueLength))
        throw std::runtime_error("Short GetProperty response: " + std::to_string(answer.size()) + " of " +
                                 std::to_string(length) + " bytes");
    answer.resize(std::min(length, answer.size()));
    value = std::move(answer);
}

void IDeviceProperty::setProperty(uint8_t key, uint8_t selector,
                                  std::vector<uint8_t>::const_iterator first,
                                  std::vector<uint8_t>::const_iterator last)
{
    std::vector<uint8_t> params;
    params.reserve(2 + static_cast<std::size_t>(last - first));
    params.push_back(key);
    params.push_back(selector);
    params.insert(params.end(), first, last);
    const auto r = call(SetProperty, params.data(), params.size());
    if (r.size() < 2 || r[0] != key || r[1] != selector)
        throw std::runtime_error("Invalid SetProperty response");
}

} // namespace HIDPP20
