#pragma once

#include "hidpp/DeviceIndex.h"

#include <cstdint>
#include <exception>
#include <string>
#include <tuple>

namespace HIDPP10 {
class IReceiver;
}

namespace HIDPP {

class Dispatcher;

// One HID++ device behind a dispatcher: the dispatcher plus a device index.
// Construction reads the identity (from the HID device, or from the receiver
// for a paired index) and probes the protocol version.
class Device
{
public:
    class InvalidProtocolVersion : public std::exception
    {
    public:
        explicit InvalidProtocolVersion(std::tuple<unsigned int, unsigned int> version);
        const char *what() const noexcept override { return _message.c_str(); }

    private:
        std::string _message;
    };

    // A paired index's identity is read through `receiver`, the receiver on
    // this dispatcher probed already (an enumeration probes it once for all
    // its slots); without one, the receiver is probed here.
    Device(Dispatcher *dispatcher, DeviceIndex index, HIDPP10::IReceiver *receiver = nullptr);

    Dispatcher *dispatcher() const { return _dispatcher; }
    DeviceIndex deviceIndex() const { return _index; }
    uint16_t productID() const { return _product_id; }
    const std::string &name() const { return _name; }
    // (major, minor)
    std::tuple<unsigned int, unsigned int> protocolVersion() const
    {
        return std::make_tuple(_major, _minor);
    }

    // Probe time limits in milliseconds; a paired device answers through the
    // receiver's radio link and gets longer.
    static constexpr int ProbeTimeout = 500;
    static constexpr int PairedProbeTimeout = 2000;

private:
    void readPairedIdentity(HIDPP10::IReceiver &receiver);
    // For a device the pairing register does not know: the product id of
    // its connection notification, and no name. False when there is none.
    bool readReportedIdentity(HIDPP10::IReceiver &receiver);
    void probeProtocolVersion();

    Dispatcher *_dispatcher;
    DeviceIndex _index;
    uint16_t _product_id = 0;
    std::string _name;
    unsigned int _minor = 0;
    unsigned int _major = 0;
};

// True for the indexes of devices paired to a receiver (FirstPairedIndex to
// LastPairedIndex).
bool isPairedIndex(DeviceIndex index);

} // namespace HIDPP
