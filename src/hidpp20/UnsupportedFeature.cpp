#include "hidpp20/UnsupportedFeature.h"

#include <cstdio>

namespace HIDPP20 {

UnsupportedFeature::UnsupportedFeature(uint16_t featureId, const char *name)
    : _feature_id(featureId)
{
    char id[8];
    std::snprintf(id, sizeof id, "%04hx", featureId);
    // A feature the library has no name for goes without one.
    const std::string named = name && *name ? std::string(name) + " " : std::string();
    _message = std::string("Feature [0x") + id + "] " + named + "unsupported.";
}

} // namespace HIDPP20
