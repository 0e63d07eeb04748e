// Host operations from several threads at once: on one device, on two slots
// of one receiver, and on two devices. Each thread checks every answer
// against what the device holds; the ThreadSanitizer leg runs these too.
#include "SimDevices.h"

#include "native/DeviceSession.h"
#include "native/HIDPPWrapper.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace TavloNative;
using D = sim::Hidpp20Device;

namespace {

constexpr int Rounds = 100;

std::vector<uint8_t> padded(const std::string &s)
{
    std::vector<uint8_t> v(s.begin(), s.end());
    v.resize(14, 0);
    return v;
}

class HostCallsThreads : public SimBus
{
protected:
    static D::Config withProperties(uint16_t voltage)
    {
        D::Config c = mouse();
        c.voltage = voltage;
        c.extendedModelID = 9;
        c.properties[{5, 0}] = padded("Alpha");
        c.properties[{6, 0}] = padded("Beta");
        return c;
    }

    // Runs each task `Rounds` times on a thread of its own, all at once, and
    // counts the rounds whose answer was wrong.
    static int wrongAnswers(const std::vector<std::function<bool()>> &tasks)
    {
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (const auto &task : tasks)
            threads.emplace_back([&wrong, &task] {
                for (int i = 0; i < Rounds; ++i)
                    if (!task())
                        ++wrong;
            });
        for (auto &t : threads)
            t.join();
        return wrong;
    }

    static std::function<bool()> battery(const std::string &path, uint8_t index, uint16_t voltage)
    {
        return [=] {
            auto info = std::make_shared<BatteryInfo>();
            return HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), index, info) &&
                   info->Voltage == voltage;
        };
    }

    static std::function<bool()> properties(const std::string &path, uint8_t index)
    {
        return [=] {
            auto info = std::make_shared<DevicePropertyInfo>();
            return HIDPPWrapper::GetDeviceProperty(HostString::FromUtf8(path), index, info) &&
                   info->ExtendedModelId == 9 && info->ModelName1.ToUtf8() == "Alpha" &&
                   info->ModelName2.ToUtf8() == "Beta";
        };
    }
};

// Feature look-ups of both threads are the same request to the root feature,
// and the property reads switch the hidden features on and off: interleaved,
// one thread would take the other's answers.
TEST_F(HostCallsThreads, OneDeviceAnswersEachThreadAsIfAlone)
{
    auto device = model(withProperties(3950));
    const std::string path = add("mouse", device);
    EXPECT_EQ(wrongAnswers({battery(path, 0xFF, 3950), properties(path, 0xFF),
                            battery(path, 0xFF, 3950)}),
              0);
    EXPECT_EQ(device->state().hiddenFeatures, 0);
}

// The receiver's pairing register is read for every slot with the same sub
// id and address.
TEST_F(HostCallsThreads, TwoSlotsOfOneReceiverAnswerEachThreadAsIfAlone)
{
    const std::string path =
        add("receiver", receiver(2, {{1, model(withProperties(3900))}, {2, model(withProperties(4100))}}));
    EXPECT_EQ(wrongAnswers({battery(path, 1, 3900), battery(path, 2, 4100), properties(path, 1),
                            properties(path, 2)}),
              0);
}

// Holding one device keeps nobody from another.
TEST_F(HostCallsThreads, AnotherDeviceIsNotHeldUp)
{
    const std::string first = add("first", model(withProperties(3950)));
    const std::string second = add("second", model(withProperties(4000)));
    DeviceSession hold(first, HIDPP::DeviceIndex::Direct);
    std::atomic<bool> done{false};
    std::thread other([&] {
        done = battery(second, 0xFF, 4000)();
    });
    other.join();
    EXPECT_TRUE(done);
}

TEST_F(HostCallsThreads, AHeldDeviceWaitsForItsHolder)
{
    const std::string path = add("mouse", model(withProperties(3950)));
    std::atomic<bool> finished{false};
    std::thread waiting;
    {
        DeviceSession hold(path, HIDPP::DeviceIndex::Direct);
        waiting = std::thread([&] {
            battery(path, 0xFF, 3950)();
            finished = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(finished);
        // The holding thread itself may still use the device.
        EXPECT_TRUE(battery(path, 0xFF, 3950)());
    }
    waiting.join();
    EXPECT_TRUE(finished);
}

TEST(DeviceSession, PathsOfVirtualDevicesAreTheirOwnKeys)
{
    EXPECT_EQ(DeviceSession::canonicalPath("sim:Mouse"), "sim:Mouse");
    EXPECT_NE(DeviceSession::canonicalPath("sim:Mouse"), DeviceSession::canonicalPath("sim:mouse"));
}

} // namespace
