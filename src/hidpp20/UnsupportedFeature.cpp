/*
 * Builds the error text once, at construction: 0x1004 with "UnifiedBattery" gives "Feature
 * [0x1004] UnifiedBattery unsupported."; a null name counts as empty.
 */
#include "hidpp20/UnsupportedFeature.h"

#include <cstdio>

namespace HIDPP20 {

UnsupportedFeature::UnsupportedFeature(uint16_t featureId, const char *name)
    : _feature_id(featureId)
{
    char id[8];
    std::snprintf(id, sizeof id, "%04hx", featureId);
    _message = std::string("Feature [0x") + id + "] " + (name ? name : "") + " unsupported.";
}

} // namespace HIDPP20
