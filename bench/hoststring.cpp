// What the host records' strings cost: a device's name, path and firmware
// prefix are converted from the native layers' UTF-8 once per record, and
// the record is copied to the host. Each conversion prints its heap
// allocations as `allocs_per_string` (one: the string's own block).

#include "AllocationCount.h"

#include "native/HostString.h"
#include "native/Util.h"

#include <benchmark/benchmark.h>

using bench::allocations;

namespace {

const char deviceName[] = "Fjell Tr\xC3\xA4kkmus";
const char devicePath[] = "sim:desk-receiver/slot-3";

void convert(benchmark::State &state, const char *text, int32_t codePage)
{
    const unsigned long before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        TavloNative::HostString s = TavloNative::Util::ctoss(text, codePage);
        benchmark::DoNotOptimize(s.Data());
    }
    const unsigned long made = allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocs_per_string"] = double(made) / double(state.iterations());
}

void BM_Utf8Name(benchmark::State &state) { convert(state, deviceName, TavloNative::Util::Utf8); }
BENCHMARK(BM_Utf8Name);

void BM_Utf8Path(benchmark::State &state) { convert(state, devicePath, TavloNative::Util::Utf8); }
BENCHMARK(BM_Utf8Path);

void BM_Utf8Empty(benchmark::State &state) { convert(state, "", TavloNative::Util::Utf8); }
BENCHMARK(BM_Utf8Empty);

// A code page other than UTF-8 goes through the platform's converter.
void BM_CodePage1252Name(benchmark::State &state) { convert(state, "Fjell Tr\xE4kkmus", 1252); }
BENCHMARK(BM_CodePage1252Name);

// A copy shares the units: no allocation, one count up and one down.
void BM_Copy(benchmark::State &state)
{
    const TavloNative::HostString name = TavloNative::Util::ctoss(deviceName, TavloNative::Util::Utf8);
    for (auto _ : state) {
        TavloNative::HostString copy = name;
        benchmark::DoNotOptimize(copy.Data());
    }
}
BENCHMARK(BM_Copy);

} // namespace
