#pragma once

#include <memory>
#include <string>

namespace HIDPP10 {

class Device;

// Keeps a receiver's wireless notifications (flags 0x000100 of register
// 0x00) on while it lives. The users of one receiver share one count, keyed
// by the dispatcher's device key: the first finds the flags and switches the
// notifications on when they are off, and the last to end writes the flags
// back as the first found them. So one user ending never silences another,
// and the receiver is left as it was found.
//
// The register exchanges go through the device each user was made with,
// which must be usable (its link held) when the user is made and ended.
class WirelessNotifications
{
public:
    // `timeout` for each register exchange, in ms. Throws what the register
    // read or write throws; nothing is counted then.
    WirelessNotifications(Device *receiver, int timeout);
    WirelessNotifications(const WirelessNotifications &) = delete;
    WirelessNotifications &operator=(const WirelessNotifications &) = delete;
    // The last user restores the flags, best effort: the receiver may be gone.
    ~WirelessNotifications();

    // How many users the receiver with this key has now.
    static int users(const std::string &deviceKey);

    // What the users of one receiver share.
    struct Shared;

private:

    Device *_receiver;
    int _timeout;
    std::shared_ptr<Shared> _shared;
};

} // namespace HIDPP10
