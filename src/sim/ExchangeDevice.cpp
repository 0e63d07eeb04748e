#include "sim/ExchangeDevice.h"

#include "hid/virtual/VirtualBus.h"
#include "hid/virtual/VirtualDevice.h"
#include "misc/Hex.h"
#include "misc/Log.h"

#include <cmath>

namespace sim {

// The flags are sized from _config, not from the parameter, which has been moved from by then.
// This depends on _config being declared before _used in the class.
ExchangeDevice::ExchangeDevice(Config config)
    : _config(std::move(config)), _used(_config.entries.size(), false)
{
}

void ExchangeDevice::onReport(HID::VirtualDevice &device, std::size_t, const std::vector<uint8_t> &report)
{
    std::vector<Answer> answers;
    double scale;
    FailureHandler handler;
    bool firstFailure = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_requests;
        scale = _config.delayScale;
        if (const Entry *entry = take(report)) {
            answers = entry->answers;
        } else if (!_unexpected) {
            _unexpected = report;
            _failure = failureText(device.path(), report) + "; " + expectedEntry();
            firstFailure = true;
            handler = _failure_handler;
        }
    }
    if (firstFailure) {
        Log::error("exchange") << failureText(device.path(), report) << std::endl;
        device.failReads(failure().value_or(""));
        if (handler)
            handler(device.path(), report);
        return;
    }
    for (Answer &answer : answers) {
        const auto delay = std::chrono::milliseconds(
            static_cast<long long>(std::llround(double(answer.delay.count()) * scale)));
        device.queueInput(std::move(answer.report), delay);
    }
}

// The caller must hold _mutex. The result points into _config.entries, which does not change after
// construction.
const ExchangeDevice::Entry *ExchangeDevice::take(const std::vector<uint8_t> &request)
{
    const std::vector<Entry> &entries = _config.entries;
    if (_config.order == Order::Recorded) {
        // A mismatch leaves _next in place, so the expected entry can still match a later request.
        if (_next >= entries.size() || entries[_next].request != request)
            return nullptr;
        _used[_next] = true;
        return &entries[_next++];
    }
    // The log is one session: after an answer, the next request most likely
    // comes later in it (a status read after a write gets the answer that
    // followed the write). So the search runs on from the entry used last,
    // then from the start.
    const std::size_t n = entries.size();
    // Visits each entry once, starting at _next and wrapping: with 4 entries and _next at 3 the
    // order is 3, 0, 1, 2. _next may equal n after the last entry, which the modulo turns into 0.
    // With no entries the body never runs, so there is no division by zero.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (_next + k) % n;
        if (!_used[i] && entries[i].request == request) {
            _used[i] = true;
            _next = i + 1;
            return &entries[i];
        }
    }
    // Reached when every matching entry is used, or none matches. The cursor stays where it is, so
    // a repeated request does not disturb the search for the next one.
    for (std::size_t i = n; i-- > 0;)
        if (entries[i].request == request)
            return &entries[i];
    return nullptr;
}

namespace {

std::string hexBytes(const std::vector<uint8_t> &bytes)
{
    return Hex::bytes(bytes, Hex::Case::Upper);
}

} // namespace

std::string ExchangeDevice::expectedEntry() const
{
    const std::vector<Entry> &entries = _config.entries;
    if (entries.empty())
        return "the log is empty";
    // In recorded order the next entry; else the next one unused.
    std::optional<std::size_t> next;
    if (_config.order == Order::Recorded) {
        if (_next < entries.size())
            next = _next;
    }
    else {
        for (std::size_t k = 0; k < entries.size() && !next; ++k)
            if (!_used[(_next + k) % entries.size()])
                next = (_next + k) % entries.size();
    }
    if (!next)
        return "every entry of the log is used";
    return "the log expects exchange[" + std::to_string(*next) + "]: " + hexBytes(entries[*next].request);
}

void ExchangeDevice::setFailureHandler(FailureHandler handler)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _failure_handler = std::move(handler);
}

void ExchangeDevice::setDelayScale(double scale)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _config.delayScale = scale;
}

std::optional<std::vector<uint8_t>> ExchangeDevice::unexpectedRequest() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _unexpected;
}

unsigned ExchangeDevice::requestCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

std::string ExchangeDevice::failureText(const std::string &path, const std::vector<uint8_t> &request)
{
    return path + ": no recorded answer for request " + hexBytes(request);
}

std::optional<std::string> ExchangeDevice::failure() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_unexpected)
        return std::nullopt;
    return _failure;
}

std::vector<std::string> ExchangeDevice::failuresOnBus()
{
    std::vector<std::string> failures;
    HID::VirtualBus &bus = HID::VirtualBus::instance();
    for (const std::string &path : bus.paths()) {
        const auto device = bus.find(path);
        const auto *exchange = device ? dynamic_cast<const ExchangeDevice *>(device->model()) : nullptr;
        if (!exchange)
            continue;
        if (auto failure = exchange->failure())
            failures.push_back(*failure);
    }
    return failures;
}

} // namespace sim
