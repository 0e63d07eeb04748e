// One HID++ 2.0 request and its response through SimpleDispatcher, over a
// virtual device whose model answers every request at once with its echo.

#include "support/BusDevice.h"

#include "hid/virtual/VirtualDeviceModel.h"
#include "hidpp/SimpleDispatcher.h"

#include <benchmark/benchmark.h>

namespace {

struct EchoModel : HID::VirtualDeviceModel
{
    void onReport(HID::VirtualDevice &device, std::size_t collection,
                  const std::vector<uint8_t> &report) override
    {
        device.queueInput(collection, report);
    }
};

void BM_RequestResponse(benchmark::State &state)
{
    BusDevice device(busDeviceInfo("bench-echo"), std::make_shared<EchoModel>(), false);
    {
        HIDPP::SimpleDispatcher dispatcher(device.path().c_str());
        for (auto _ : state) {
            HIDPP::Report request(HIDPP::Report::Long, HIDPP::Paired1, 0x05, 1u, 7u);
            HIDPP::Report response = dispatcher.sendRequest(std::move(request))->wait(1000);
            benchmark::DoNotOptimize(response.bytes().data());
        }
    }
}
BENCHMARK(BM_RequestResponse);

} // namespace
