#include "SAChannel.h"

#include "Fft.h"
#include "PcmSample.h"
#include "SAInternal.h"
#include "Spline.h"
#include "WindowFunctions.h"

#include <algorithm>
#include <bit>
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

std::size_t FirstMaximum(const double* s, std::size_t n, double start)
{
    std::size_t p = 0;
    double best = start;
    for (std::size_t k = 0; k < n; ++k) {
        if (s[k] > best) {
            best = s[k];
            p = k;
        }
    }
    return p;
}

double PeakFrequency(const stDataFrame& frame, const double* series, std::size_t n,
                     std::size_t index)
{
    const stExtremum e = RefineExtremum(series, n, index, true);
    return e.position * frame.wfx.nSamplesPerSec / (2.0 * static_cast<double>(n));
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
        return Analyse(frame, data, type);
    } catch (...) {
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
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += RawSample(data + i * stride, bytes);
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
    case ZV_STYPE_AMS:
        AnalyseAMS(frame);
        return 1;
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

void CSAChannel::AnalyseAMS(const stDataFrame& frame)
{
    const std::size_t n = static_cast<std::size_t>(m_n), half = n / 2;
    ApplyWindow(m_first.get(), m_n, m_para->byWindow);
    CSAWorkArea work(2 * n);
    double* re = work.Data();
    double* im = re + n;
    fft_double(static_cast<unsigned>(n), 0, m_first.get(), nullptr, re, im);
    double* result = m_result.get();
    const double norm = 1.0 / std::sqrt(static_cast<double>(n));
    for (std::size_t k = 0; k < half; ++k)
        result[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]) * norm;
    const std::size_t p = FirstMaximum(result, half, 0.0);
    int mode = ZV_PLOT_LOGFREQ;
    if (m_para->byCoordinate & ZV_COORD_VLOG) {
        for (std::size_t k = 0; k < half; ++k) {
            if (result[k] > 0.0)
                result[k] = std::log10(result[k]) / 2 + 0.17;
        }
        mode |= ZV_PLOT_LEVEL;
    }
    m_output->PlotSeries(m_index, result, static_cast<int>(half), mode, m_index);
    m_output->ShowReadout(m_index, ZV_STYPE_AMS, PeakFrequency(frame, result, half, p), 0, 0);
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
    for (std::size_t k = 0; k < half; ++k) {
        const double r = std::fabs(re[k]) < 1e-10 ? 0.0 : re[k];
        const double i = std::fabs(im[k]) < 1e-10 ? 0.0 : im[k];
        result[k] = PhaseCycles(r, i);
    }
    ResampleIfLocked(frame, m_index, result, half);
    m_output->PlotSeries(m_index, result, static_cast<int>(half), ZV_PLOT_BIPOLAR | ZV_PLOT_LOGFREQ,
                         m_index);
}
