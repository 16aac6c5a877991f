// The transform against a direct sum, its sign, round trips and argument checks.
#include "Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace {

using cd = std::complex<double>;

// A linear congruential step that wraps modulo 2^32 through unsigned overflow; seed >> 8 keeps the
// top 24 bits, and dividing by 2^24 then subtracting 0.5 puts each value in [-0.5, 0.5). The same
// seed always gives the same vector.
std::vector<double> Random(std::size_t n, std::uint32_t seed)
{
    std::vector<double> v(n);
    for (double& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
    }
    return v;
}

// The defining sum with the kernel e^(sign 2 pi i k n / N).
std::vector<cd> Direct(const std::vector<double>& re, const std::vector<double>* im, double sign)
{
    const std::size_t n = re.size();
    std::vector<cd> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        cd s = 0;
        for (std::size_t j = 0; j < n; ++j) {
            // Reducing k*j modulo n first keeps the angle below 2 pi, so cos and sin stay accurate
            // for large products: with n = 8, k = 3 and j = 5, the product 15 becomes 7 and the
            // angle 2 pi * 7 / 8.
            const double a = sign * 2 * std::numbers::pi * static_cast<double>((k * j) % n) / n;
            s += cd(re[j], im ? (*im)[j] : 0.0) * cd(std::cos(a), std::sin(a));
        }
        out[k] = s;
    }
    return out;
}

class FftSmall : public testing::TestWithParam<unsigned> {};

TEST_P(FftSmall, MatchesDirectSumBothDirectionsRealAndComplex)
{
    const unsigned n = GetParam();
    const auto re = Random(n, n), im = Random(n, n + 7);
    std::vector<double> outRe(n), outIm(n);
    // Rounding error grows with the size, so the bound scales linearly: 2e-12 at n = 2 and about
    // 2e-9 at n = 2048.
    const double tol = 1e-12 * n;
    for (int inverse = 0; inverse < 2; ++inverse) {
        for (const bool complexInput : {false, true}) {
            // A null imaginary input makes the input real; 1 is the success result that every call
            // in these tests checks.
            ASSERT_EQ(fft_double(n, inverse, re.data(), complexInput ? im.data() : nullptr,
                                 outRe.data(), outIm.data()),
                      1);
            // Forward uses e^(+i...), unscaled; inverse e^(-i...), divided by N.
            const auto want = Direct(re, complexInput ? &im : nullptr, inverse ? -1.0 : 1.0);
            // The 1/N of the inverse is applied here to the unscaled direct sum, so Direct serves
            // both directions.
            const double scale = inverse ? 1.0 / n : 1.0;
            for (unsigned k = 0; k < n; ++k) {
                EXPECT_NEAR(outRe[k], want[k].real() * scale, tol) << n << " k=" << k;
                EXPECT_NEAR(outIm[k], want[k].imag() * scale, tol) << n << " k=" << k;
            }
        }
    }
}

// Only powers of two are valid sizes; the direct sum costs N^2 terms, about 4 million per case at
// 2048, which keeps these sizes small.
INSTANTIATE_TEST_SUITE_P(Sizes, FftSmall, testing::Values(2u, 4u, 8u, 16u, 32u, 64u, 256u, 1024u, 2048u));

TEST(Fft, SineHasPositiveImaginaryPartUnderThePlusKernel)
{
    // sin(2 pi 5 n / 64) = (e^(i..) - e^(-i..)) / 2i: with the kernel e^(+i..)
    // bin 5 collects +i N / 2, the negative of the usual convention.
    const unsigned n = 64;
    std::vector<double> x(n), re(n), im(n);
    for (unsigned i = 0; i < n; ++i)
        x[i] = std::sin(2 * std::numbers::pi * 5 * i / n);
    ASSERT_EQ(fft_double(n, 0, x.data(), nullptr, re.data(), im.data()), 1);
    EXPECT_NEAR(re[5], 0.0, 1e-12);
    EXPECT_NEAR(im[5], n / 2.0, 1e-12);
    // A real input gives conjugate-symmetric bins, so bin N - 5 holds the conjugate of bin 5.
    EXPECT_NEAR(im[n - 5], -(n / 2.0), 1e-12);
}

class FftLarge : public testing::TestWithParam<unsigned> {};

TEST_P(FftLarge, RoundTripRestoresTheInput)
{
    const unsigned n = GetParam();
    const auto x = Random(n, 99);
    std::vector<double> re(n), im(n), backRe(n), backIm(n);
    ASSERT_EQ(fft_double(n, 0, x.data(), nullptr, re.data(), im.data()), 1);
    // Parseval: the energy of the spectrum is N times that of the signal.
    double e1 = 0, e2 = 0;
    for (unsigned i = 0; i < n; ++i) {
        e1 += x[i] * x[i];
        e2 += re[i] * re[i] + im[i] * im[i];
    }
    // The ratio is compared with 1 rather than the two energies directly, so the tolerance does
    // not depend on the signal's scale.
    EXPECT_NEAR(e2 / (n * e1), 1.0, 1e-12);
    // The spectrum goes back in as complex input; the inverse's 1/N scaling should restore x, with
    // an imaginary part near zero.
    ASSERT_EQ(fft_double(n, 1, re.data(), im.data(), backRe.data(), backIm.data()), 1);
    double worst = 0;
    for (unsigned i = 0; i < n; ++i) {
        worst = std::fmax(worst, std::fabs(backRe[i] - x[i]));
        worst = std::fmax(worst, std::fabs(backIm[i]));
    }
    // The worst absolute error over both parts, so a single bad sample fails the test.
    EXPECT_LT(worst, 1e-13);
}

TEST_P(FftLarge, KnownBinsOfCosinesAndAComplexExponential)
{
    // cos(2 pi k1 n / N) puts N/2 in bins k1 and N - k1; 0.5 sin(2 pi k2 n / N)
    // puts +i N/4 in bin k2 under the kernel e^(+i..). The complex e^(-2 pi i k3 n / N)
    // puts N in bin k3 alone.
    const unsigned n = GetParam();
    // For n = 4096 these are bins 3, 2041 and 1365, all distinct and none a mirror of another, so
    // each expected bin below is unambiguous.
    const unsigned k1 = 3, k2 = n / 2 - 7, k3 = n / 3;
    std::vector<double> x(n), cr(n), ci(n), re(n), im(n);
    for (unsigned i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi / n;
        // The product goes through 64 bits because k2 * i passes 2^32 at n = 2^20 (about 524281 *
        // 1048575); reducing it modulo n keeps the angle accurate.
        x[i] = std::cos(t * ((std::uint64_t(k1) * i) % n)) + 0.5 * std::sin(t * ((std::uint64_t(k2) * i) % n));
        cr[i] = std::cos(t * ((std::uint64_t(k3) * i) % n));
        // The negative sine makes cr + i ci equal to e^(-i..), which the e^(+i..) kernel cancels
        // only in bin k3.
        ci[i] = -std::sin(t * ((std::uint64_t(k3) * i) % n));
    }
    ASSERT_EQ(fft_double(n, 0, x.data(), nullptr, re.data(), im.data()), 1);
    // Looser than the small sizes because the error grows with length: about 1e-3 at 2^20.
    const double tol = 1e-9 * n;
    for (unsigned k = 0; k < n; ++k) {
        const double wantRe = (k == k1 || k == n - k1) ? n / 2.0 : 0.0;
        const double wantIm = k == k2 ? n / 4.0 : k == n - k2 ? -(n / 4.0) : 0.0;
        ASSERT_NEAR(re[k], wantRe, tol) << k;
        ASSERT_NEAR(im[k], wantIm, tol) << k;
    }
    ASSERT_EQ(fft_double(n, 0, cr.data(), ci.data(), re.data(), im.data()), 1);
    for (unsigned k = 0; k < n; ++k) {
        ASSERT_NEAR(re[k], k == k3 ? n : 0.0, tol) << k;
        ASSERT_NEAR(im[k], 0.0, tol) << k;
    }
}

// Sizes beyond the in-cache blocks and beyond the bit-reversal tiles.
INSTANTIATE_TEST_SUITE_P(Sizes, FftLarge, testing::Values(4096u, 65536u, 1u << 20));

TEST(Fft, OutputsMayBeTheInputs)
{
    const unsigned n = 512;
    const auto x = Random(n, 5), y = Random(n, 6);
    std::vector<double> re(n), im(n);
    ASSERT_EQ(fft_double(n, 0, x.data(), y.data(), re.data(), im.data()), 1);
    std::vector<double> a = x, b = y;
    // The same arrays serve as input and output; EXPECT_EQ on the vectors demands results
    // bit-identical to the out-of-place call.
    ASSERT_EQ(fft_double(n, 0, a.data(), b.data(), a.data(), b.data()), 1);
    EXPECT_EQ(a, re);
    EXPECT_EQ(b, im);
}

struct BadCall {
    unsigned n;
    bool realIn, realOut, imagOut;
    const char* message;
};

class FftBad : public testing::TestWithParam<BadCall> {};

TEST_P(FftBad, ReportsAndLeavesOutputs)
{
    const BadCall& c = GetParam();
    // The outputs are preset to 42, so any write before the error return would show.
    std::vector<double> in(16, 1.0), re(16, 42.0), im(16, 42.0);
    // The message is captured so it can be compared exactly, newline included.
    testing::internal::CaptureStderr();
    const int r = fft_double(c.n, 0, c.realIn ? in.data() : nullptr, nullptr,
                             c.realOut ? re.data() : nullptr, c.imagOut ? im.data() : nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(re, std::vector<double>(16, 42.0));
    EXPECT_EQ(im, std::vector<double>(16, 42.0));
}

// Sizes 0, 1 and 12 fail the power-of-two check, so 1 is not accepted either; the imaginary input
// is never null-checked because a null there means real input.
INSTANTIATE_TEST_SUITE_P(
    Checks, FftBad,
    testing::Values(BadCall{0, true, true, true, "Error in fft():  NumSamples=0 is not power of two\n"},
                    BadCall{1, true, true, true, "Error in fft():  NumSamples=1 is not power of two\n"},
                    BadCall{12, true, true, true, "Error in fft():  NumSamples=12 is not power of two\n"},
                    BadCall{8, false, true, true, "Error in fft_double():  RealIn == NULL\n"},
                    BadCall{8, true, false, true, "Error in fft_double():  RealOut == NULL\n"},
                    BadCall{8, true, true, false, "Error in fft_double():  ImagOut == NULL\n"}));

TEST(Fft, SinglePrecisionAgrees)
{
    const unsigned n = 256;
    const auto x = Random(n, 3);
    std::vector<float> xf(x.begin(), x.end()), rf(n), imf(n);
    std::vector<double> re(n), im(n);
    ASSERT_EQ(fft_float(n, 0, xf.data(), nullptr, rf.data(), imf.data()), 1);
    ASSERT_EQ(fft_double(n, 0, x.data(), nullptr, re.data(), im.data()), 1);
    for (unsigned k = 0; k < n; ++k) {
        // Single precision keeps about seven digits, so the bins are compared with an absolute
        // tolerance of 1e-4.
        EXPECT_NEAR(rf[k], re[k], 1e-4);
        EXPECT_NEAR(imf[k], im[k], 1e-4);
    }
}

} // namespace
