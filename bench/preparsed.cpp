// Rebuilding a collection's descriptor model from a 64-entry preparsed-data
// blob, as the Windows backend does for every collection it opens.

#include "hid/preparsed/PreparsedData.h"
#include "hid/preparsed/PreparsedDataBuilder.h"

#include <benchmark/benchmark.h>

namespace {

HID::ReportField field(uint32_t flags, uint32_t count, HID::ReportField::UsageList usages)
{
    HID::ReportField f;
    f.flags = HID::ReportField::Flags(flags);
    f.count = count;
    f.size = 8;
    f.usages = std::move(usages);
    return f;
}

// 64 fields of one usage each: 64 entries, no merging.
HID::ReportCollection separateFields()
{
    HID::ReportCollection c;
    c.usage = HID::Usage(0xFF00, 1);
    auto &fields = c.reports[HID::ReportID(HID::ReportID::Type::Input, 0x12)];
    for (uint16_t i = 0; i < 64; ++i)
        fields.push_back(field(2, 1, {HID::Usage(0xFF00, uint16_t(i + 1))}));
    return c;
}

// One variable field of 64 usages: a run of 64 entries merged back into one.
HID::ReportCollection splitField()
{
    HID::ReportField::UsageList usages;
    for (uint16_t i = 0; i < 64; ++i)
        usages.push_back(HID::Usage(0xFF00, uint16_t(i + 1)));
    HID::ReportCollection c;
    c.usage = HID::Usage(0xFF00, 1);
    c.reports[HID::ReportID(HID::ReportID::Type::Input, 0x12)] = {field(2, 64, usages)};
    return c;
}

void reconstruct(benchmark::State &state, const HID::ReportCollection &collection)
{
    const std::vector<uint8_t> blob = HID::PreparsedDataBuilder().build(collection);
    for (auto _ : state) {
        HID::ReportCollection rebuilt = HID::reconstructCollection(blob.data(), blob.size());
        benchmark::DoNotOptimize(rebuilt);
    }
    state.counters["bytes"] = double(blob.size());
}

void BM_Reconstruct64Fields(benchmark::State &state) { reconstruct(state, separateFields()); }
void BM_Reconstruct64SplitEntries(benchmark::State &state) { reconstruct(state, splitField()); }

} // namespace

BENCHMARK(BM_Reconstruct64Fields);
BENCHMARK(BM_Reconstruct64SplitEntries);
