#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>

namespace sim {

// A HID++ 2.0 request as a model sees it: the id of the feature at the
// request's feature index (0x0000 for the root) and the function number.
struct FeatureCall
{
    uint16_t feature = 0;
    uint8_t function = 0;
};

// A set of requests: by number (1 for the first report a model receives),
// or the calls of one feature (of one of its functions).
struct RequestSet
{
    bool all = false;
    unsigned every = 0;           // every n-th request: n, 2n, 3n, ...
    std::set<unsigned> requests;  // and these
    std::optional<uint16_t> feature;  // and every call of this feature...
    std::optional<uint8_t> function;  // ...to this function (absent: any)

    bool contains(unsigned request, const std::optional<FeatureCall> &call = std::nullopt) const
    {
        if (all || (every && request % every == 0) || requests.count(request))
            return true;
        return feature && call && call->feature == *feature && (!function || call->function == *function);
    }
    bool empty() const { return !all && !every && requests.empty() && !feature; }
};

// How a device leaves at a request.
enum class Leaving
{
    SwitchedOff, // it takes reports and answers none, as out of range; a
                 // receiver it is paired to reports its link down
    Unplugged,   // its virtual device (its receiver's, when paired) leaves the bus
};

// What real devices do wrong or slowly, per model.
struct Knobs
{
    // Time from the request to the answer (notifications come later still).
    std::chrono::milliseconds latency{0};
    // Requests whose answer never comes.
    RequestSet drop;
    // Answers one byte shorter than their report type.
    RequestSet wrongLength;
    // Answers with report id 0x13, which is no HID++ report.
    RequestSet wrongReportID;
    // Answers sent as a short report, the parameters cut to 3 bytes.
    RequestSet shortAnswer;
    // The first request in `leaveAt` gets no answer: the device leaves
    // there, as `leaving` says, and answers nothing after it.
    RequestSet leaveAt;
    Leaving leaving = Leaving::SwitchedOff;
    // Answers to these requests come `lateBy` after the latency.
    RequestSet late;
    std::chrono::milliseconds lateBy{0};
    // Unrelated reports sent before each answer: in turn a notification of the
    // requested feature, the answer as if from another device index, and an
    // error message for another software id (HID++ 2.0) or register (HID++ 1.0).
    unsigned interleave = 0;
    // The virtual device returns "nothing" at once instead of waiting for a
    // read's time limit, and delays count as zero (see
    // HID::VirtualDevice::setImmediateTimeouts). Set by the scenario loader on
    // the device it adds; the model itself does not look at it.
    bool immediateTimeouts = false;
};

} // namespace sim
