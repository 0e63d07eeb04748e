#include "hidpp/Device.h"

#include "hidpp/Dispatcher.h"
#include "hidpp/Report.h"
#include "hidpp10/Device.h"
#include "hidpp10/Error.h"
#include "hidpp10/IReceiver.h"
#include "hidpp20/Error.h"
#include "misc/Log.h"

#include <optional>
#include <sstream>

namespace HIDPP {

bool isPairedIndex(DeviceIndex index)
{
    const auto value = static_cast<uint8_t>(index);
    return value >= FirstPairedIndex && value <= LastPairedIndex;
}

Device::InvalidProtocolVersion::InvalidProtocolVersion(std::tuple<unsigned int, unsigned int> version)
{
    std::ostringstream text;
    text << "Invalid protocol version: " << std::get<0>(version) << "." << std::get<1>(version);
    _message = text.str();
}

Device::Device(Dispatcher *dispatcher, DeviceIndex index, HIDPP10::IReceiver *receiver)
    : _dispatcher(dispatcher), _index(index)
{
    if (isPairedIndex(index)) {
        if (receiver) {
            readPairedIdentity(*receiver);
        }
        else {
            // The receiver must answer as HID++ 1.0; its own construction
            // errors (time-out, wrong version) pass through untouched.
            HIDPP10::Device probed(_dispatcher, DeviceIndex::Direct);
            HIDPP10::IReceiver ireceiver(&probed);
            readPairedIdentity(ireceiver);
        }
    }
    else {
        _product_id = dispatcher->productID();
        _name = dispatcher->name();
    }
    probeProtocolVersion();
}

void Device::readPairedIdentity(HIDPP10::IReceiver &ireceiver)
{
    const unsigned slot = static_cast<uint8_t>(_index) - 1;
    try {
        HIDPP10::IReceiver::PairedIdentity identity = ireceiver.readPairedIdentity(slot);
        _product_id = identity.wirelessProductID;
        _name = std::move(identity.name);
    }
    catch (const HIDPP10::Error &e) {
        // The pairing register answers "invalid value" for an empty slot.
        if (e.errorCode() == HIDPP10::Error::InvalidValue) {
            if (readReportedIdentity(ireceiver))
                return;
            throw HIDPP10::Error(HIDPP10::Error::UnknownDevice);
        }
        Log::error() << "Error while asking receiver for infos: " << e.what() << std::endl;
        throw;
    }
}

bool Device::readReportedIdentity(HIDPP10::IReceiver &ireceiver)
{
    // A device beyond the pairing slots need not be in the pairing register;
    // the receiver's connection notification still names its product.
    if (static_cast<uint8_t>(_index) <= HIDPP10::IReceiver::MaxSlots)
        return false;
    const std::optional<HIDPP10::IReceiver::Connection> connection = ireceiver.reportedConnection(_index);
    if (!connection)
        return false;
    _product_id = connection->wirelessProductID;
    _name.clear();
    return true;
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
    // A receiver's refusal is its normal answer: taken without an exception.
    const Report answer = _dispatcher->callForAnswer(std::move(request), timeout);
    uint8_t errorCode;
    std::vector<uint8_t> data;
    if (answer.isHIDPP10Error(nullptr, nullptr, &errorCode)) {
        // A HID++ 1.0 device rejects the 2.0 request as an unknown sub ID.
        if (errorCode != HIDPP10::Error::InvalidSubID)
            throw HIDPP10::Error(errorCode);
        _major = 1;
        _minor = 0;
        return;
    }
    if (answer.isHIDPP20Error(nullptr, nullptr, nullptr, &errorCode, &data))
        throw HIDPP20::Error(errorCode, std::move(data));
    _major = answer.parametersBegin()[0];
    _minor = answer.parametersBegin()[1];
}

} // namespace HIDPP
