// The exponential sine sweep the response instrument plays: from F1 to F2 over
// T seconds at a peak level in dBFS, with raised-cosine fades at both ends,
// followed by silence for the device's tail. Plain functions, any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct stSweepShape {
    double dF1 = 20.0;          // Hz
    double dF2 = 20000.0;       // Hz, above F1 and at most half the rate
    double dSeconds = 10.0;     // length of the sweep itself
    std::uint32_t dwRate = 48000;
    double dLevelDb = -12.0;    // peak, dBFS
    double dTailSeconds = 1.0;  // silence after the sweep

    // The sweep's time constant L = T / ln(F2/F1): the frequency grows by e every L seconds.
    double Rate() const;
    // Where the k-th harmonic's impulse response lands ahead of the linear one, in seconds (L ln k).
    double HarmonicAdvance(int k) const;
    // Sample frames of the sweep without the tail, and with it.
    std::size_t SweepFrames() const;
    std::size_t TotalFrames() const;
};

// The lowest F1, and how far above F1 F2 must lie: below three times F1 the
// harmonics' impulse responses crowd the linear one's window and a sweep
// cannot be measured even against itself.
constexpr double kMinimumSweepF1 = 1.0;
constexpr double kMinimumSweepRatio = 3.0;

// F2 when the user gives none: 20 kHz, or 0.45 x rate on a slower card.
double DefaultSweepF2(std::uint32_t rate);

// Empty when the values are usable, otherwise what is wrong in one line.
std::string CheckSweepShape(const stSweepShape& shape);

// The sweep and its tail, peak 10^(level/20), one channel.
std::vector<double> MakeSweep(const stSweepShape& shape);

// The values as one line of text (kept in the sweep file's comment) and back.
std::string SweepShapeText(const stSweepShape& shape);
bool ParseSweepShapeText(const std::string& text, stSweepShape& shape);

// F1, F2 and T of a sweep given only as samples (a file without the comment):
// the span where the signal is not silent gives T, a straight-line fit of the
// logarithm of the zero-crossing rate over time gives F1 and F2. False when the
// samples do not look like an exponential sweep.
bool EstimateSweepShape(const std::vector<double>& samples, std::uint32_t rate, stSweepShape& shape);
