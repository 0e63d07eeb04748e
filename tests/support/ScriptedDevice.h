#pragma once

// A virtual HID++ device that plays a scripted exchange: each request the
// test expects, in order, with the input reports that answer it.
//
//   #include "support/ScriptedDevice.h"
//
//   ScriptedDevice dev;                      // on the bus as dev.path()
//   dev.expect(wire::probeRequest(), {wire::probeAnswer(0xFF, 4, 2)});
//   HIDPP::SimpleDispatcher dispatcher(dev.path().c_str());
//   HIDPP20::Device device(&dispatcher, HIDPP::DeviceIndex::Direct);
//
// A write that is not the next expected request fails the test at once,
// naming the bytes written and the bytes expected; the device stays silent
// from then on, so the caller times out instead of reading a wrong answer.
// Expected requests still unwritten when the device is destroyed fail the
// test too. An empty answer leaves the request unanswered.
//
// Reads that find nothing return at once (VirtualDevice::setImmediateTimeouts).
// The device carries a short (0x10) and a long (0x11) HID++ collection on
// page 0xFF00 unless given other collections; all input goes through the
// first collection that opens.
//
// For answers that do not depend on what is written (floods, unsolicited
// reports, timing), QueuedAnswerDevice is the clearer fake.

#include "BusDevice.h"

#include "hid/virtual/VirtualDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ScriptedDevice
{
public:
    using Bytes = std::vector<uint8_t>;

    ScriptedDevice();
    explicit ScriptedDevice(std::vector<HID::VirtualCollection> collections);
    ScriptedDevice(const ScriptedDevice &) = delete;
    ScriptedDevice &operator=(const ScriptedDevice &) = delete;
    ~ScriptedDevice();

    const std::string &path() const { return _device->path(); }
    HID::VirtualDevice &device() { return _device->device(); }

    // When `request` is the next report written, answers it with `reports`.
    ScriptedDevice &expect(Bytes request, std::vector<Bytes> reports = {});

    // Every report written so far, in order, expected or not.
    std::vector<Bytes> written() const;
    // Expected requests not yet written.
    std::size_t pending() const;

    // The bytes as "10 ff 00 11 00 00 00", for messages.
    static std::string hex(const Bytes &bytes);

private:
    struct Model;

    std::shared_ptr<Model> _model;
    std::unique_ptr<BusDevice> _device;
};
