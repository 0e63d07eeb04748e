#pragma once

// A virtual HID++ device that answers writes from a queue of canned answers
// and logs every report written to it.
//
//   #include "support/QueuedAnswerDevice.h"
//
//   QueuedAnswerDevice dev;                  // on the bus as dev.path()
//   dev.queueAnswer({{0x10, 0xFF, 0x00, 0x10, 0x04, 0x02, 0x00}});
//   HIDPP::SimpleDispatcher dispatcher(dev.path().c_str());
//   HIDPP::Report response = dispatcher.sendRequest(std::move(request))->wait(1000);
//   EXPECT_EQ(dev.written().at(0), expectedBytes);
//
// Each write pops the next answer (a list of input reports, possibly empty)
// and queues its reports at once; when no answer is left the device stays
// silent. queueUnsolicited() adds reports nobody asked for. All input goes
// through the first collection that opens, so reports of any id arrive in
// the order they were queued. By default reads
// that find nothing return at once (VirtualDevice::setImmediateTimeouts), so
// no test sleeps through a time limit; pass false to get real time limits.
// The device carries a short (0x10) and a long (0x11) HID++ collection on page
// 0xFF00 unless given other collections, and leaves the bus when destroyed.
//
// Where each answer belongs to one request (probes, registers, feature
// calls), ScriptedDevice is the clearer fake: it checks what is written.

#include "BusDevice.h"

#include "hid/virtual/VirtualDevice.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QueuedAnswerDevice
{
public:
    using Bytes = std::vector<uint8_t>;

    explicit QueuedAnswerDevice(bool immediateTimeouts = true);
    QueuedAnswerDevice(std::vector<HID::VirtualCollection> collections, bool immediateTimeouts);
    QueuedAnswerDevice(const QueuedAnswerDevice &) = delete;
    QueuedAnswerDevice &operator=(const QueuedAnswerDevice &) = delete;
    ~QueuedAnswerDevice();

    const std::string &path() const { return _device->path(); }
    HID::VirtualDevice &device() { return _device->device(); }

    // The input reports sent in reply to the next write not yet answered.
    void queueAnswer(std::vector<Bytes> reports);
    // An input report readable after `delay`, whatever is written.
    void queueUnsolicited(Bytes report,
                          std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    // Every report written so far, in order.
    std::vector<Bytes> written() const;
    // Answers queued but not yet used.
    std::size_t pendingAnswers() const;

private:
    struct Model;

    std::shared_ptr<Model> _model;
    std::unique_ptr<BusDevice> _device;
    std::size_t _input_collection = 0;
};
