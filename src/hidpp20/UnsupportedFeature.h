/*
 * Carries a missing feature's id and a ready-made message to the handler.
 */
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace HIDPP20 {

// The device has no such feature.
class UnsupportedFeature : public std::exception
{
public:
    UnsupportedFeature(uint16_t featureId, const char *name);

    uint16_t featureId() const { return _feature_id; }
    // The pointer stays valid only while this exception object exists.
    const char *what() const noexcept override { return _message.c_str(); }

private:
    uint16_t _feature_id;
    std::string _message;
};

} // namespace HIDPP20
