#pragma once

#include "native/ByteArray.h"

#include <cstdint>

namespace TavloNative {

// What one raw feature request met (HIDPPWrapper::CallFeature). Default:
// every member zero or absent.
class FeatureCallInfo
{
public:
    // Where the device has the feature; 0 for the root feature, or when the
    // device lacks it.
    uint8_t FeatureIndex = 0;
    // Every parameter byte of the answer (3 of a short report, 16 of a long
    // one, 60 of a very long one), trailing zeros included; absent when no
    // answer came.
    ByteArray Parameters;
    // The HID++ 2.0 error code when the device answered with an error, else 0.
    uint8_t ErrorCode = 0;
};

} // namespace TavloNative
