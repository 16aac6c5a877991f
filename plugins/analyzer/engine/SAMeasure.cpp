#include "SAMeasure.h"

#include "Fft.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr double kPi = 3.14159265358979323846;
// The smallest power ratio a figure shows (-300 dB): keeps every figure finite.
constexpr double kFloor = 1e-30;
// A tone stands at least this power ratio (20 dB) above the median bin of the band.
constexpr double kToneOverMedian = 100.0;
// Fewer samples than this are not measured.
constexpr std::size_t kMinSamples = 64;
// Samples beyond this (300 dB above full scale) are refused.
constexpr double kMaxMagnitude = 1e15;
// The fundamental at fewer bins than this leaves its harmonics unresolved.
constexpr double kResolvedBins = 8.0;
// At most this many sweeps of the harmonics' fits.
constexpr int kMaxSweeps = 8;

// Cosines and sines of w t_i, t_i = i - (n - 1) / 2, for i < n: each the
// product of an exactly computed coarse and fine rotation (no error builds up,
// and the inner loop has no dependency from one sample to the next).
void FillCosSin(double w, std::size_t n, double* c, double* s)
{
    constexpr std::size_t kFine = 256;
    double fc[kFine], fs[kFine];
    for (std::size_t j = 0; j < kFine; ++j) {
        fc[j] = std::cos(w * static_cast<double>(j));
        fs[j] = std::sin(w * static_cast<double>(j));
    }
    const double t0 = -0.5 * static_cast<double>(n - 1);
    for (std::size_t m = 0; m < n; m += kFine) {
        const double a = w * (t0 + static_cast<double>(m));
        const double bc = std::cos(a), bs = std::sin(a);
        const std::size_t len = std::min(kFine, n - m);
        double* cm = c + m;
        double* sm = s + m;
#pragma omp simd
        for (std::size_t j = 0; j < len; ++j) {
            cm[j] = bc * fc[j] - bs * fs[j];
            sm[j] = bs * fc[j] + bc * fs[j];
        }
    }
}

// Solves the m x m system a x = b (a row-major, both overwritten) by Gaussian
// elimination with partial pivoting. False when it is singular.
template <std::size_t M>
bool Solve(std::array<double, M * M>& a, std::array<double, M>& b)
{
    for (std::size_t col = 0; col < M; ++col) {
        std::size_t piv = col;
        for (std::size_t r = col + 1; r < M; ++r) {
            if (std::fabs(a[r * M + col]) > std::fabs(a[piv * M + col]))
                piv = r;
        }
        if (a[piv * M + col] == 0.0 || !std::isfinite(a[piv * M + col]))
            return false;
        if (piv != col) {
            for (std::size_t k = 0; k < M; ++k)
                std::swap(a[col * M + k], a[piv * M + k]);
            std::swap(b[col], b[piv]);
        }
        for (std::size_t r = col + 1; r < M; ++r) {
            const double f = a[r * M + col] / a[col * M + col];
            for (std::size_t k = col; k < M; ++k)
                a[r * M + k] -= f * a[col * M + k];
            b[r] -= f * b[col];
        }
    }
    for (std::size_t col = M; col-- > 0;) {
        double s = b[col];
        for (std::size_t k = col + 1; k < M; ++k)
            s -= a[col * M + k] * b[k];
        b[col] = s / a[col * M + col];
    }
    return true;
}

struct stSineFit {
    double a = 0, b = 0, c = 0, w = 0;   // a cos(w t) + b sin(w t) + c
};

// The sums of the cosine, sine and constant columns' products with each other
// and with the signal: what both fits' normal equations are made of.
struct stSineSums {
    double cc = 0, cxs = 0, c1 = 0, ss = 0, s1 = 0, xc = 0, xs = 0, x1 = 0;
};

stSineSums SumSineColumns(const double* x, const double* cs, const double* sn, std::size_t n)
{
    double cc = 0, cxs = 0, c1 = 0, ss = 0, s1 = 0, xc = 0, xs = 0, x1 = 0;
#pragma omp simd reduction(+ : cc, cxs, c1, ss, s1, xc, xs, x1)
    for (std::size_t i = 0; i < n; ++i) {
        const double c = cs[i], s = sn[i], v = x[i];
        cc += c * c;
        cxs += c * s;
        c1 += c;
        ss += s * s;
        s1 += s;
        xc += v * c;
        xs += v * s;
        x1 += v;
    }
    return {cc, cxs, c1, ss, s1, xc, xs, x1};
}

// Least squares of a cos + b sin + c at the frequency the tables c, s hold.
bool FitThreeParameters(const double* x, const double* cs, const double* sn, std::size_t n,
                        stSineFit& fit)
{
    const auto [cc, cxs, c1, ss, s1, xc, xs, x1] = SumSineColumns(x, cs, sn, n);
    std::array<double, 9> m = {cc, cxs, c1, cxs, ss, s1, c1, s1, static_cast<double>(n)};
    std::array<double, 3> r = {xc, xs, x1};
    if (!Solve<3>(m, r))
        return false;
    fit.a = r[0];
    fit.b = r[1];
    fit.c = r[2];
    return true;
}

// One Gauss-Newton step of the four-parameter fit from the tables of the
// present frequency; the frequency column is scaled by 1/n so that the normal
// matrix stays well conditioned. Returns the frequency change in radians per
// sample (0 when the step failed).
double FitFourParametersStep(const double* x, const double* cs, const double* sn, std::size_t n,
                             stSineFit& fit)
{
    const double inv = 1.0 / static_cast<double>(n);
    const double t0 = -0.5 * static_cast<double>(n - 1);
    const double fa = fit.a, fb = fit.b;
    // Columns: c, s, 1, d with d = (t / n) (-a s + b c). Two passes of fewer
    // sums keep the vectorised accumulators in registers.
    const auto [cc, cxs, c1, ss, s1, xc, xs, x1] = SumSineColumns(x, cs, sn, n);
    double cd = 0, sd = 0, d1 = 0, dd = 0, xd = 0;
#pragma omp simd reduction(+ : cd, sd, d1, dd, xd)
    for (std::size_t i = 0; i < n; ++i) {
        const double c = cs[i], s = sn[i];
        const double d = (t0 + static_cast<double>(i)) * inv * (fb * c - fa * s);
        cd += c * d;
        sd += s * d;
        d1 += d;
        dd += d * d;
        xd += x[i] * d;
    }
    std::array<double, 16> a = {cc, cxs, c1, cd, cxs, ss, s1, sd,
                                c1, s1, static_cast<double>(n), d1, cd, sd, d1, dd};
    std::array<double, 4> b = {xc, xs, x1, xd};
    if (!Solve<4>(a, b))
        return 0.0;
    // The model is linear in a, b, c; b[3] is the frequency step times n.
    const double dw = b[3] * inv;
    if (!std::isfinite(dw))
        return 0.0;
    fit.a = b[0];
    fit.b = b[1];
    fit.c = b[2];
    fit.w += dw;
    return dw;
}

double Ratio(double num, double den)
{
    if (!(den > 0.0))
        return num > 0.0 ? 1.0 / kFloor : kFloor;
    return std::max(num / den, kFloor);
}

double Db(double ratio)
{
    return 10.0 * std::log10(std::max(ratio, kFloor));
}
} // namespace

void stMeasurePowers::ToArray(double* v) const
{
    v[0] = f0;
    v[1] = fundamental;
    v[2] = fundamentalWeighted;
    v[3] = harmonics;
    v[4] = harmonicsWeighted;
    v[5] = noise;
    v[6] = noiseWeighted;
}

void stMeasurePowers::FromArray(const double* v)
{
    f0 = v[0];
    fundamental = v[1];
    fundamentalWeighted = v[2];
    harmonics = v[3];
    harmonicsWeighted = v[4];
    noise = v[5];
    noiseWeighted = v[6];
}

double WeightingGain(int weighting, double f)
{
    if (weighting != ZV_WEIGHT_A && weighting != ZV_WEIGHT_C)
        return 1.0;
    // Pole frequencies of IEC 61672-1, Annex E.
    constexpr double f1 = 20.598997, f2 = 107.65265, f3 = 737.86223, f4 = 12194.217;
    auto amplitude = [&](double x) {
        const double x2 = x * x;
        if (weighting == ZV_WEIGHT_A)
            return f4 * f4 * x2 * x2
                / ((x2 + f1 * f1) * std::sqrt((x2 + f2 * f2) * (x2 + f3 * f3)) * (x2 + f4 * f4));
        return f4 * f4 * x2 / ((x2 + f1 * f1) * (x2 + f4 * f4));
    };
    const double g = amplitude(std::fabs(f)) / amplitude(1000.0);
    return g * g;
}

const char* WeightingName(int weighting)
{
    static const char* const names[ZV_WEIGHT_COUNT] = {"Z", "A", "C"};
    return weighting >= 0 && weighting < ZV_WEIGHT_COUNT ? names[weighting] : nullptr;
}

int WeightingFromName(const char* name)
{
    for (int i = 0; i < ZV_WEIGHT_COUNT; ++i) {
        if (std::strcmp(WeightingName(i), name) == 0)
            return i;
    }
    return -1;
}

std::size_t FirstUnmeasurableSample(const double* x, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        // Far beyond any converter's range: its squares would overflow the sums.
        if (!(std::fabs(x[i]) <= kMaxMagnitude))
            return i;
    }
    return n;
}

double BandTopLimit(double rate)
{
    return 0.95 * rate / 2.0;
}

stMeasureResult FiguresFromPowers(const stMeasurePowers& p)
{
    stMeasureResult r;
    r.valid = true;
    r.f0 = p.f0;
    r.level_dbfs = Db(Ratio(p.fundamental, 0.5));
    const double thd = Ratio(p.harmonics, p.fundamental);
    r.thd_db = Db(thd);
    r.thd_pct = 100.0 * std::sqrt(thd);
    const double rest = p.harmonicsWeighted + p.noiseWeighted;
    const double thdn = Ratio(rest, p.fundamentalWeighted + rest);
    r.thdn_db = Db(thdn);
    r.thdn_pct = 100.0 * std::sqrt(thdn);
    r.sinad_db = -r.thdn_db;
    r.enob = (r.sinad_db - 1.76) / 6.02;
    r.snr_db = Db(Ratio(p.fundamental, p.noiseWeighted));
    r.noise_dbfs = Db(Ratio(p.noiseWeighted, 0.5));
    return r;
}

void CSAMeasure::Prepare(std::size_t n)
{
    if (n == m_n)
        return;
    m_n = 0;
    m_bh.resize(n);
    m_work.resize(n);
    m_re.resize(n);
    m_im.resize(n);
    m_residual.resize(n);
    m_c.resize(n);
    m_s.resize(n);
    m_hc.resize(n);
    m_hs.resize(n);
    m_r.resize(n);
    m_h.resize(n);
    m_y.resize(n);
    m_pow.resize(n / 2 + 1);
    m_gain.clear();
    // Periodic windows (denominator n): exact for bins of the n-point transform.
    m_bhSum = 0.0;
    m_bhSquares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
        m_bh[i] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x)
            - 0.01168 * std::cos(3 * x);
        m_bhSum += m_bh[i];
        m_bhSquares += m_bh[i] * m_bh[i];
    }
    m_n = n;
}

namespace {
// Solves the 2 x 2 normal equations of a cos + b sin at the tables' frequency.
bool FitTwoParameters(const double* x, const double* cs, const double* sn, std::size_t n,
                      double& a, double& b)
{
    const auto [cc, cxs, c1, ss, s1, xc, xs, x1] = SumSineColumns(x, cs, sn, n);
    (void)c1;
    (void)s1;
    (void)x1;
    const double det = cc * ss - cxs * cxs;
    if (!(std::fabs(det) > 1e-12 * cc * ss) || !std::isfinite(det))
        return false;
    a = (xc * ss - xs * cxs) / det;
    b = (xs * cc - xc * cxs) / det;
    return std::isfinite(a) && std::isfinite(b);
}

// The median of v[0..count) (reorders v).
double Median(double* v, std::size_t count)
{
    std::nth_element(v, v + count / 2, v + count);
    return v[count / 2];
}
} // namespace

bool CSAMeasure::FitFundamental(const double* y, std::size_t n, double wStart, bool fromSpectrum,
                                stSineFitState& fit)
{
    double* cs = m_c.data();
    double* sn = m_s.data();
    stSineFit f;
    f.w = fromSpectrum ? wStart : fit.w;
    FillCosSin(f.w, n, cs, sn);
    if (!FitThreeParameters(y, cs, sn, n, f))
        return false;
    // Gauss-Newton converges quadratically from a fraction of a bin: once a
    // step is below 1e-5 bins, what remains is below the rounding of the sums.
    const double binW = 2.0 * kPi / static_cast<double>(n);
    const double wFrom = f.w;
    bool refit = false;
    for (int it = 0; it < 8; ++it) {
        const double step = FitFourParametersStep(y, cs, sn, n, f);
        if (!std::isfinite(f.w) || std::fabs(f.w - wStart) > 2.0 * binW || step == 0.0) {
            // Wandered off: keep the estimate it started from.
            f.w = wFrom;
            refit = true;
            break;
        }
        FillCosSin(f.w, n, cs, sn);
        if (std::fabs(step) < 1e-5 * binW)
            break;
    }
    if (refit) {
        FillCosSin(f.w, n, cs, sn);
        if (!FitThreeParameters(y, cs, sn, n, f))
            return false;
    }
    fit.w = f.w;
    fit.a = f.a;
    fit.b = f.b;
    fit.c = f.c;
    return true;
}

std::string CSAMeasure::Measure(const double* x, std::size_t n, double rate,
                                const stMeasureSettings& s, stMeasurePowers& out)
{
    m_model = stToneModel();
    if (n < kMinSamples || !std::has_single_bit(n))
        return "the block is too short to measure";
    if (!(rate > 0.0) || !std::isfinite(rate))
        return "no sample rate";
    const double lo = std::max(s.bandLo, 0.0);
    const double hi = std::min(s.bandHi, BandTopLimit(rate));
    const double df = rate / static_cast<double>(n);
    const auto kLo = static_cast<std::size_t>(std::max(1.0, std::ceil(lo / df)));
    const auto kHi = static_cast<std::size_t>(std::floor(hi / df));
    if (!(hi > lo) || kHi < kLo + 4)
        return "the band holds no frequencies to measure at this rate and block size";
    if (const std::size_t bad = FirstUnmeasurableSample(x, n); bad < n) {
        return "sample " + std::to_string(bad) + " of the block is "
            + (std::isfinite(x[bad]) ? "out of range" : "not finite");
    }
    Prepare(n);

    double mean = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        mean += x[i];
    mean /= static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i)
        m_work[i] = (x[i] - mean) * m_bh[i];
    fft_double(static_cast<unsigned>(n), 0, m_work.data(), nullptr, m_re.data(), m_im.data());

    const std::size_t half = n / 2;
    double* pw = m_pow.data();
    for (std::size_t k = 0; k <= half; ++k)
        pw[k] = m_re[k] * m_re[k] + m_im[k] * m_im[k];

    // The candidates: the strongest local maxima of the band that stand out
    // of the median of their stretch of 32 bins (a rough background, which a
    // tone's main lobe does not move).
    constexpr std::size_t kStretch = 32;
    const std::size_t stretches = half / kStretch + 1;
    m_background.resize(stretches);
    for (std::size_t g = 0; g < stretches; ++g) {
        const std::size_t from = g * kStretch, to = std::min(from + kStretch, half + 1);
        std::copy(pw + from, pw + to, m_residual.data());
        m_background[g] = Median(m_residual.data(), to - from);
    }
    constexpr std::size_t kCandidates = 16;
    std::array<std::size_t, kCandidates> cand{};
    std::size_t candCount = 0;
    double best = 0.0;
    for (std::size_t k = kLo; k <= kHi; ++k) {
        best = std::max(best, pw[k]);
        if (!(pw[k] >= pw[k - 1] && (k + 1 > half || pw[k] > pw[k + 1])))
            continue;
        if (!(pw[k] > 0.25 * kToneOverMedian * m_background[k / kStretch]))
            continue;
        if (candCount < kCandidates) {
            cand[candCount++] = k;
        } else {
            std::size_t weakest = 0;
            for (std::size_t c = 1; c < kCandidates; ++c) {
                if (pw[cand[c]] < pw[cand[weakest]])
                    weakest = c;
            }
            if (pw[k] > pw[cand[weakest]])
                cand[weakest] = k;
        }
    }
    std::sort(cand.begin(), cand.begin() + static_cast<long>(candCount),
              [&](std::size_t a, std::size_t b) { return pw[a] > pw[b]; });
    // A tone of amplitude a reads a sum(w) / 2 in its bin; below 1e-9 of full
    // scale (-180 dBFS) the block is silent.
    const double peakAmplitude = 2.0 * std::sqrt(best) / m_bhSum;
    if (!(peakAmplitude > 1e-9))
        return "silence: no tone to measure";
    // A tone stands clear of its neighbourhood: kToneOverMedian above the
    // median bin of the bins beside its main lobe (a quarter of its frequency
    // to each side, at least 48 bins). Noise of any colour has no such bin.
    std::size_t peak = 0;
    for (std::size_t c = 0; c < candCount && peak == 0; ++c) {
        const std::size_t k = cand[c];
        constexpr std::size_t kGuard = 8;
        const std::size_t reach = std::clamp<std::size_t>(k / 4, 48, 2048);
        std::size_t count = 0;
        for (std::size_t j = k > reach ? k - reach : 1; j + kGuard <= k; ++j)
            m_residual[count++] = pw[j];
        for (std::size_t j = k + kGuard; j <= std::min(k + reach, half); ++j)
            m_residual[count++] = pw[j];
        if (count < 16)
            continue;
        if (pw[k] > kToneOverMedian * Median(m_residual.data(), count))
            peak = k;
    }
    if (peak == 0)
        return "no tone stands clear of its neighbourhood in the band";

    // Interpolated peak (parabola through the logarithms of the three bins).
    double delta = 0.0;
    if (peak > 0 && peak + 1 < half) {
        auto mag = [&](std::size_t k) { return std::log(std::max(pw[k], 1e-300)); };
        const double l = mag(peak - 1), c = mag(peak), r = mag(peak + 1);
        const double den = l - 2.0 * c + r;
        if (den < 0.0)
            delta = std::clamp(0.5 * (l - r) / den, -0.5, 0.5);
    }
    const double wSpectral = 2.0 * kPi * (static_cast<double>(peak) + delta) / static_cast<double>(n);
    const double binW = 2.0 * kPi / static_cast<double>(n);
    // The harmonics are resolved when their main lobes (+-4 bins of the
    // Blackman-Harris window) stay apart: the fundamental at 8 bins or more.
    if (wSpectral < kResolvedBins * binW) {
        const double need = kResolvedBins * rate / (wSpectral * rate / (2.0 * kPi));
        std::size_t points = n;
        while (static_cast<double>(points) < need)
            points *= 2;
        char text[200];
        std::snprintf(text, sizeof text,
                      "the block is too short for a fundamental at %.4g Hz: its harmonics are "
                      "not resolved (measure at least %zu points)",
                      wSpectral * rate / (2.0 * kPi), points);
        return text;
    }

    // The fundamental and the harmonics are fitted at their exact multiples and
    // removed together (least squares by alternating fits: the fundamental on
    // the signal less the harmonics, each harmonic on the rest), so that the
    // residual holds only noise. A second round is needed only when the
    // harmonics are strong enough for their leakage into the first fit of the
    // fundamental to show (above -120 dB).
    const int top = std::clamp(s.harmonics, ZV_HARMONICS_MIN, ZV_HARMONICS_MAX);
    double* r = m_r.data();
    double* hsum = m_h.data();
    double* hc = m_hc.data();
    double* hs = m_hs.data();
    stSineFitState fund;
    std::array<double, ZV_HARMONICS_MAX + 1> ha{}, hb{};
    int last = 1;
    for (int round = 0; round < 2; ++round) {
        const double* y = x;
        if (round > 0) {
            for (std::size_t i = 0; i < n; ++i)
                m_y[i] = x[i] - hsum[i];
            y = m_y.data();
        }
        if (!FitFundamental(y, n, wSpectral, round == 0, fund))
            return "the tone could not be fitted";
        const double w = fund.w;
        {
            const double fa = fund.a, fb = fund.b, fc = fund.c;
            const double* cs = m_c.data();
            const double* sn = m_s.data();
#pragma omp simd
            for (std::size_t i = 0; i < n; ++i)
                r[i] = x[i] - (fa * cs[i] + fb * sn[i] + fc);
        }
        // Harmonics below half the rate (beyond the band too: their leakage
        // is not noise), two sweeps.
        last = 1;
        ha.fill(0.0);
        hb.fill(0.0);
        for (int k = 2; k <= top; ++k) {
            if (!(k * w < kPi - 2.0 * binW))
                break;
            last = k;
        }
        // Sweeps until no coefficient moves by more than 1e-9 of the
        // fundamental's amplitude (-180 dB): each sweep takes off what the
        // others' leakage left in a harmonic.
        const double still = 1e-9 * std::hypot(fund.a, fund.b);
        for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
            double moved = 0.0;
            for (int k = 2; k <= last; ++k) {
                FillCosSin(k * w, n, hc, hs);
                const double pa = ha[k], pb = hb[k];
                if (pa != 0.0 || pb != 0.0) {
#pragma omp simd
                    for (std::size_t i = 0; i < n; ++i)
                        r[i] += pa * hc[i] + pb * hs[i];
                }
                double a = 0.0, b = 0.0;
                if (!FitTwoParameters(r, hc, hs, n, a, b))
                    a = b = 0.0;
                ha[k] = a;
                hb[k] = b;
                moved = std::max(moved, std::fabs(a - pa) + std::fabs(b - pb));
#pragma omp simd
                for (std::size_t i = 0; i < n; ++i)
                    r[i] -= a * hc[i] + b * hs[i];
            }
            if (!(moved > still))
                break;
        }
        double harmonicPower = 0.0;
        for (int k = 2; k <= last; ++k)
            harmonicPower += 0.5 * (ha[k] * ha[k] + hb[k] * hb[k]);
        const double fundamentalPower = 0.5 * (fund.a * fund.a + fund.b * fund.b);
        if (round > 0 || !(harmonicPower > 1e-12 * fundamentalPower))
            break;
        // The sum of the harmonics, for the next round's fundamental.
        {
            const double fa = fund.a, fb = fund.b, fc = fund.c;
            const double* cs = m_c.data();
            const double* sn = m_s.data();
#pragma omp simd
            for (std::size_t i = 0; i < n; ++i)
                hsum[i] = x[i] - (fa * cs[i] + fb * sn[i] + fc) - r[i];
        }
    }

    const double w = fund.w;
    const double f0 = w * rate / (2.0 * kPi);
    m_model.w = w;
    m_model.last = last;
    m_model.a[1] = fund.a;
    m_model.b[1] = fund.b;
    for (int k = 2; k <= last; ++k) {
        m_model.a[k] = ha[k];
        m_model.b[k] = hb[k];
    }

    // The residual's spectrum (Blackman-Harris). One-sided power per bin:
    // 2 |X_k|^2 / (n sum w^2), so that the bins of a stretch of white noise add
    // up to its power.
    {
        const double* bh = m_bh.data();
        double* wr = m_work.data();
#pragma omp simd
        for (std::size_t i = 0; i < n; ++i)
            wr[i] = r[i] * bh[i];
    }
    fft_double(static_cast<unsigned>(n), 0, m_work.data(), nullptr, m_re.data(), m_im.data());
    const double norm = 2.0 / (static_cast<double>(n) * m_bhSquares);
    for (std::size_t k = 0; k <= half; ++k)
        pw[k] = (m_re[k] * m_re[k] + m_im[k] * m_im[k]) * norm;

    stMeasurePowers p;
    p.f0 = f0;
    p.fundamental = 0.5 * (fund.a * fund.a + fund.b * fund.b);
    // Weighting applies to what is not the fundamental: the fundamental of a
    // weighted THD+N is the unweighted one (notch first, then the filter).
    p.fundamentalWeighted = p.fundamental;

    const double* gain = WeightTable(s.weighting, rate);
    double noise = 0.0, noiseW = 0.0;
    std::size_t sampled = 0;
    double* outside = m_work.data();   // every fourth bin, for their median
    for (std::size_t j = kLo; j <= kHi; ++j) {
        noise += pw[j];
        noiseW += gain ? pw[j] * gain[j] : pw[j];
        if (((j - kLo) & 3) == 0)
            outside[sampled++] = pw[j];
    }
    // A fitted harmonic holds the noise of about one bin at its frequency as
    // well (the median bin divided by ln 2, the median of an exponentially
    // distributed power): that is taken off its power.
    const double perBin = sampled > 0 ? Median(outside, sampled) / std::log(2.0) : 0.0;
    for (int k = 2; k <= last; ++k) {
        const double fk = k * f0;
        if (fk > hi)
            break;
        const double pk = std::max(0.5 * (ha[k] * ha[k] + hb[k] * hb[k]) - perBin, 0.0);
        p.harmonics += pk;
        p.harmonicsWeighted += pk * WeightingGain(s.weighting, fk);
    }
    p.noise = noise;
    p.noiseWeighted = noiseW;
    if (!std::isfinite(p.fundamental) || !std::isfinite(p.harmonics) || !std::isfinite(noise)
        || !std::isfinite(noiseW))
        return "the samples are out of range";
    out = p;
    return {};
}

void CSAMeasure::Rephase(double* x, std::size_t n, double theta, double scale)
{
    if (m_model.last < 1 || n != m_n || !std::isfinite(theta))
        return;
    double* hc = m_hc.data();
    double* hs = m_hs.data();
    for (int k = 1; k <= m_model.last; ++k) {
        const double a = m_model.a[k] * scale, b = m_model.b[k] * scale;
        const double c = std::cos(k * theta), s = std::sin(k * theta);
        const double da = a * c + b * s - a;
        const double db = b * c - a * s - b;
        if (da == 0.0 && db == 0.0)
            continue;
        FillCosSin(k * m_model.w, n, hc, hs);
#pragma omp simd
        for (std::size_t i = 0; i < n; ++i)
            x[i] += da * hc[i] + db * hs[i];
    }
}

const double* CSAMeasure::WeightTable(int weighting, double rate)
{
    if (weighting != ZV_WEIGHT_A && weighting != ZV_WEIGHT_C)
        return nullptr;
    if (m_gain.size() != m_n / 2 + 1 || m_gainWeighting != weighting || m_gainRate != rate) {
        m_gain.resize(m_n / 2 + 1);
        const double df = rate / static_cast<double>(m_n);
        for (std::size_t k = 0; k < m_gain.size(); ++k)
            m_gain[k] = WeightingGain(weighting, static_cast<double>(k) * df);
        m_gainWeighting = weighting;
        m_gainRate = rate;
    }
    return m_gain.data();
}

stMeasureResult CSAMeasure::MeasureFigures(const double* x, std::size_t n, double rate,
                                           const stMeasureSettings& s)
{
    stMeasurePowers p;
    const std::string problem = Measure(x, n, rate, s, p);
    if (!problem.empty()) {
        stMeasureResult r;
        r.problem = problem;
        return r;
    }
    return FiguresFromPowers(p);
}

double stToneModel::Phase() const
{
    return std::atan2(-b[1], a[1]);
}
