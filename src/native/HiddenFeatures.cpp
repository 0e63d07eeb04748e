#include "native/HiddenFeatures.h"

#include "hidpp20/Device.h"
#include "hidpp20/IHiddenFeatures.h"
#include "hidpp20/UnsupportedFeature.h"
#include "native/DeviceFailures.h"
#include "native/FailureReason.h"

#include <cstdint>
#include <exception>

namespace TavloNative {

namespace {

// Sets the status unless it holds already, and reads it back; true when it
// holds. False after a malformed answer; device errors pass on.
bool setHiddenFeatures(HIDPP20::Device *dev, uint8_t status)
{
    const LastFailure::Step step(FailureReason::Step::HiddenFeatures);
    return unlessMalformed([&] {
        HIDPP20::IHiddenFeatures ihf(dev);
        if (ihf.getEnableStatus() == status)
            return true;
        ihf.setEnableStatus(status);
        return ihf.getEnableStatus() == status;
    });
}

// Best effort: nothing it meets changes the caller's answer, nor the
// reason LastFailure keeps for it. Sent even when the device has timed out
// already, within the device's clean-up time.
void switchHiddenFeaturesOff(HIDPP20::Device *dev)
{
    const LastFailure::Aside aside;
    HIDPP20::Device::CleanUp cleanUp(*dev);
    try {
        setHiddenFeatures(dev, 0);
    }
    catch (const std::exception &) {
    }
}

} // namespace

bool withHiddenFeatures(HIDPP20::Device *dev, const std::function<bool()> &work)
{
    bool result = false;
    try {
        if (setHiddenFeatures(dev, 1))
            result = work();
        else {
            const LastFailure::Step step(FailureReason::Step::HiddenFeatures);
            LastFailure::setIfNone(FailureReason::Kind::Refused, "the device's hidden features did not switch on");
        }
    }
    catch (const HIDPP20::UnsupportedFeature &e) {
        // Only the hidden-features lookup itself throws this with feature
        // 0x1E00: the device has none to switch off.
        if (e.featureId() != HIDPP20::IHiddenFeatures::ID)
            switchHiddenFeaturesOff(dev);
        throw;
    }
    catch (...) {
        // Never leave the device with its hidden features on.
        switchHiddenFeaturesOff(dev);
        throw;
    }
    switchHiddenFeaturesOff(dev);
    return result;
}

} // namespace TavloNative
