#pragma once

#include <functional>

namespace HIDPP20 {
class Device;
}

namespace TavloNative {

// The device's hidden features (0x1E00), switched on for the work that needs
// them (the properties) and off again on every way out: answers what `work`
// answers when they switch on, else false; switches them off afterwards,
// also when an exception leaves.
bool withHiddenFeatures(HIDPP20::Device *dev, const std::function<bool()> &work);

} // namespace TavloNative
