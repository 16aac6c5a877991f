// The analyzer's transform and every analysis type, each beside the same work
// done with bare FFTW real-input transforms in the same run, and the first
// analysis after a start with wisdom present.
//
// The bare FFTW plans take the engine's wisdom where it knows the size (label
// "wisdom"), else FFTW_MEASURE up to 65536 points and FFTW_ESTIMATE above;
// planning is outside the timing. Run once with --prepare-wisdom to have the
// engine measure every size used here (the large ones in its helper program,
// which takes minutes at 8388608 points) and write its wisdom file, then:
//   benchbin/analyzer_bench [--benchmark_filter=...]
#include "Fft.h"
#include "FftPlans.h"
#include "SAChannel.h"
#include "SAOutput.h"
#include "SpectrumPara.h"
#include "WindowFunctions.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMeasureLimit = 65536;

unsigned PlanFlags(std::size_t n)
{
    return n <= kMeasureLimit ? FFTW_MEASURE : FFTW_ESTIMATE;
}

// A bare FFTW real-input plan: from the engine's wisdom if it has the size
// (the engine reads its wisdom file at its first transform), else by PlanFlags.
fftw_plan BareRealPlan(std::size_t n, double* in, fftw_complex* out, bool* fromWisdom)
{
    std::vector<double> x(n, 0.0), re(n), im(n);
    fft_double(static_cast<unsigned>(n), 0, x.data(), nullptr, re.data(), im.data());
    FftWaitForPlanner();
    fftw_plan p = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    *fromWisdom = p != nullptr;
    if (!p)
        p = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, PlanFlags(n));
    return p;
}

const char* PlanLabel(std::size_t n, bool fromWisdom)
{
    return fromWisdom ? "FFTW wisdom" : n <= kMeasureLimit ? "FFTW_MEASURE" : "FFTW_ESTIMATE";
}

// Output that only keeps the work from being optimised away.
class NullOutput : public CSAOutput {
public:
    void ClearLayer(int) override {}
    void PlotSeries(int, const double* s, int count, int, int) override
    {
        benchmark::DoNotOptimize(s[count / 2]);
    }
    void ShowReadout(int, int, double a, double b, double c) override
    {
        benchmark::DoNotOptimize(a + b + c);
    }
};

// A stereo 16-bit frame of 2 * point sample frames: a sine plus noise on A, a
// filtered copy on B, so every analysis has something to find.
std::unique_ptr<stDataFrame> MakeFrame(std::size_t point)
{
    const std::size_t frames = 2 * point;
    auto f = std::make_unique<stDataFrame>();
    f->wfx.wFormatTag = ZV_WAVE_FORMAT_PCM;
    f->wfx.nChannels = 2;
    f->wfx.nSamplesPerSec = 48000;
    f->wfx.wBitsPerSample = 16;
    f->wfx.nBlockAlign = 4;
    f->wfx.nAvgBytesPerSec = 192000;
    f->hdr.lpData = new char[frames * 4];
    f->hdr.dwBytesRecorded = static_cast<std::uint32_t>(frames * 4);
    auto* s = reinterpret_cast<std::int16_t*>(f->hdr.lpData);
    std::uint32_t x = 1;
    double prev = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        x = x * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(x >> 8) / 16777216.0 - 0.5) * 2000;
        const double a = 12000 * std::sin(2 * std::numbers::pi * 1000.0 * i / 48000) + noise;
        s[2 * i] = static_cast<std::int16_t>(a);
        s[2 * i + 1] = static_cast<std::int16_t>(0.5 * a + 0.3 * prev);
        prev = a;
    }
    return f;
}

std::map<std::size_t, std::unique_ptr<stDataFrame>>& Frames()
{
    static std::map<std::size_t, std::unique_ptr<stDataFrame>> frames;
    return frames;
}

const stDataFrame& FrameFor(std::size_t point)
{
    auto& f = Frames()[point];
    if (!f)
        f = MakeFrame(point);
    return *f;
}

// ---- The engine ------------------------------------------------------------

void BM_Transform(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<double> in(n), re(n), im(n);
    for (std::size_t i = 0; i < n; ++i)
        in[i] = std::sin(0.001 * i) + 0.1 * std::cos(0.37 * i);
    fft_double(static_cast<unsigned>(n), 0, in.data(), nullptr, re.data(), im.data());
    FftWaitForPlanner();   // timed with the plan the engine keeps, not the quick one
    for (auto _ : state) {
        fft_double(static_cast<unsigned>(n), 0, in.data(), nullptr, re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_AnalyseFrame(benchmark::State& state)
{
    const auto type = static_cast<int>(state.range(0));
    const auto point = static_cast<std::size_t>(state.range(1));
    stSpectrumPara para;
    para.bySType = static_cast<std::uint8_t>(type);
    para.nPoint = static_cast<std::int32_t>(point);
    para.byWindow = type == ZV_STYPE_AMS ? 9 : ZV_WINDOW_RECTWIN;   // Hann for AMS
    NullOutput out;
    CSAChannel ch(0, &para, &out);
    const stDataFrame& f = FrameFor(point);
    if (ch.AnalyseFrame(f, f.hdr.lpData) != 1)
        state.SkipWithError("nothing drawn");
    FftWaitForPlanner();
    for (auto _ : state)
        benchmark::DoNotOptimize(ch.AnalyseFrame(f, f.hdr.lpData));
    state.SetLabel(STypeName(type));
}

// ---- The same work with FFTW ---------------------------------------------

struct FftwBuffers {
    explicit FftwBuffers(std::size_t n)
        : real(fftw_alloc_real(n)), spectrum(fftw_alloc_complex(n / 2 + 1)), size(n)
    {
    }
    ~FftwBuffers()
    {
        fftw_free(real);
        fftw_free(spectrum);
    }
    double* real;
    fftw_complex* spectrum;
    std::size_t size;
};

void BM_FftwTransform(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    FftwBuffers b(n);
    bool fromWisdom = false;
    fftw_plan plan = BareRealPlan(n, b.real, b.spectrum, &fromWisdom);
    for (std::size_t i = 0; i < n; ++i)
        b.real[i] = std::sin(0.001 * i) + 0.1 * std::cos(0.37 * i);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(b.spectrum);
    }
    fftw_destroy_plan(plan);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.SetLabel(PlanLabel(n, fromWisdom));
}

// Block extraction as the engine does it: DC mean, rising crossing, conversion.
std::size_t Extract(const stDataFrame& f, std::size_t point, double* a, double* b)
{
    const auto* s = reinterpret_cast<const std::int16_t*>(f.hdr.lpData);
    const std::size_t count = f.hdr.dwBytesRecorded / 4;
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += s[2 * i];
    const double dc = static_cast<double>(sum) / count;
    std::size_t j = 1;
    for (; j < count; ++j) {
        if (s[2 * (j - 1)] - dc < 0 && s[2 * j] - dc >= 0)
            break;
    }
    std::size_t n = 1;
    while (2 * n <= count - j)
        n *= 2;
    n = std::min(n, point);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = (s[2 * (j + i)] - dc) / 65536.0;
        b[i] = (s[2 * (j + i) + 1] - dc) / 65536.0;
    }
    return n;
}

// The transforms, per-bin arithmetic and peak searches of each type, with FFTW.
class FftwAnalysis {
public:
    FftwAnalysis(int type, std::size_t n) : m_type(type), m_n(n)
    {
        const std::size_t len = (type == ZV_STYPE_ACF || type == ZV_STYPE_CCF) ? 2 * n : n;
        m_len = len;
        m_x = fftw_alloc_real(len);
        m_y = fftw_alloc_real(len);
        m_out = fftw_alloc_real(len);
        m_X = fftw_alloc_complex(len / 2 + 1);
        m_Y = fftw_alloc_complex(len / 2 + 1);
        const unsigned flags = PlanFlags(len);
        m_fx = BareRealPlan(len, m_x, m_X, &m_fromWisdom);
        m_fy = fftw_plan_dft_r2c_1d(static_cast<int>(len), m_y, m_Y, flags);
        m_inv = fftw_plan_dft_c2r_1d(static_cast<int>(len), m_X, m_out, flags);
        m_a.resize(n);
        m_b.resize(n);
        m_res.resize(len);
        m_res2.resize(n / 2);
    }
    ~FftwAnalysis()
    {
        fftw_destroy_plan(m_fx);
        fftw_destroy_plan(m_fy);
        fftw_destroy_plan(m_inv);
        fftw_free(m_x);
        fftw_free(m_y);
        fftw_free(m_out);
        fftw_free(m_X);
        fftw_free(m_Y);
    }

    const char* Label() const { return PlanLabel(m_len, m_fromWisdom); }

    double Run(const stDataFrame& f)
    {
        const std::size_t n = Extract(f, m_n, m_a.data(), m_b.data());
        const std::size_t half = n / 2;
        double* r = m_res.data();
        switch (m_type) {
        case ZV_STYPE_AMS: {
            std::copy(m_a.begin(), m_a.end(), m_x);
            ApplyWindow(m_x, static_cast<int>(n), 9);
            fftw_execute(m_fx);
            for (std::size_t k = 0; k < half; ++k)
                r[k] = std::hypot(m_X[k][0], m_X[k][1]) / std::sqrt(double(n));
            return *std::max_element(r, r + half);
        }
        case ZV_STYPE_PHS:
            std::copy(m_a.begin(), m_a.end(), m_x);
            fftw_execute(m_fx);
            for (std::size_t k = 0; k < half; ++k)
                r[k] = std::atan2(-m_X[k][1], m_X[k][0]) / (2 * std::numbers::pi);
            return r[half / 2];
        case ZV_STYPE_ACF:
        case ZV_STYPE_CCF: {
            std::copy(m_a.begin(), m_a.end(), m_x);
            std::fill(m_x + n, m_x + 2 * n, 0.0);
            std::copy(m_b.begin(), m_b.end(), m_y);
            std::fill(m_y + n, m_y + 2 * n, 0.0);
            fftw_execute(m_fx);
            if (m_type == ZV_STYPE_CCF)
                fftw_execute(m_fy);
            const fftw_complex* Y = m_type == ZV_STYPE_CCF ? m_Y : m_X;
            for (std::size_t k = 0; k <= n; ++k) {
                const double pr = m_X[k][0] * Y[k][0] + m_X[k][1] * Y[k][1];
                const double pi = m_X[k][1] * Y[k][0] - m_X[k][0] * Y[k][1];
                m_X[k][0] = pr;
                m_X[k][1] = pi;
            }
            fftw_execute(m_inv);
            const double g = 2.0 / n / (2.0 * n);
            for (std::size_t i = 0; i < n; ++i) {
                r[i] = g * m_out[i + n];
                r[i + n] = g * m_out[i];
            }
            return *std::max_element(r, r + 2 * n);
        }
        case ZV_STYPE_CHF:
        case ZV_STYPE_GAP: {
            std::copy(m_a.begin(), m_a.end(), m_x);
            std::copy(m_b.begin(), m_b.end(), m_y);
            if (m_type == ZV_STYPE_CHF) {
                ApplyWindow(m_x, static_cast<int>(n), ZV_WINDOW_HAMMING);
                ApplyWindow(m_y, static_cast<int>(n), ZV_WINDOW_HAMMING);
            }
            fftw_execute(m_fx);
            fftw_execute(m_fy);
            for (std::size_t k = 0; k < half; ++k) {
                const double pr = m_X[k][0], pi = m_X[k][1], qr = m_Y[k][0], qi = m_Y[k][1];
                if (m_type == ZV_STYPE_CHF) {
                    const double c = std::fabs(pr * qr + pi * qi);
                    r[k] = c * c / (pr * pr + pi * pi) / (qr * qr + qi * qi);
                } else {
                    r[k] = std::hypot(qr, qi) / std::hypot(pr, pi);
                    m_res2[k] = (std::atan2(qi, qr) - std::atan2(pi, pr)) / (4 * std::numbers::pi);
                }
            }
            return *std::max_element(r, r + half);
        }
        default: {   // IPR
            std::copy(m_a.begin(), m_a.end(), m_x);
            m_y[0] = m_b[0];
            for (std::size_t i = 1; i < half; ++i)
                m_y[i] = m_y[n - i] = m_b[2 * i];
            m_y[half] = 0.0;
            fftw_execute(m_fx);
            fftw_execute(m_fy);
            for (std::size_t k = 0; k <= half; ++k) {
                const double rr = m_Y[k][0], ri = m_Y[k][1], mag2 = rr * rr + ri * ri;
                const double xr = (m_X[k][0] * rr + m_X[k][1] * ri) / mag2;
                const double xi = (m_X[k][1] * rr - m_X[k][0] * ri) / mag2;
                m_X[k][0] = xr;
                m_X[k][1] = xi;
            }
            fftw_execute(m_inv);
            return *std::max_element(m_out, m_out + half);
        }
        }
    }

private:
    int m_type;
    std::size_t m_n, m_len;
    double *m_x, *m_y, *m_out;
    fftw_complex *m_X, *m_Y;
    fftw_plan m_fx, m_fy, m_inv;
    bool m_fromWisdom = false;
    std::vector<double> m_a, m_b, m_res, m_res2;
};

void BM_FftwAnalyseFrame(benchmark::State& state)
{
    const auto type = static_cast<int>(state.range(0));
    const auto point = static_cast<std::size_t>(state.range(1));
    const stDataFrame& f = FrameFor(point);
    FftwAnalysis a(type, point);
    a.Run(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.Run(f));
    state.SetLabel(std::string(STypeName(type)) + " " + a.Label());
}

// The first "AMS" analysis after a start: every plan and all wisdom in memory
// are forgotten, as in a new process, and the wisdom file is read again. With
// wisdom present the plan comes from it: the counters show how many plans came
// from the wisdom and how many quick plans had to be made (0: nothing waited
// for planning); compare the time with BM_AnalyseFrame/0/n.
void BM_FirstAnalysisAfterStart(benchmark::State& state)
{
    const auto point = static_cast<std::size_t>(state.range(0));
    stSpectrumPara para;
    para.bySType = ZV_STYPE_AMS;
    para.nPoint = static_cast<std::int32_t>(point);
    para.byWindow = 9;
    NullOutput out;
    const stDataFrame& f = FrameFor(point);
    const CFftPlanCounts before = FftPlanCounts();
    for (auto _ : state) {
        state.PauseTiming();
        FftForgetPlans();
        CSAChannel ch(0, &para, &out);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ch.AnalyseFrame(f, f.hdr.lpData));
    }
    const CFftPlanCounts after = FftPlanCounts();
    const double runs = static_cast<double>(state.iterations());
    state.counters["from_wisdom"] = static_cast<double>(after.fromWisdom - before.fromWisdom) / runs;
    state.counters["quick_plans"] = static_cast<double>(after.estimated - before.estimated) / runs;
    state.SetLabel(FftWisdomState() == EFftWisdom::Loaded ? "wisdom loaded" : "no wisdom");
    FftWaitForPlanner();
}

void TransformSizes(benchmark::internal::Benchmark* b)
{
    for (long n : {4096L, 65536L, 1048576L, 8388608L})
        b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}

void AnalysisCases(benchmark::internal::Benchmark* b)
{
    for (long point : {4096L, 65536L}) {
        for (long type = 0; type < ZV_STYPE_COUNT; ++type)
            b->Args({type, point});
    }
    b->Args({ZV_STYPE_AMS, 1048576L});
    b->Args({ZV_STYPE_AMS, 8388608L});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Transform)->Apply(TransformSizes);
BENCHMARK(BM_FftwTransform)->Apply(TransformSizes);
BENCHMARK(BM_AnalyseFrame)->Apply(AnalysisCases);
BENCHMARK(BM_FftwAnalyseFrame)->Apply(AnalysisCases);
BENCHMARK(BM_FirstAnalysisAfterStart)->Apply(TransformSizes)->Iterations(3);

// Has the engine measure every size and kind used above and write its wisdom.
// The large sizes go to the helper program at once, at this process's priority
// (the engine would start it at a low one, to spare the drawing).
int PrepareWisdom()
{
    const std::string file = FftWisdomFile();
    std::printf("wisdom file: %s\n", file.c_str());
    const std::string helper = FftPlannerHelper(), parent = std::to_string(::getpid());
    const char* argv[] = {helper.c_str(), "--now", file.c_str(), parent.c_str(), "r1048576",
                          "r8388608", nullptr};
    pid_t pid = 0;
    int status = 1;
    if (::posix_spawn(&pid, helper.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0
        || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the helper %s did not measure the large sizes\n", helper.c_str());
        return 1;
    }
    for (long point : {4096L, 65536L, 1048576L, 8388608L}) {
        for (int type = 0; type < ZV_STYPE_COUNT; ++type) {
            if (point > 65536 && type != ZV_STYPE_AMS)
                continue;
            stSpectrumPara para;
            para.bySType = static_cast<std::uint8_t>(type);
            para.nPoint = static_cast<std::int32_t>(point);
            NullOutput out;
            CSAChannel ch(0, &para, &out);
            const stDataFrame& f = FrameFor(static_cast<std::size_t>(point));
            ch.AnalyseFrame(f, f.hdr.lpData);
        }
    }
    FftWaitForPlanner();
    const CFftPlanCounts c = FftPlanCounts();
    std::printf("plans from wisdom %lu, quick %lu, measured %lu, replaced %lu, wisdom writes %lu, "
                "helper runs %lu, helper failures %lu\n",
                c.fromWisdom, c.estimated, c.measured, c.replaced, c.wisdomWrites, c.childRuns,
                c.childFailures);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The large sizes are measured by the helper program, as in the workbench.
    FftSetPlannerHelper(ZV_FFT_PLANNER_PATH);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--prepare-wisdom") == 0)
            return PrepareWisdom();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
