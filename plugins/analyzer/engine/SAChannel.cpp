#include "SAChannel.h"

#include <type_traits>

#include "Fft.h"
#include "PcmSample.h"
#include "SAInternal.h"
#include "Spline.h"
#include "WindowFunctions.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {
struct WorkArea {
    std::mutex lock;
    std::unique_ptr<double[]> data;
    std::size_t size = 0;
};
WorkArea& TheWorkArea()
{
    static WorkArea area;
    return area;
}

// The frames' samples are little-endian, as the machine is.
static_assert(std::endian::native == std::endian::little);

// One sample: unsigned 8-bit, signed 16-bit or signed packed 24-bit.
template <int Bytes>
inline int SampleAt(const char* p)
{
    if constexpr (Bytes == 1) {
        return static_cast<unsigned char>(p[0]);
    } else if constexpr (Bytes == 3) {
        return ZvReadSample(p, 24);
    } else {
        std::int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
}

// The passes over the samples and the bins get a copy for processors with
// AVX2 (chosen when the library is loaded) besides the baseline one: the same
// operations in the same order on wider registers, so the same numbers (no
// fused multiply-add is allowed in either).
// The choice is made by an ifunc resolver that runs while the library loads,
// before the thread sanitizer's runtime is up: its instrumented build keeps the
// baseline copy only (a resolver there crashes the program at start). Clang
// names the copies of a function apart, so callers in other files would need
// the attribute too: its builds (the fuzzing ones) keep the baseline as well.
#if defined(__SANITIZE_THREAD__) || defined(__clang__)
#define ZV_WIDE_PASS
#else
#define ZV_WIDE_PASS __attribute__((target_clones("avx2", "default")))
#endif
#define ZV_INLINE_PASS inline __attribute__((always_inline))

// The passes over the samples get a loop for each width and stride (mono or
// stereo) that the compiler can vectorise.
template <int Bytes, std::size_t Stride>
ZV_INLINE_PASS std::int64_t SumOf(const char* p, std::size_t count)
{
    // |sample| <= 32768: the sum of a block fits in 32 bits (24-bit samples
    // sum in 64).
    constexpr std::size_t kBlock = 32768;
    using Part = std::conditional_t<(Bytes > 2), std::int64_t, std::int32_t>;
    std::int64_t total = 0;
    for (std::size_t done = 0; done < count; done += kBlock) {
        const std::size_t end = std::min(count, done + kBlock);
        Part part = 0;
        for (std::size_t i = done; i < end; ++i)
            part += SampleAt<Bytes>(p + i * Stride);
        total += part;
    }
    return total;
}

// The sum of one channel of 16-bit stereo read as whole 32-bit sample frames
// (contiguous loads the compiler vectorises well): the low half is the left
// channel, the high half the right one. frames points at a sample frame.
template <bool High>
ZV_INLINE_PASS std::int64_t SumOfStereo16(const char* frames, std::size_t count)
{
    constexpr std::size_t kBlock = 32768;
    std::int64_t total = 0;
    for (std::size_t done = 0; done < count; done += kBlock) {
        const std::size_t end = std::min(count, done + kBlock);
        std::int32_t part = 0;
        for (std::size_t i = done; i < end; ++i) {
            std::uint32_t w;
            std::memcpy(&w, frames + 4 * i, sizeof w);
            part += High ? static_cast<std::int32_t>(w) >> 16
                         : static_cast<std::int32_t>(w << 16) >> 16;
        }
        total += part;
    }
    return total;
}

// offset: the byte offset of p in its sample frame (the channel's position).
ZV_WIDE_PASS std::int64_t SumSamples(const char* p, std::size_t count, int bytes,
                                     std::size_t stride, std::size_t offset)
{
    if (bytes == 2 && stride == 4 && offset == 0)
        return SumOfStereo16<false>(p, count);
    if (bytes == 2 && stride == 4 && offset == 2)
        return SumOfStereo16<true>(p - 2, count);
    if (bytes == 3)
        return stride == 6 ? SumOf<3, 6>(p, count) : SumOf<3, 3>(p, count);
    if (bytes == 2)
        return stride == 4 ? SumOf<2, 4>(p, count) : SumOf<2, 2>(p, count);
    return stride == 2 ? SumOf<1, 2>(p, count) : SumOf<1, 1>(p, count);
}

// out[i] = (sample i - dc) * inverseScale * window[i] (no window: 1).
template <int Bytes, std::size_t Stride>
ZV_INLINE_PASS void ConvertOf(double* out, const char* p, std::size_t n, double dc, double inverseScale,
               const double* window)
{
    if (window) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = (SampleAt<Bytes>(p + i * Stride) - dc) * inverseScale * window[i];
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = (SampleAt<Bytes>(p + i * Stride) - dc) * inverseScale;
    }
}

ZV_WIDE_PASS void ConvertSamples(double* out, const char* p, std::size_t n, int bytes,
                                 std::size_t stride, double dc, double inverseScale,
                                 const double* window)
{
    if (bytes == 3) {
        if (stride == 6)
            ConvertOf<3, 6>(out, p, n, dc, inverseScale, window);
        else
            ConvertOf<3, 3>(out, p, n, dc, inverseScale, window);
    } else if (bytes == 2) {
        if (stride == 4)
            ConvertOf<2, 4>(out, p, n, dc, inverseScale, window);
        else
            ConvertOf<2, 2>(out, p, n, dc, inverseScale, window);
    } else if (stride == 2) {
        ConvertOf<1, 2>(out, p, n, dc, inverseScale, window);
    } else {
        ConvertOf<1, 1>(out, p, n, dc, inverseScale, window);
    }
}

// out[k] = |bin k| * norm for the bins k < half (pairs re, im).
ZV_WIDE_PASS void Magnitudes(double* out, const double* bins, std::size_t half, double norm)
{
    for (std::size_t k = 0; k < half; ++k) {
        const double re = bins[2 * k], im = bins[2 * k + 1];
        out[k] = std::sqrt(re * re + im * im) * norm;
    }
}

inline int RawSample(const char* p, int bytes)
{
    return ZvReadSample(p, bytes * 8);
}
} // namespace

CSAWorkArea::CSAWorkArea(std::size_t doubles)
    : m_guard(TheWorkArea().lock)
{
    WorkArea& a = TheWorkArea();
    if (a.size != doubles) {
        a.data.reset();
        a.size = 0;
        a.data.reset(new double[doubles]);
        a.size = doubles;
    }
    m_data = a.data.get();
}

void ReleaseFftWorkArea()
{
    WorkArea& a = TheWorkArea();
    std::lock_guard guard(a.lock);
    a.data.reset();
    a.size = 0;
}

ZV_WIDE_PASS std::size_t FirstMaximum(const double* s, std::size_t n, double start)
{
    // The largest value first, in four independent chains (a NaN never wins a
    // comparison, as in the plain scan), then its first index.
    double best[4] = {start, start, start, start};
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        for (std::size_t j = 0; j < 4; ++j)
            best[j] = s[k + j] > best[j] ? s[k + j] : best[j];
    }
    for (; k < n; ++k)
        best[0] = s[k] > best[0] ? s[k] : best[0];
    double largest = best[0];
    for (std::size_t j = 1; j < 4; ++j)
        largest = best[j] > largest ? best[j] : largest;
    if (!(largest > start))
        return 0;
    for (k = 0; s[k] != largest; ++k) {
    }
    return k;
}

double PeakFrequency(const stDataFrame& frame, const double* series, std::size_t n,
                     std::size_t index)
{
    const stExtremum e = RefineExtremum(series, n, index, true);
    return e.position * frame.wfx.nSamplesPerSec / (2.0 * static_cast<double>(n));
}

double CSAChannel::TonePeakFrequency(const stDataFrame& frame, const double* mag, std::size_t half,
                                     std::size_t k)
{
    const double binHz = frame.wfx.nSamplesPerSec / (2.0 * static_cast<double>(half));
    if (k == 0 || k + 1 >= half || !(mag[k] > 0.0))
        return static_cast<double>(k) * binHz;
    // The magnitude of the window's transform at offsets 0 .. 1 bin, kept for
    // the window and size: a tone delta bins off bin k reads |W(delta)| in k
    // and |W(1 - delta)| in its larger neighbour, whatever the window.
    constexpr int kSteps = 256;
    const int n = m_n;
    const int window = m_para->byWindow;
    if (m_kernelN != n || m_kernelWindow != window) {
        const double* w = WindowTable(window, n);
        m_kernel.assign(kSteps + 1, 0.0);
        constexpr double pi = 3.14159265358979323846;
        // Within one bin the phase turns at most once over the block: every
        // stride-th sample (at least 8192 of them) gives the sum closely.
        const int stride = std::max(1, n / 8192);
        for (int j = 0; j <= kSteps; ++j) {
            const double nu = static_cast<double>(j) / kSteps;
            double re = 0.0, im = 0.0;
            for (int i = 0; i < n; i += stride) {
                const double a = 2.0 * pi * nu * i / n;
                const double v = w ? w[i] : 1.0;
                re += v * std::cos(a);
                im -= v * std::sin(a);
            }
            m_kernel[static_cast<std::size_t>(j)] = std::hypot(re, im);
        }
        m_kernelN = n;
        m_kernelWindow = window;
    }
    auto kernel = [&](double nu) {
        const double x = std::clamp(nu, 0.0, 1.0) * kSteps;
        const auto j = std::min(static_cast<int>(x), kSteps - 1);
        const double t = x - j;
        return m_kernel[static_cast<std::size_t>(j)] * (1 - t) + m_kernel[static_cast<std::size_t>(j) + 1] * t;
    };
    const bool right = mag[k + 1] >= mag[k - 1];
    const double r = (right ? mag[k + 1] : mag[k - 1]) / mag[k];
    // The ratio |W(1 - d)| / |W(d)| rises from d = 0 to 1 at d = 0.5.
    double lo = 0.0, hi = 0.5;
    for (int it = 0; it < 30; ++it) {
        const double mid = 0.5 * (lo + hi);
        const double g = kernel(1.0 - mid) / std::max(kernel(mid), 1e-300);
        (g < r ? lo : hi) = mid;
    }
    const double delta = 0.5 * (lo + hi);
    return (static_cast<double>(k) + (right ? delta : -delta)) * binHz;
}

void ResampleIfLocked(const stDataFrame& frame, int c, double* series, std::size_t count)
{
    if (c < 0 || c > 1)
        return;
    const unsigned type = frame.wGenType[c];
    const std::uint32_t f = frame.dwGenFreq[c];
    const std::uint32_t rate = frame.wfx.nSamplesPerSec;
    if (type < 1 || type > 5 || f == 0 || rate % f != 0)
        return;
    const std::uint32_t ratio = rate / f;
    if (ratio < 2 || !std::has_single_bit(ratio))
        return;
    ResampleBySpline(series, count);
}

CSAChannel::CSAChannel(int channelIndex, const stSpectrumPara* para, CSAOutput* output)
    : m_index(channelIndex), m_para(para), m_output(output)
{
}

CSAChannel::~CSAChannel() = default;

void CSAChannel::FreeSeries()
{
    m_first.reset();
    m_second.reset();
    m_result.reset();
    m_result2.reset();
    m_block.Release();
    m_n = -1;
}

void CSAChannel::SetBlockSize(int n)
{
    if (n == m_n)
        return;
    // Nothing claims a size until all four series exist.
    FreeSeries();
    const auto un = static_cast<std::size_t>(n);
    m_first.reset(new double[un]);
    m_second.reset(new double[un]);
    m_result.reset(new double[2 * un]);
    m_result2.reset(new double[un / 2]);
    m_n = n;
}

int CSAChannel::AnalyseFrame(const stDataFrame& frame, const char* data)
{
    const int type = m_para->bySType;
    if (m_index == 1) {
        if (type >= ZV_STYPE_CCF && type <= ZV_STYPE_IPR) {
            m_visible = 0;
            return 0;
        }
        m_visible = 1;
    }
    std::lock_guard guard(m_lock);
    m_output->ClearLayer(m_index);
    try {
        const int drew = Analyse(frame, data, type);
        if (m_figuresShown && (type != ZV_STYPE_AMS || !m_para->byMeasure)) {
            m_output->ShowFigures(m_index, nullptr);
            m_figuresShown = false;
        }
        m_repeat = false;
        return drew;
    } catch (...) {
        m_repeat = false;
        // Out of memory or a deconvolution at a spectral zero: skip the frame
        // and let the next one allocate afresh.
        FreeSeries();
        return 0;
    }
}

int CSAChannel::Analyse(const stDataFrame& frame, const char* data, int type)
{
    const int bits = frame.wfx.wBitsPerSample;
    const int channels = frame.wfx.nChannels;
    if (!ZvSampleBitsValid(bits) || channels < 1 || channels > 2 || m_index >= channels)
        return 0;
    if (!frame.hdr.lpData || frame.hdr.dwBytesRecorded == 0 || !data)
        return 0;
    const int bytes = bits / 8;
    const std::size_t stride = static_cast<std::size_t>(bytes) * channels;
    // data must name a sample of the first sample frame.
    if (data < frame.hdr.lpData || data + bytes > frame.hdr.lpData + stride)
        return 0;

    // FindSyncPoint.
    m_scale = std::ldexp(1.0, bits);
    const std::size_t count = frame.hdr.dwBytesRecorded / static_cast<std::size_t>(channels)
        / static_cast<std::size_t>(bytes);
    if (count == 0)
        return 0;
    const std::int64_t sum = SumSamples(data, count, bytes, stride,
                                        static_cast<std::size_t>(data - frame.hdr.lpData));
    m_dcOffset = static_cast<double>(sum) / static_cast<double>(count);
    std::size_t j = 1;
    double prev = RawSample(data, bytes) - m_dcOffset;
    for (; j < count; ++j) {
        const double cur = RawSample(data + j * stride, bytes) - m_dcOffset;
        if (prev < 0.0 && cur >= 0.0)
            break;
        prev = cur;
    }
    if (j >= count)
        return 0;
    m_sync = data + j * stride;
    m_remaining = count - j;

    // The block: the largest power of two that fits, capped by "Point". A
    // stored "Point" that is not a power of two caps at the power of two below
    // it, one above the largest listed size at that size (the series grow with
    // it), one below 2 leaves nothing to analyse.
    const std::int32_t point = std::min(m_para->nPoint, ZV_POINT_MAX);
    if (point < 2)
        return 0;
    const std::size_t cap = std::bit_floor(static_cast<std::size_t>(point));
    const std::size_t n = std::min(std::bit_floor(m_remaining), cap);
    if (n < 2)
        return 0;
    SetBlockSize(static_cast<int>(n));

    if (type == ZV_STYPE_AMS) {
        AnalyseAMS(frame, bytes, stride);
        return 1;
    }

    // Conversion. The second series is channel B when channel 0 of a stereo
    // frame is analysed; otherwise it repeats the own channel (a mono frame has
    // no second channel, and channel 1 would read past the block).
    const char* second = m_sync;
    if (channels == 2 && m_index == 0)
        second += stride / 2;
    const double dc = m_dcOffset, scale = m_scale;
    double* first = m_first.get();
    double* sec = m_second.get();
    for (std::size_t i = 0; i < n; ++i) {
        first[i] = (RawSample(m_sync + i * stride, bytes) - dc) / scale;
        sec[i] = (RawSample(second + i * stride, bytes) - dc) / scale;
    }

    switch (type) {
    case ZV_STYPE_PHS:
        AnalysePHS(frame);
        return 1;
    case ZV_STYPE_ACF:
        AnalyseACF(frame);
        return 1;
    case ZV_STYPE_CCF:
        AnalyseCCF(frame);
        return 1;
    case ZV_STYPE_CHF:
        AnalyseCHF(frame);
        return 1;
    case ZV_STYPE_GAP:
        AnalyseGAP(frame);
        return 1;
    case ZV_STYPE_IPR:
        AnalyseIPR(frame);
        return 1;
    default:
        return 0;   // an unknown type draws nothing
    }
}

bool CSAChannel::MeterBefore(const stDataFrame& frame, int bytes, std::size_t stride)
{
    const stSpectrumPara& p = *m_para;
    stAverageSettings a;
    a.mode = p.byAvgMode;
    a.kind = p.byAvgKind;
    a.count = p.nAvgCount;
    a.tau = p.fAvgTau;
    a.peakHold = p.byPeakHold != 0;
    a.minHold = p.byMinHold != 0;
    a.peakDecay = p.fPeakDecay;
    a.minDecay = p.fMinDecay;
    stMeasureSettings s;
    s.harmonics = p.nHarmonics;
    s.bandLo = p.fBandLo;
    s.bandHi = p.fBandHi;
    s.weighting = p.byWeighting;
    m_meter.Configure(a, s, p.byMeasure != 0);
    m_meterOn = m_meter.Active();
    if (!m_meterOn)
        return false;
    const auto n = static_cast<std::size_t>(m_n);
    const double rate = frame.wfx.nSamplesPerSec;
    m_meter.CheckStream({n, p.byWindow, rate, frame.wfx.wBitsPerSample, frame.wfx.nChannels,
                         frame.bySource, ZV_STYPE_AMS});
    if (p.dwResetCount != m_resetSeen) {
        m_resetSeen = p.dwResetCount;
        m_meter.Reset();
        m_lastFigures = -1.0;   // the first block afterwards shows at once
    }
    const double now = m_clock
        ? m_clock()
        : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The first block, or one after a long pause, counts as long as it lasts.
    const double blockSeconds = rate > 0 ? static_cast<double>(n) / rate : 0.0;
    m_seconds = m_lastBlock < 0 || now - m_lastBlock > 10.0 || now < m_lastBlock
        ? blockSeconds
        : now - m_lastBlock;
    if (!m_repeat)
        m_lastBlock = now;
    // The meter reads the block's samples before any window; the amplitude
    // spectrum converts them straight into its transform, so they are
    // converted here only while the meter is on. Divided by 2^bits: full
    // scale is 0.5.
    ConvertSamples(m_first.get(), m_sync, n, bytes, stride, m_dcOffset, 1.0 / m_scale, nullptr);
    m_meter.TakeBlock(m_first.get(), n, rate, m_seconds, 0.5, m_repeat);
    // A repeated block brings no new figures; it shows the last ones only when
    // the line was hidden.
    const bool due = m_repeat ? !m_figuresShown
                              : m_lastFigures < 0 || now - m_lastFigures >= kFiguresInterval
                                  || now < m_lastFigures || !m_figuresShown;
    if (m_meter.MeasureOn() && due && (m_meter.Result().valid || !m_meter.Result().problem.empty()
                                       || !m_figuresShown)) {
        m_lastFigures = now;
        m_output->ShowFigures(m_index, &m_meter.Result());
        m_figuresShown = true;
    }
    return true;
}

void CSAChannel::MeterAfter(double* magnitudes, std::size_t half, int modeBits)
{
    m_meter.TakeMagnitudes(magnitudes, half, m_seconds, m_repeat);
    const bool level = (m_para->byCoordinate & ZV_COORD_VLOG) != 0;
    const double unit = (modeBits & ZV_PLOT_DBFS) ? DbfsFactor(m_para->byWindow, m_n) : 1.0;
    for (int which = 0; which < 2; ++which) {
        const double* held = which == 0 ? m_meter.PeakMagnitudes() : m_meter.MinMagnitudes();
        if (!held)
            continue;
        double* copy = m_result2.get();   // N/2 values, free during "AMS"
        for (std::size_t k = 0; k < half; ++k) {
            const double m = held[k] * unit;
            copy[k] = level && m > 0.0 ? std::log10(m) / 2 + 0.17 : m;
        }
        m_output->PlotHold(m_index, copy, static_cast<int>(half), modeBits, m_index, which == 1);
    }
}

// The amplitude spectrum in as few passes as the data allow: the samples are
// converted and windowed straight into the transform's input, the magnitudes
// are taken straight from its bins.
void CSAChannel::AnalyseAMS(const stDataFrame& frame, int bytes, std::size_t stride)
{
    const std::size_t n = static_cast<std::size_t>(m_n), half = n / 2;
    const bool meter = MeterBefore(frame, bytes, stride);
    m_block.Resize(n);
    const double* window = WindowTable(m_para->byWindow, m_n);
    // The scale is a power of two: multiplying by its inverse is exact.
    ConvertSamples(m_block.Input(), m_sync, n, bytes, stride, m_dcOffset, 1.0 / m_scale, window);
    m_block.Transform();
    const double* bins = m_block.Bins();
    double* result = m_result.get();
    const double norm = 1.0 / std::sqrt(static_cast<double>(n));
    Magnitudes(result, bins, half, norm);
    // The unit: the meter takes the native magnitudes, the plot those of the unit.
    const bool dbfs = m_para->byUnit == ZV_UNIT_DBFS;
    const int unitBits = dbfs ? ZV_PLOT_DBFS : 0;
    if (meter)
        MeterAfter(result, half,
                   ZV_PLOT_LOGFREQ | unitBits
                       | ((m_para->byCoordinate & ZV_COORD_VLOG) ? ZV_PLOT_LEVEL : 0));
    const std::size_t p = FirstMaximum(result, half, 0.0);
    const double tonePeak = TonePeakFrequency(frame, result, half, p);
    int mode = ZV_PLOT_LOGFREQ | unitBits;
    if (dbfs) {
        const double unit = DbfsFactor(m_para->byWindow, m_n);
        for (std::size_t k = 0; k < half; ++k)
            result[k] *= unit;
    }
    if (m_para->byCoordinate & ZV_COORD_VLOG) {
        for (std::size_t k = 0; k < half; ++k) {
            if (result[k] > 0.0)
                result[k] = std::log10(result[k]) / 2 + 0.17;
        }
        mode |= ZV_PLOT_LEVEL;
    }
    m_output->PlotSeries(m_index, result, static_cast<int>(half), mode, m_index);
    // The peak to the precision it has (a tenth of a bin, the second number);
    // the fitted fundamental's frequency when the figures have one.
    const double binHz = frame.wfx.nSamplesPerSec / static_cast<double>(n);
    const stMeasureResult& figures = m_meter.Result();
    const double peak = meter && m_meter.MeasureOn() && figures.valid
        ? figures.f0
        : tonePeak;
    m_output->ShowReadout(m_index, ZV_STYPE_AMS, peak, binHz, 0);
}

// Phase in cycles by the quadrant rules of the phase spectrum.
double PhaseCycles(double re, double im)
{
    constexpr double pi = 3.14159265358979323846;
    if (re == 0.0 && im == 0.0)
        return 0.0;
    if (re == 0.0)
        return im > 0.0 ? 0.25 : -0.25;
    const double a = std::atan(im / re);
    if (re > 0.0)
        return a / pi / 2;
    return (im >= 0.0 ? a + pi : a - pi) / pi / 2;
}

void CSAChannel::AnalysePHS(const stDataFrame& frame)
{
    const std::size_t n = static_cast<std::size_t>(m_n), half = n / 2;
    ResampleIfLocked(frame, m_index, m_first.get(), n);
    CSAWorkArea work(2 * n);
    double* re = work.Data();
    double* im = re + n;
    fft_double(static_cast<unsigned>(n), 0, m_first.get(), nullptr, re, im);
    double* result = m_result.get();
    double* strength = m_result2.get();   // the bins' magnitudes: a column shows its strongest
    for (std::size_t k = 0; k < half; ++k) {
        const double r = std::fabs(re[k]) < 1e-10 ? 0.0 : re[k];
        const double i = std::fabs(im[k]) < 1e-10 ? 0.0 : im[k];
        result[k] = PhaseCycles(r, i);
        strength[k] = std::hypot(re[k], im[k]);
    }
    ResampleIfLocked(frame, m_index, result, half);
    ResampleIfLocked(frame, m_index, strength, half);
    m_output->PlotWeighted(m_index, result, strength, static_cast<int>(half),
                           ZV_PLOT_BIPOLAR | ZV_PLOT_LOGFREQ, m_index);
}
