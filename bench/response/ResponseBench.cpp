// Deconvolution and analysis of a 10 s sweep through a plain wire, at 48 kHz and
// 192 kHz: the work a measurement does after the recording ends.
#include "ResponseAnalysis.h"
#include "SweepSignal.h"

#include <benchmark/benchmark.h>

namespace {

void DeconvolveTenSeconds(benchmark::State& state)
{
    stSweepShape s;
    s.dwRate = static_cast<std::uint32_t>(state.range(0));
    s.dF2 = DefaultSweepF2(s.dwRate);
    s.dSeconds = 10.0;
    const std::vector<double> sweep = MakeSweep(s);
    std::vector<double> rec(sweep.size() + s.dwRate / 2, 0.0);
    for (std::size_t i = 0; i < sweep.size(); ++i)
        rec[i + 100] = 0.5 * sweep[i];
    for (auto _ : state) {
        stResponseRequest q;
        q.shape = s;
        q.reference = &sweep;
        q.recording = &rec;
        stResponseResult r;
        const stResponseOutcome o = AnalyseResponse(q, r);
        if (o.outcome != eResponseOutcome::Ok)
            state.SkipWithError(o.message.c_str());
        benchmark::DoNotOptimize(r.points.data());
    }
}
BENCHMARK(DeconvolveTenSeconds)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
