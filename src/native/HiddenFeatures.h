#pragma once

#include <cstdint>
#include <functional>

namespace HIDPP20 {
class Device;
}

namespace TavloNative {

// The device's hidden features (0x1E00), switched on for the work that needs
// them (the properties) and off again on every way out.

// Sets the status unless it holds already, and reads it back; true when it
// holds. False after a malformed answer; device errors pass on.
bool setHiddenFeatures(HIDPP20::Device *dev, uint8_t status);
// Answers what `work` answers when the hidden features switch on, else
// false; switches them off afterwards, also when an exception leaves.
bool withHiddenFeatures(HIDPP20::Device *dev, const std::function<bool()> &work);

} // namespace TavloNative
