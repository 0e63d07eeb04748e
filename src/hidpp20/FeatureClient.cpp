/*
 * Ties a client to one feature: the constructor turns the feature id into the device's index for
 * it, and each call overload then sends its function to that index under the shared Timeout.
 */
#include "hidpp20/FeatureClient.h"

#include "hidpp20/Device.h"
#include "hidpp20/IRoot.h"
#include "hidpp20/UnsupportedFeature.h"
#include "misc/Log.h"

namespace HIDPP20 {

FeatureClient::FeatureClient(Device *device, uint16_t featureId, const char *name)
    : _device(device)
{
    IRoot root(device);
    _index = root.getFeature(featureId, nullptr, nullptr);
    // Index 0 belongs to the root feature itself, so as a lookup result it means the device lacks
    // the feature. Throwing here means no constructed client holds index 0.
    if (_index == 0) {
        Log::info("feature").printf("Feature [0x%04hx] %s is not supported\n", featureId, name);
        throw UnsupportedFeature(featureId, name);
    }
    Log::info("feature").printf("Feature [0x%04hx] %s has index 0x%02hhx\n", featureId, name,
                                _index);
}

HIDPP::Parameters FeatureClient::call(unsigned int function, const HIDPP::Parameters &params)
{
    return _device->call(_index, function, params, Timeout);
}

HIDPP::Parameters FeatureClient::call(unsigned int function, const uint8_t *params,
                                      std::size_t count)
{
    return _device->call(_index, function, params, count, Timeout);
}

HIDPP::Parameters FeatureClient::call(unsigned int function,
                                      std::vector<uint8_t>::const_iterator first,
                                      std::vector<uint8_t>::const_iterator last)
{
    // The range must be contiguous, as a vector's is, because only its first address and length
    // are passed on.
    const auto count = static_cast<std::size_t>(last - first);
    return call(function, count ? &*first : nullptr, count);
}

} // namespace HIDPP20
