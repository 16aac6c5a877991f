// "ACF", "CCF", "CHF", "GAP" and "IPR" on signals with known answers.
#include "TestFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zvtest;

namespace {

std::size_t ArgMax(const std::vector<double>& v)
{
    return static_cast<std::size_t>(std::max_element(v.begin(), v.end()) - v.begin());
}

TEST(Acf, PeakAtLagZeroInTheMiddle)
{
    const int n = 2048;
    Analysis a(ZV_STYPE_ACF, n);
    const auto frame = Frame16(Sine16(2 * n, n / 16.0));
    a.Run(*frame);
    ASSERT_EQ(a.drew[0], 1);
    const auto& r = a.Series(0);
    ASSERT_EQ(r.size(), static_cast<std::size_t>(2 * n));
    EXPECT_EQ(a.out.SeriesOf(0)[0]->modeBits, ZV_PLOT_CENTRED | ZV_PLOT_BIPOLAR);
    EXPECT_EQ(ArgMax(r), static_cast<std::size_t>(n)) << "lag 0 sits at index N";
    // (2 / N) times the sum of squares of a 0.5-amplitude sine: 0.5^2.
    EXPECT_NEAR(r[n], 0.25, 1e-3);
    EXPECT_NEAR(r[0], 0.0, 1e-12) << "lag -N: no overlap of the zero-extended copies";
    for (int lag = 1; lag < n; lag += 97)
        EXPECT_NEAR(r[n + lag], r[n - lag], 1e-9) << "an auto-correlation is even";
    // One period (128 samples) away the sine meets itself again, over N - 128 samples.
    EXPECT_NEAR(r[n + 128], 0.25 * (n - 128) / n, 1e-3);
    EXPECT_EQ(a.Readout(), nullptr);
}

struct DelayCase {
    int delay;   // samples by which A lags B
    const char* reason;
};

class CcfDelay : public testing::TestWithParam<DelayCase> {};

TEST_P(CcfDelay, ReadsTheDelayInMilliseconds)
{
    const DelayCase& c = GetParam();
    const int n = 4096;
    const std::uint32_t rate = 48000;
    const auto base = Noise16(2 * n + 200, 12000.0, 7);
    std::vector<std::int16_t> A(2 * n), B(2 * n);
    for (int i = 0; i < 2 * n; ++i) {
        B[i] = base[i + 100];
        A[i] = base[i + 100 - c.delay];   // A[i] = B[i - delay]
    }
    Analysis a(ZV_STYPE_CCF, n);
    const auto frame = Frame16(A, B, rate);
    a.Run(*frame);
    ASSERT_EQ(a.drew[0], 1);
    EXPECT_EQ(a.drew[1], 0) << "channel 1 is hidden for CCF";
    EXPECT_EQ(a.ch1.Visible(), 0);
    EXPECT_EQ(a.Series(0).size(), static_cast<std::size_t>(2 * n));
    ASSERT_NE(a.Readout(), nullptr);
    EXPECT_NEAR(a.Readout()->values[0], c.delay * 1000.0 / rate, 0.1 * 1000.0 / rate) << c.reason;
}

INSTANTIATE_TEST_SUITE_P(Cases, CcfDelay,
                         testing::Values(DelayCase{12, "A lags B: positive"},
                                         DelayCase{-30, "A leads B: negative"},
                                         DelayCase{0, "aligned"}));

TEST(Ccf, IdenticalFullScaleSinesReadZeroAndOne)
{
    const int n = 4096;
    const auto s = Sine16(2 * n, n / 32.0);
    Analysis a(ZV_STYPE_CCF, n);
    const auto frame = Frame16(s, s);
    a.Run(*frame);
    ASSERT_EQ(a.drew[0], 1);
    EXPECT_NEAR(a.Readout()->values[0], 0.0, 1e-6);
    // (2 / N) sum of 0.5^2 sin^2 = 0.25, times 4.
    EXPECT_NEAR(a.Readout()->values[1], 1.0, 1e-3);
}

TEST(Chf, IdenticalChannelsAreFullyCoherent)
{
    const int n = 2048;
    const auto s = Noise16(2 * n, 10000.0, 3);
    Analysis a(ZV_STYPE_CHF, n, 2 /* ignored: CHF always uses Hamming */);
    const auto frame = Frame16(s, s);
    a.Run(*frame);
    ASSERT_EQ(a.drew[0], 1);
    EXPECT_EQ(a.out.SeriesOf(0)[0]->modeBits, ZV_PLOT_LOGFREQ);
    const auto& f = a.Series(0);
    ASSERT_EQ(f.size(), static_cast<std::size_t>(n / 2));
    // cos^2 of no phase difference is 1 in every bin; min + 1 - f is then 1.
    for (double v : f)
        EXPECT_NEAR(v, 1.0, 1e-9);
    EXPECT_NEAR(a.Readout()->values[1], 1.0, 1e-9);
}

TEST(Chf, QuadratureShowsAsTheLeastCoherentBin)
{
    // B = A with one component moved by a quarter period: cos^2 of 90 degrees is
    // 0 at that bin, so min + 1 - f peaks there and the readout names it.
    const int n = 4096;
    const std::uint32_t rate = 48000;
    std::vector<std::int16_t> A(2 * n), B(2 * n);
    for (int i = 0; i < 2 * n; ++i) {
        const double common = 6000 * std::sin(2 * kPi * 40 * i / n) + 6000 * std::sin(2 * kPi * 300 * i / n);
        A[i] = Clip16(common + 6000 * std::sin(2 * kPi * 150 * i / n));
        B[i] = Clip16(common + 6000 * std::cos(2 * kPi * 150 * i / n));
    }
    Analysis a(ZV_STYPE_CHF, n);
    const auto frame = Frame16(A, B, rate);
    a.Run(*frame);
    ASSERT_EQ(a.drew[0], 1);
    // The refinement stays within the three bins on either side of that bin.
    EXPECT_NEAR(a.Readout()->values[0], 150.0 * rate / n, 3.0 * rate / n);
    EXPECT_GT(a.Series(0)[150], a.Series(0)[40] + 0.9) << "coherent bins sit near min + 1 - 1";
}

TEST(Gap, ScaledCopyReadsGainAndZeroPhase)
{
    const int n = 4096;
    const std::uint32_t rate = 48000;
    const auto A = Noise16(2 * n, 20000.0, 11);
    std::vector<std::int16_t> B(A.size());
    for (std::size_t i = 0; i < A.size(); ++i)
        B[i] = static_cast<std::int16_t>(A[i] / 2);   // k = 0.5, exact for even samples
    Analysis a(ZV_STYPE_GAP, n);
    const auto frame = Frame16(A, B, rate);
    a.Run(*frame);
    ASSERT_EQ(a.drew[0], 1);
    const auto plotted = a.out.SeriesOf(0);
    ASSERT_EQ(plotted.size(), 2u) << "gain, then phase";
    EXPECT_EQ(plotted[0]->modeBits, ZV_PLOT_LOGFREQ);
    EXPECT_EQ(plotted[0]->colourIndex, 0);
    EXPECT_EQ(plotted[1]->modeBits, ZV_PLOT_BIPOLAR | ZV_PLOT_LOGFREQ);
    EXPECT_EQ(plotted[1]->colourIndex, 1) << "the phase in crLine2";
    for (std::size_t k = 1; k < plotted[0]->values.size(); ++k) {
        EXPECT_NEAR(plotted[0]->values[k], 0.5, 2e-3) << k;
        EXPECT_NEAR(plotted[1]->values[k], 0.0, 1e-3) << k;
    }
    ASSERT_NE(a.Readout(), nullptr);
    EXPECT_NEAR(a.Readout()->values[1], 0.5, 2e-3);
    EXPECT_NEAR(a.Readout()->values[2], 0.0, 0.5) << "degrees";
    EXPECT_GE(a.Readout()->values[0], 0.0);
    EXPECT_LE(a.Readout()->values[0], rate / 2.0);
}

TEST(Gap, IdenticalChannelsGiveGainOneEverywhere)
{
    const int n = 1024;
    const auto s = Noise16(2 * n, 15000.0, 5);
    Analysis a(ZV_STYPE_GAP, n);
    const auto frame = Frame16(s, s);
    a.Run(*frame);
    for (double g : a.Series(0))
        EXPECT_NEAR(g, 1.0, 1e-9);
    for (double p : a.Series(0, 1))
        EXPECT_NEAR(p, 0.0, 1e-12);
    EXPECT_NEAR(a.Readout()->values[2], 0.0, 1e-9);
}

// A response r from B (r[0] = B[0], r[1] = r[N-1] = B[2]) and A = h conv r for
// an impulse h of height 0.5 at sample d: the deconvolution gives h back. The
// prefix sample makes channel A's mean exactly 0, so no offset enters.
std::unique_ptr<stDataFrame> ResponseFrame(int n, int d, std::int16_t b0, std::int16_t b2)
{
    std::vector<std::int16_t> A(n + 1, 0), B(n + 1, 0);
    A[1 + d] = static_cast<std::int16_t>(b0 / 2);
    A[1 + d - 1] = static_cast<std::int16_t>(b2 / 2);
    A[1 + d + 1] = static_cast<std::int16_t>(b2 / 2);
    A[0] = static_cast<std::int16_t>(-(b0 / 2 + b2));
    B[1] = b0;
    B[3] = b2;
    return Frame16(A, B, 48000);
}

TEST(Ipr, DeconvolutionRecoversAKnownResponse)
{
    const int n = 1024, d = 100;
    Analysis a(ZV_STYPE_IPR, n);
    const auto frame = ResponseFrame(n, d, 16000, 4000);
    a.Run(*frame);
    ASSERT_EQ(a.drew[0], 1);
    EXPECT_EQ(a.drew[1], 0);
    const auto& h = a.Series(0);
    ASSERT_EQ(h.size(), static_cast<std::size_t>(n / 2));
    EXPECT_EQ(a.out.SeriesOf(0)[0]->modeBits, ZV_PLOT_BIPOLAR);
    for (int i = 0; i < n / 2; ++i)
        EXPECT_NEAR(h[i], i == d ? 0.5 : 0.0, 1e-9) << i;
    ASSERT_NE(a.Readout(), nullptr);
    EXPECT_NEAR(a.Readout()->values[0], d * 1000.0 / 48000, 1e-6);
    EXPECT_NEAR(a.Readout()->values[1], 0.5, 1e-9);
}

TEST(Ipr, SpectralZeroSkipsTheFrameAndTheNextOneWorks)
{
    const int n = 1024, d = 100;
    Analysis a(ZV_STYPE_IPR, n);
    // r0 - 2 r1 = 0: the response's spectrum vanishes at the Nyquist bin.
    const auto bad = ResponseFrame(n, d, 8000, 4000);
    testing::internal::CaptureStdout();
    a.Run(*bad);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(a.drew[0], 0);
    EXPECT_TRUE(a.out.series.empty());
    EXPECT_EQ(a.ch0.BlockSize(), -1) << "the channel holds no series after the exception";
    EXPECT_EQ(out.rfind("ERROR: Deconvolving at response zero in convlv\n     in file ", 0), 0u) << out;
    EXPECT_NE(out.find(" at line "), std::string::npos);

    const auto good = ResponseFrame(n, d, 16000, 4000);
    a.Run(*good);
    EXPECT_EQ(a.drew[0], 1);
    EXPECT_NEAR(a.Readout()->values[1], 0.5, 1e-9);
}

} // namespace
