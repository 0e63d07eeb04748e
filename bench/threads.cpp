// Host calls from two threads at once, on one device and on two slots of one
// receiver (every model answers at once). Each call's answer is kept and
// checked after the timed loop; a wrong one fails the benchmark ("wrong").

#include "support/BusDevice.h"

#include "hid/virtual/VirtualBus.h"
#include "native/HIDPPWrapper.h"
#include "sim/Collections.h"
#include "sim/Hidpp20Device.h"
#include "sim/Receiver.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using D = sim::Hidpp20Device;

D::Config mouse(uint16_t voltage)
{
    D::Config c;
    c.features = {{D::DeviceFWVersion, 1}, {D::DeviceTypeName, 2}, {D::BatteryVoltage, 3}};
    c.name = "Bench Mouse";
    c.type = 3;
    c.voltage = voltage;
    return c;
}

// Made by the first thread, used by both.
struct Setup
{
    std::unique_ptr<BusDevice> direct;
    std::unique_ptr<BusDevice> receiver;
    Setup()
    {
        direct = std::make_unique<BusDevice>(busDeviceInfo("bench-threads-mouse"),
                                             std::make_shared<D>(mouse(3950)), false);
        sim::Receiver::Config rc;
        rc.maxDevices = 2;
        for (unsigned slot = 0; slot < 2; ++slot) {
            sim::Receiver::Pairing p;
            p.wirelessProductID = 0x4101;
            p.name = "Bench Mouse";
            p.device = std::make_shared<D>(mouse(uint16_t(3900 + 100 * slot)));
            rc.slots[slot] = p;
        }
        receiver = std::make_unique<BusDevice>(busDeviceInfo("bench-threads-receiver"),
                                               std::make_shared<sim::Receiver>(rc), false);
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

void battery(benchmark::State &state, const std::string &path, uint8_t index, uint16_t voltage)
{
    const TavloNative::HostString hostPath = TavloNative::HostString::FromUtf8(path);
    std::vector<std::pair<bool, uint16_t>> answers;
    answers.reserve(1 << 16);
    for (auto _ : state) {
        auto info = std::make_shared<TavloNative::BatteryInfo>();
        bool ok = TavloNative::HIDPPWrapper::GetBatteryInfo(hostPath, index, info);
        if (answers.size() < answers.capacity())
            answers.emplace_back(ok, info->Voltage);
    }
    std::size_t wrong = 0;
    for (const auto &a : answers)
        if (!a.first || a.second != voltage)
            ++wrong;
    state.counters["wrong"] = benchmark::Counter(double(wrong), benchmark::Counter::kAvgThreads);
    if (wrong)
        state.SkipWithError("a thread got a wrong answer");
}

// Both threads on the one device: they take turns.
void BM_TwoThreadsOneDevice(benchmark::State &state)
{
    battery(state, setup().direct->path(), 0xFF, 3950);
}
BENCHMARK(BM_TwoThreadsOneDevice)->Threads(1)->Threads(2)->UseRealTime();

// One thread per slot of one receiver: the same physical device.
void BM_TwoThreadsTwoSlots(benchmark::State &state)
{
    const uint8_t slot = uint8_t(state.thread_index() % 2);
    battery(state, setup().receiver->path(), uint8_t(slot + 1), uint16_t(3900 + 100 * slot));
}
BENCHMARK(BM_TwoThreadsTwoSlots)->Threads(2)->UseRealTime();

} // namespace
