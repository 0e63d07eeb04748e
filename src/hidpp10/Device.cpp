/*
 * Reads and writes HID++ 1.0 registers and sends data packets to one device. readRegister and
 * writeRegister pick the short or long form by vector size and go through a thin wrapper to
 * exchange, which builds the request, blocks in the dispatcher's call and copies out the answer's
 * parameters. writeDataPacket goes around exchange: it sends a bare report and, if asked, waits
 * for a separate acknowledgement notification. Oversized input is rejected with std::logic_error
 * before anything is sent.
 */
#include "hidpp10/Device.h"

#include "hidpp/Dispatcher.h"
#include "hidpp/Report.h"
#include "hidpp10/SubID.h"
#include "hidpp10/WriteError.h"
#include "misc/Log.h"

#include <algorithm>
#include <stdexcept>

namespace HIDPP10 {

using HIDPP::Report;

namespace {

// The parameter bytes of a Short and a Long report: 7 - 4 = 3 and 20 - 4 = 16.
constexpr std::size_t ShortRegisterSize = 3;
constexpr std::size_t LongRegisterSize = 16;

} // namespace

Device::Device(HIDPP::Dispatcher *dispatcher, HIDPP::DeviceIndex index)
    : Device(HIDPP::Device(dispatcher, index))
{
}

Device::Device(HIDPP::Device &&device) : HIDPP::Device(std::move(device))
{
    // The comparison is exact: a device reporting anything but 1.0 cannot be constructed as this
    // class.
    if (protocolVersion() != std::make_tuple(1u, 0u))
        throw InvalidProtocolVersion(protocolVersion());
}

void Device::readRegister(uint8_t address, const std::vector<uint8_t> *params,
                          std::vector<uint8_t> &results, int timeout)
{
    if (results.size() > LongRegisterSize)
        throw std::logic_error("Register too long");
    // The incoming size of results only selects the form: 0 to 3 bytes read a short register, 4 to
    // 16 a long one. The contents are then replaced by the answer's full parameter area, so a
    // vector of 5 comes back with 16 bytes.
    const bool isLong = results.size() > ShortRegisterSize;
    Log debug = Log::debug("register");
    debug.printf(isLong ? "Getting long register 0x%02hhx\n" : "Getting short register 0x%02hhx\n",
                 address);
    if (params)
        debug.printBytes("Parameters:", params->begin(), params->end());
    if (isLong)
        readLongRegister(address, params, &results, timeout);
    else
        readShortRegister(address, params, &results, timeout);
    debug.printBytes("Results:", results.begin(), results.end());
}

void Device::writeRegister(uint8_t address, const std::vector<uint8_t> &params,
                           std::vector<uint8_t> *results, int timeout)
{
    if (params.size() > LongRegisterSize)
        throw std::logic_error("Register too long");
    // Five bytes go out as a long write with the other 11 left zero. Either form is answered by a
    // short report, so results receives 3 bytes.
    const bool isLong = params.size() > ShortRegisterSize;
    Log debug = Log::debug("register");
    debug.printf(isLong ? "Setting long register 0x%02hhx\n" : "Setting short register 0x%02hhx\n",
                 address);
    debug.printBytes("Parameters:", params.begin(), params.end());
    if (isLong)
        writeLongRegister(address, &params, results, timeout);
    else
        writeShortRegister(address, &params, results, timeout);
    if (results)
        debug.printBytes("Results:", results->begin(), results->end());
}

void Device::writeShortRegister(uint8_t address, const std::vector<uint8_t> *params,
                                std::vector<uint8_t> *results, int timeout)
{
    exchange(ShortRegisterWrite, address, params, results, timeout);
}

void Device::readShortRegister(uint8_t address, const std::vector<uint8_t> *params,
                               std::vector<uint8_t> *results, int timeout)
{
    exchange(ShortRegisterRead, address, params, results, timeout);
}

void Device::writeLongRegister(uint8_t address, const std::vector<uint8_t> *params,
                               std::vector<uint8_t> *results, int timeout)
{
    exchange(LongRegisterWrite, address, params, results, timeout);
}

void Device::readLongRegister(uint8_t address, const std::vector<uint8_t> *params,
                              std::vector<uint8_t> *results, int timeout)
{
    exchange(LongRegisterRead, address, params, results, timeout);
}

void Device::exchange(uint8_t subID, uint8_t address, const std::vector<uint8_t> *params,
                      std::vector<uint8_t> *results, int timeout)
{
    // Only a long write travels in a long report; a long read is asked for
    // in a short one and answered in a long one.
    const auto requestType = subID == LongRegisterWrite ? Report::Type::Long : Report::Type::Short;
    const auto responseType = subID == LongRegisterRead ? Report::Type::Long : Report::Type::Short;
    Report request(requestType, deviceIndex(), subID, address);
    if (params) {
        // A long read takes at most 3 parameter bytes, because its request is a short report.
        // Without this check the copy would run past the parameter area.
        if (params->size() > Report::parameterLength(requestType))
            throw std::logic_error("Register too long");
        std::copy(params->begin(), params->end(), request.parametersBegin());
    }
    Report response = dispatcher()->call(std::move(request), timeout);
    // The type has to be checked here because a response can match on sub id and address and still
    // have another length; after it, results gets exactly 3 or 16 bytes.
    if (response.type() != responseType)
        throw std::runtime_error("Invalid result length");
    if (results)
        results->assign(response.parametersBegin(), response.parametersEnd());
}

void Device::writeDataPacket(uint8_t subID, uint8_t sequence,
                             std::vector<uint8_t>::const_iterator first,
                             std::vector<uint8_t>::const_iterator last, bool waitForAck)
{
    // Fewer than 16 bytes are accepted, and the rest of the packet stays zero.
    if (last - first > static_cast<std::ptrdiff_t>(Report::parameterLength(Report::Type::Long)))
        throw std::logic_error("Data packet too long");
    Log debug = Log::debug("data");
    debug.printf("Sending data packet %hhu\n", sequence);
    debug.printBytes("Data packet", first, last);
    Report packet(Report::Type::Long, deviceIndex(), subID, sequence);
    std::copy(first, last, packet.parametersBegin());
    // Ask for the acknowledgement before sending so that it cannot be missed.
    std::unique_ptr<HIDPP::Dispatcher::AsyncReport> ack;
    if (waitForAck)
        ack = dispatcher()->expectNotification(deviceIndex(), DataPacketAck);
    dispatcher()->sendReport(packet);
    if (!ack)
        return;
    // This wait has no time limit. In the acknowledgement, byte 3 holds the code and the first
    // parameter repeats the sequence number; success needs code 1 together with the number just
    // sent.
    Report answer = ack->wait();
    const uint8_t code = answer.address();
    if (code == 1 && *answer.parametersBegin() == sequence) {
        debug.printf("Data packet %hhu acknowledged\n", sequence);
        return;
    }
    debug.printf("Data packet %hhu: error 0x%02hhx\n", sequence, code);
    throw WriteError(code);
}

} // namespace HIDPP10
