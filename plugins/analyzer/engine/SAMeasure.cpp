#include "SAMeasure.h"

#include "Fft.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {
constexpr double kPi = 3.14159265358979323846;
// The smallest power ratio a figure shows (-300 dB): keeps every figure finite.
constexpr double kFloor = 1e-30;
// A tone stands at least this power ratio (20 dB) above the median bin of the band.
constexpr double kToneOverMedian = 100.0;
// Fewer samples than this are not measured.
constexpr std::size_t kMinSamples = 64;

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

std::string CSAMeasure::Measure(const double* x, std::size_t n, double rate,
                                const stMeasureSettings& s, stMeasurePowers& out)
{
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
    Prepare(n);

    double mean = 0.0;
    bool finite = true;
    for (std::size_t i = 0; i < n; ++i) {
        mean += x[i];
        finite = finite && std::isfinite(x[i]);
    }
    if (!finite)
        return "the samples are not finite";
    mean /= static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i)
        m_work[i] = (x[i] - mean) * m_bh[i];
    fft_double(static_cast<unsigned>(n), 0, m_work.data(), nullptr, m_re.data(), m_im.data());

    // The strongest bin of the band, and the band's median bin for the tone test.
    std::size_t peak = kLo;
    double best = -1.0;
    for (std::size_t k = kLo; k <= kHi; ++k) {
        const double p = m_re[k] * m_re[k] + m_im[k] * m_im[k];
        m_residual[k - kLo] = p;
        if (p > best) {
            best = p;
            peak = k;
        }
    }
    // A tone of amplitude a reads a sum(w) / 2 in its bin; below 1e-9 of full
    // scale (-180 dBFS) the block is silent.
    const double peakAmplitude = 2.0 * std::sqrt(std::max(best, 0.0)) / m_bhSum;
    if (!(peakAmplitude > 1e-9))
        return "silence: no tone to measure";
    const std::size_t bins = kHi - kLo + 1;
    std::nth_element(m_residual.begin(), m_residual.begin() + static_cast<long>(bins / 2),
                     m_residual.begin() + static_cast<long>(bins));
    const double median = m_residual[bins / 2];
    if (!(best > kToneOverMedian * median))
        return "no tone stands out of the band";

    // Interpolated peak (parabola through the logarithms of the three bins).
    double delta = 0.0;
    if (peak > 0 && peak + 1 < n / 2) {
        auto mag = [&](std::size_t k) {
            return std::log(std::max(m_re[k] * m_re[k] + m_im[k] * m_im[k], 1e-300));
        };
        const double l = mag(peak - 1), c = mag(peak), r = mag(peak + 1);
        const double den = l - 2.0 * c + r;
        if (den < 0.0)
            delta = std::clamp(0.5 * (l - r) / den, -0.5, 0.5);
    }
    stSineFit fit;
    fit.w = 2.0 * kPi * (static_cast<double>(peak) + delta) / static_cast<double>(n);
    double* cs = m_c.data();
    double* sn = m_s.data();
    FillCosSin(fit.w, n, cs, sn);
    if (!FitThreeParameters(x, cs, sn, n, fit))
        return "the tone could not be fitted";
    // Gauss-Newton converges quadratically from a fraction of a bin: once a
    // step is below 1e-5 bins, what remains is below the rounding of the sums.
    const double wStart = fit.w;
    const double binW = 2.0 * kPi / static_cast<double>(n);
    bool refit = false;
    for (int it = 0; it < 8; ++it) {
        const double step = FitFourParametersStep(x, cs, sn, n, fit);
        if (!std::isfinite(fit.w) || std::fabs(fit.w - wStart) > 2.0 * binW || step == 0.0) {
            // Wandered off: keep the spectral estimate.
            fit.w = wStart;
            refit = true;
            break;
        }
        FillCosSin(fit.w, n, cs, sn);
        if (std::fabs(step) < 1e-5 * binW)
            break;
    }
    if (refit) {
        FillCosSin(fit.w, n, cs, sn);
        if (!FitThreeParameters(x, cs, sn, n, fit))
            return "the tone could not be fitted";
    }

    // The residual, windowed for its spectrum.
    const double w = fit.w;
    const double f0 = w * rate / (2.0 * kPi);
    {
        const double fa = fit.a, fb = fit.b, fc = fit.c;
        const double* bh = m_bh.data();
        double* wr = m_work.data();
#pragma omp simd
        for (std::size_t i = 0; i < n; ++i)
            wr[i] = (x[i] - (fa * cs[i] + fb * sn[i] + fc)) * bh[i];
    }
    fft_double(static_cast<unsigned>(n), 0, m_work.data(), nullptr, m_re.data(), m_im.data());
    // One-sided power per bin: 2 |X_k|^2 / (n sum w^2), so that the bins of a
    // stretch of white noise add up to its power, and the main lobe of a sine
    // to the sine's power.
    const std::size_t half = n / 2;
    double* pw = m_residual.data();
    const double norm = 2.0 / (static_cast<double>(n) * m_bhSquares);
    for (std::size_t k = 0; k <= half; ++k)
        pw[k] = (m_re[k] * m_re[k] + m_im[k] * m_im[k]) * norm;

    stMeasurePowers p;
    p.f0 = f0;
    p.fundamental = 0.5 * (fit.a * fit.a + fit.b * fit.b);
    p.fundamentalWeighted = p.fundamental * WeightingGain(s.weighting, f0);

    // The harmonics within the band and below half the rate: the power of the
    // bins of each one's main lobe (+-5 bins hold all of a Blackman-Harris
    // lobe but -92 dB), less the noise those bins carry. The lobes' bins are
    // left out of the noise, which is scaled back to the whole band.
    constexpr std::size_t kLobe = 5;
    const int top = std::clamp(s.harmonics, ZV_HARMONICS_MIN, ZV_HARMONICS_MAX);
    std::size_t lobeLo[ZV_HARMONICS_MAX + 1] = {}, lobeHi[ZV_HARMONICS_MAX + 1] = {};
    int last = 1;
    for (int k = 2; k <= top; ++k) {
        const double fk = k * f0;
        if (fk > hi || fk >= 0.5 * rate)
            break;
        const auto centre = static_cast<std::size_t>(std::llround(fk / df));
        lobeLo[k] = centre > kLobe ? centre - kLobe : 0;
        lobeHi[k] = std::min(centre + kLobe, half);
        // A lobe shared with the one below belongs to the one below.
        if (k > 2 && lobeLo[k] <= lobeHi[k - 1])
            lobeLo[k] = lobeHi[k - 1] + 1;
        last = k;
    }
    const double* gain = WeightTable(s.weighting, rate);
    double noise = 0.0, noiseW = 0.0;
    std::size_t counted = 0, sampled = 0;
    double* outside = m_work.data();   // the powers outside the lobes, for their median
    {
        int k = 2;
        for (std::size_t j = kLo; j <= kHi; ++j) {
            while (k <= last && lobeHi[k] < j)
                ++k;
            if (k <= last && j >= lobeLo[k] && j <= lobeHi[k])
                continue;
            noise += pw[j];
            noiseW += gain ? pw[j] * gain[j] : pw[j];
            // Every fourth bin is plenty for the median.
            if ((counted++ & 3) == 0)
                outside[sampled++] = pw[j];
        }
    }
    const std::size_t bandBins = kHi - kLo + 1;
    if (counted > 0) {
        const double scale = static_cast<double>(bandBins) / static_cast<double>(counted);
        noise *= scale;
        noiseW *= scale;
    }
    // The noise under a lobe: the typical bin, the median divided by ln 2 (the
    // median of an exponentially distributed power); a tone that is not
    // counted as a harmonic does not raise it.
    double perBin = 0.0;
    if (sampled > 0) {
        std::nth_element(outside, outside + sampled / 2, outside + sampled);
        perBin = outside[sampled / 2] / std::log(2.0);
    }
    for (int k = 2; k <= last; ++k) {
        double lobe = 0.0;
        for (std::size_t j = lobeLo[k]; j <= lobeHi[k]; ++j)
            lobe += pw[j];
        const double pk = std::max(lobe - perBin * static_cast<double>(lobeHi[k] - lobeLo[k] + 1), 0.0);
        p.harmonics += pk;
        p.harmonicsWeighted += pk * WeightingGain(s.weighting, k * f0);
    }
    p.noise = noise;
    p.noiseWeighted = noiseW;
    out = p;
    return {};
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
