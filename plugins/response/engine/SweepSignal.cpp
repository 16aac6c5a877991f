/*
 * Builds an exponential sine sweep and converts its description to and from text. stSweepShape
 * gives the sweep's timing, CheckSweepShape gates a shape, and MakeSweep renders it.
 * SweepShapeText and ParseSweepShapeText round-trip a shape as one line. EstimateSweepShape
 * recovers a shape from samples by fitting the log of the zero-crossing frequency against time.
 */
#include "SweepSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {
// Raised-cosine fades: long enough at the start not to click at a low F1, short
// at the end where the sweep is already at its highest frequency.
double FadeInSeconds(double t) { return std::min(0.05, 0.05 * t); }
// A 5 s sweep gets fades of 0.05 s in and 0.005 s out; a 0.2 s sweep gets 0.01 s and 0.002 s.
double FadeOutSeconds(double t) { return std::min(0.005, 0.01 * t); }
} // namespace

double stSweepShape::Rate() const
{
    // L is the time the frequency takes to grow by a factor e: with F1 20 Hz, F2 20000 Hz and 5 s,
    // L = 5 / ln 1000 ≈ 0.724 s.
    return dSeconds / std::log(dF2 / dF1);
}

double stSweepShape::HarmonicAdvance(int k) const
{
    // The frequency reaches k times its value L ln k later, so harmonic k's response appears that
    // much earlier; for the shape above, k = 2 gives about 0.502 s.
    return Rate() * std::log(static_cast<double>(k));
}

std::size_t stSweepShape::SweepFrames() const
{
    // The count is rounded rather than truncated: 5 s at 44100 Hz is 220500 frames, and
    // TotalFrames adds the tail's frames after them.
    return static_cast<std::size_t>(std::llround(dSeconds * dwRate));
}

std::size_t stSweepShape::TotalFrames() const
{
    return SweepFrames() + static_cast<std::size_t>(std::llround(dTailSeconds * dwRate));
}

double DefaultSweepF2(std::uint32_t rate)
{
    return std::min(20000.0, 0.45 * rate);
}

std::string CheckSweepShape(const stSweepShape& s)
{
    char text[200];
    // Checks run in order and the first failure's text is returned; an empty text means the shape
    // passed.
    if (s.dwRate < 8000 || s.dwRate > 768000) {
        std::snprintf(text, sizeof text, "the rate %u Hz is outside 8000 to 768000 Hz", s.dwRate);
        return text;
    }
    if (!std::isfinite(s.dF1) || !std::isfinite(s.dF2) || s.dF1 < kMinimumSweepF1 || s.dF2 > 0.5 * s.dwRate ||
        !(s.dF2 >= kMinimumSweepRatio * s.dF1)) {
        std::snprintf(text, sizeof text,
                      "the sweep needs F1 of at least %g Hz, F2 at least %g times F1 and at most half the rate "
                      "(%g Hz); got F1 %g Hz, F2 %g Hz",
                      kMinimumSweepF1, kMinimumSweepRatio, 0.5 * s.dwRate, s.dF1, s.dF2);
        return text;
    }
    if (!std::isfinite(s.dSeconds) || s.dSeconds < 0.1 || s.dSeconds > 60.0)
        return "the sweep's length must be from 0.1 to 60 seconds";
    if (!std::isfinite(s.dLevelDb) || s.dLevelDb > 0.0 || s.dLevelDb < -120.0)
        return "the sweep's level must be from -120 to 0 dBFS";
    if (!std::isfinite(s.dTailSeconds) || s.dTailSeconds < 0.0 || s.dTailSeconds > 30.0)
        return "the silence after the sweep must be from 0 to 30 seconds";
    return {};
}

std::vector<double> MakeSweep(const stSweepShape& s)
{
    std::vector<double> out(s.TotalFrames(), 0.0);
    const std::size_t n = s.SweepFrames();
    const double L = s.Rate(), amp = std::pow(10.0, s.dLevelDb / 20.0);
    const double fadeIn = FadeInSeconds(s.dSeconds) * s.dwRate, fadeOut = FadeOutSeconds(s.dSeconds) * s.dwRate;
    const double twoPiF1L = 2.0 * M_PI * s.dF1 * L;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / s.dwRate;
        double w = 1.0;
        // Both fades are raised cosines that reach zero, so the first and last sweep samples are
        // exactly 0, and the frames after the sweep stay 0 as the tail.
        if (i < fadeIn)
            w = 0.5 - 0.5 * std::cos(M_PI * i / fadeIn);
        const double fromEnd = static_cast<double>(n - 1 - i);
        if (fromEnd < fadeOut)
            w *= 0.5 - 0.5 * std::cos(M_PI * fromEnd / fadeOut);
        // The phase 2π F1 L (e^(t/L) − 1) gives an instantaneous frequency of F1 e^(t/L), which is
        // F1 at t = 0 and F2 at the sweep's length; expm1 keeps precision near t = 0.
        out[i] = amp * w * std::sin(twoPiF1L * std::expm1(t / L));
    }
    return out;
}

std::string SweepShapeText(const stSweepShape& s)
{
    char text[200];
    // %.17g prints each double with enough digits to parse back to the same value.
    std::snprintf(text, sizeof text, "ZentaviaSweep f1=%.17g f2=%.17g seconds=%.17g rate=%u level=%.17g tail=%.17g",
                  s.dF1, s.dF2, s.dSeconds, s.dwRate, s.dLevelDb, s.dTailSeconds);
    return text;
}

bool ParseSweepShapeText(const std::string& text, stSweepShape& shape)
{
    std::istringstream in(text);
    std::string word;
    if (!(in >> word) || word != "ZentaviaSweep")
        return false;
    // Parsing works on a copy, so a rejected line leaves shape as it was; rate, level and tail are
    // optional and otherwise keep shape's values.
    stSweepShape s = shape;
    int found = 0;
    while (in >> word) {
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        // Any malformed or non-finite number rejects the whole line, even for a key that is then
        // ignored.
        if (end == value.c_str() || *end || !std::isfinite(v))
            return false;
        if (key == "f1") s.dF1 = v, found |= 1;
        else if (key == "f2") s.dF2 = v, found |= 2;
        else if (key == "seconds") s.dSeconds = v, found |= 4;
        else if (key == "rate") s.dwRate = static_cast<std::uint32_t>(std::clamp(v, 0.0, 1e7));
        else if (key == "level") s.dLevelDb = v;
        else if (key == "tail") s.dTailSeconds = v;
    }
    // f1, f2 and seconds each set one bit, so all three must be present; the result is not passed
    // through CheckSweepShape here.
    if (found != 7)
        return false;
    shape = s;
    return true;
}

bool EstimateSweepShape(const std::vector<double>& x, std::uint32_t rate, stSweepShape& shape)
{
    double peak = 0.0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    if (peak <= 0.0 || rate == 0)
        return false;
    // The span above -60 dB of the peak.
    const double floor = peak * 1e-3;
    std::size_t first = 0, last = x.size();
    while (first < x.size() && std::fabs(x[first]) < floor)
        ++first;
    while (last > first && std::fabs(x[last - 1]) < floor)
        --last;
    // Zero crossings (interpolated) over the span; each gap between crossings is
    // half a period of the instantaneous frequency.
    std::vector<double> crossings;
    for (std::size_t i = first + 1; i < last; ++i) {
        if ((x[i - 1] < 0.0) != (x[i] < 0.0) && x[i - 1] != x[i])
            crossings.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    }
    if (crossings.size() < 20)
        return false;
    // Fit ln f = a + b t over the crossings.
    double st = 0, sy = 0, stt = 0, sty = 0;
    std::size_t m = 0;
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        const double gap = crossings[i] - crossings[i - 1];
        if (gap <= 0.0)
            continue;
        const double t = 0.5 * (crossings[i] + crossings[i - 1]) / rate;
        // A half-period gap of 24 samples at 48000 Hz gives 1000 Hz.
        const double f = rate / (2.0 * gap);
        // Above a quarter of the rate the crossings of a sampled sine no longer
        // follow its frequency closely.
        if (f > 0.25 * rate)
            continue;
        const double y = std::log(f);
        st += t, sy += y, stt += t * t, sty += t * y, ++m;
    }
    const double den = m * stt - st * st;
    if (m < 10 || den <= 0.0)
        return false;
    // These are the least-squares slope and intercept; b is 1/L, and F1 and F2 are the fitted
    // frequencies at the span's ends.
    const double b = (m * sty - st * sy) / den, a = (sy - b * st) / m;
    const double t0 = static_cast<double>(first) / rate, t1 = static_cast<double>(last) / rate;
    if (!(b > 0.0))
        return false;
    stSweepShape s = shape;
    s.dwRate = rate;
    s.dF1 = std::exp(a + b * t0);
    s.dF2 = std::exp(a + b * t1);
    s.dSeconds = t1 - t0;
    // The level comes from the peak: a peak of 0.25 reads as about -12.04 dB.
    s.dLevelDb = 20.0 * std::log10(peak);
    s.dTailSeconds = static_cast<double>(x.size() - last) / rate;
    // A fit that yields a shape CheckSweepShape refuses is rejected, and shape stays unchanged.
    if (!CheckSweepShape(s).empty())
        return false;
    shape = s;
    return true;
}
