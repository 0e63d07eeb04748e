// The HID++ layer over the Win32 backend: requests written to the receiver's
// collections, answers read back through the overlapped reads.
#include "Win32Fixture.h"
#include "hidpp/Device.h"
#include "hidpp/SimpleDispatcher.h"
#include "support/Descriptors.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using Hidpp = Win32Test;

TEST_F(Hidpp, TheProtocolProbeGoesThroughTheWin32Backend)
{
    const std::u16string id = u"USB\\VID_1209&PID_5201&MI_02\\7&1";
    auto paths = addDevice(id, descriptors::receiverHIDPP());
    // A HID++ 2.0 device answering the protocol-version query (root feature,
    // function 1) with version 4.2 and the ping byte echoed.
    emu().onWrite([&](const std::u16string &path, const std::vector<uint8_t> &request) {
        if (request.size() == 7 && request[2] == 0x00 && (request[3] >> 4) == 1)
            emu().deliverInput(path, {0x10, request[1], 0x00, request[3], 4, 2, request[6]});
    });

    HIDPP::SimpleDispatcher dispatcher("USB\\VID_1209&PID_5201&MI_02\\7&1");
    HIDPP::Device device(&dispatcher, HIDPP::Direct);
    EXPECT_EQ(device.protocolVersion(), std::make_tuple(4u, 2u));
    ASSERT_EQ(emu().writes(paths[0]).size(), 1u);
    EXPECT_EQ(emu().writes(paths[0])[0][0], 0x10);
}

} // namespace
