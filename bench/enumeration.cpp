// HIDPPWrapper::EnumerateDevices over receivers with 6 paired devices each
// and 20 plain HID devices.
//
// EnumerationImmediate: 8 receivers, every model answers at once;
// "per_device" is the wall time per listed device.
// EnumerationLatency1ms: 8 receivers, every model answers 1 ms after the
// request; "ratio" is the wall time divided by (requests x 1 ms), counted by
// the models.
// EnumerationSwitchedOff/N: one receiver at 1 ms whose first N of 6 paired
// devices are switched off (paired, but their link is down).
// EnumerationReceivers/N: N receivers at 1 ms, every device on.

#include "PairedDevice.h"
#include "support/BusDevice.h"

#include "hid/virtual/VirtualBus.h"
#include "native/HIDPPWrapper.h"
#include "sim/Collections.h"
#include "sim/Hidpp20Device.h"
#include "sim/PlainDevice.h"
#include "sim/Receiver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times device enumeration over a simulated bus and turns the result into counters. Each benchmark
// builds a Scenario, which fills the shared virtual bus with receivers, paired devices and plain
// devices, then passes it to enumerate for the timed loop and a check of the list size. The
// Scenario owns the bus devices, so it has to outlive the loop. Request counts run on from
// construction, so a per-pass figure needs a reading before and after.
constexpr int PairedPerReceiver = 6;
constexpr int PlainDevices = 20;

using D = sim::Hidpp20Device;


// The scenario on the virtual bus; every model, for the request count.
class Scenario
{
public:
    Scenario(int receivers, std::chrono::milliseconds latency, int switchedOff = 0)
    {
        HID::VirtualBus::instance().clear();
        sim::Knobs knobs;
        knobs.latency = latency;
        for (int r = 0; r < receivers; ++r) {
            sim::Receiver::Config rc;
            rc.maxDevices = PairedPerReceiver;
            for (int s = 0; s < PairedPerReceiver; ++s) {
                auto device = std::make_shared<D>(bench::pairedDevice(r, s));
                device->setKnobs(knobs);
                device->setOnline(s >= switchedOff);
                models_.push_back(device);
                sim::Receiver::Pairing p;
                p.wirelessProductID = 0x5201;
                p.name = "Bench Mouse";
                p.device = device;
                rc.slots[s] = p;
            }
            auto receiver = std::make_shared<sim::Receiver>(rc);
            receiver->setKnobs(knobs);
            models_.push_back(receiver);
            devices_.push_back(std::make_unique<BusDevice>(
                busDeviceInfo("bench-receiver-" + std::to_string(r)), receiver, false));
        }
        for (int k = 0; k < PlainDevices; ++k) {
            devices_.push_back(std::make_unique<BusDevice>(
                busDeviceInfo("bench-plain-" + std::to_string(k),
                              {k % 2 ? sim::Collections::keyboard() : sim::Collections::mouse()}, 0x0063),
                std::make_shared<sim::PlainDevice>(), false));
        }
        expected_ = std::size_t(receivers * (PairedPerReceiver - switchedOff));
    }

    unsigned requests() const
    {
        unsigned n = 0;
        for (const auto &m : models_)
            n += m->requestCount();
        return n;
    }
    std::size_t expected() const { return expected_; }

private:
    std::vector<std::shared_ptr<sim::HidppModel>> models_;
    std::vector<std::unique_ptr<BusDevice>> devices_;
    std::size_t expected_ = 0;
};

void enumerate(benchmark::State &state, const Scenario &scenario)
{
    std::size_t listed = 0;
    for (auto _ : state) {
        auto devices = TavloNative::HIDPPWrapper::EnumerateDevices(false);
        listed = devices->Count();
        benchmark::DoNotOptimize(devices);
    }
    // Compares the list of the last pass, outside the timed loop.
    if (listed != scenario.expected())
        state.SkipWithError("not every device was listed");
    state.counters["devices"] = double(listed);
}

void EnumerationImmediate(benchmark::State &state)
{
    Scenario scenario(8, std::chrono::milliseconds(0));
    enumerate(state, scenario);
    // Seconds per listed device.
    state.counters["per_device"] = benchmark::Counter(double(scenario.expected()),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void EnumerationLatency1ms(benchmark::State &state)
{
    Scenario scenario(8, std::chrono::milliseconds(1));
    unsigned before = scenario.requests();
    auto start = std::chrono::steady_clock::now();
    enumerate(state, scenario);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double requests = double(scenario.requests() - before) / double(state.iterations());
    state.counters["requests"] = requests;
    // 1e-3 is the latency passed to the Scenario above and has to change with it. With 100
    // requests in a 50 ms pass the ratio is 0.05 / 0.1 = 0.5; a value below 1 means that waits
    // overlapped.
    state.counters["ratio"] = wall / double(state.iterations()) / (requests * 1e-3);
}

void EnumerationSwitchedOff(benchmark::State &state)
{
    Scenario scenario(1, std::chrono::milliseconds(1), int(state.range(0)));
    enumerate(state, scenario);
}

void EnumerationReceivers(benchmark::State &state)
{
    Scenario scenario(int(state.range(0)), std::chrono::milliseconds(1));
    enumerate(state, scenario);
}

} // namespace

BENCHMARK(EnumerationImmediate)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time is measured because waiting for a delayed answer uses hardly any CPU time.
BENCHMARK(EnumerationLatency1ms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(EnumerationSwitchedOff)->Arg(0)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(EnumerationReceivers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
