#pragma once

// Faults at the transport, in front of a device model on the virtual bus:
// a write that fails, a device removed from the bus in the middle of a
// request (after the request was written, before its answer), and a flood of
// unrelated reports before every answer.
//
//   auto model = std::make_shared<FaultyModel>(std::make_shared<sim::Hidpp20Device>(config));
//   model->inject(FaultyModel::Fault::WriteFails, {0x04, -1, 2});  // 2nd request to feature 4
//   model->setFlood(300);

#include "hid/virtual/VirtualBus.h"
#include "hid/virtual/VirtualDevice.h"
#include "sim/HidppModel.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

class FaultyModel : public HID::VirtualDeviceModel
{
public:
    enum class Fault
    {
        None,
        WriteFails,
        RemovedMidRequest,
    };

    // Which request the fault hits: the `occurrence`-th (from 1) whose device
    // index, byte 2 (feature index or sub id) and function match; -1 matches
    // anything.
    struct Trigger
    {
        int feature = -1;
        int function = -1;
        unsigned occurrence = 1;
        int index = -1;
    };

    // `model` may be null: a device that only floods.
    explicit FaultyModel(std::shared_ptr<sim::HidppModel> model) : _model(std::move(model)) {}

    void inject(Fault fault, Trigger trigger)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _fault = fault;
        _trigger = trigger;
        _seen = 0;
        _fired = false;
    }
    // Unrelated reports queued before the model's answer to every request.
    void setFlood(unsigned reports)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _flood = reports;
    }
    bool fired() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _fired;
    }

    void onReport(HID::VirtualDevice &device, std::size_t, const std::vector<uint8_t> &request) override
    {
        Fault fault = Fault::None;
        unsigned flood;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_fault != Fault::None && !_fired && matches(request) && ++_seen == _trigger.occurrence) {
                fault = _fault;
                _fired = true;
            }
            flood = _flood;
        }
        if (fault == Fault::WriteFails)
            throw std::system_error(EIO, std::generic_category(), "injected write failure");
        if (fault == Fault::RemovedMidRequest) {
            HID::VirtualBus::instance().remove(device.path());
            return;
        }
        for (unsigned i = 0; i < flood; ++i)
            device.queueInput(unrelated(request, i));
        if (_model) {
            DeviceSink sink(device);
            _model->receive(request, sink);
        }
    }

    // The i-th kind of report that answers no request of the caller.
    static std::vector<uint8_t> unrelated(const std::vector<uint8_t> &request, unsigned i)
    {
        const uint8_t index = request.size() > 1 ? request[1] : 0xFF;
        const uint8_t byte2 = request.size() > 2 ? request[2] : 0;
        const uint8_t byte3 = request.size() > 3 ? request[3] : 0;
        const uint8_t otherIndex = index == 0x03 ? 0x04 : 0x03;
        const uint8_t otherSoftwareID = uint8_t((byte3 & 0xF0) | ((byte3 + 1) & 0x0F));
        switch (i % 7) {
        case 0: // the same answer from another device
            return {0x11, otherIndex, byte2, byte3, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        case 1: // an answer to another caller's request (other software id)
            return {0x10, index, byte2, otherSoftwareID, 1, 2, 3};
        case 2: // a HID++ 2.0 error message about that request
            return {0x11, index, 0xFF, byte2, otherSoftwareID, 0x05, 0x01, 0, 0, 0,
                    0,    0,     0,    0,     0,               0,    0,    0, 0, 0};
        case 3: // a HID++ 1.0 error message about another register
            return {0x10, index, 0x8F, uint8_t(byte2 ^ 0x01), byte3, 0x02, 0};
        case 4: // no HID++ report
            return {0x05, 1, 2, 3};
        case 5: // a long report one byte short
            return std::vector<uint8_t>(19, 0x11);
        default: // a notification of another feature
            return {0x10, index, uint8_t(byte2 ^ 0x80), 0x00, 0, 0, 0};
        }
    }

private:
    class DeviceSink : public sim::HidppModel::Sink
    {
    public:
        explicit DeviceSink(HID::VirtualDevice &device) : _device(device) {}
        void send(std::vector<uint8_t> report, std::chrono::milliseconds delay) override
        {
            _device.queueInput(std::move(report), delay);
        }

    private:
        HID::VirtualDevice &_device;
    };

    bool matches(const std::vector<uint8_t> &request) const
    {
        if (request.size() < 4)
            return false;
        return (_trigger.index < 0 || request[1] == _trigger.index) &&
               (_trigger.feature < 0 || request[2] == _trigger.feature) &&
               (_trigger.function < 0 || (request[3] >> 4) == _trigger.function);
    }

    std::shared_ptr<sim::HidppModel> _model;
    mutable std::mutex _mutex;
    Fault _fault = Fault::None;
    Trigger _trigger;
    unsigned _seen = 0;
    bool _fired = false;
    unsigned _flood = 0;
};
