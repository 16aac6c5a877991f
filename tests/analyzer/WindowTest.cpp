// Window tables: the documented edge entries, symmetry, the gains, the cache.
#include "WindowFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

int Code(const char* name)
{
    // An unknown name yields -1, which fails the test through the check below, but the -1 is still
    // returned to the caller.
    const int c = WindowFromName(name);
    EXPECT_GE(c, 0) << name;
    return c;
}

struct EdgeCase {
    const char* window;
    int n;
    int index;
    double expected;
    double tolerance;
    const char* reason;
};

class WindowEdge : public testing::TestWithParam<EdgeCase> {};

TEST_P(WindowEdge, EntryHasDocumentedValue)
{
    const EdgeCase& c = GetParam();
    // WindowTable gives the cached table of n gain-scaled entries for the window code.
    const double* t = WindowTable(Code(c.window), c.n);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t[c.index], c.expected, c.tolerance) << c.window << "[" << c.index << "]: " << c.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Documented, WindowEdge,
    testing::Values(
        EdgeCase{"Hann", 128, 0, 0.0, 1e-15, "0.5 - 0.5 cos 0 vanishes at the first entry"},
        EdgeCase{"Hann", 128, 127, 0.0, 1e-15, "and at the last, cos(2 pi) = 1"},
        EdgeCase{"Hamming", 128, 0, 1.6 * 0.07672, 1e-12, "0.53836 - 0.46164, times gain 1.6"},
        EdgeCase{"Hamming", 128, 127, 1.6 * 0.07672, 1e-12, "symmetric end"},
        EdgeCase{"Bartlett", 128, 0, 0.0, 1e-15, "triangle reaching zero at the ends"},
        EdgeCase{"Bartlett", 128, 127, 0.0, 1e-15, "triangle reaching zero at the ends"},
        EdgeCase{"Triang", 128, 0, 1.75 / 128, 1e-15, "triangle over N, not N - 1: 1 / N at the ends"},
        EdgeCase{"Triang", 128, 127, 1.75 / 128, 1e-15, "same at the last entry"},
        EdgeCase{"Kaiser1", 128, 0, 0.0, 1e-15, "sinh(0) at x = -1"},
        EdgeCase{"Kaiser1", 128, 127, 0.0, 1e-15, "sinh(0) at x = 1"},
        EdgeCase{"Kaiser2", 128, 0, 0.0, 1e-15, "sinh(0) at x = -1"},
        EdgeCase{"Kaiser2", 128, 127, 0.0, 1e-15, "sinh(0) at x = 1"},
        EdgeCase{"TukeyWin", 128, 0, 0.6302, 1e-4, "taper at v = -63"},
        EdgeCase{"TukeyWin", 128, 126, 0.6302, 1e-4, "taper at v = 63 equals v = -63"},
        EdgeCase{"TukeyWin", 128, 127, 0.5998, 1e-4, "v = 64 lies beyond L / 2 on the taper"},
        EdgeCase{"TukeyWin", 128, 31, 1.22995, 1e-5, "v = -32 is just outside the flat part"},
        EdgeCase{"ParzenWin", 128, 94, 0.5228, 1e-4, "v = 31, inner formula"},
        EdgeCase{"ParzenWin", 128, 95, 0.4761, 1e-4, "v = 32, outer formula"},
        EdgeCase{"ParzenWin", 128, 32, 0.5228, 1e-4, "v = -31, inner formula"},
        EdgeCase{"ParzenWin", 128, 31, 0.4761, 1e-4, "v = -32, outer formula"},
        EdgeCase{"ParzenWin", 128, 0, 1.9e-6, 1e-7, "v = -63: 2 (1 - 126/127)^3 times 1.95"},
        EdgeCase{"ParzenWin", 128, 127, -1.9e-6, 1e-7, "v = 64: abs(d) above 1 makes it negative"},
        EdgeCase{"BohmanWin", 128, 63, 2.3, 1e-15, "the centre v = 0 is gain times 1"},
        EdgeCase{"BohmanWin", 128, 64, 2.3748, 1e-4, "v = 1: the signed divisor adds"},
        EdgeCase{"BohmanWin", 128, 62, 2.1473, 1e-4, "v = -1: the signed divisor subtracts"},
        EdgeCase{"BohmanWin", 128, 0, -0.0190, 1e-4, "v = -63: slightly negative"}));

TEST(Window, TukeyIsFlatOverTheMiddleHalf)
{
    // v from -31 to 31 lies within (1 - N) r / 2 .. (N - 1) r / 2 = -31.75 .. 31.75.
    const double* t = WindowTable(Code("TukeyWin"), 128);
    // Indices 32..94 are v = i - 63 = -31..31, every one inside the flat part. There the entry is
    // exactly the gain 1.23, so EXPECT_EQ is used.
    for (int i = 32; i <= 94; ++i)
        EXPECT_EQ(t[i], 1.23) << i;
}

TEST(Window, RectWinLeavesSamplesUntouched)
{
    std::vector<double> s = {0.25, -1.5, 3.0, 7.0, 1e300, -0.0};
    const std::vector<double> before = s;
    // RectWin has no table: ApplyWindow skips the multiply entirely, and so it does for unknown
    // codes such as 17 and 255.
    ApplyWindow(s.data(), 4, ZV_WINDOW_RECTWIN);   // no gain either
    ApplyWindow(s.data(), 4, 17);                  // codes above 16 do nothing
    ApplyWindow(s.data(), 4, 255);
    EXPECT_EQ(s, before);
    EXPECT_EQ(WindowTable(ZV_WINDOW_RECTWIN, 4), nullptr);
}

TEST(Window, ApplyMultipliesByTheTableAndStopsAtN)
{
    // One extra entry past the 128 windowed ones checks that ApplyWindow touches no more than n
    // samples.
    std::vector<double> s(129, 2.0);
    ApplyWindow(s.data(), 128, Code("Hamming"));
    const double* t = WindowTable(Code("Hamming"), 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_DOUBLE_EQ(s[i], 2.0 * t[i]);
    EXPECT_EQ(s[128], 2.0) << "the sentinel past N stays";
}

// Symmetry about i = L / 2 for the windows built on i, about v = 0 (i = N/2 - 1)
// for Parzen and Tukey; Bohman's signed divisor breaks its symmetry on purpose.
TEST(Window, SymmetryAsDocumented)
{
    const int n = 1024;
    // Windows built on i mirror i to n - 1 - i. Parzen and Tukey are centred on index n/2 - 1 and
    // mirror to n - 2 - i, which is why the loop stops before n - 1, where that mirror would be
    // -1.
    for (int code = 0; code < ZV_WINDOW_COUNT; ++code) {
        if (code == ZV_WINDOW_RECTWIN)
            continue;
        const std::string name = WindowName(code);
        const double* t = WindowTable(code, n);
        // With the centre at n/2 - 1, entry n/2 is v = 1 and entry n/2 - 2 is v = -1.
        if (name == "BohmanWin") {
            // v = 1 and v = -1 differ by twice gain sin(2 pi / L) / 1.
            EXPECT_NEAR(t[n / 2] - t[n / 2 - 2], 2 * 2.3 * std::sin(2 * 3.141592653589793 / (n - 1)),
                        1e-12);
            continue;
        }
        const bool centredOnV = name == "ParzenWin" || name == "TukeyWin";
        for (int i = 0; i < n - 1; ++i) {
            const int mirror = centredOnV ? n - 2 - i : n - 1 - i;
            EXPECT_NEAR(t[i], t[mirror], 1e-12) << name << " " << i;
        }
    }
}

// The gain keeps the level of a broadband signal: the root mean square of every
// gain-scaled window is close to 1. "TukeyWin" is the exception: its taper ends
// at half height, so with its gain 1.23 the RMS is 1.23 sqrt(1/2 + 1/2 (3/8 + 1/pi)).
TEST(Window, GainKeepsBroadbandLevel)
{
    // The root mean square over all 4096 entries, sqrt(sum t^2 / n), must be within 0.03 of the
    // target.
    const int n = 4096;
    for (int code = 0; code < ZV_WINDOW_COUNT; ++code) {
        if (code == ZV_WINDOW_RECTWIN)
            continue;
        const double* t = WindowTable(code, n);
        double sum = 0;
        for (int i = 0; i < n; ++i)
            sum += t[i] * t[i];
        // For Tukey the target works out to about 1.23 * 0.920, near 1.13.
        const double want = std::string(WindowName(code)) == "TukeyWin"
            ? 1.23 * std::sqrt(0.5 + 0.5 * (0.375 + 1 / 3.141592653589793))
            : 1.0;
        EXPECT_NEAR(std::sqrt(sum / n), want, 0.03) << WindowName(code);
    }
}

TEST(Window, NamesAndGainsOfTheList)
{
    const char* names[] = {"BartHannWin", "Bartlett", "Blackman", "BlackmanHarris",
                           "BlackmanNuttall", "BohmanWin", "FlatTopWin", "GaussWin",
                           "Hamming", "Hann", "Kaiser1", "Kaiser2", "NuttallWin",
                           "ParzenWin", "RectWin", "Triang", "TukeyWin"};
    // Codes are positions in this alphabetical list of 17 names, RectWin at 14, so any code from
    // 17 up has no name.
    for (int i = 0; i < ZV_WINDOW_COUNT; ++i)
        EXPECT_STREQ(WindowName(i), names[i]);
    EXPECT_EQ(WindowName(17), nullptr);
    EXPECT_EQ(WindowFromName("Nope"), -1);
    // BlackmanNuttall and NuttallWin share coefficients, differ in gain only.
    const double* a = WindowTable(4, 256);
    const double* b = WindowTable(12, 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(a[i] / 1.98, b[i] / 1.99, 1e-15);
}

TEST(Window, CacheIsReusedPerWindowAndRebuiltForAnotherN)
{
    // Each window keeps its own cached table of one length at a time.
    const int hann = Code("Hann"), gauss = Code("GaussWin");
    const double* first = WindowTable(hann, 2048);
    WindowTable(gauss, 2048);   // another window leaves Hann's table alone
    // The same pointer means the table was reused, not rebuilt.
    EXPECT_EQ(WindowTable(hann, 2048), first);
    EXPECT_EQ(WindowTableSize(hann), 2048);
    // Asking for another length rebuilds that window's table only; Gauss keeps its 2048.
    WindowTable(hann, 512);
    EXPECT_EQ(WindowTableSize(hann), 512);
    EXPECT_EQ(WindowTableSize(gauss), 2048);
    ReleaseWindowTables();
    // After release a window reports -1, with no table cached.
    EXPECT_EQ(WindowTableSize(hann), -1);
}

} // namespace
