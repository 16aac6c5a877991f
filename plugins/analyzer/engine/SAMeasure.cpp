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

// Cosines and sines of w t_i, t_i = i - (n - 1) / 2, by a rotation that is
// reseeded exactly every kReseed samples (its rounding stays near 1e-13).
class CRotator {
public:
    CRotator(double w, std::size_t n) : m_w(w), m_t0(-0.5 * static_cast<double>(n - 1))
    {
        m_stepC = std::cos(w);
        m_stepS = std::sin(w);
        Seed(0);
    }
    void Next(std::size_t i)
    {
        if ((i & (kReseed - 1)) == 0) {
            Seed(i);
            return;
        }
        const double c = m_c * m_stepC - m_s * m_stepS;
        m_s = m_s * m_stepC + m_c * m_stepS;
        m_c = c;
    }
    double C() const { return m_c; }
    double S() const { return m_s; }

private:
    static constexpr std::size_t kReseed = 1024;
    void Seed(std::size_t i)
    {
        const double a = m_w * (m_t0 + static_cast<double>(i));
        m_c = std::cos(a);
        m_s = std::sin(a);
    }
    double m_w, m_t0, m_stepC = 1, m_stepS = 0, m_c = 1, m_s = 0;
};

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

// Least squares of a cos + b sin + c at a fixed frequency.
bool FitThreeParameters(const double* x, std::size_t n, stSineFit& fit)
{
    std::array<double, 9> m{};
    std::array<double, 3> r{};
    CRotator rot(fit.w, n);
    double cc = 0, cs = 0, c1 = 0, ss = 0, s1 = 0, xc = 0, xs = 0, x1 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        rot.Next(i);
        const double c = rot.C(), s = rot.S(), v = x[i];
        cc += c * c;
        cs += c * s;
        c1 += c;
        ss += s * s;
        s1 += s;
        xc += v * c;
        xs += v * s;
        x1 += v;
    }
    m = {cc, cs, c1, cs, ss, s1, c1, s1, static_cast<double>(n)};
    r = {xc, xs, x1};
    if (!Solve<3>(m, r))
        return false;
    fit.a = r[0];
    fit.b = r[1];
    fit.c = r[2];
    return true;
}

// One Gauss-Newton step of the four-parameter fit; the frequency column is
// scaled by 1/n so that the normal matrix stays well conditioned. Returns the
// frequency change in radians per sample (0 when the step failed).
double FitFourParametersStep(const double* x, std::size_t n, stSineFit& fit)
{
    const double inv = 1.0 / static_cast<double>(n);
    const double t0 = -0.5 * static_cast<double>(n - 1);
    CRotator rot(fit.w, n);
    // Columns: c, s, 1, d with d = (t / n) (-a s + b c).
    double m[4][4] = {};
    double r[4] = {};
    for (std::size_t i = 0; i < n; ++i) {
        rot.Next(i);
        const double c = rot.C(), s = rot.S(), v = x[i];
        const double tau = (t0 + static_cast<double>(i)) * inv;
        const double d = tau * (fit.b * c - fit.a * s);
        const double col[4] = {c, s, 1.0, d};
        for (int p = 0; p < 4; ++p) {
            r[p] += v * col[p];
            for (int q = p; q < 4; ++q)
                m[p][q] += col[p] * col[q];
        }
    }
    std::array<double, 16> a{};
    std::array<double, 4> b{};
    for (int p = 0; p < 4; ++p) {
        b[static_cast<std::size_t>(p)] = r[p];
        for (int q = 0; q < 4; ++q)
            a[static_cast<std::size_t>(p * 4 + q)] = p <= q ? m[p][q] : m[q][p];
    }
    if (!Solve<4>(a, b))
        return 0.0;
    // The model is linear in a, b, c; for the frequency, b[3] is the step times
    // n (the linearisation of the new a, b at the old frequency).
    fit.a = b[0];
    fit.b = b[1];
    fit.c = b[2];
    const double dw = b[3] * inv;
    // A step is divided by the amplitude the derivative column was built with.
    const double amp2 = fit.a * fit.a + fit.b * fit.b;
    if (amp2 <= 0.0 || !std::isfinite(dw))
        return 0.0;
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
    m_hann.resize(n);
    m_work.resize(n);
    m_re.resize(n);
    m_im.resize(n);
    m_residual.resize(n);
    // Periodic windows (denominator n): exact for bins of the n-point transform.
    m_bhSum = 0.0;
    m_hannSquares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
        m_bh[i] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x)
            - 0.01168 * std::cos(3 * x);
        m_hann[i] = 0.5 - 0.5 * std::cos(x);
        m_bhSum += m_bh[i];
        m_hannSquares += m_hann[i] * m_hann[i];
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
    if (!FitThreeParameters(x, n, fit))
        return "the tone could not be fitted";
    // Gauss-Newton converges quadratically from a fraction of a bin: a few
    // steps bring the frequency to the rounding of the sums.
    const double wStart = fit.w;
    const double binW = 2.0 * kPi / static_cast<double>(n);
    for (int it = 0; it < 6; ++it) {
        const double step = FitFourParametersStep(x, n, fit);
        if (!std::isfinite(fit.w) || std::fabs(fit.w - wStart) > 2.0 * binW) {
            // Wandered off: keep the spectral estimate.
            fit.w = wStart;
            FitThreeParameters(x, n, fit);
            break;
        }
        if (std::fabs(step) < 1e-10 * binW)
            break;
    }
    // The amplitudes at the final frequency.
    if (!FitThreeParameters(x, n, fit))
        return "the tone could not be fitted";

    const double w = fit.w;
    const double f0 = w * rate / (2.0 * kPi);
    double* res = m_residual.data();
    {
        CRotator rot(w, n);
        for (std::size_t i = 0; i < n; ++i) {
            rot.Next(i);
            res[i] = x[i] - (fit.a * rot.C() + fit.b * rot.S() + fit.c);
        }
    }
    stMeasurePowers p;
    p.f0 = f0;
    p.fundamental = 0.5 * (fit.a * fit.a + fit.b * fit.b);
    p.fundamentalWeighted = p.fundamental * WeightingGain(s.weighting, f0);

    // Harmonics within the band and below half the rate: windowed correlation
    // (the window keeps other components out), then subtraction.
    const int top = std::clamp(s.harmonics, ZV_HARMONICS_MIN, ZV_HARMONICS_MAX);
    for (int k = 2; k <= top; ++k) {
        const double fk = k * f0;
        if (fk > hi || fk >= 0.5 * rate)
            break;
        const double wk = k * w;
        double zc = 0.0, zs = 0.0;
        {
            CRotator rot(wk, n);
            for (std::size_t i = 0; i < n; ++i) {
                rot.Next(i);
                const double v = res[i] * m_bh[i];
                zc += v * rot.C();
                zs += v * rot.S();
            }
        }
        const double a = 2.0 * zc / m_bhSum, b = 2.0 * zs / m_bhSum;
        const double pk = 0.5 * (a * a + b * b);
        p.harmonics += pk;
        p.harmonicsWeighted += pk * WeightingGain(s.weighting, fk);
        CRotator rot(wk, n);
        for (std::size_t i = 0; i < n; ++i) {
            rot.Next(i);
            res[i] -= a * rot.C() + b * rot.S();
        }
    }

    // The noise: one-sided band power of what is left, 2 |X_k|^2 / (n sum w^2)
    // per bin for a Hann-windowed transform.
    for (std::size_t i = 0; i < n; ++i)
        m_work[i] = res[i] * m_hann[i];
    fft_double(static_cast<unsigned>(n), 0, m_work.data(), nullptr, m_re.data(), m_im.data());
    const double norm = 2.0 / (static_cast<double>(n) * m_hannSquares);
    for (std::size_t k = kLo; k <= kHi; ++k) {
        const double pk = (m_re[k] * m_re[k] + m_im[k] * m_im[k]) * norm;
        p.noise += pk;
        p.noiseWeighted += pk * WeightingGain(s.weighting, static_cast<double>(k) * df);
    }
    out = p;
    return {};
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
