// Block extraction, "AMS" and "PHS", generator resampling and bad frames.
#include "TestFrames.h"
#include "WindowFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zvtest;

namespace {

std::size_t ArgMax(const std::vector<double>& v)
{
    return static_cast<std::size_t>(std::max_element(v.begin(), v.end()) - v.begin());
}

struct ExactBin {
    int n;
    int bin;
    std::uint32_t rate;
};

class AmsExactBin : public testing::TestWithParam<ExactBin> {};

// A full-scale 16-bit sine (amplitude 32767 / 65536, almost 0.5) with `bin`
// whole periods in N samples: all its energy lands in that bin, N/2 times the
// amplitude, divided by sqrt(N): sqrt(N) / 4. The readout is the bin's frequency.
TEST_P(AmsExactBin, PeakIsSqrtNOverFourAtTheSinesFrequency)
{
    const ExactBin& c = GetParam();
    Analysis a(ZV_STYPE_AMS, c.n);
    const auto frame = Frame16(Sine16(2 * c.n, static_cast<double>(c.n) / c.bin), {}, c.rate);
    a.Run(*frame);
    ASSERT_EQ(a.drew[0], 1);
    const auto& s = a.Series(0);
    ASSERT_EQ(s.size(), static_cast<std::size_t>(c.n / 2));
    EXPECT_EQ(a.out.SeriesOf(0)[0]->modeBits, ZV_PLOT_LOGFREQ);
    EXPECT_EQ(ArgMax(s), static_cast<std::size_t>(c.bin));
    EXPECT_NEAR(s[c.bin], std::sqrt(c.n) / 4.0, std::sqrt(c.n) / 4.0 * 2e-4);
    const double f = static_cast<double>(c.bin) * c.rate / c.n;
    ASSERT_NE(a.Readout(), nullptr);
    EXPECT_EQ(a.Readout()->type, ZV_STYPE_AMS);
    EXPECT_NEAR(a.Readout()->values[0], f, f * 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AmsExactBin,
                         testing::Values(ExactBin{128, 5, 8000}, ExactBin{4096, 64, 48000},
                                         ExactBin{65536, 1000, 44100}));

// Between bins the refined frequency lands within a small fraction of a bin:
// within 0.05 bin under "Hann", whose smooth main lobe the spline follows well;
// within 0.25 bin without a window, whose leakage skews the neighbours.
TEST(Ams, RefinedFrequencyBetweenBins)
{
    const int n = 4096;
    const std::uint32_t rate = 48000;
    for (const double offset : {0.1, 0.25, 0.5, 0.8}) {
        for (const int window : {ZV_WINDOW_RECTWIN, WindowFromName("Hann")}) {
            Analysis a(ZV_STYPE_AMS, n, window);
            const double bins = 100.0 + offset;
            const auto frame = Frame16(Sine16(2 * n, n / bins, 20000.0), {}, rate);
            a.Run(*frame);
            ASSERT_EQ(a.drew[0], 1);
            const double binWidth = static_cast<double>(rate) / n;
            const double tolerance = window == ZV_WINDOW_RECTWIN ? 0.25 : 0.05;
            EXPECT_NEAR(a.Readout()->values[0] / binWidth, bins, tolerance)
                << "offset " << offset << " window " << WindowName(window);
        }
    }
}

TEST(Ams, VerticalLogarithmicUsesTheLevelScale)
{
    const int n = 1024;
    Analysis lin(ZV_STYPE_AMS, n), lvl(ZV_STYPE_AMS, n);
    lvl.para.byCoordinate = ZV_COORD_VLOG | ZV_COORD_HLOG | 0xF0;   // other bits mean nothing
    const auto frame = Frame16(Sine16(2 * n, n / 16.0), {}, 48000);
    lin.Run(*frame);
    lvl.Run(*frame);
    EXPECT_EQ(lvl.out.SeriesOf(0)[0]->modeBits, ZV_PLOT_LEVEL | ZV_PLOT_LOGFREQ);
    const auto& a = lin.Series(0);
    const auto& b = lvl.Series(0);
    for (std::size_t k = 0; k < a.size(); ++k) {
        // log10(a) / 2 + 0.17 for values above 0; 0 stays 0.
        const double want = a[k] > 0 ? std::log10(a[k]) / 2 + 0.17 : 0.0;
        EXPECT_NEAR(b[k], want, 1e-12);
    }
    EXPECT_NEAR(lvl.Readout()->values[0], lin.Readout()->values[0], 1e-6);
}

struct BlockCase {
    int point;
    int expectedN;   // 0: nothing drawn
    const char* reason;
};

class BlockSize : public testing::TestWithParam<BlockCase> {};

// A frame whose samples after the sync point number 5000.
TEST_P(BlockSize, LargestPowerOfTwoThatFitsCappedByPoint)
{
    const BlockCase& c = GetParam();
    // One negative sample, then 100 whole periods of 50 samples starting at 0:
    // the rising zero crossing is at index 1, leaving 5000 samples.
    std::vector<std::int16_t> s = {-1000};
    const auto sine = Sine16(5000, 50.0, 10000.0);
    s.insert(s.end(), sine.begin(), sine.end());
    Analysis a(ZV_STYPE_AMS, c.point);
    const auto frame = Frame16(s);
    a.Run(*frame);
    if (c.expectedN == 0) {
        EXPECT_EQ(a.drew[0], 0) << c.reason;
        EXPECT_TRUE(a.out.series.empty()) << c.reason;
        return;
    }
    ASSERT_EQ(a.drew[0], 1) << c.reason;
    EXPECT_EQ(a.ch0.BlockSize(), c.expectedN) << c.reason;
    EXPECT_EQ(a.Series(0).size(), static_cast<std::size_t>(c.expectedN / 2)) << c.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Rule, BlockSize,
    testing::Values(BlockCase{8192, 4096, "5000 remaining give 4096, never a padded block"},
                    BlockCase{4096, 4096, "the cap equals what fits"},
                    BlockCase{2048, 2048, "Point caps the block"},
                    BlockCase{128, 128, "the smallest listed Point"},
                    BlockCase{1 << 30, 4096, "an enormous stored Point allocates only what fits"},
                    BlockCase{3000, 2048, "a stored Point that is not a power of two caps at the power below"},
                    BlockCase{0, 0, "Point 0 leaves nothing to analyse"},
                    BlockCase{-4096, 0, "a negative Point leaves nothing to analyse"},
                    BlockCase{1, 0, "a one-point block has no spectrum"}));

TEST(Block, SilenceHasNoRisingZeroCrossing)
{
    Analysis a(ZV_STYPE_AMS, 1024);
    const auto frame = Frame16(std::vector<std::int16_t>(4096, 1234));
    a.Run(*frame);
    EXPECT_EQ(a.drew[0], 0);
    EXPECT_EQ(a.out.clears, 1) << "the layer is cleared first and stays empty";
    EXPECT_TRUE(a.out.series.empty());
    EXPECT_EQ(a.Readout(), nullptr);
}

TEST(Block, EightBitIsAnalysedLikeSixteenBit)
{
    // 127 around 128 in 8 bits and 127 * 256 in 16 bits give the same values
    // after the DC offset and the scale 2^bits.
    const int n = 2048;
    std::vector<std::uint8_t> s8(2 * n);
    std::vector<std::int16_t> s16(2 * n);
    for (int i = 0; i < 2 * n; ++i) {
        const long v = std::lround(127 * std::sin(2 * kPi * i / 64.0));
        s8[i] = static_cast<std::uint8_t>(128 + v);
        s16[i] = static_cast<std::int16_t>(v * 256);
    }
    Analysis a8(ZV_STYPE_AMS, n), a16(ZV_STYPE_AMS, n);
    const auto f8 = Frame8(s8), f16 = Frame16(s16);
    a8.Run(*f8);
    a16.Run(*f16);
    ASSERT_EQ(a8.drew[0], 1);
    ASSERT_EQ(a16.drew[0], 1);
    ASSERT_EQ(a8.Series(0).size(), a16.Series(0).size());
    for (std::size_t k = 0; k < a8.Series(0).size(); ++k)
        EXPECT_NEAR(a8.Series(0)[k], a16.Series(0)[k], 1e-12);
    EXPECT_NEAR(a8.Readout()->values[0], 750.0, 1e-3);
}

TEST(Block, StereoAmsShowsBothChannels)
{
    const int n = 1024;
    Analysis a(ZV_STYPE_AMS, n);
    const auto frame = Frame16(Sine16(2 * n, n / 32.0), Sine16(2 * n, n / 64.0), 48000);
    a.Run(*frame);
    EXPECT_EQ(a.drew[0], 1);
    EXPECT_EQ(a.drew[1], 1);
    EXPECT_EQ(a.ch1.Visible(), 1);
    EXPECT_EQ(ArgMax(a.Series(0)), 32u);
    EXPECT_EQ(ArgMax(a.Series(1)), 64u);
    EXPECT_EQ(a.out.SeriesOf(1)[0]->colourIndex, 1);
    EXPECT_NEAR(a.Readout(1)->values[0], 64 * 48000.0 / n, 1e-3);
}

struct PhaseCase {
    int bin;
    double phase;   // radians of cos(2 pi bin n / N + phase)
};

// A block that starts exactly at its first sample (one negative sample before
// it makes index 1 the rising crossing) so the phases are known.
TEST(Phs, PhasesOfKnownCosinesAreTheirNegativesInCycles)
{
    const int n = 1024;
    const PhaseCase parts[] = {{10, 0.5}, {37, -2.0}, {100, 1.2}};
    std::vector<std::int16_t> s = {-20000};
    for (int i = 0; i < n; ++i) {
        double v = 3000;   // keeps the first block sample clearly at or above zero
        for (const PhaseCase& p : parts)
            v += 8000 * std::cos(2 * kPi * p.bin * i / n + p.phase);
        s.push_back(Clip16(v));
    }
    Analysis a(ZV_STYPE_PHS, n);
    const auto frame = Frame16(s);
    a.Run(*frame);
    ASSERT_EQ(a.drew[0], 1);
    ASSERT_EQ(a.ch0.BlockSize(), n);
    const auto& ph = a.Series(0);
    EXPECT_EQ(a.out.SeriesOf(0)[0]->modeBits, ZV_PLOT_BIPOLAR | ZV_PLOT_LOGFREQ);
    EXPECT_EQ(a.Readout(), nullptr) << "no readout for PHS";
    for (const PhaseCase& p : parts) {
        // The kernel e^(+i..) turns phase into -phase; in cycles -phase / 2 pi.
        double want = -p.phase / (2 * kPi);
        EXPECT_NEAR(ph[p.bin], want, 1e-3) << "bin " << p.bin;
    }
}

TEST(Phs, ClearedPartsGiveExactQuarterCycles)
{
    // A pure sine on an exact bin: the real part of its bin is rounding noise
    // below 1e-10 and is cleared, leaving exactly +0.25 (sine = cos - pi/2, negated).
    const int n = 256;
    // One negative sample, then sin at a quarter of the rate starting at 0.
    std::vector<std::int16_t> s = {-16384};
    const std::int16_t quarter[4] = {0, 16384, 0, -16384};   // sin at a quarter of the rate
    for (int i = 0; i < n; ++i)
        s.push_back(quarter[i % 4]);
    Analysis a(ZV_STYPE_PHS, n);
    const auto frame = Frame16(s);
    a.Run(*frame);
    ASSERT_EQ(a.drew[0], 1);
    EXPECT_EQ(a.Series(0)[n / 4], 0.25);
    EXPECT_EQ(a.Series(0)[3], 0.0) << "both parts cleared: phase 0";
}

struct GeneratorCase {
    std::uint16_t type;
    std::uint32_t freq;
    std::uint32_t rate;
    bool resampled;
    const char* reason;
};

class Resample : public testing::TestWithParam<GeneratorCase> {};

TEST_P(Resample, OnlyLockedGeneratorFrames)
{
    const GeneratorCase& c = GetParam();
    stDataFrame f;
    f.wfx.nSamplesPerSec = c.rate;
    f.wGenType[1] = c.type;
    f.dwGenFreq[1] = c.freq;
    std::vector<double> s(40);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = 2.0 * i;
    ResampleIfLocked(f, 1, s.data(), s.size());
    // A straight line resampled at 0.99 j reads 2 * 0.99 j.
    EXPECT_NEAR(s[30], c.resampled ? 2 * 0.99 * 30 : 60.0, 1e-12) << c.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Resample,
    testing::Values(GeneratorCase{1, 375, 48000, true, "48000 = 375 * 2^7"},
                    GeneratorCase{5, 24000, 48000, true, "k = 1 is enough"},
                    GeneratorCase{1, 1000, 48000, false, "48 is not a power of two"},
                    GeneratorCase{1, 48000, 48000, false, "k must be at least 1"},
                    GeneratorCase{0, 375, 48000, false, "no generator waveform"},
                    GeneratorCase{6, 375, 48000, false, "waveform codes stop at 5"},
                    GeneratorCase{1, 0, 48000, false, "no frequency"},
                    GeneratorCase{1, 7, 48000, false, "not a divisor"}));

struct BadFrame {
    int bits;
    int channels;
    std::size_t bytes;
    int type;
    int expected;
    const char* reason;
};

class BadFrames : public testing::TestWithParam<BadFrame> {};

TEST_P(BadFrames, DrawNothingOrAnalyseWhatIsThere)
{
    const BadFrame& c = GetParam();
    // Bytes of a 16-bit sine, reinterpreted as the case says.
    const auto sine = Sine16(4096, 32.0, 12000.0);
    std::vector<std::int16_t> s = sine;
    const std::size_t bytes = std::min(c.bytes, s.size() * 2);
    auto frame = MakeFrame(s.data(), bytes, c.bits, c.channels, 48000);
    Analysis a(c.type, 1024);
    a.drew[0] = a.ch0.AnalyseFrame(*frame, frame->hdr.lpData);
    EXPECT_EQ(a.drew[0], c.expected) << c.reason;
    if (c.expected == 0) {
        EXPECT_TRUE(a.out.series.empty()) << c.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadFrames,
    testing::Values(BadFrame{16, 1, 4001, ZV_STYPE_AMS, 1, "an odd byte count drops the half sample"},
                    BadFrame{16, 2, 4003, ZV_STYPE_AMS, 1, "odd count in a stereo frame"},
                    BadFrame{8, 1, 1, ZV_STYPE_AMS, 0, "one sample has no crossing"},
                    BadFrame{16, 1, 0, ZV_STYPE_AMS, 0, "an empty frame"},
                    BadFrame{32, 1, 8192, ZV_STYPE_AMS, 0, "32-bit samples are not produced"},
                    BadFrame{24, 1, 8191, ZV_STYPE_AMS, 1, "24 bits: the byte past the last whole sample is dropped"},
                    BadFrame{16, 0, 8192, ZV_STYPE_AMS, 0, "no channels"},
                    BadFrame{16, 3, 8190, ZV_STYPE_AMS, 0, "three channels are not produced"},
                    BadFrame{16, 1, 8192, 7, 0, "an unknown SType draws nothing"},
                    BadFrame{16, 1, 8192, 255, 0, "an unknown SType draws nothing"},
                    BadFrame{16, 1, 8192, ZV_STYPE_CCF, 1, "a mono frame correlates channel A with itself"},
                    BadFrame{16, 1, 8192, ZV_STYPE_GAP, 1, "a mono frame: gain of A over A"},
                    BadFrame{16, 1, 8192, ZV_STYPE_CHF, 1, "a mono frame: coherence of A with A"}));

TEST(BadSettings, WindowCodeOutOfRangeActsAsRectWin)
{
    const int n = 1024;
    const auto frame = Frame16(Sine16(2 * n, n / 10.3), {}, 48000);
    Analysis rect(ZV_STYPE_AMS, n, ZV_WINDOW_RECTWIN), wild(ZV_STYPE_AMS, n, 200);
    rect.Run(*frame);
    wild.Run(*frame);
    EXPECT_EQ(rect.Series(0), wild.Series(0));
}

TEST(BadSettings, ChannelOneOfAMonoFrameDrawsNothing)
{
    const auto frame = Frame16(Sine16(4096, 32.0));
    Analysis a(ZV_STYPE_AMS, 1024);
    EXPECT_EQ(a.ch1.AnalyseFrame(*frame, frame->hdr.lpData + 2), 0);
}

} // namespace
