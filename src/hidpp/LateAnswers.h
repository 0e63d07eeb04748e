#pragma once

#include "hidpp/DeviceIndex.h"
#include "hidpp/Report.h"
#include "hidpp/ResponseMatch.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace HIDPP {

// The requests to one physical device that timed out, kept for a while:
// their answers may still come, and must never count for a later request.
// While one is kept, HID++ 2.0 requests to its device index take another
// software id than the one it used, so that the late answer matches none
// of them; a device index with nothing kept uses DefaultSoftwareID.
// Thread-safe.
//
//   auto late = LateAnswers::of(HID::DeviceLock::canonicalPath(path));
//   Report request(type, index, feature, function, late->softwareID(index));
//   ... on a time-out: late->timedOut(requestKey(request));
//   ... on every report read: late->settles(report);
class LateAnswers
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr unsigned DefaultSoftwareID = 7;
    // How long a timed-out request is kept when no late answer comes.
    static constexpr std::chrono::seconds KeptFor{60};

    // The record shared by every dispatcher on the device with this
    // canonical path (a late answer may reach the next one opened on it).
    static std::shared_ptr<LateAnswers> of(const std::string &device);

    // The software id for the next HID++ 2.0 request to `index`.
    unsigned softwareID(DeviceIndex index);
    // The request with this key (requestKey) got no answer in time.
    void timedOut(const ResponseKey &request);
    // True when `report` answers a request that timed out, which is then
    // forgotten.
    bool settles(const Report &report);

private:
    struct Abandoned
    {
        ResponseKey request;
        Clock::time_point forgetAt;
    };
    void forgetExpired(Clock::time_point now);
    bool idle();

    std::mutex _mutex;
    std::vector<Abandoned> _abandoned;
};

} // namespace HIDPP
