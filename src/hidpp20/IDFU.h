#pragma once

#include "hidpp/DeviceIndex.h"
#include "hidpp/Dispatcher.h"
#include "hidpp20/FeatureClient.h"

#include <cstdint>
#include <vector>

namespace HIDPP {
class Dispatcher;
}

namespace HIDPP20 {

// Feature 0x00D0: the firmware-update channel. write() sends one packet and,
// when the device asks to wait, waits for its status notification.
class IDFU : public FeatureClient
{
public:
    static constexpr uint16_t ID = 0x00D0;

    enum ResultStatus : uint32_t
    {
        Success = 0,
        Pending = 1, // only inside write()
        Failure = 2,
    };

    // Notifications waited for after a "wait" answer.
    static constexpr int WaitAttempts = 3;

    explicit IDFU(Device *device);

    // Sends [first, last) to `function`; `timeout` (ms) bounds each wait for
    // a notification. `status` receives the last packet status examined.
    ResultStatus write(uint32_t function, std::vector<uint8_t>::const_iterator first,
                       std::vector<uint8_t>::const_iterator last, int32_t timeout,
                       uint8_t &status);

    // The packet status of a parameter area (byte 4, bit 7 cleared) and its
    // meaning. Throws std::runtime_error when the area is too short.
    static ResultStatus parseStatus(const uint8_t *first,
                                    const uint8_t *last, uint8_t &status);

private:
    // The status notifications that follow a pending write, on one handle.
    static ResultStatus waitStatus(HIDPP::Dispatcher::AsyncReport &notification, int timeout, uint8_t &status);

    Device *_device;
};

} // namespace HIDPP20
