/*
 * Turns register reads, register writes and data packets into HID++ 1.0 reports and checks what
 * comes back. The register methods, whether they take pointers or vectors, all end in exchange(),
 * which derives both report sizes from the sub id, sends through the dispatcher's call() and
 * rejects an answer of the other size. The layers above it pick short or long by byte count, write
 * the debug lines and copy the answer into the caller's vector. Data packets bypass that path:
 * they go out as plain reports, and their acknowledgement comes back as a separate notification.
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

// Delegates to the other constructor, so that the version check stands in one place.
Device::Device(HIDPP::Dispatcher *dispatcher, HIDPP::DeviceIndex index)
    : Device(HIDPP::Device(dispatcher, index))
{
}

Device::Device(HIDPP::Device &&device) : HIDPP::Device(std::move(device))
{
    // The whole pair has to match, so a 2.0 device is refused here as well.
    if (protocolVersion() != std::make_tuple(1u, 0u))
        throw InvalidProtocolVersion(protocolVersion());
}

HIDPP::Parameters Device::getRegister(RegisterSize size, uint8_t address, const uint8_t *params,
                                      std::size_t count, int timeout)
{
    const bool isLong = size == RegisterSize::Long;
    Log debug = Log::debug("register");
    debug.printf(isLong ? "Getting long register 0x%02hhx\n" : "Getting short register 0x%02hhx\n",
                 address);
    if (count)
        debug.printBytes("Parameters:", params, params + count);
    const HIDPP::Parameters results =
        exchange(isLong ? LongRegisterRead : ShortRegisterRead, address, params, count, timeout);
    debug.printBytes("Results:", results.begin(), results.end());
    return results;
}

HIDPP::Parameters Device::setRegister(uint8_t address, const uint8_t *params, std::size_t count,
                                      int timeout)
{
    // Checked before the size is chosen: 3 bytes go out short, 4 to 16 long, and 17 throw before
    // anything is sent.
    if (count > LongRegisterLength)
        throw std::logic_error("Register too long");
    const bool isLong = count > ShortRegisterLength;
    Log debug = Log::debug("register");
    debug.printf(isLong ? "Setting long register 0x%02hhx\n" : "Setting short register 0x%02hhx\n",
                 address);
    debug.printBytes("Parameters:", params, params + count);
    return exchange(isLong ? LongRegisterWrite : ShortRegisterWrite, address, params, count, timeout);
}

void Device::readRegister(uint8_t address, const std::vector<uint8_t> *params,
                          std::vector<uint8_t> &results, int timeout)
{
    if (results.size() > LongRegisterLength)
        throw std::logic_error("Register too long");
    // The size on entry is only a request: an empty vector reads a short register and comes back
    // with 3 bytes, one of 4 reads a long register and comes back with 16. If the read throws, the
    // vector keeps what it had.
    const RegisterSize size =
        results.size() > ShortRegisterLength ? RegisterSize::Long : RegisterSize::Short;
    const HIDPP::Parameters answer = params
        ? getRegister(size, address, params->data(), params->size(), timeout)
        : getRegister(size, address, nullptr, 0, timeout);
    results.assign(answer.begin(), answer.end());
}

void Device::writeRegister(uint8_t address, const std::vector<uint8_t> &params,
                           std::vector<uint8_t> *results, int timeout)
{
    const HIDPP::Parameters answer = setRegister(address, params.data(), params.size(), timeout);
    if (!results)
        return;
    results->assign(answer.begin(), answer.end());
    Log::debug("register").printBytes("Results:", answer.begin(), answer.end());
}

void Device::writeShortRegister(uint8_t address, const std::vector<uint8_t> *params,
                                std::vector<uint8_t> *results, int timeout)
{
    exchangeVectors(ShortRegisterWrite, address, params, results, timeout);
}

void Device::readShortRegister(uint8_t address, const std::vector<uint8_t> *params,
                               std::vector<uint8_t> *results, int timeout)
{
    exchangeVectors(ShortRegisterRead, address, params, results, timeout);
}

void Device::writeLongRegister(uint8_t address, const std::vector<uint8_t> *params,
                               std::vector<uint8_t> *results, int timeout)
{
    exchangeVectors(LongRegisterWrite, address, params, results, timeout);
}

void Device::readLongRegister(uint8_t address, const std::vector<uint8_t> *params,
                              std::vector<uint8_t> *results, int timeout)
{
    exchangeVectors(LongRegisterRead, address, params, results, timeout);
}

HIDPP::Parameters Device::exchange(uint8_t subID, uint8_t address, const uint8_t *params,
                                   std::size_t count, int timeout)
{
    // Only a long write travels in a long report; a long read is asked for
    // in a short one and answered in a long one.
    const auto requestType = subID == LongRegisterWrite ? Report::Type::Long : Report::Type::Short;
    // A long write is acknowledged in a short report, so writers get 3 bytes back whatever they
    // sent.
    const auto responseType = subID == LongRegisterRead ? Report::Type::Long : Report::Type::Short;
    // Guards the copy below, which has no bound of its own. The limit is that of the request, not
    // of the register: 4 parameter bytes are too many even for a long read.
    if (count > Report::parameterLength(requestType))
        throw std::logic_error("Register too long");
    Report request(requestType, deviceIndex(), subID, address);
    // A count of 0 may come with a null pointer; copy_n then touches neither side.
    std::copy_n(params, count, request.parametersBegin());
    const Report response = dispatcher()->call(std::move(request), timeout);
    // Callers index and copy the answer by the size they asked for, so one of the other size must
    // not get through.
    if (response.type() != responseType)
        throw std::runtime_error("Invalid result length");
    return HIDPP::Parameters(response);
}

void Device::exchangeVectors(uint8_t subID, uint8_t address, const std::vector<uint8_t> *params,
                             std::vector<uint8_t> *results, int timeout)
{
    const HIDPP::Parameters answer = params
        ? exchange(subID, address, params->data(), params->size(), timeout)
        : exchange(subID, address, nullptr, 0, timeout);
    // Without a results vector the answer is dropped, but it has still been waited for and its
    // errors thrown.
    if (results)
        results->assign(answer.begin(), answer.end());
}

void Device::writeDataPacket(uint8_t subID, uint8_t sequence,
                             std::vector<uint8_t>::const_iterator first,
                             std::vector<uint8_t>::const_iterator last, bool waitForAck)
{
    // The limit is cast to the signed type of the iterator difference, so that both sides compare
    // as signed; exactly 16 bytes still fit.
    if (last - first > static_cast<std::ptrdiff_t>(Report::parameterLength(Report::Type::Long)))
        throw std::logic_error("Data packet too long");
    Log debug = Log::debug("data");
    debug.printf("Sending data packet %hhu\n", sequence);
    debug.printBytes("Data packet", first, last);
    // The sequence number takes the byte that holds the address in a register request.
    Report packet(Report::Type::Long, deviceIndex(), subID, sequence);
    std::copy(first, last, packet.parametersBegin());
    // Ask for the acknowledgement before sending so that it cannot be missed.
    std::unique_ptr<HIDPP::Dispatcher::AsyncReport> ack;
    if (waitForAck)
        ack = dispatcher()->expectNotification(deviceIndex(), DataPacketAck);
    dispatcher()->sendReport(packet);
    if (!ack)
        return;
    Report answer = ack->wait();
    const uint8_t code = answer.address();
    // The notification was matched by device index and sub id alone, so the sequence it names is
    // compared here. Success takes both code 1 and the sequence just sent; anything else throws
    // with the code received.
    if (code == 1 && *answer.parametersBegin() == sequence) {
        debug.printf("Data packet %hhu acknowledged\n", sequence);
        return;
    }
    debug.printf("Data packet %hhu: error 0x%02hhx\n", sequence, code);
    throw WriteError(code);
}

} // namespace HIDPP10
