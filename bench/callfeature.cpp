// One HIDPP20::Device feature call round trip over a virtual device whose
// model answers every request at once: the protocol-version query with 4.2,
// anything else with its echo. Device::call keeps request and answer in
// fixed storage; callFeature wraps it with vectors.

#include "support/BusDevice.h"

#include "hid/virtual/VirtualDeviceModel.h"
#include "hidpp/SimpleDispatcher.h"
#include "hidpp20/Device.h"

#include <benchmark/benchmark.h>

namespace {

struct AnsweringModel : HID::VirtualDeviceModel
{
    void onReport(HID::VirtualDevice &device, std::size_t collection,
                  const std::vector<uint8_t> &report) override
    {
        std::vector<uint8_t> answer = report;
        if (answer.size() > 5 && answer[2] == 0x00 && (answer[3] >> 4) == 1) {
            answer[4] = 4;
            answer[5] = 2;
        }
        device.queueInput(collection, std::move(answer));
    }
};

template <typename Call>
void run(benchmark::State &state, const char *name, std::size_t parameterCount, Call call)
{
    BusDevice virtualDevice(busDeviceInfo(std::string(name) + std::to_string(parameterCount)),
                            std::make_shared<AnsweringModel>(), false);
    {
        HIDPP::SimpleDispatcher dispatcher(virtualDevice.path().c_str());
        HIDPP20::Device device(&dispatcher, HIDPP::DeviceIndex::Direct);
        const std::vector<uint8_t> params(parameterCount, 0x5A);
        for (auto _ : state)
            call(device, params);
    }
}

void callFeature(benchmark::State &state, std::size_t parameterCount)
{
    run(state, "bench-callfeature-", parameterCount,
        [](HIDPP20::Device &device, const std::vector<uint8_t> &params) {
            auto results = device.callFeature(0x05, 1, params.begin(), params.end(), 10000);
            benchmark::DoNotOptimize(results.data());
        });
}

void call(benchmark::State &state, std::size_t parameterCount)
{
    run(state, "bench-call-", parameterCount,
        [](HIDPP20::Device &device, const std::vector<uint8_t> &params) {
            auto results = device.call(0x05, 1, params.data(), params.size(), 10000);
            benchmark::DoNotOptimize(results.data());
        });
}

// No parameters: a short request and answer.
void BM_CallFeatureShort(benchmark::State &state)
{
    callFeature(state, 0);
}
BENCHMARK(BM_CallFeatureShort);

// Sixteen parameters: a long request and answer.
void BM_CallFeatureLong(benchmark::State &state)
{
    callFeature(state, 16);
}
BENCHMARK(BM_CallFeatureLong);

void BM_CallShort(benchmark::State &state)
{
    call(state, 0);
}
BENCHMARK(BM_CallShort);

void BM_CallLong(benchmark::State &state)
{
    call(state, 16);
}
BENCHMARK(BM_CallLong);

} // namespace
