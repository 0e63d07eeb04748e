#pragma once

#include "native/List.h"

#include <cstdint>
#include <memory>

namespace TavloNative {

// One entry of a device's feature table, as the feature-set feature answers
// it. Default: every member zero.
class FeatureInfo
{
public:
    // The feature id, such as 0x1004.
    uint16_t Id = 0;
    // Where the device has it: 0 the root feature, 1 to the count.
    uint8_t Index = 0;
    // The feature-type bits: 0x80 obsolete, 0x40 hidden, 0x20 engineering;
    // the other bits as the device sends them.
    uint8_t Type = 0;
    uint8_t Version = 0;
};

// A feature table by ascending index.
using FeatureInfoList = List<std::shared_ptr<FeatureInfo>>;

} // namespace TavloNative
