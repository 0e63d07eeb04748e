#pragma once

#include <chrono>
#include <set>

namespace sim {

// A set of request numbers (1 for the first report a model receives).
struct RequestSet
{
    bool all = false;
    unsigned every = 0;           // every n-th request: n, 2n, 3n, ...
    std::set<unsigned> requests;  // and these

    bool contains(unsigned request) const
    {
        return all || (every && request % every == 0) || requests.count(request);
    }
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
