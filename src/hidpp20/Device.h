#pragma once

#include "hidpp/Device.h"
#include "hidpp/Dispatcher.h"
#include "hidpp/Parameters.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace HIDPP20 {

// A HID++ 2.0 device; call is the one function call every feature client is
// built on (callFeature is the same with vectors). One object serves one
// operation: once a call has timed out (the device switched off, or its link
// is down), later calls fail at once with SilentDevice and write nothing, so
// that an operation on a device that left waits out one time limit, not one
// per request. Only calls made inside a CleanUp scope are still sent.
class Device : public HIDPP::Device
{
public:
    // Software id of the feature calls to a device none of whose requests
    // timed out lately (the probe uses 1); after a time-out the dispatcher
    // picks others for a while (HIDPP::Dispatcher::softwareIDFor).
    static constexpr unsigned int softwareID = 7;

    // A call refused without being sent, because an earlier one timed out;
    // its text is that time-out's.
    class SilentDevice : public HIDPP::Dispatcher::TimeoutError
    {
    public:
        explicit SilentDevice(std::shared_ptr<const std::string> reason) : _reason(std::move(reason)) {}
        const char *what() const noexcept override { return _reason->c_str(); }

    private:
        std::shared_ptr<const std::string> _reason;
    };

    // The time all the calls of a CleanUp scope share once the device has
    // timed out: enough for a device that is still there, short enough that
    // an operation on one that left ends soon after its time-out.
    static constexpr std::chrono::milliseconds CleanUpTime{500};

    // Marks the calls made while it lives as the operation's way out (such
    // as switching a mode off again): they are sent even after a time-out,
    // each once, within CleanUpTime together (without waiting at all when
    // the receiver reported the link down); after a call of the scope times
    // out, the scope's later calls fail at once.
    class CleanUp
    {
    public:
        explicit CleanUp(Device &device);
        ~CleanUp();
        CleanUp(const CleanUp &) = delete;
        CleanUp &operator=(const CleanUp &) = delete;

    private:
        Device &_device;
        bool _outer;
    };

    // Throw HIDPP::Device::InvalidProtocolVersion below version 2. A paired
    // index may name its receiver, probed already (see HIDPP::Device).
    Device(HIDPP::Dispatcher *dispatcher, HIDPP::DeviceIndex index,
           HIDPP10::IReceiver *receiver = nullptr);
    explicit Device(HIDPP::Device &&device);

    // Calls `function` of the feature at `featureIndex` and returns the whole
    // parameter area of the answer (3, 16 or 60 bytes, trailing zeros
    // included). Request and answer live in fixed storage: a call allocates
    // nothing (but for the debug lines when they are on). `timeout` in ms,
    // negative for none. Throws std::logic_error "Parameters too long" when
    // no supported report holds the parameters.
    //
    //   const HIDPP::Parameters r = device.call(index, function, {0x01, 0x02}, timeout);
    HIDPP::Parameters call(uint8_t featureIndex, unsigned int function,
                           const HIDPP::Parameters &params, int timeout)
    {
        return call(featureIndex, function, params.data(), params.size(), timeout);
    }
    HIDPP::Parameters call(uint8_t featureIndex, unsigned int function, const uint8_t *params,
                           std::size_t count, int timeout);

    // call(), with the parameters and the answer in vectors.
    std::vector<uint8_t> callFeature(uint8_t featureIndex, unsigned int function,
                                     std::vector<uint8_t>::const_iterator paramsFirst,
                                     std::vector<uint8_t>::const_iterator paramsLast,
                                     int timeout);
    std::vector<uint8_t> callFeature(uint8_t featureIndex, unsigned int function,
                                     std::vector<uint8_t> params, int timeout);

    // Whether a call has timed out: later calls outside a CleanUp fail at once.
    bool timedOut() const { return _timed_out; }
    // From now on every call asks the device, whatever came before: for a
    // tool that tries each function of a device on its own (recording it),
    // where one that goes unanswered says nothing of the next.
    void keepAskingAfterTimeouts() { _keep_asking = true; }

private:
    using Clock = std::chrono::steady_clock;

    // The time limit the next call may wait, or nothing when it must fail
    // at once.
    std::optional<int> callTimeout(int timeout) const;

    bool _keep_asking = false;
    bool _timed_out = false;
    std::shared_ptr<const std::string> _time_out_reason;
    bool _link_down = false; // the time-out was the receiver's word
    bool _cleaning_up = false;
    bool _clean_up_timed_out = false;
    std::optional<Clock::time_point> _clean_up_deadline;
};

} // namespace HIDPP20
