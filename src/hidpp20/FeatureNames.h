#pragma once

#include <cstdint>

namespace HIDPP20 {

// The library's one table of HID++ 2.0 feature names: the features it has a
// client for and the few other common ones a feature table shows. Null for
// an id it does not know.
const char *featureName(uint16_t featureId);

} // namespace HIDPP20
