#include "ResponseAnalysis.h"

#include "RealFft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>

namespace {

using cplx = std::complex<double>;
constexpr int kHighestHarmonic = 5;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// What a recording must hold after the sweep: the device's response dying
// away, and lags whose noise the signal-to-noise ratio is read from.
constexpr double kTailNeedSeconds = 0.1;

bool Stopped(const stResponseRequest& q)
{
    return q.stop && q.stop->load(std::memory_order_relaxed);
}

// Regularisation of the division, relative to the strongest reference bin: tiny
// inside F1..F2, rising to the reference's own strength an octave below F1 and
// a third of an octave above F2, where the sweep has (nearly) no energy.
double Regularisation(double f, double f1, double f2)
{
    constexpr double inBandDb = -100.0;
    double db = inBandDb;
    if (f < f1) {
        const double octaves = f > 0.0 ? std::log2(f1 / f) : 1.0;
        db = inBandDb * (1.0 - std::min(octaves, 1.0));
    } else if (f > f2) {
        const double octaves = std::log2(f / f2) * 3.0;
        db = inBandDb * (1.0 - std::min(octaves, 1.0));
    }
    return std::pow(10.0, db / 10.0);
}

// A causal fourth-order Butterworth high-pass at F1 (two cookbook biquads),
// multiplied into the deconvolved spectrum and divided out again wherever a
// value is read. The division's regularisation below F1 is zero-phase, so its
// ringing would reach ahead of the peak, where the window is short; under this
// high-pass what is left of it lies after the peak, inside the long side of
// the window.
class CEdgeFilter {
public:
    CEdgeFilter(double f1, double rate) : m_rate(rate)
    {
        const double w = 2 * M_PI * f1 / rate, c = std::cos(w);
        for (int i = 0; i < 2; ++i) {
            const double q = i == 0 ? 0.54119610 : 1.30656296, al = std::sin(w) / (2 * q), a0 = 1 + al;
            m_b[i][0] = (1 + c) / 2 / a0, m_b[i][1] = -(1 + c) / a0, m_b[i][2] = (1 + c) / 2 / a0;
            m_a[i][0] = -2 * c / a0, m_a[i][1] = (1 - al) / a0;
        }
    }
    cplx At(double f) const
    {
        const cplx z1 = std::polar(1.0, -2 * M_PI * f / m_rate), z2 = z1 * z1;
        cplx h = 1.0;
        for (int i = 0; i < 2; ++i) {
            const cplx num = m_b[i][0] + m_b[i][1] * z1 + m_b[i][2] * z2;
            const cplx den = 1.0 + m_a[i][0] * z1 + m_a[i][1] * z2;
            h *= num * std::conj(den) / std::norm(den);   // a plain division without the library's checks
        }
        return h;
    }

private:
    double m_rate;
    double m_b[2][3];
    double m_a[2][2];
};

// A stretch of the circular impulse response h, sample `centre` moved to index
// 0 and the `pre` samples before it to the end, tapered by half a Hann window
// over the outer fifth of each side, transformed at M points.
std::vector<cplx> WindowSpectrum(const std::vector<double>& h, long long centre, std::size_t pre, std::size_t post,
                                 std::size_t M)
{
    const auto N = static_cast<long long>(h.size());
    std::vector<double> x(M, 0.0);
    auto at = [&](long long lag) { return h[static_cast<std::size_t>(((lag % N) + N) % N)]; };
    auto taper = [](std::size_t i, std::size_t len) {
        const double edge = std::max(1.0, 0.2 * static_cast<double>(len));
        const double fromEnd = static_cast<double>(len - i);
        return fromEnd >= edge ? 1.0 : 0.5 - 0.5 * std::cos(M_PI * fromEnd / edge);
    };
    for (std::size_t i = 0; i < post && i < M; ++i)
        x[i] = at(centre + static_cast<long long>(i)) * taper(i, post);
    for (std::size_t i = 1; i <= pre && i < M - post; ++i)
        x[M - i] = at(centre - static_cast<long long>(i)) * taper(i, pre);
    std::vector<cplx> bins;
    RealSpectrum(x, bins);
    return bins;
}

// Values of one windowed spectrum at a frequency: by linear interpolation
// between bins, or averaged over the band f x 2^(+-1/2N) when smoothing by 1/N
// octave (power for the magnitude, complex for the phase).
class CSpectrumReader {
public:
    CSpectrumReader(std::vector<cplx> bins, std::size_t M, double rate) : m_bins(std::move(bins)), m_M(M), m_rate(rate)
    {
        m_power.resize(m_bins.size() + 1, 0.0);
        m_sum.resize(m_bins.size() + 1, 0.0);
        for (std::size_t k = 0; k < m_bins.size(); ++k) {
            m_power[k + 1] = m_power[k] + std::norm(m_bins[k]);
            m_sum[k + 1] = m_sum[k] + m_bins[k];
        }
    }
    // Complex value and power at f.
    void At(double f, int smoothing, cplx& value, double& power) const
    {
        const double pos = f * m_M / m_rate;
        if (smoothing > 0) {
            const double half = std::exp2(0.5 / smoothing);
            const auto lo = static_cast<std::size_t>(std::ceil(pos / half));
            const auto hi = std::min(static_cast<std::size_t>(std::floor(pos * half)), m_bins.size() - 1);
            if (hi >= lo + 1) {
                const double count = static_cast<double>(hi - lo + 1);
                value = (m_sum[hi + 1] - m_sum[lo]) / count;
                power = (m_power[hi + 1] - m_power[lo]) / count;
                return;
            }
        }
        const auto k = std::min(static_cast<std::size_t>(pos), m_bins.size() - 2);
        const double u = pos - static_cast<double>(k);
        value = m_bins[k] * (1.0 - u) + m_bins[k + 1] * u;
        power = std::norm(value);
    }

private:
    std::vector<cplx> m_bins;
    std::size_t m_M;
    double m_rate;
    std::vector<double> m_power;
    std::vector<cplx> m_sum;
};

double Db(double power)
{
    return 10.0 * std::log10(std::max(power, 1e-30));
}

std::size_t NextPow2(std::size_t n)
{
    std::size_t m = 1;
    while (m < n)
        m <<= 1;
    return m;
}

} // namespace

stResponseOutcome AnalyseResponse(const stResponseRequest& q, stResponseResult& out)
{
    stResponseOutcome o;
    auto fail = [&o](eResponseOutcome e, std::string text) {
        o.outcome = e;
        o.message = std::move(text);
        return o;
    };
    const stSweepShape& s = q.shape;
    if (std::string why = CheckSweepShape(s); !why.empty())
        return fail(eResponseOutcome::BadInput, why);
    if (!q.reference || !q.recording || q.reference->empty() || q.recording->empty())
        return fail(eResponseOutcome::BadInput, "the reference or the recording is empty");
    if (q.nSmoothing < 0 || q.nSmoothing > 96)
        return fail(eResponseOutcome::BadInput, "smoothing must be 1/1 to 1/96 octave, or none");
    const std::vector<double>& ref = *q.reference;
    const std::vector<double>& rec = *q.recording;
    const double fs = s.dwRate;

    // A sample that is not a number spoils every value of the transform.
    auto nonFinite = [&](const std::vector<double>& x, std::size_t length, const char* what) -> std::string {
        for (std::size_t i = 0; i < length; ++i) {
            if (!std::isfinite(x[i])) {
                char text[200];
                std::snprintf(text, sizeof text, "%s holds %s at sample frame %zu (%.6f s)", what,
                              std::isnan(x[i]) ? "a NaN" : "an infinite value", i, static_cast<double>(i) / fs);
                return text;
            }
        }
        return {};
    };
    if (std::string why = nonFinite(rec, rec.size(), "the recording"); !why.empty())
        return fail(eResponseOutcome::BadInput, why);
    if (std::string why = nonFinite(ref, ref.size(), "the reference"); !why.empty())
        return fail(eResponseOutcome::BadInput, why);

    double peak = 0.0;
    for (double v : rec)
        peak = std::max(peak, std::fabs(v));
    if (!(peak >= kSilentPeak))
        return fail(eResponseOutcome::Silent, "the input stayed silent: nothing came back from the output");
    std::size_t refLength = ref.size();
    while (refLength > 0 && ref[refLength - 1] == 0.0)
        --refLength;
    double refPeak = 0.0;
    for (std::size_t i = 0; i < refLength; ++i)
        refPeak = std::max(refPeak, std::fabs(ref[i]));
    if (!(refPeak >= kSilentPeak))
        return fail(eResponseOutcome::Silent, "the reference stayed silent: it carries no sweep");
    // Where the sweep begins in the reference: its first sample above -60 dB
    // of its peak (a millisecond into the fade-in at most).
    std::size_t refStart = 0;
    while (refStart < refLength && std::fabs(ref[refStart]) < 1e-3 * refPeak)
        ++refStart;

    // The recording must hold the whole sweep and the first part of the silence
    // after it, where the device's response dies away.
    const auto sweepFrames = static_cast<long long>(s.SweepFrames());
    const auto tailNeed = static_cast<long long>(std::llround(kTailNeedSeconds * fs));
    const auto recFrames = static_cast<long long>(rec.size());
    if (recFrames < sweepFrames + tailNeed) {
        char text[240];
        std::snprintf(text, sizeof text,
                      "the recording is too short: it holds %.3f s, but the sweep and the %.2f s after it need "
                      "%.3f s (%.3f s missing)",
                      recFrames / fs, tailNeed / fs, (sweepFrames + tailNeed) / fs,
                      (sweepFrames + tailNeed - recFrames) / fs);
        return fail(eResponseOutcome::BadInput, text);
    }

    const double adv2 = s.HarmonicAdvance(2) * fs;
    const double advLast = s.HarmonicAdvance(kHighestHarmonic + 1) * fs;
    const auto pre = static_cast<std::size_t>(std::min(0.4 * adv2, std::max(0.2, 2.0 / s.dF1) * fs));
    // Long enough that the recording's linear part (at positive lags) and the
    // harmonics (at negative lags) do not wrap onto each other, and that the
    // last harmonic's window leaves a second after the linear peak.
    const std::size_t N = FftFriendlyLength(
        std::max(rec.size() + refLength, static_cast<std::size_t>(std::ceil(advLast)) + pre + static_cast<std::size_t>(fs)));
    if (Stopped(q))
        return fail(eResponseOutcome::Stopped, "stopped");
    // One real buffer carries the reference, then the recording, then the responses.
    std::vector<double> h(N, 0.0);
    std::copy(ref.begin(), ref.begin() + static_cast<std::ptrdiff_t>(refLength), h.begin());
    std::vector<cplx> R, H;
    RealSpectrum(h, R);
    if (Stopped(q))
        return fail(eResponseOutcome::Stopped, "stopped");
    std::copy(rec.begin(), rec.end(), h.begin());
    std::fill(h.begin() + static_cast<std::ptrdiff_t>(rec.size()), h.end(), 0.0);
    RealSpectrum(h, H);
    if (Stopped(q))
        return fail(eResponseOutcome::Stopped, "stopped");
    double strongest = 0.0;
    for (std::size_t k = 0; k < R.size(); ++k) {
        const double f = k * fs / N;
        if (f >= s.dF1 && f <= s.dF2)
            strongest = std::max(strongest, std::norm(R[k]));
    }
    if (!(strongest > 0.0))
        return fail(eResponseOutcome::Silent, "the reference carries no energy between F1 and F2");
    const CEdgeFilter edge(s.dF1, fs);
    const double inBand = strongest * Regularisation(0.5 * (s.dF1 + s.dF2), s.dF1, s.dF2);
    for (std::size_t k = 0; k < R.size(); ++k) {
        const double f = k * fs / N;
        const bool outside = f < s.dF1 || f > s.dF2;
        const double eps = outside ? strongest * Regularisation(f, s.dF1, s.dF2) : inBand;
        H[k] = H[k] * std::conj(R[k]) * (1.0 / (std::norm(R[k]) + eps));
    }
    R = {};
    // The delay is read from the response before the edge filter: the division
    // alone is zero-phase, so a wire peaks at lag 0 whatever the band, where the
    // filter's phase would move the peak of a narrow band by many samples.
    std::vector<cplx> plain = H;
    for (std::size_t k = 0; k < H.size(); ++k)
        H[k] *= edge.At(k * fs / N);
    std::vector<double> g;
    RealSignal(plain, N, g);
    plain = {};
    if (Stopped(q))
        return fail(eResponseOutcome::Stopped, "stopped");
    std::size_t peakIndex = 0;
    {
        double best = 0.0;
        for (std::size_t i = 0; i < N; ++i) {
            if (std::fabs(g[i]) > best) {
                best = std::fabs(g[i]);
                peakIndex = i;
            }
        }
    }
    g = {};
    RealSignal(H, N, h);
    H = {};
    if (Stopped(q))
        return fail(eResponseOutcome::Stopped, "stopped");

    // Lags past the recording's end are negative ones: the recording ahead of the reference.
    const long long delay = peakIndex < rec.size() ? static_cast<long long>(peakIndex)
                                                   : static_cast<long long>(peakIndex) - static_cast<long long>(N);
    // Windows: the linear response from a little before its peak to half a
    // second after; each harmonic between the midpoints to its neighbours.
    const double room = static_cast<double>(N) - advLast - pre;   // lags after the peak free of harmonics
    if (room < 0.01 * fs)
        return fail(eResponseOutcome::BadInput, "the recording is too short for the sweep");
    // Half a second after the peak, longer for a low F1: the edge filter's
    // response at F1 lasts a few of its periods.
    const auto post = static_cast<std::size_t>(std::min(std::max(0.5, 5.0 / s.dF1) * fs, 0.5 * room));
    double peakValue = 0.0;
    auto lagValue = [&](long long lag) {
        const auto n = static_cast<long long>(N);
        return h[static_cast<std::size_t>(((lag % n) + n) % n)];
    };
    for (long long lag = delay - static_cast<long long>(pre); lag < delay + static_cast<long long>(post); ++lag)
        peakValue = std::max(peakValue, std::fabs(lagValue(lag)));

    // The tail's noise: the lags after the linear window up to the harmonics,
    // as far as the whole sweep still lies inside the recording there (further
    // on, its loud high end falls off the recording's end and the noise would
    // read low). With little recording after the sweep, the later half of what
    // there is after the peak.
    const long long validEnd = recFrames - static_cast<long long>(refStart) - sweepFrames;
    long long noiseFrom = delay + static_cast<long long>(post);
    const long long noiseTo = std::min(delay + static_cast<long long>(room), validEnd);
    if (noiseTo - noiseFrom < static_cast<long long>(0.05 * fs))
        noiseFrom = delay + std::max(static_cast<long long>(0.02 * fs), (noiseTo - delay) / 2);
    auto meanSquare = [&](long long from, long long to, std::size_t& count) {
        double sum = 0.0;
        count = 0;
        for (long long lag = from; lag < to; ++lag, ++count)
            sum += lagValue(lag) * lagValue(lag);
        return count ? sum / static_cast<double>(count) : 0.0;
    };
    std::size_t noiseCount = 0, wideCount = 0;
    // The lags up to the harmonics whether or not the recording reaches them
    // too: what is not a sweep (a steady tone) spreads over all of them. The
    // larger of the two is the noise.
    const double noise = std::max(meanSquare(noiseFrom, noiseTo, noiseCount),
                                  meanSquare(delay + static_cast<long long>(post), delay + static_cast<long long>(room),
                                             wideCount));
    const double noiseRms = std::sqrt(noise);
    const double snr = noiseRms > 0.0 ? 20.0 * std::log10(peakValue / noiseRms) : 300.0;
    if (snr < kMinimumSnrDb) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the sweep is not in the recording: its impulse response stands only %.1f dB above the noise",
                      snr);
        return fail(eResponseOutcome::NoSweep, text);
    }

    // Where the sweep lies in the recording. A measured channel may lead a
    // reference recorded beside it a little; more than that means the
    // recording began after the sweep did.
    const long long sweepAt = static_cast<long long>(refStart) + delay;
    const double allowedLead = std::min(0.25 * adv2, 0.01 * fs);
    if (sweepAt < -static_cast<long long>(allowedLead)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the recording began %.3f s after the sweep did: the start of the sweep is missing",
                      -sweepAt / fs);
        return fail(eResponseOutcome::BadInput, text);
    }
    if (sweepAt + sweepFrames + tailNeed > recFrames) {
        char text[240];
        std::snprintf(text, sizeof text,
                      "the recording ends too early: the sweep begins at %.3f s and needs %.3f s with the %.2f s "
                      "after it, but the recording stops %.3f s short of that",
                      sweepAt / fs, (sweepFrames + tailNeed) / fs, tailNeed / fs,
                      (sweepAt + sweepFrames + tailNeed - recFrames) / fs);
        return fail(eResponseOutcome::BadInput, text);
    }

    if (noiseCount < static_cast<std::size_t>(0.01 * fs))
        return fail(eResponseOutcome::BadInput, "the recording is too short after the sweep to read its noise");

    const std::size_t M = 2 * NextPow2(pre + post);
    CSpectrumReader linear(WindowSpectrum(h, delay, pre, post, M), M, fs);
    if (Stopped(q))
        return fail(eResponseOutcome::Stopped, "stopped");
    std::vector<CSpectrumReader> harmonic;
    for (int k = 2; k <= kHighestHarmonic; ++k) {
        const double before = 0.5 * (s.HarmonicAdvance(k + 1) - s.HarmonicAdvance(k)) * fs;
        const double after = 0.5 * (s.HarmonicAdvance(k) - s.HarmonicAdvance(k - 1)) * fs;
        const auto hp = static_cast<std::size_t>(std::min(before, 0.5 * fs));
        const auto ha = static_cast<std::size_t>(std::min(after, 0.5 * fs));
        const long long centre = delay - std::llround(s.HarmonicAdvance(k) * fs);
        const std::size_t Mk = 2 * NextPow2(hp + ha);
        harmonic.emplace_back(WindowSpectrum(h, centre, hp, ha, Mk), Mk, fs);
    }
    if (Stopped(q))
        return fail(eResponseOutcome::Stopped, "stopped");

    stResponseResult r;
    r.cChannel = q.cChannel;
    r.dwRate = s.dwRate;
    r.dF1 = s.dF1;
    r.dF2 = s.dF2;
    r.nSmoothing = q.nSmoothing;
    r.llDelaySamples = delay;
    r.dDelayMs = 1000.0 * static_cast<double>(delay) / fs;
    r.dSnrDb = snr;
    const double step = std::exp2(1.0 / 48.0), halfStep = std::exp2(1.0 / 96.0);
    const double reach = std::min(s.dF2, 0.5 * fs);
    for (int i = 0;; ++i) {
        const double f = s.dF1 * std::exp2(i / 48.0);
        if (f > s.dF2 * (1.0 + 1e-9))
            break;
        stResponsePoint p;
        p.dFrequency = f;
        cplx v;
        double power;
        linear.At(f, q.nSmoothing, v, power);
        const cplx e = edge.At(f);
        v /= e;
        power /= std::norm(e);
        p.dMagnitudeDb = Db(power);
        p.dPhaseDeg = std::arg(v) * 180.0 / M_PI;
        cplx lo, hi;
        double unused;
        linear.At(f / halfStep, q.nSmoothing, lo, unused);
        linear.At(f * halfStep, q.nSmoothing, hi, unused);
        lo /= edge.At(f / halfStep);
        hi /= edge.At(f * halfStep);
        const double dw = 2.0 * M_PI * f * (halfStep - 1.0 / halfStep);
        p.dGroupDelayMs = -std::arg(hi * std::conj(lo)) / dw * 1000.0;
        double sum = 0.0;
        int count = 0;
        for (int k = 2; k <= kHighestHarmonic; ++k) {
            if (k * f > reach * (1.0 + 1e-9)) {
                p.dHarmonicDb[k - 2] = kNaN;
                continue;
            }
            cplx g;
            double gPower;
            harmonic[k - 2].At(k * f, q.nSmoothing, g, gPower);
            gPower /= std::norm(edge.At(k * f));
            p.dHarmonicDb[k - 2] = Db(gPower) - Db(power);
            sum += gPower;
            ++count;
        }
        p.dThdDb = count ? Db(sum) - Db(power) : kNaN;
        r.points.push_back(p);
        (void)step;
    }
    r.dLevel1kDb = MagnitudeAt(r, 1000.0);

    // The impulse response kept for the views: 20 ms before the peak to 300 ms after.
    const auto showPre = static_cast<long long>(std::min<double>(pre, 0.02 * fs));
    const auto showPost = static_cast<long long>(std::min<double>(post, 0.3 * fs));
    r.llImpulseStart = delay - showPre;
    r.impulse.reserve(static_cast<std::size_t>(showPre + showPost));
    for (long long lag = r.llImpulseStart; lag < delay + showPost; ++lag)
        r.impulse.push_back(static_cast<float>(lagValue(lag)));
    if (q.wholeImpulse) {
        // From lag 0 (from the window's start when the peak lies before lag 0)
        // to the window's end.
        const long long from = delay >= 0 ? 0 : delay - static_cast<long long>(pre);
        q.wholeImpulse->clear();
        for (long long lag = from; lag < delay + static_cast<long long>(post); ++lag)
            q.wholeImpulse->push_back(static_cast<float>(lagValue(lag)));
    }
    out = std::move(r);
    return o;
}
