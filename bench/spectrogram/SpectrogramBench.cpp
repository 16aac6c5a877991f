// The spectrogram's costs: the level of every bin of one block, the rows of a
// column, and one second of 192 kHz stereo (Point 4096, 75 % overlap, both
// channels) through the intake, its worker and the picture. The last figure
// divided by one second is the share of one core the live instrument needs for
// its analysis. Built, not run in CI.
#include "SgIntake.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

void BM_BlockLevels(benchmark::State& state)
{
    const int point = static_cast<int>(state.range(0));
    CSgLevels levels;
    levels.Configure(point, 9);
    std::vector<double> block(static_cast<std::size_t>(point));
    for (int i = 0; i < point; ++i)
        block[static_cast<std::size_t>(i)] = 0.5 * std::sin(i * 0.0731);
    std::vector<float> out(static_cast<std::size_t>(levels.Bins()));
    for (auto _ : state) {
        levels.Compute(block.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BlockLevels)->Arg(1024)->Arg(4096)->Arg(65536);

void BM_ColumnRows(benchmark::State& state)
{
    const int point = 4096;
    CSgRows rows;
    rows.Configure(static_cast<int>(state.range(0)), point, 192000, false);
    std::vector<float> bins(point / 2 + 1, -60.0f), out(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        rows.Map(bins.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ColumnRows)->Arg(400)->Arg(1000);

// One second of 192 kHz stereo in 0.1 s frames, both channels shown in panes of
// 1000 x 350 pixels, until the worker has finished with it.
void BM_OneSecond192kStereo(benchmark::State& state)
{
    CSgSettings settings;
    {
        std::lock_guard guard(settings.Lock());
        settings.Para().nPoint = 4096;
        settings.Para().byOverlap = 2;
        settings.Para().byChannel = ZV_SG_CHANNEL_BOTH;
    }
    CSgIntake intake(settings);
    intake.SetPlotSize(1000, 350);
    const int frames = 19200;
    std::vector<std::int16_t> s(2 * frames);
    for (int i = 0; i < frames; ++i) {
        s[static_cast<std::size_t>(2 * i)] = static_cast<std::int16_t>(12000 * std::sin(i * 0.0731));
        s[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::int16_t>(9000 * std::sin(i * 0.0231));
    }
    stDataFrame f;
    f.wfx.wFormatTag = ZV_WAVE_FORMAT_PCM;
    f.wfx.nChannels = 2;
    f.wfx.nSamplesPerSec = 192000;
    f.wfx.wBitsPerSample = 16;
    f.wfx.nBlockAlign = 4;
    f.wfx.nAvgBytesPerSec = 192000 * 4;
    f.hdr.lpData = reinterpret_cast<char*>(s.data());
    f.hdr.dwBufferLength = f.hdr.dwBytesRecorded = static_cast<std::uint32_t>(s.size() * 2);
    for (auto _ : state) {
        for (int k = 0; k < 10; ++k)
            intake.OnFrame(f);
        intake.WaitUntilDone(std::chrono::seconds(60));
    }
    f.hdr.lpData = nullptr;
    state.counters["columns_per_channel"] = static_cast<double>(intake.Blocks(0));
}
BENCHMARK(BM_OneSecond192kStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
