// Cost per block of the distortion and noise figures with averaging and holds,
// at Point 65536 (the figures' budget is 2 ms per block). Built, not run in CI.
#include "SAMeter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {
constexpr double kRate = 48000.0;

// 997 Hz at -1 dBFS with two harmonics and white noise at -80 dB.
std::vector<double> TestBlock(std::size_t n)
{
    std::vector<double> x(n);
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0.0, 1e-4);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2 * 3.14159265358979323846 * 997.0 * static_cast<double>(i) / kRate;
        x[i] = 0.89 * std::sin(t) + 3e-4 * std::sin(2 * t) + 1e-4 * std::sin(3 * t) + noise(gen);
    }
    return x;
}

// One block through the meter: the figures, then the display's magnitudes
// averaged and held. mode and kind as in the panel.
void MeterPerBlock(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto x = TestBlock(n);
    std::vector<double> block(n), mag(n / 2, 1e-3);
    stAverageSettings a;
    a.mode = static_cast<int>(state.range(1));
    a.kind = static_cast<int>(state.range(2));
    a.peakHold = a.minHold = a.mode != ZV_AVG_OFF;
    stMeasureSettings s;
    s.weighting = ZV_WEIGHT_A;
    CSAMeter meter;
    meter.Configure(a, s, true);
    for (auto _ : state) {
        block = x;
        meter.TakeBlock(block.data(), n, kRate, static_cast<double>(n) / kRate, 1.0);
        meter.TakeMagnitudes(mag.data(), n / 2, static_cast<double>(n) / kRate);
        benchmark::DoNotOptimize(meter.Result().thdn_db);
    }
}
BENCHMARK(MeterPerBlock)
    ->ArgNames({"point", "mode", "kind"})
    ->Args({65536, ZV_AVG_OFF, ZV_AVG_POWER})
    ->Args({65536, ZV_AVG_FIFO, ZV_AVG_POWER})
    ->Args({65536, ZV_AVG_FIFO, ZV_AVG_COMPLEX})
    ->Args({65536, ZV_AVG_EXP, ZV_AVG_POWER})
    ->Args({4096, ZV_AVG_FIFO, ZV_AVG_POWER})
    ->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
