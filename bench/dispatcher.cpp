// One HID++ 2.0 request and its response through SimpleDispatcher, over a
// virtual device whose model answers every request at once with its echo.

#include "hid/virtual/VirtualBus.h"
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

HID::ReportCollection hidppCollection(uint16_t usage, uint8_t id, uint32_t count)
{
    HID::ReportField field;
    field.count = count;
    field.size = 8;
    field.usages = HID::ReportField::UsageList{HID::Usage(0xFF00, usage)};
    HID::ReportCollection collection;
    collection.usage = HID::Usage(0xFF00, usage);
    collection.reports[HID::ReportID(HID::ReportID::Type::Input, id)] = {field};
    collection.reports[HID::ReportID(HID::ReportID::Type::Output, id)] = {field};
    return collection;
}

void BM_RequestResponse(benchmark::State &state)
{
    HID::VirtualDeviceInfo info;
    info.name = "bench-echo";
    info.vendorID = 0x046D;
    info.productID = 0xC0DE;
    info.product = "Echo";
    info.collections.resize(2);
    info.collections[0].descriptor = hidppCollection(1, 0x10, 6);
    info.collections[1].descriptor = hidppCollection(2, 0x11, 19);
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
