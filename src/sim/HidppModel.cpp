#include "sim/HidppModel.h"

#include "hid/virtual/VirtualBus.h"
#include "hid/virtual/VirtualDevice.h"

#include <algorithm>

namespace sim {

namespace {

// An id that typeOf() does not know, so wellFormed() refuses a report that carries it.
constexpr uint8_t NoHIDPPReportID = 0x13;
// Must stay in ascending order: answerType() takes the first type that fits and remembers the last
// supported one as the largest.
constexpr uint8_t AllTypes[] = {HidppModel::Short, HidppModel::Long, HidppModel::VeryLong};

} // namespace

void HidppModel::DeviceSink::send(std::vector<uint8_t> report, std::chrono::milliseconds delay)
{
    _device.queueInput(std::move(report), delay);
}

void HidppModel::DeviceSink::unplug()
{
    HID::VirtualBus::instance().remove(_device.path());
}

void HidppModel::DeviceSink::sendWithdrawable(std::vector<uint8_t> report, std::chrono::milliseconds delay, uint64_t tag)
{
    _device.queueInput(std::move(report), delay, tag);
}

void HidppModel::DeviceSink::withdraw(uint64_t tag)
{
    _device.withdrawInput(tag);
}

HidppModel::HidppModel(uint8_t reportTypes) : _report_types(reportTypes) {}

void HidppModel::setPaired(bool paired)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _paired = paired;
}

uint8_t HidppModel::reportID(uint8_t type)
{
    switch (type) {
    case Short: return 0x10;
    case Long: return 0x11;
    case VeryLong: return 0x12;
    default: return 0;
    }
}

// The length counts the four header bytes (id, device index, bytes 2 and 3), which leaves 3, 16 or
// 60 bytes for parameters.
std::size_t HidppModel::reportLength(uint8_t type)
{
    switch (type) {
    case Short: return 7;
    case Long: return 20;
    case VeryLong: return 64;
    default: return 0;
    }
}

uint8_t HidppModel::typeOf(uint8_t id)
{
    switch (id) {
    case 0x10: return Short;
    case 0x11: return Long;
    case 0x12: return VeryLong;
    default: return 0;
    }
}

bool HidppModel::wellFormed(const std::vector<uint8_t> &report)
{
    return !report.empty() && typeOf(report[0]) &&
           report.size() == reportLength(typeOf(report[0]));
}

void HidppModel::onReport(HID::VirtualDevice &device, std::size_t, const std::vector<uint8_t> &report)
{
    // The sink lives only for this call, so receive() must not keep a reference to it.
    DeviceSink sink(device);
    receive(report, sink);
}

void HidppModel::receive(const std::vector<uint8_t> &report, Sink &sink)
{
    std::vector<Output> outputs;
    Knobs knobs;
    unsigned number;
    std::optional<FeatureCall> call;
    bool leaves = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        number = ++_requests;
        if (!_online)
            return;
        knobs = _knobs;
        call = featureCall(report);
        leaves = knobs.leaveAt.contains(number, call);
        if (leaves) {
            // For good: an "arrive" or "switch-on" event brings it back.
            _online = false;
            _knobs.leaveAt = RequestSet();
        } else
            outputs = handle(report);
    }
    if (leaves) {
        if (knobs.leaving == Leaving::Unplugged)
            sink.unplug();
        return;
    }
    for (Output &output : outputs) {
        if (output.answer)
            sendAnswer(report, std::move(output.report), number, call, knobs, sink);
        else if (output.tag)
            sink.sendWithdrawable(std::move(output.report), knobs.latency + output.delay, output.tag);
        else
            sink.send(std::move(output.report), knobs.latency + output.delay);
    }
}

void HidppModel::sendAnswer(const std::vector<uint8_t> &request, std::vector<uint8_t> answer,
                            unsigned number, const std::optional<FeatureCall> &call,
                            const Knobs &knobs, Sink &sink) const
{
    if (knobs.drop.contains(number, call) || answer.size() < 4 || request.size() < 4)
        return;
    const bool errorLike = hidpp10Requests();
    for (unsigned i = 0; i < knobs.interleave; ++i) {
        std::vector<uint8_t> noise;
        switch (i % 3) {
        case 0: // an event of the same feature (or a HID++ 1.0 connection notice)
            if (errorLike)
                noise = {0x10, 0x01, 0x41, 0x04, 0x00, 0x00, 0x00};
            else {
                noise.assign(answer.size(), 0);
                noise[0] = answer[0];
                noise[1] = answer[1];
                noise[2] = answer[2];
            }
            break;
        case 1: // the same answer from another device
            noise = answer;
            noise[1] = answer[1] == 0xFF ? 0x01 : 0xFF;
            break;
        default: // an error message for someone else's request
            if (errorLike)
                noise = {0x10, request[1], 0x8F, request[2], uint8_t(request[3] ^ 0x01), 0x02, 0x00};
            else
                noise = {0x10, request[1], 0xFF, request[2],
                         uint8_t((request[3] & 0xF0) | ((request[3] + 1) & 0x0F)), 0x01, 0x00};
            break;
        }
        sink.send(std::move(noise), knobs.latency);
    }
    if (knobs.shortAnswer.contains(number, call)) {
        answer.resize(reportLength(Short));
        answer[0] = reportID(Short);
    }
    if (knobs.wrongReportID.contains(number, call))
        answer[0] = NoHIDPPReportID;
    if (knobs.wrongLength.contains(number, call))
        answer.pop_back();
    const auto late = knobs.late.contains(number, call) ? knobs.lateBy : std::chrono::milliseconds(0);
    sink.send(std::move(answer), knobs.latency + late);
}

bool HidppModel::hidpp10Requests() const { return false; }

std::optional<FeatureCall> HidppModel::featureCall(const std::vector<uint8_t> &) const
{
    return std::nullopt;
}

void HidppModel::setKnobs(const Knobs &knobs)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _knobs = knobs;
}

Knobs HidppModel::knobs() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _knobs;
}

void HidppModel::setOnline(bool online)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _online = online;
}

bool HidppModel::online() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _online;
}

unsigned HidppModel::requestCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

void HidppModel::setReportTypes(uint8_t types)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _report_types = types;
}

uint8_t HidppModel::reportTypes() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _report_types;
}

// With Short and Long supported, a short request wanting 3 bytes gets Short (7 - 4 = 3), and one
// wanting 5 gets Long. If nothing fits, the largest supported type is used, even one smaller than
// the request's. With no types at all it falls back to the request's own type, or Short.
uint8_t HidppModel::answerType(uint8_t requestType, std::size_t wanted) const
{
    uint8_t largest = 0;
    for (uint8_t type : AllTypes) {
        if (!(_report_types & type))
            continue;
        largest = type;
        if (type >= requestType && reportLength(type) - 4 >= wanted)
            return type;
    }
    if (largest)
        return largest;
    return requestType ? requestType : uint8_t(Short);
}

std::size_t HidppModel::capacityFor(const std::vector<uint8_t> &request, std::size_t wanted) const
{
    return reportLength(answerType(typeOf(request[0]), wanted)) - 4;
}

std::vector<uint8_t> HidppModel::frame(const std::vector<uint8_t> &request, uint8_t byte2,
                                       uint8_t byte3, const std::vector<uint8_t> &params) const
{
    const uint8_t type = answerType(typeOf(request[0]), params.size());
    std::vector<uint8_t> report(reportLength(type), 0);
    report[0] = reportID(type);
    report[1] = request[1];
    report[2] = byte2;
    report[3] = byte3;
    std::copy_n(params.begin(), std::min(params.size(), report.size() - 4), report.begin() + 4);
    return report;
}

std::vector<uint8_t> HidppModel::notification(uint8_t deviceIndex, uint8_t byte2, uint8_t byte3,
                                              const std::vector<uint8_t> &params) const
{
    // Asking for more than any type holds gives the largest supported one.
    const uint8_t type = answerType(Short, 61);
    // A made-up request of the largest type keeps frame() from choosing a smaller one when the
    // parameters are few.
    const std::vector<uint8_t> request = {reportID(type), deviceIndex, 0, 0};
    return frame(request, byte2, byte3, params);
}

} // namespace sim
