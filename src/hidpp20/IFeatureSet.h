#pragma once

#include "hidpp20/FeatureClient.h"

#include <cstdint>

namespace HIDPP20 {

// Feature 0x0001: the device's whole feature table, index by index.
class IFeatureSet : public FeatureClient
{
public:
    static constexpr uint16_t ID = 0x0001;

    enum Function : uint32_t
    {
        GetCount = 0,
        GetFeatureID = 1,
    };

    // The feature-type bits of an entry, as the root feature answers them.
    enum TypeFlags : uint8_t
    {
        Obsolete = 0x80,
        Hidden = 0x40,
        Engineering = 0x20,
    };

    struct Entry
    {
        uint16_t id = 0;
        uint8_t type = 0; // TypeFlags, the other bits as the device sends them
        uint8_t version = 0;
    };

    explicit IFeatureSet(Device *device);

    // Number of features, the root feature not counted: indexes 1 to count.
    uint8_t getCount();
    Entry getFeatureID(uint8_t index);
};

} // namespace HIDPP20
