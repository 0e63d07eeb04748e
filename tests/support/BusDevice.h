#pragma once

// A device on the virtual bus for as long as the object lives: the one way
// tests, benchmarks and fuzz targets put a device there.
//
//   #include "support/BusDevice.h"
//
//   BusDevice dev(std::make_shared<sim::Hidpp20Device>(config));  // HID++ short and long
//   HIDPP::SimpleDispatcher dispatcher(dev.path().c_str());
//
//   BusDevice keyboard(busDeviceInfo("kbd", {sim::Collections::keyboard()}),
//                      std::make_shared<sim::PlainDevice>());
//
// Reads that find nothing return at once unless `immediateTimeouts` is false,
// so a silent device costs a test no waiting. The device leaves the bus when
// the object is destroyed (or earlier, through remove()).
//
// Header only, with nothing but the library below it, so that the benchmark
// and fuzz builds can use it without linking GoogleTest.

#include "hid/virtual/VirtualBus.h"
#include "hid/virtual/VirtualDevice.h"
#include "hid/virtual/VirtualDeviceModel.h"
#include "sim/Collections.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The neutral ids of test devices.
constexpr uint16_t TestVendorID = 0x1209;
constexpr uint16_t TestProductID = 0x5201;

// The HID++ collections most devices carry: short (0x10) and long (0x11)
// reports on page 0xFF00.
inline std::vector<HID::ReportCollection> hidppShortAndLong()
{
    return {sim::Collections::hidppShort(), sim::Collections::hidppLong()};
}

// The collections as a virtual device carries them, every one opening.
inline std::vector<HID::VirtualCollection> openingCollections(std::vector<HID::ReportCollection> collections)
{
    std::vector<HID::VirtualCollection> result;
    for (auto &collection : collections)
        result.push_back({std::move(collection), false});
    return result;
}

// Identity and collections of a test device; an empty name is replaced by a
// unique one ("device-N"). Every collection opens.
inline HID::VirtualDeviceInfo busDeviceInfo(std::string name,
                                            std::vector<HID::ReportCollection> collections = hidppShortAndLong(),
                                            uint16_t productID = TestProductID)
{
    static std::atomic<unsigned> next{1};
    HID::VirtualDeviceInfo info;
    info.name = name.empty() ? "device-" + std::to_string(next++) : std::move(name);
    info.vendorID = TestVendorID;
    info.productID = productID;
    info.manufacturer = "Fjell";
    info.product = info.name;
    info.collections = openingCollections(std::move(collections));
    return info;
}

class BusDevice
{
public:
    BusDevice(HID::VirtualDeviceInfo info, std::shared_ptr<HID::VirtualDeviceModel> model,
              bool immediateTimeouts = true)
        : _device(HID::VirtualBus::instance().add(std::move(info), std::move(model))),
          _path(_device->path())
    {
        _device->setImmediateTimeouts(immediateTimeouts);
    }
    // A device of a unique name with the HID++ short and long collections.
    explicit BusDevice(std::shared_ptr<HID::VirtualDeviceModel> model, bool immediateTimeouts = true)
        : BusDevice(busDeviceInfo(std::string()), std::move(model), immediateTimeouts)
    {
    }
    BusDevice(const BusDevice &) = delete;
    BusDevice &operator=(const BusDevice &) = delete;
    ~BusDevice() { remove(); }

    const std::string &path() const { return _path; }
    HID::VirtualDevice &device() const { return *_device; }
    const std::shared_ptr<HID::VirtualDevice> &shared() const { return _device; }

    // Takes the device off the bus now, if it is still there, and lets go of
    // it. Returns true when nothing else holds it any more: every RawDevice
    // opened on it was closed.
    bool remove()
    {
        if (!_device)
            return true;
        std::weak_ptr<HID::VirtualDevice> watch = _device;
        if (HID::VirtualBus::instance().find(_path) == _device)
            HID::VirtualBus::instance().remove(_path);
        _device.reset();
        return watch.expired();
    }

private:
    std::shared_ptr<HID::VirtualDevice> _device;
    std::string _path;
};
