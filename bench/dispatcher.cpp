// One HID++ 2.0 request and its response through SimpleDispatcher, over a
// virtual device whose model answers every request at once with its echo.

#include "hid/virtual/VirtualBus.h"
#include "hid/virtual/VirtualDeviceModel.h"
#include "hidpp/SimpleDispatcher.h"
#include "sim/Collections.h"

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
    HID::VirtualDeviceInfo info;
    info.name = "bench-echo";
    info.vendorID = 0x1209;
    info.productID = 0xC0DE;
    info.product = "Echo";
    info.collections.resize(2);
    info.collections[0].descriptor = sim::Collections::hidppShort();
    info.collections[1].descriptor = sim::Collections::hidppLong();
    auto device = HID::VirtualBus::instance().add(info, std::make_shared<EchoModel>());
    {
        HIDPP::SimpleDispatcher dispatcher(device->path().c_str());
        for (auto _ : state) {
            HIDPP::Report request(HIDPP::Report::Long, HIDPP::Paired1, 0x05, 1u, 7u);
            HIDPP::Report response = dispatcher.sendRequest(std::move(request))->wait(1000);
            benchmark::DoNotOptimize(response.bytes().data());
        }
    }
    HID::VirtualBus::instance().remove(device->path());
}
BENCHMARK(BM_RequestResponse);

} // namespace
