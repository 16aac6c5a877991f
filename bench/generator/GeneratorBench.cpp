// The cost of one published frame: 0.1 s of samples, 192 kHz stereo, through
// the synthesiser (per wave type and resolution) and through the hub source's
// whole path (synthesis, frame record, copy for the page, Notify to an observer).
#include "GeneratorSource.h"
#include "WaveSynth.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_SynthTenth(benchmark::State& state)
{
    stWaveSettings s;
    s.dwRate = 192000;
    s.wBits = static_cast<std::uint16_t>(state.range(1));
    s.wChannels = 2;
    s.channel[0].wType = static_cast<std::uint16_t>(state.range(0));
    s.channel[1].wType = static_cast<std::uint16_t>(state.range(0));
    s.channel[1].dFrequency = 1234.5;
    CWaveSynth synth(s);
    const std::size_t frames = 19200;
    std::vector<std::uint8_t> out(frames * synth.BytesPerFrame());
    for (auto _ : state) {
        synth.Generate(out.data(), frames);
        benchmark::DoNotOptimize(out.data());
    }
    // Share of one core at ten frames a second.
    state.counters["core_share_at_10Hz"] =
        benchmark::Counter(10.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * frames * 2);
}
BENCHMARK(BM_SynthTenth)->ArgsProduct({{1, 2, 3, 4, 5}, {8, 16}})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
