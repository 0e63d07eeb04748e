// A device that leaves in the middle of a host operation (switched off, out
// of range): the operation asks it nothing more after the request it left
// at, but for switching the hidden features off again, once; it answers
// with what it had read by then.
#include "SimDevices.h"

#include "native/FailureReason.h"
#include "native/HIDPPWrapper.h"

#include <algorithm>
#include <ostream>
#include <set>
#include <thread>

using namespace TavloNative;
using D = sim::Hidpp20Device;

namespace {

D::Config withProperties()
{
    D::Config c = samples::mouse();
    c.extendedModelID = 9;
    c.properties[{5, 0}] = {'A', 'l', 'p', 'h', 'a'};
    c.properties[{6, 0}] = {'B', 'e', 't', 'a'};
    return c;
}

sim::RequestSet call(uint16_t feature, uint8_t function)
{
    sim::RequestSet set;
    set.feature = feature;
    set.function = function;
    return set;
}

sim::RequestSet request(unsigned number)
{
    sim::RequestSet set;
    set.requests = {number};
    return set;
}

std::shared_ptr<RecordingDevice> leavingAt(const sim::RequestSet &where)
{
    auto device = std::make_shared<RecordingDevice>(withProperties());
    sim::Knobs knobs;
    knobs.leaveAt = where;
    device->setKnobs(knobs);
    return device;
}

// The requests the device received after the one it left at.
std::vector<std::string> stepsAfterLeaving(const RecordingDevice &device, const std::vector<std::string> &upTo)
{
    std::vector<std::string> steps = device.steps();
    auto at = std::find_end(steps.begin(), steps.end(), upTo.begin(), upTo.end());
    EXPECT_NE(at, steps.end()) << "the device never got to its last request";
    return at == steps.end() ? steps : std::vector<std::string>(at + upTo.size(), steps.end());
}

std::shared_ptr<DevicePropertyInfo> update()
{
    auto info = std::make_shared<DevicePropertyInfo>();
    info->DeviceName = HostString(u"Desk");
    info->ModelName1 = HostString(u"abc");
    return info;
}

struct Case
{
    const char *what;
    bool get; // GetDeviceProperty, else UpdateDeviceProperty
    sim::RequestSet where;
    std::vector<std::string> upTo; // the last requests, the leaving one at the end
    bool answer;
};

// Requests of a healthy read: 1 probe, 2-5 hidden features on, then a lookup
// of 0x1806 and a read per property (7, 9, 11).
const Case Cases[] = {
    {"while switching the hidden features on", true, call(D::HiddenFeatures, 1), {"4.0", "4.1"}, false},
    {"at the first property read", true, call(D::DeviceProperty, 5), {"lookup 1806", "5.5"}, false},
    {"at the second property read", true, request(9), {"5.5", "lookup 1806", "5.5"}, true},
    {"at the name write", false, call(D::DeviceProperty, 1), {"5.0", "5.1"}, false},
    {"at the model name write", false, call(D::DeviceProperty, 4), {"lookup 1806", "5.4"}, false},
};

std::ostream &operator<<(std::ostream &out, const Case &c)
{
    return out << c.what;
}

class DeviceLeaves : public SimBus, public ::testing::WithParamInterface<Case>
{
};

TEST_P(DeviceLeaves, NothingMoreIsAskedButTheHiddenFeaturesOff)
{
    const Case &c = GetParam();
    auto device = leavingAt(c.where);
    const HostString path = HostString::FromUtf8(add("leaving", device));
    auto read = std::make_shared<DevicePropertyInfo>();
    const bool answer = c.get ? HIDPPWrapper::GetDeviceProperty(path, 0xFF, read)
                              : HIDPPWrapper::UpdateDeviceProperty(path, 0xFF, update());
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(stepsAfterLeaving(*device, c.upTo), std::vector<std::string>{"lookup 1e00"});
    EXPECT_EQ(LastFailure::get().kind, FailureReason::Kind::Timeout);
    if (c.get && answer) {
        EXPECT_EQ(read->ExtendedModelId, 9);
        EXPECT_TRUE(read->ModelName1.IsNull());
        EXPECT_TRUE(read->ModelName2.IsNull());
    }
}

INSTANTIATE_TEST_SUITE_P(, DeviceLeaves, ::testing::ValuesIn(Cases), [](const auto &info) {
    return std::string(info.param.get ? "Get_" : "Update_") + std::to_string(info.index);
});

// Behind a receiver that reports the link down, the request in flight ends
// at once, without waiting its time limit (these devices do not answer "at
// once" by themselves: a missed link-down report would cost 10 s a request).
TEST_F(SimBus, ALinkReportedDownEndsTheOperationAtOnce)
{
    for (bool get : {true, false}) {
        SCOPED_TRACE(get ? "GetDeviceProperty" : "UpdateDeviceProperty");
        auto device = leavingAt(call(D::DeviceProperty, get ? 5 : 1));
        sim::Receiver::Config c;
        c.maxDevices = 1;
        c.notificationFlags = 0x000100; // wireless notifications on
        sim::Receiver::Pairing pairing;
        pairing.device = device;
        c.slots[0] = pairing;
        const std::string name = get ? "receiver-get" : "receiver-update";
        const HostString path =
            HostString::FromUtf8(add(name, std::make_shared<sim::Receiver>(c), /*immediateTimeouts=*/false));
        const bool answer = get ? HIDPPWrapper::GetDeviceProperty(path, 1, std::make_shared<DevicePropertyInfo>())
                                : HIDPPWrapper::UpdateDeviceProperty(path, 1, update());
        EXPECT_FALSE(answer);
        const FailureReason reason = LastFailure::get();
        EXPECT_EQ(reason.kind, FailureReason::Kind::Timeout);
        // A refused write names the field it refused first.
        EXPECT_EQ(reason.text, get ? "the receiver reports the device's link down"
                                   : "the device name was not written: the receiver reports the device's link "
                                     "down; nothing was written before it");
        EXPECT_EQ(stepsAfterLeaving(*device, {get ? "5.5" : "5.1"}), std::vector<std::string>{"lookup 1e00"});
    }
}

// Devices behind one receiver that time out at once, on several threads:
// each operation keeps its own time-outs, and the devices answer the next
// operations with the software ids those time-outs left them.
class DeviceLeavesThreads : public SimBus
{
};

TEST_F(DeviceLeavesThreads, TimeOutsOfSeveralDevicesAtOnce)
{
    sim::Receiver::Config c;
    c.maxDevices = 6;
    std::vector<std::shared_ptr<RecordingDevice>> devices;
    for (unsigned slot = 0; slot < 6; ++slot) {
        auto device = std::make_shared<RecordingDevice>(withProperties());
        sim::Knobs knobs;
        knobs.drop = call(D::DeviceProperty, 5);
        device->setKnobs(knobs);
        sim::Receiver::Pairing pairing;
        pairing.device = device;
        c.slots[slot] = pairing;
        devices.push_back(device);
    }
    const HostString path = HostString::FromUtf8(add("threads-receiver", std::make_shared<sim::Receiver>(c)));
    std::vector<std::thread> threads;
    std::vector<int> answers(6, -1);
    for (uint8_t index = 1; index <= 6; ++index)
        threads.emplace_back([&, index] {
            for (int round = 0; round < 5; ++round)
                answers[index - 1] = HIDPPWrapper::GetDeviceProperty(path, index, std::make_shared<DevicePropertyInfo>());
        });
    for (std::thread &t : threads)
        t.join();
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(answers[i], 0) << "index " << i + 1;
        // After the first round's time-out the requests carry other software ids.
        std::set<unsigned> ids;
        for (const auto &r : devices[i]->requests())
            if (r[2] != 0 || (r[3] >> 4) != 1) // not the probe
                ids.insert(r[3] & 0x0F);
        EXPECT_GT(ids.size(), 1u) << "index " << i + 1;
        EXPECT_FALSE(ids.count(0) || ids.count(1));
    }
}

// Unplugged at the battery read: the platform's failure, the device off the bus.
TEST_F(SimBus, ADeviceUnpluggedAtARequestFailsWithThePlatformsError)
{
    auto device = std::make_shared<RecordingDevice>(samples::mouse());
    sim::Knobs knobs;
    knobs.leaveAt = call(D::BatteryVoltage, 0);
    knobs.leaving = sim::Leaving::Unplugged;
    device->setKnobs(knobs);
    const std::string path = add("unplugged", device);
    EXPECT_FALSE(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 0xFF, std::make_shared<BatteryInfo>()));
    EXPECT_EQ(LastFailure::get().kind, FailureReason::Kind::Platform);
    EXPECT_FALSE(HID::VirtualBus::instance().find(path));
}

} // namespace
