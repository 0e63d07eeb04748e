#include "hidpp/Device.h"

#include "hidpp/Dispatcher.h"
#include "hidpp/Report.h"
#include "hidpp10/Device.h"
#include "hidpp10/Error.h"
#include "hidpp10/IReceiver.h"
#include "misc/Log.h"

#include <sstream>

namespace HIDPP {

bool isPairedIndex(DeviceIndex index)
{
    const auto value = static_cast<uint8_t>(index);
    return value >= 1 && value <= 6;
}

Device::InvalidProtocolVersion::InvalidProtocolVersion(std::tuple<unsigned int, unsigned int> version)
{
    std::ostringstream text;
    text << "Invalid protocol version: " << std::get<0>(version) << "." << std::get<1>(version);
    _message = text.str();
}

Device::Device(Dispatcher *dispatcher, DeviceIndex index)
    : _dispatcher(dispatcher), _index(index)
{
    if (isPairedIndex(index)) {
        readPairedIdentity();
    }
    else {
        _product_id = dispatcher->productID();
        _name = dispatcher->name();
    }
    probeProtocolVersion();
}

void Device::readPairedIdentity()
{
    // The receiver must answer as HID++ 1.0; its own construction errors
    // (time-out, wrong version) pass through untouched.
    HIDPP10::Device receiver(_dispatcher, DeviceIndex::Direct);
    HIDPP10::IReceiver ireceiver(&receiver);
    const unsigned slot = static_cast<uint8_t>(_index) - 1;
    try {
        HIDPP10::IReceiver::PairedIdentity identity = ireceiver.readPairedIdentity(slot);
        _product_id = identity.wirelessProductID;
        _name = std::move(identity.name);
    }
    catch (const HIDPP10::Error &e) {
        // The pairing register answers "invalid value" for an empty slot.
        if (e.errorCode() == HIDPP10::Error::InvalidValue)
            throw HIDPP10::Error(HIDPP10::Error::UnknownDevice);
        Log::error() << "Error while asking receiver for infos: " << e.what() << std::endl;
        throw;
    }
}

void Device::probeProtocolVersion()
{
    // Every dispatcher carries at least one type; findType(0) is the first.
    const auto type = _dispatcher->reportInfo().findType(0);
    if (!type)
        throw Dispatcher::NoHIDPPReportException();
    // Root feature (index 0), function 1: protocol version; software id 1.
    Report request(*type, _index, 0x00, 1, 1);
    const int timeout = isPairedIndex(_index) ? PairedProbeTimeout : ProbeTimeout;
    try {
        Report answer = _dispatcher->call(std::move(request), timeout);
        auto params = answer.parametersBegin();
        _major = params[0];
        _minor = params[1];
    }
    catch (const HIDPP10::Error &e) {
        // A HID++ 1.0 device rejects the 2.0 request as an unknown sub ID.
        if (e.errorCode() != HIDPP10::Error::InvalidSubID)
            throw;
        _major = 1;
        _minor = 0;
    }
}

} // namespace HIDPP
