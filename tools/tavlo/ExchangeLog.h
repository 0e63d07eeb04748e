#pragma once

// Every report written to a device and what came back, with the time from
// the request to each answer: the log of a scenario device of kind
// "exchange" (docs/scenarios.md).

#include "hid/RawDevice.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

class ExchangeLog : public HID::RawDevice::Tap
{
public:
    struct Answer
    {
        std::vector<uint8_t> report;
        std::chrono::milliseconds delay{0};
    };
    struct Entry
    {
        std::vector<uint8_t> request;
        std::vector<Answer> answers;
    };

    // A report read belongs to the request written last; reports read before
    // the first request are not kept.
    void written(const uint8_t *report, std::size_t size) override;
    void read(const uint8_t *report, std::size_t size) override;

    std::vector<Entry> entries() const;

    // The scenario's "exchange" list.
    static nlohmann::ordered_json toJson(const std::vector<Entry> &entries);

private:
    using Clock = std::chrono::steady_clock;

    mutable std::mutex _mutex;
    std::vector<Entry> _entries;
    Clock::time_point _last_request;
};
