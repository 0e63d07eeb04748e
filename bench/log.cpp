#include "misc/Log.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <streambuf>
#include <vector>

// What a switched-off trace costs the code that carries it: the debug level
// is off by default, so every report sent or received pays this. The
// allocation of a 64-byte vector, measured in the same run, is the yardstick:
// a dead statement should cost at most half of it.

static void BM_Vector64Allocation(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<uint8_t> buffer(64);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Vector64Allocation);

// ClobberMemory makes every statement test the level afresh, as it does
// between the reports of a real exchange.
static void BM_DeadMessage(benchmark::State &state)
{
    Log::resetLevels();
    for (auto _ : state) {
        Log::debug("report") << "report" << std::endl;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DeadMessage);

static void BM_DeadPrintBytes(benchmark::State &state)
{
    Log::resetLevels();
    const std::vector<uint8_t> report(20, 0xab);
    for (auto _ : state) {
        Log::debug("report").printBytes("Recv HID report:", report.begin(), report.end());
        benchmark::DoNotOptimize(report.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DeadPrintBytes);

// A dead message when the level has category overrides to look through.
static void BM_DeadMessageWithOverrides(benchmark::State &state)
{
    Log::resetLevels();
    Log::init("debug:call,debug:register,debug:data,-error:reportdesc");
    for (auto _ : state) {
        Log::debug("report") << "report" << std::endl;
        benchmark::ClobberMemory();
    }
    Log::resetLevels();
}
BENCHMARK(BM_DeadMessageWithOverrides);

namespace
{

// Swallows everything, so a live message measures the log and not the terminal.
class NullBuf : public std::streambuf
{
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
};

} // namespace

static void BM_LiveMessage(benchmark::State &state)
{
    Log::resetLevels();
    Log::init("debug:report");
    NullBuf sink;
    std::streambuf *const previous = std::cerr.rdbuf(&sink);
    for (auto _ : state)
        Log::debug("report") << "report" << std::endl;
    std::cerr.rdbuf(previous);
    Log::resetLevels();
}
BENCHMARK(BM_LiveMessage);
