#pragma once

#include "hid/virtual/VirtualDeviceModel.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// A device that answers from a recorded exchange: every request written to
// it is looked up in the log, and the recorded answers are queued as they
// were read, on the collection of their report id, after the recorded delay
// times the delay scale. A request the log has no answer for ends the
// replay: the first one is kept, logged as an error and handed to the
// failure handler, so that a test or the tool can fail on it, and from then
// on every read of the device fails at once (a platform error naming the
// request and the entry the log expected) instead of waiting out its time.
class ExchangeDevice : public HID::VirtualDeviceModel
{
public:
    struct Answer
    {
        std::vector<uint8_t> report;
        std::chrono::milliseconds delay{0}; // after the request
    };

    struct Entry
    {
        std::vector<uint8_t> request;
        std::vector<Answer> answers;
    };

    enum class Order
    {
        // A request takes the next unused entry with the same bytes after
        // the entry used last (from the start when there is none after it);
        // when all of them are used, the last of them answers again.
        Matched,
        // Requests come exactly in the recorded order, each entry once.
        Recorded,
    };

    struct Config
    {
        std::vector<Entry> entries;
        Order order = Order::Matched;
        double delayScale = 1.0;
    };

    // Called once, on the writing thread, for the first request without an
    // answer: the device's path and the request's bytes.
    using FailureHandler = std::function<void(const std::string &path, const std::vector<uint8_t> &request)>;

    explicit ExchangeDevice(Config config);

    void onReport(HID::VirtualDevice &device, std::size_t collection,
                  const std::vector<uint8_t> &report) override;

    void setFailureHandler(FailureHandler handler);
    void setDelayScale(double scale);
    // The first request the log had no answer for.
    std::optional<std::vector<uint8_t>> unexpectedRequest() const;
    // Reports received so far.
    unsigned requestCount() const;

    // "PATH: no recorded answer for request 10 FF 00 11 00 00 00".
    static std::string failureText(const std::string &path, const std::vector<uint8_t> &request);
    // The first failure in full: that text, then the entry the log expected
    // ("; the log expects exchange[2]: 10 FF 00 07 00 05 00").
    std::optional<std::string> failure() const;
    // failure() of every exchange device on the virtual bus that met a
    // request without an answer, in bus order.
    static std::vector<std::string> failuresOnBus();

private:
    // The entry answering `request`, or null; marks it used.
    const Entry *take(const std::vector<uint8_t> &request);
    // What the log would have answered next, in words; under the lock.
    std::string expectedEntry() const;

    mutable std::mutex _mutex;
    Config _config;
    std::vector<bool> _used;
    std::size_t _next = 0; // the entry after the one used last
    unsigned _requests = 0;
    std::optional<std::vector<uint8_t>> _unexpected;
    std::string _failure; // failure() once _unexpected is set
    FailureHandler _failure_handler;
};

} // namespace sim
