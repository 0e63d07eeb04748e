#pragma once

#include "sim/HidppModel.h"

namespace sim {

// An older device that speaks HID++ 1.0 only, as it answers when paired to a
// receiver: every HID++ 2.0 request (the protocol-version query among them)
// gets the HID++ 1.0 error message "invalid sub ID" naming the request's
// bytes 2 and 3, and every register access "invalid address".
class Hidpp10Device : public HidppModel
{
public:
    static constexpr uint8_t InvalidSubID = 1;
    static constexpr uint8_t InvalidAddress = 2;

    explicit Hidpp10Device(uint8_t reportTypes = Short | Long);

protected:
    std::vector<Output> handle(const std::vector<uint8_t> &request) override;
    bool hidpp10Requests() const override { return true; }
};

} // namespace sim
