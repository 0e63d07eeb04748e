// The enumeration's goals, each ratio measured in one run and printed as a
// counter of the one benchmark "Goals" (docs/performance.md has the figures
// and how to reproduce them):
//
//   wall_1x6_per_single  one receiver with 6 paired devices, every answer
//                        1 ms late, over the same receiver with its slowest
//                        device alone (wall time);
//   wall_8x6_per_1x6     8 such receivers over one (wall time);
//   cpu_1x6_per_request  one enumeration of 1 x 6 over one feature request
//                        to one of its devices (process CPU time; answers
//                        1 ms late here too);
//   allocs_per_request   heap allocations of one feature request, the call
//                        the feature clients make (HIDPP20::Device::call);
//   allocs_per_1x6       heap allocations of one 1 x 6 enumeration.
//
// The allocations are the library's: what the virtual devices allocate, as
// a real device's firmware and kernel driver would, is not counted. Their
// models' work (the answer, its queueing) runs inside onReport, which
// DeviceSide marks; what is left, the virtual bus's copy of each written
// report, is measured on one raw exchange and taken off for each request
// the devices answered.

#include "AllocationCount.h"
#include "PairedDevice.h"
#include "support/BusDevice.h"

#include "hid/RawDevice.h"
#include "hid/virtual/VirtualBus.h"
#include "hid/virtual/VirtualDeviceModel.h"
#include "hidpp/SimpleDispatcher.h"
#include "hidpp20/Device.h"
#include "native/HIDPPWrapper.h"
#include "sim/Hidpp20Device.h"
#include "sim/Receiver.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using bench::allocations;
using bench::counting;

namespace {

using D = sim::Hidpp20Device;

// A device model whose work is the device's, not the library's.
class DeviceSide : public HID::VirtualDeviceModel
{
public:
    explicit DeviceSide(std::shared_ptr<HID::VirtualDeviceModel> model) : model_(std::move(model)) {}
    void onReport(HID::VirtualDevice &device, std::size_t collection, const std::vector<uint8_t> &report) override
    {
        bench::uncounted = true;
        struct Reset
        {
            ~Reset() { bench::uncounted = false; }
        } reset;
        model_->onReport(device, collection, report);
    }

private:
    std::shared_ptr<HID::VirtualDeviceModel> model_;
};

// Receivers on the virtual bus, each with `paired` devices from index 1.
class Desk
{
public:
    Desk(int receivers, int paired, std::chrono::milliseconds latency)
    {
        HID::VirtualBus::instance().clear();
        sim::Knobs knobs;
        knobs.latency = latency;
        for (int r = 0; r < receivers; ++r) {
            sim::Receiver::Config rc;
            rc.maxDevices = 6;
            for (int s = 0; s < paired; ++s) {
                auto device = std::make_shared<D>(bench::pairedDevice(r, s));
                device->setKnobs(knobs);
                models_.push_back(device);
                sim::Receiver::Pairing p;
                p.wirelessProductID = 0x5201;
                p.name = "Goal Mouse";
                p.device = device;
                rc.slots[s] = p;
            }
            auto receiver = std::make_shared<sim::Receiver>(rc);
            receiver->setKnobs(knobs);
            models_.push_back(receiver);
            devices_.push_back(std::make_unique<BusDevice>(busDeviceInfo("goal-receiver-" + std::to_string(r)),
                                                           std::make_shared<DeviceSide>(receiver), false));
        }
        expected_ = std::size_t(receivers * paired);
    }
    ~Desk() { devices_.clear(); }

    const std::string &firstPath() const { return devices_.front()->path(); }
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

using Clock = std::chrono::steady_clock;

double processCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Wall seconds of one enumeration, the best of `runs`; false when a device
// is missing.
double enumerationWall(const Desk &desk, int runs, bool &complete)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const auto list = TavloNative::HIDPPWrapper::EnumerateDevices(false);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        complete = complete && std::size_t(list->Count()) == desk.expected();
    }
    return best;
}

void Goals(benchmark::State &state)
{
    constexpr int Runs = 5;
    constexpr int Requests = 300;
    constexpr int Enumerations = 20;
    bool complete = true;
    for (auto _ : state) {
        double single, oneBySix, eightBySix;
        {
            Desk desk(1, 1, std::chrono::milliseconds(1));
            single = enumerationWall(desk, Runs, complete);
        }
        {
            Desk desk(1, 6, std::chrono::milliseconds(1));
            oneBySix = enumerationWall(desk, Runs, complete);
        }
        {
            Desk desk(8, 6, std::chrono::milliseconds(1));
            eightBySix = enumerationWall(desk, Runs, complete);
        }
        state.counters["wall_1x6_per_single"] = oneBySix / single;
        state.counters["wall_8x6_per_1x6"] = eightBySix / oneBySix;

        Desk desk(1, 6, std::chrono::milliseconds(1));
        // What one exchange costs the virtual device itself.
        double deviceAllocs;
        {
            HID::RawDevice raw(desk.firstPath());
            const uint8_t request[7] = {0x10, 0x01, 0x02, 0x07, 0, 0, 0};
            uint8_t answer[64];
            allocations = 0;
            counting = true;
            for (int i = 0; i < Requests; ++i) {
                raw.writeReport(request, sizeof request);
                raw.readReport(answer, sizeof answer, 1000);
            }
            counting = false;
            deviceAllocs = double(allocations) / Requests;
        }
        // Warm: the pool's workers exist, as in a host that enumerates again.
        enumerationWall(desk, 2, complete);
        const unsigned before = desk.requests();
        allocations = 0;
        counting = true;
        double cpu = processCpu();
        for (int i = 0; i < Enumerations; ++i)
            benchmark::DoNotOptimize(TavloNative::HIDPPWrapper::EnumerateDevices(false));
        const double enumerationCpu = (processCpu() - cpu) / Enumerations;
        counting = false;
        const double requestsPerEnumeration = double(desk.requests() - before) / Enumerations;
        const double enumerationAllocs =
            double(allocations) / Enumerations - requestsPerEnumeration * deviceAllocs;

        HIDPP::SimpleDispatcher dispatcher(desk.firstPath().c_str());
        HIDPP20::Device device(&dispatcher, HIDPP::DeviceIndex::Paired1);
        allocations = 0;
        counting = true;
        cpu = processCpu();
        for (int i = 0; i < Requests; ++i)
            benchmark::DoNotOptimize(device.call(2, 0, {}, 10000));
        const double requestCpu = (processCpu() - cpu) / Requests;
        counting = false;
        state.counters["cpu_1x6_per_request"] = enumerationCpu / requestCpu;
        state.counters["cpu_us_1x6"] = enumerationCpu * 1e6;
        state.counters["cpu_us_request"] = requestCpu * 1e6;
        state.counters["allocs_per_request"] = double(allocations) / Requests - deviceAllocs;
        state.counters["device_allocs_per_exchange"] = deviceAllocs;
        state.counters["requests_per_1x6"] = requestsPerEnumeration;
        state.counters["allocs_per_1x6"] = enumerationAllocs;
    }
    if (!complete)
        state.SkipWithError("not every device was listed");
}

} // namespace

BENCHMARK(Goals)->Iterations(1)->Unit(benchmark::kMillisecond);
