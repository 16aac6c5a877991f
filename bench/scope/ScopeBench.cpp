// Speed of the oscilloscope: the frame intake on the capture thread (accept,
// copy, calibrate one 0.1 s frame), the worker's drawing of one frame at
// 1280 x 720 in each style with both channels, and the paint's composition.
#include "ScopeCore.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Builds 0.1 s of 16-bit interleaved 1 kHz sine at amplitude 12000. For 48000 Hz stereo that is n
// = 4800 and 19200 bytes. Each channel's phase is shifted by its index in radians, so the two
// channels differ.
std::unique_ptr<stDataFrame> SineFrame(int rate, int channels)
{
    auto f = std::make_unique<stDataFrame>();
    const int n = rate / 10;
    f->wfx.nChannels = static_cast<std::uint16_t>(channels);
    f->wfx.wBitsPerSample = 16;
    f->wfx.nSamplesPerSec = static_cast<std::uint32_t>(rate);
    const std::uint32_t bytes = static_cast<std::uint32_t>(n * channels * 2);
    f->hdr.lpData = new char[bytes];
    f->hdr.dwBytesRecorded = f->hdr.dwBufferLength = bytes;
    auto* s = reinterpret_cast<std::int16_t*>(f->hdr.lpData);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * channels + c] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 1000.0 * i / rate + c));
    return f;
}

// Sets the draw type and valid flag on channels 0 and 1 together. The mask names just those two
// fields.
void SetDrawType(CScopeCore& core, int drawType, bool valid = true)
{
    for (int i = 0; i < 2; ++i) {
        stChannelPara c(i);
        c.dwMask = ChanMask::DrawType | ChanMask::Valid;
        c.byDrawType = static_cast<std::uint8_t>(drawType);
        c.bValid = valid;
        core.SetChannel(c, false);
    }
}

// Measures only Intake. ProcessPending runs with the timer paused and clears the pending frame, so
// each iteration starts the same way. Arg 0 and 3 compare no calibration with a 3 dB gain on a 192
// kHz stereo frame of 76800 bytes.
void BM_Intake(benchmark::State& state)
{
    const double dB = static_cast<double>(state.range(0));
    auto frame = SineFrame(192000, 2);
    CScopeCore core(false);
    core.Resize(320, 200);
    SetDrawType(core, ZV_DRAW_LINE, false);   // the pass that clears the pending frame draws nothing
    stShowPara s;
    s.dwMask = ShowMask::Calibration;
    s.dCalibration = dB;
    core.ApplyShow(s, false);
    core.SetEnabled(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(core.Intake(*frame));
        state.PauseTiming();
        core.ProcessPending();
        state.ResumeTiming();
    }
    state.SetLabel(dB == 0 ? "192 kHz stereo, 0 dB" : "192 kHz stereo, calibrated");
}
BENCHMARK(BM_Intake)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

// Style 0 shows the Lissajous mix drawn as lines. Styles 1 to 5 show the A/B mix, with the style
// number passed straight as the draw type and used as the index into names for the label. Intake
// runs with the timer paused, so only the drawing in ProcessPending is timed.
void BM_DrawFrame(benchmark::State& state)
{
    const int style = static_cast<int>(state.range(0));
    auto frame = SineFrame(48000, 2);
    CScopeCore core(false);
    core.Resize(1280, 720);
    stShowPara s;
    s.dwMask = ShowMask::MixType;
    s.byMixType = style == 0 ? ZV_MIX_LISSAJOUS : ZV_MIX_AB;
    core.ApplyShow(s, false);
    SetDrawType(core, style == 0 ? ZV_DRAW_LINE : style);
    core.SetEnabled(true);
    for (auto _ : state) {
        state.PauseTiming();
        core.Intake(*frame);
        state.ResumeTiming();
        benchmark::DoNotOptimize(core.ProcessPending());
    }
    static const char* names[] = {"Lissajous", "Point", "Line", "Line and Point", "Sine", "Sine and Point"};
    state.SetLabel(names[style]);
}
BENCHMARK(BM_DrawFrame)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// One frame is taken in and drawn before the loop, so each iteration composes the same finished
// picture. Arg 0 and 128 compare Fluor 0 with persistence on.
void BM_Compose(benchmark::State& state)
{
    auto frame = SineFrame(48000, 2);
    CScopeCore core(false);
    core.Resize(1280, 720);
    stShowPara s;
    s.dwMask = ShowMask::Fluor;
    s.byFluor = static_cast<std::uint8_t>(state.range(0));
    core.ApplyShow(s, false);
    core.SetEnabled(true);
    core.Intake(*frame);
    core.ProcessPending();
    for (auto _ : state)
        benchmark::DoNotOptimize(core.Compose());
    state.SetLabel(state.range(0) ? "with persistence" : "Fluor 0");
}
BENCHMARK(BM_Compose)->Arg(0)->Arg(128)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Uses Qt's offscreen platform unless one is already chosen, so the benchmarks run without a
    // display. An explicit QT_QPA_PLATFORM is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The application object is built before any benchmark runs and lives until main returns.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
