#pragma once

#include "hidpp/Report.h"

#include <array>
#include <cstdint>

namespace HIDPP {

// The one rule by which answers are paired with requests: an answer carries
// its request's bytes 1 to 3 (device index; sub id or feature index; register,
// or function and software id), an error message names them in its own
// bytes. Two requests with the same key cannot be told apart by their
// answers.
using ResponseKey = std::array<uint8_t, 3>;

// Bytes 1 to 3 of a request.
inline ResponseKey requestKey(const Report &request)
{
    return {request.deviceIndex(), request.subID(), request.address()};
}

// Bytes 1 to 3 of the request that `report` answers: its own for a response,
// the request it names for an error message.
ResponseKey answerKey(const Report &report);

} // namespace HIDPP
