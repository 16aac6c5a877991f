/*
 * Computes the analysis windows by formula and keeps, per window code, one heap table of gain
 * times window value for the last block size asked for. ApplyWindow and WindowTable go through the
 * cache in g_tables and rebuild an entry whenever N changes; WindowMean recomputes the same values
 * on each call without touching the cache. kWindows pairs each code with its name and gain, and
 * its row index is the window code used throughout.
 */
#include "WindowFunctions.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace {
struct WindowInfo {
    const char* name;
    double gain;
};

// Row i belongs to window code i; WindowValue picks its formula by the same code.
const WindowInfo kWindows[ZV_WINDOW_COUNT] = {
    {"BartHannWin", 1.68},  {"Bartlett", 1.76},   {"Blackman", 1.82},   {"BlackmanHarris", 2.0},
    {"BlackmanNuttall", 1.98}, {"BohmanWin", 2.3}, {"FlatTopWin", 2.35}, {"GaussWin", 1.7},
    {"Hamming", 1.6},       {"Hann", 1.65},       {"Kaiser1", 1.7},     {"Kaiser2", 1.84},
    {"NuttallWin", 1.99},   {"ParzenWin", 1.95},  {"RectWin", 1.0},     {"Triang", 1.75},
    {"TukeyWin", 1.23},
};

// n is -1 whenever values holds no table; WindowTable and ReleaseWindowTables keep the two in
// step.
struct CachedTable {
    std::unique_ptr<double[]> values;
    int n = -1;
};

CachedTable g_tables[ZV_WINDOW_COUNT];

constexpr double kPi = std::numbers::pi;

// Window value w(i) of `code` for a block of N samples (without the gain).
double WindowValue(int code, int i, int N)
{
    // Callers pass N of at least 2, so L is at least 1 and the divisions by L stay finite.
    const double L = N - 1;
    const double di = i;
    const double c1 = std::cos(2 * kPi * di / L);
    const double c2 = std::cos(4 * kPi * di / L);
    const double c3 = std::cos(6 * kPi * di / L);
    const double c4 = std::cos(8 * kPi * di / L);
    // v = i + (1 - N) / 2 with the division truncated toward zero.
    const int v = i + (1 - N) / 2;
    switch (code) {
    case 0:
        return 0.62 - 0.48 * std::fabs(di / L - 0.5) - 0.38 * c1;
    case 1:
        // Zero at both ends and 1 at the centre: i = 0 gives (2/L)(L/2 - L/2) = 0.
        return (2 / L) * (L / 2 - std::fabs(di - L / 2));
    case 2:
        return 0.42 - 0.5 * c1 + 0.08 * c2;
    case 3:
        return 0.35875 - 0.48829 * c1 + 0.14128 * c2 - 0.01168 * c3;
    case 4:
    case 12:
        return 0.3635819 - 0.4891775 * c1 + 0.1365995 * c2 - 0.0106411 * c3;
    case 5: {
        if (v == 0)
            return 1.0;
        const double av = std::abs(v);
        // The last divisor keeps the sign of v, so the window is not symmetric.
        return (1 - 2 * av / L) * std::cos(2 * kPi * av / L) + std::sin(2 * kPi * av / L) / v;
    }
    case 6:
        return 0.21557895 - 0.41663158 * c1 + 0.277263158 * c2 - 0.083578947 * c3
            + 0.006947368 * c4;
    case 7: {
        // The width is 0.4 of the half-length, so at an end a = -2.5 or 2.5 and the value is
        // exp(-3.125), about 0.044.
        const double a = (di - L / 2) / (0.4 * L / 2);
        return std::exp(-0.5 * a * a);
    }
    case 8:
        return 0.53836 - 0.46164 * c1;
    case 9:
        return 0.5 - 0.5 * c1;
    case 10:
    case 11: {
        const double alpha = code == 10 ? 2.0 : 3.0;
        const double x = 2 * di / L - 1;
        // At the ends 1 - x*x may round to a hair below 0.
        const double r = std::sqrt(std::fmax(0.0, 1 - x * x));
        return std::sinh(kPi * alpha * r) / std::sinh(kPi * alpha);
    }
    case 13: {
        const double d = 2.0 * v / L;
        // The bounds use integer division: for N = 8 they are -1 and 1, while v runs -3 to 4, so
        // only v = -1, 0, 1 take the inner polynomial.
        if ((1 - N) / 4 <= v && v <= (N - 1) / 4)
            return 1 - 6 * d * d * (1 - std::fabs(d));
        const double t = 1 - std::fabs(d);
        return 2 * t * t * t;
    }
    case 15:
        // Uses N rather than L, so the ends are not zero: N = 4, i = 0 gives 0.5 * (2 - 1.5) =
        // 0.25.
        return (2.0 / N) * (N / 2.0 - std::fabs(di - L / 2));
    case 16: {
        const double r = 0.5;
        // With r = 0.5 the bounds are doubles: N = 8 gives -1.75 and 1.75, so v = -1, 0, 1 return
        // 1 and the rest follow the cosine taper.
        if ((1 - N) * r / 2 <= v && v <= (N - 1) * r / 2)
            return 1.0;
        return (1 + std::cos(kPi * (std::abs(v) - r * L / 2) / ((1 - r) * L))) / 2;
    }
    default:
        return 1.0;
    }
}

bool HasTable(int code)
{
    // Without a table, ApplyWindow leaves the samples as they are and WindowMean returns 1.
    return code >= 0 && code < ZV_WINDOW_COUNT && code != ZV_WINDOW_RECTWIN;
}
} // namespace

const double* WindowTable(int code, int N)
{
    if (!HasTable(code) || N < 2)
        return nullptr;
    CachedTable& t = g_tables[code];
    // Only one size is cached per window, so switching N back and forth rebuilds the table each
    // time and invalidates pointers handed out earlier.
    if (t.n != N) {
        // Forget the old table before allocating, so that a failed allocation
        // leaves no size that claims a table.
        t.values.reset();
        t.n = -1;
        std::unique_ptr<double[]> values(new double[static_cast<std::size_t>(N)]);
        const double gain = kWindows[code].gain;
        for (int i = 0; i < N; ++i)
            values[i] = gain * WindowValue(code, i, N);
        t.values = std::move(values);
        t.n = N;
    }
    return t.values.get();
}

double WindowMean(int code, int N)
{
    if (!HasTable(code) || N < 2)
        return 1.0;
    const double gain = kWindows[code].gain;
    double sum = 0.0;
    // Sums the same values WindowTable would store, so the mean matches the cached table for that
    // N.
    for (int i = 0; i < N; ++i)
        sum += gain * WindowValue(code, i, N);
    return sum / N;
}

void ApplyWindow(double* samples, int N, int code)
{
    const double* table = WindowTable(code, N);
    if (!table)
        return;
    for (int i = 0; i < N; ++i)
        samples[i] *= table[i];
}

int WindowTableSize(int code)
{
    // Reads the cache without building it; -1 also for RectWin and codes out of range.
    return HasTable(code) ? g_tables[code].n : -1;
}

void ReleaseWindowTables()
{
    for (CachedTable& t : g_tables) {
        // Each entry returns to the empty state, so the next WindowTable call for it rebuilds.
        t.values.reset();
        t.n = -1;
    }
}

const char* WindowName(int code)
{
    return code >= 0 && code < ZV_WINDOW_COUNT ? kWindows[code].name : nullptr;
}

// Case-sensitive match on the names in kWindows; -1 when none matches.
int WindowFromName(const char* name)
{
    for (int i = 0; i < ZV_WINDOW_COUNT; ++i) {
        if (std::strcmp(kWindows[i].name, name) == 0)
            return i;
    }
    return -1;
}

double WindowGain(int code)
{
    return HasTable(code) ? kWindows[code].gain : 1.0;
}
