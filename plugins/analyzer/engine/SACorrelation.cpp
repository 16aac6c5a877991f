// The correlation and two-channel analyses: "ACF", "CCF", "CHF", "GAP", "IPR".
#include "Fft.h"
#include "SAChannel.h"
#include "SAInternal.h"
#include "Spline.h"
#include "WindowFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
// Used as the starting maximum for FirstMaximum, so a series with only negative values still finds
// its largest value; only a series of -inf or NaN values falls back to index 0.
constexpr double kNegInf = -std::numeric_limits<double>::infinity();

// The 2N lags -N .. N-1 from a circular correlation c over 2N: result[i] =
// (2 / N) c[(i - N) mod 2N].
void CentreLags(double* c, std::size_t n)
{
    // Swaps the two halves and scales them by 2/N, so lag 0 lands at index N. For example, with n
    // = 4, g = 0.5, result[0] = 0.5 c[4] (lag -4) and result[4] = 0.5 c[0] (lag 0).
    const double g = 2.0 / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double a = c[i];
        c[i] = g * c[i + n];
        c[i + n] = g * a;
    }
}

// Mirror of FirstMaximum starting from +inf: only strictly smaller values replace the running
// minimum, so ties keep the first index, and an empty or all-NaN series gives 0.
std::size_t FirstMinimum(const double* s, std::size_t n)
{
    std::size_t q = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < n; ++k) {
        if (s[k] < best) {
            best = s[k];
            q = k;
        }
    }
    return q;
}
} // namespace

// Zero-padding the block to 2N before the transform makes the circular correlation equal the
// linear one for lags -(N-1) .. N-1. The work area holds the re and im spectra, 2N values each,
// and m_result receives the 2N lags.
void CSAChannel::AnalyseACF(const stDataFrame& frame)
{
    const std::size_t n = static_cast<std::size_t>(m_n), two = 2 * n;
    CSAWorkArea work(2 * two);
    double* re = work.Data();
    double* im = re + two;
    double* r = m_result.get();
    std::copy(m_first.get(), m_first.get() + n, r);
    std::fill(r + n, r + two, 0.0);
    fft_double(static_cast<unsigned>(two), 0, r, nullptr, re, im);
    // Overwrites re with |X|^2, which frees im to take the inverse transform's imaginary output.
    for (std::size_t k = 0; k < two; ++k)
        re[k] = re[k] * re[k] + im[k] * im[k];
    // The power spectrum is real and even, so its transform is real.
    fft_double(static_cast<unsigned>(two), 1, re, nullptr, r, im);
    CentreLags(r, n);
    // Plotted centred and bipolar, as series number m_index.
    m_output->PlotSeries(m_index, r, static_cast<int>(two), ZV_PLOT_CENTRED | ZV_PLOT_BIPOLAR,
                         m_index);
}

void CSAChannel::AnalyseCCF(const stDataFrame& frame)
{
    const std::size_t n = static_cast<std::size_t>(m_n), two = 2 * n;
    // Three runs of 2N: zi for B's padded samples and later the discarded imaginary output, plus
    // re and im for the spectrum.
    CSAWorkArea work(3 * two);
    double* zi = work.Data();
    double* re = zi + two;
    double* im = re + two;
    double* r = m_result.get();
    // Both channels in one transform: A as the real part, B as the imaginary.
    std::copy(m_first.get(), m_first.get() + n, r);
    std::fill(r + n, r + two, 0.0);
    std::copy(m_second.get(), m_second.get() + n, zi);
    std::fill(zi + n, zi + two, 0.0);
    // A single complex transform of A + iB replaces two real ones.
    fft_double(static_cast<unsigned>(two), 0, r, zi, re, im);
    // Split Z into the spectra FA and FB of the real A and B and form
    // FA conj(FB); bins k and 2N - k are done together.
    for (std::size_t k = 0; k <= n; ++k) {
        // mk is the mirror bin 2N - k; it equals k at k = 0 and k = N. Each pair is read before
        // either bin is written, and no later pair shares a bin with an earlier one. This lets the
        // loop work in place.
        const std::size_t mk = (two - k) % two;
        const double zr = re[k], zim = im[k], wr = re[mk], wi = im[mk];
        // FA = (Z[k] + conj Z[mk]) / 2 and FB = (Z[k] - conj Z[mk]) / 2i. The product FA conj(FB)
        // goes in bin k and its conjugate in bin mk, so the inverse transform is real.
        const double far = 0.5 * (zr + wr), fai = 0.5 * (zim - wi);
        const double fbr = 0.5 * (zim + wi), fbi = -0.5 * (zr - wr);
        const double pr = far * fbr + fai * fbi;
        const double pi = fai * fbr - far * fbi;
        re[k] = pr;
        im[k] = pi;
        re[mk] = pr;
        im[mk] = -pi;
    }
    if (n >= 1) {
        // Bins 0 and N of real sequences carry no imaginary part.
        im[0] = 0.0;
        im[n] = 0.0;
    }
    // The imaginary output goes to zi and is not used.
    fft_double(static_cast<unsigned>(two), 1, re, im, r, zi);
    CentreLags(r, n);
    m_output->PlotSeries(m_index, r, static_cast<int>(two), ZV_PLOT_CENTRED | ZV_PLOT_BIPOLAR,
                         m_index);
    // Index i of the centred series is lag i - N. The readout turns the refined lag into
    // milliseconds: with N = 1024 at 48000 Hz, a peak at 1072.0 gives 48 * 1000 / 48000 = 1 ms.
    const std::size_t p = FirstMaximum(r, two, kNegInf);
    const stExtremum e = RefineExtremum(r, two, p, true);
    m_output->ShowReadout(m_index, ZV_STYPE_CCF,
                          (e.position - static_cast<double>(n)) * 1000.0
                              / frame.wfx.nSamplesPerSec,
                          e.value * 4.0, 0.0);
}

const double* CSAChannel::CrossAverage(const stDataFrame& frame, const double* pr,
                                       const double* pi, const double* qr, const double* qi,
                                       std::size_t half, int type)
{
    const stSpectrumPara& p = *m_para;
    // Averaging off, or a mode outside the known range, returns null, and the caller uses the
    // single-block estimate.
    if (p.byAvgMode == ZV_AVG_OFF || p.byAvgMode >= ZV_AVG_MODE_COUNT)
        return nullptr;
    m_cross.Configure(p.byAvgMode, p.nAvgCount, p.fAvgTau);
    // The stream key covers block length, window (Hamming for CHF, -1 for GAP), rate, sample size,
    // channel count, source and type. Any change, or a new reset count, restarts the average.
    const stMeterStream stream{half, type == ZV_STYPE_CHF ? ZV_WINDOW_HAMMING : -1,
                               static_cast<double>(frame.wfx.nSamplesPerSec),
                               frame.wfx.wBitsPerSample, frame.wfx.nChannels, frame.bySource, type};
    if (!(stream == m_crossStream) || p.dwResetCount != m_crossResetSeen) {
        m_crossStream = stream;
        m_crossResetSeen = p.dwResetCount;
        m_cross.Reset();
    }
    // On a repeat, the stored average is returned without adding the same block again. This
    // happens only while it already has this length and at least one block.
    if (m_repeat && m_cross.Length() == 4 * half && m_cross.Blocks() > 0)
        return m_cross.Data();
    m_crossBlock.resize(4 * half);
    double* gaa = m_crossBlock.data();
    double* gbb = gaa + half;
    double* gre = gbb + half;
    double* gim = gre + half;
    for (std::size_t k = 0; k < half; ++k) {
        gaa[k] = pr[k] * pr[k] + pi[k] * pi[k];
        gbb[k] = qr[k] * qr[k] + qi[k] * qi[k];
        // conj(A) B
        gre[k] = pr[k] * qr[k] + pi[k] * qi[k];
        gim[k] = pr[k] * qi[k] - pi[k] * qr[k];
    }
    // The block's duration is N = 2 * half samples. For example, half = 512 at 48000 Hz gives 1024
    // / 48000, about 0.0213 s. A zero rate gives 0.
    const double seconds = frame.wfx.nSamplesPerSec
        ? 2.0 * static_cast<double>(half) / frame.wfx.nSamplesPerSec
        : 0.0;
    return m_cross.Add(m_crossBlock.data(), 4 * half, seconds);
}

void CSAChannel::AnalyseCHF(const stDataFrame& frame)
{
    const std::size_t n = static_cast<std::size_t>(m_n), half = n / 2;
    // The window is applied in place, so m_first and m_second are left windowed.
    ApplyWindow(m_first.get(), m_n, ZV_WINDOW_HAMMING);
    ApplyWindow(m_second.get(), m_n, ZV_WINDOW_HAMMING);
    CSAWorkArea work(4 * n);
    double* pr = work.Data();
    double* pi = pr + n;
    double* qr = pi + n;
    double* qi = qr + n;
    fft_double(static_cast<unsigned>(n), 0, m_first.get(), nullptr, pr, pi);
    fft_double(static_cast<unsigned>(n), 0, m_second.get(), nullptr, qr, qi);
    double* f = m_result.get();
    if (const double* g = CrossAverage(frame, pr, pi, qr, qi, half, ZV_STYPE_CHF)) {
        // Averaged: the magnitude-squared coherence |Gab|^2 / (Gaa Gbb), with its
        // lowest point and its mean.
        const double *gaa = g, *gbb = g + half, *gre = g + 2 * half, *gim = g + 3 * half;
        double least = std::numeric_limits<double>::max(), sum = 0.0;
        std::size_t m = 0;
        for (std::size_t k = 0; k < half; ++k) {
            const double den = gaa[k] * gbb[k];
            // A bin where either auto-spectrum is zero gets coherence 0.
            f[k] = den > 0.0 ? (gre[k] * gre[k] + gim[k] * gim[k]) / den : 0.0;
            sum += f[k];
            if (f[k] < least) {
                least = f[k];
                m = k;
            }
        }
        m_output->PlotSeries(m_index, f, static_cast<int>(half), ZV_PLOT_LOGFREQ, m_index);
        // The frequency is the one of the lowest coherence, and the second figure is the mean over
        // half bins.
        m_output->ShowReadout(m_index, ZV_STYPE_CHF, PeakFrequency(frame, f, half, m),
                              sum / static_cast<double>(half), 0.0);
        return;
    }
    double least = std::numeric_limits<double>::max();
    std::size_t m = 0;
    for (std::size_t k = 0; k < half; ++k) {
        // Single-block path: each bin's value is Re(conj A B)^2 / (|A|^2 |B|^2).
        const double c = std::fabs(pr[k] * qr[k] + pi[k] * qi[k]);
        f[k] = c * c / (pr[k] * pr[k] + pi[k] * pi[k]) / (qr[k] * qr[k] + qi[k] * qi[k]);
        if (f[k] < least) {
            least = f[k];
            m = k;
        }
    }
    double sum = 0.0;
    for (std::size_t k = 0; k < half; ++k) {
        // Reflects the series so that its lowest point becomes 1.0. For example, values from 0.2
        // to 1.0 give least = 0.2: the dip maps to 1.0, and a bin at 1.0 maps to 0.2.
        f[k] = least + 1.0 - f[k];
        sum += f[k];
    }
    m_output->PlotSeries(m_index, f, static_cast<int>(half), ZV_PLOT_LOGFREQ, m_index);
    m_output->ShowReadout(m_index, ZV_STYPE_CHF, PeakFrequency(frame, f, half, m),
                          sum / static_cast<double>(half), 0.0);
}

void CSAChannel::AnalyseGAP(const stDataFrame& frame)
{
    const std::size_t n = static_cast<std::size_t>(m_n), half = n / 2;
    ResampleIfLocked(frame, 0, m_first.get(), n);
    ResampleIfLocked(frame, 0, m_second.get(), n);
    CSAWorkArea work(4 * n);
    double* pr = work.Data();
    double* pi = pr + n;
    double* qr = pi + n;
    double* qi = qr + n;
    fft_double(static_cast<unsigned>(n), 0, m_first.get(), nullptr, pr, pi);
    fft_double(static_cast<unsigned>(n), 0, m_second.get(), nullptr, qr, qi);
    double* gain = m_result.get();
    double* phase = m_result2.get();
    if (const double* g = CrossAverage(frame, pr, pi, qr, qi, half, ZV_STYPE_GAP)) {
        // Averaged: the H1 estimate Gab / Gaa; the phase on the same scale as
        // the single-block one (cycles halved).
        const double *gaa = g, *gre = g + 2 * half, *gim = g + 3 * half;
        for (std::size_t k = 0; k < half; ++k) {
            // A zero Gaa bin gets gain 1.
            gain[k] = gaa[k] > 0.0 ? std::hypot(gre[k], gim[k]) / gaa[k] : 1.0;
            phase[k] = PhaseCycles(gre[k], gim[k]) / 2;
        }
    } else {
        for (std::size_t k = 0; k < half; ++k) {
            // A zero bin of A is given unit gain instead of a division by zero.
            if (pr[k] == 0.0 && pi[k] == 0.0)
                gain[k] = 1.0;
            else
                gain[k] = std::hypot(qr[k], qi[k]) / std::hypot(pr[k], pi[k]);
            // The phase of B minus the phase of A, in PhaseCycles units, halved like the averaged
            // branch.
            phase[k] = (PhaseCycles(qr[k], qi[k]) - PhaseCycles(pr[k], pi[k])) / 2;
        }
    }
    ResampleIfLocked(frame, 0, gain, half);
    ResampleIfLocked(frame, 0, phase, half);
    m_output->PlotSeries(m_index, gain, static_cast<int>(half), ZV_PLOT_LOGFREQ, m_index);
    // The phase is the second series, numbered m_index + 1, after the gain at m_index.
    m_output->PlotSeries(m_index, phase, static_cast<int>(half), ZV_PLOT_BIPOLAR | ZV_PLOT_LOGFREQ,
                         m_index + 1);
    const std::size_t p = FirstMaximum(gain, half, kNegInf);
    const stExtremum e = RefineExtremum(gain, half, p, true);
    // The phase at the refined position, from the spline through the seven
    // phase values around it.
    const double nearest = std::floor(e.position + 0.5);
    // Clamps the rounded position to a bin. For example, 10.4 gives r = 10, lo = 7, hi = 13, which
    // is seven points. Near the start, 1.2 gives r = 1, lo = 0, hi = 4, which is only five points.
    const std::size_t r = nearest <= 0.0 ? 0 : std::min(static_cast<std::size_t>(nearest), half - 1);
    const std::size_t lo = r >= 3 ? r - 3 : 0;
    const std::size_t hi = std::min(r + 3, half - 1);
    // The spline's abscissa starts at lo, so it is evaluated at e.position in bin units.
    const CNaturalSpline spline(phase + lo, hi - lo + 1, static_cast<double>(lo));
    m_output->ShowReadout(m_index, ZV_STYPE_GAP, PeakFrequency(frame, gain, half, p), e.value,
                          spline(e.position) * 360.0);
}

void CSAChannel::AnalyseIPR(const stDataFrame& frame)
{
    const std::size_t n = static_cast<std::size_t>(m_n), half = n / 2;
    ResampleIfLocked(frame, 1, m_first.get(), n);
    ResampleIfLocked(frame, 1, m_second.get(), n);
    CSAWorkArea work(6 * n);
    double* resp = work.Data();
    double* ar = resp + n;
    double* ai = ar + n;
    double* rr = ai + n;
    double* ri = rr + n;
    double* oi = ri + n;
    // An even response in wrap-around order from every second sample of B.
    const double* b = m_second.get();
    // The response holds B's even-indexed samples mirrored around index 0, with a zero at N/2. For
    // n = 8 this gives b0 b2 b4 b6 0 b6 b4 b2.
    resp[0] = b[0];
    for (std::size_t i = 1; i < half; ++i) {
        resp[i] = b[2 * i];
        resp[n - i] = b[2 * i];
    }
    resp[half] = 0.0;
    fft_double(static_cast<unsigned>(n), 0, m_first.get(), nullptr, ar, ai);
    fft_double(static_cast<unsigned>(n), 0, resp, nullptr, rr, ri);
    for (std::size_t k = 0; k < n; ++k) {
        // All bins are checked before any division. A single zero bin prints the message and
        // throws CDeconvolutionError, leaving no result for this frame.
        if (rr[k] * rr[k] + ri[k] * ri[k] == 0.0) {
            std::printf("ERROR: %s\n     in file %s at line %d\n",
                        "Deconvolving at response zero in convlv", __FILE_NAME__, __LINE__);
            std::fflush(stdout);
            throw CDeconvolutionError();
        }
    }
    // Complex division A / R per bin, using the squared magnitude checked above.
    for (std::size_t k = 0; k < n; ++k) {
        const double mag2 = rr[k] * rr[k] + ri[k] * ri[k];
        const double xr = (ar[k] * rr[k] + ai[k] * ri[k]) / mag2;
        const double xi = (ai[k] * rr[k] - ar[k] * ri[k]) / mag2;
        ar[k] = xr;
        ai[k] = xi;
    }
    double* h = m_result.get();
    // The imaginary part goes to oi and is unused; only the first half of h is plotted.
    fft_double(static_cast<unsigned>(n), 1, ar, ai, h, oi);
    ResampleIfLocked(frame, 1, h, half);
    m_output->PlotSeries(m_index, h, static_cast<int>(half), ZV_PLOT_BIPOLAR, m_index);
    const std::size_t p = FirstMaximum(h, half, kNegInf);
    const std::size_t q = FirstMinimum(h, half);
    const stExtremum a = RefineExtremum(h, half, p, true);
    const stExtremum m = RefineExtremum(h, half, q, false);
    // The extremum with the larger magnitude is used, and a tie takes the maximum. Its position is
    // read out in milliseconds: 48 samples at 48000 Hz is 1 ms.
    const stExtremum& use = std::fabs(m.value) <= std::fabs(a.value) ? a : m;
    m_output->ShowReadout(m_index, ZV_STYPE_IPR, use.position * 1000.0 / frame.wfx.nSamplesPerSec,
                          use.value, 0.0);
}
