#include "hidpp/LateAnswers.h"


#include <algorithm>
#include <map>

namespace HIDPP {

namespace {

// The software ids a HID++ 2.0 request may take, in the order they are
// tried: 0 marks the device's own notifications and the protocol probe uses
// 1, so neither is ever chosen.
constexpr unsigned SoftwareIDs[] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 2, 3, 4, 5, 6};

// Requests that carry a software id: feature calls. Sub ids from 0x80 are
// HID++ 1.0 register and error messages, whose byte 3 is a register.
bool carriesSoftwareID(const ResponseKey &request)
{
    return request[1] < 0x80;
}

unsigned softwareIDOf(const ResponseKey &request)
{
    return request[2] & 0x0F;
}

struct Registry
{
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<LateAnswers>> records;

    static Registry &instance()
    {
        static Registry *registry = new Registry; // outlives every dispatcher
        return *registry;
    }
};

} // namespace

std::shared_ptr<LateAnswers> LateAnswers::of(const std::string &device)
{
    Registry &registry = Registry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Records nobody uses and nothing is kept in are dropped, so that the
    // registry does not grow with every device ever opened.
    for (auto it = registry.records.begin(); it != registry.records.end();) {
        if (it->first != device && it->second.use_count() == 1 && it->second->idle())
            it = registry.records.erase(it);
        else
            ++it;
    }
    std::shared_ptr<LateAnswers> &record = registry.records[device];
    if (!record)
        record = std::make_shared<LateAnswers>();
    return record;
}

void LateAnswers::forgetExpired(Clock::time_point now)
{
    _abandoned.erase(std::remove_if(_abandoned.begin(), _abandoned.end(),
                                    [now](const Abandoned &a) { return a.forgetAt <= now; }),
                     _abandoned.end());
}

bool LateAnswers::idle()
{
    std::lock_guard<std::mutex> lock(_mutex);
    forgetExpired(Clock::now());
    return _abandoned.empty();
}

unsigned LateAnswers::softwareID(DeviceIndex index)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_abandoned.empty())
        return DefaultSoftwareID;
    forgetExpired(Clock::now());
    // A software id held by a kept request of this index; when all are
    // held, the one forgotten first.
    const Abandoned *oldest = nullptr;
    auto heldBy = [&](unsigned id) -> const Abandoned * {
        for (const Abandoned &a : _abandoned)
            if (a.request[0] == index && carriesSoftwareID(a.request) && softwareIDOf(a.request) == id)
                return &a;
        return nullptr;
    };
    for (unsigned id : SoftwareIDs) {
        const Abandoned *holder = heldBy(id);
        if (!holder)
            return id;
        if (!oldest || holder->forgetAt < oldest->forgetAt)
            oldest = holder;
    }
    return softwareIDOf(oldest->request);
}

void LateAnswers::timedOut(const ResponseKey &request)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const Clock::time_point now = Clock::now();
    forgetExpired(now);
    _abandoned.push_back({request, now + KeptFor});
}

bool LateAnswers::settles(const Report &report)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_abandoned.empty())
        return false;
    const ResponseKey key = answerKey(report);
    for (auto it = _abandoned.begin(); it != _abandoned.end(); ++it) {
        if (it->request == key) {
            _abandoned.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace HIDPP
