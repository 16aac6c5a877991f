// The amplitude spectrum's passes for every sample width and channel layout
// against the block taken out and transformed the plain way (DC mean, first
// rising crossing, window, defining sum), and the peak search's rules.
#include "Fft.h"
#include "SAChannel.h"
#include "TestFrames.h"
#include "WindowFunctions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <limits>

namespace {
using namespace zvtest;

struct Layout {
    const char* name;
    int bits;
    int channels;
    int channel;   // the analysed one
};

class AmsPasses : public testing::TestWithParam<Layout> {};

// Channel A: a sine over a DC offset; channel B: another sine and offset, so a
// pass that reads the wrong channel or stride shows.
std::vector<double> Channel(int c, std::size_t count, int bits)
{
    std::vector<double> v(count);
    const double amp = bits == 8 ? 90.0 : 20000.0, dc = bits == 8 ? (c ? 140 : 120) : (c ? -700 : 900);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = std::round(dc + amp * std::sin(2 * kPi * i / (c ? 7.1 : 10.3) + 0.4));
    return v;
}

// The layout's channels, count samples each, and the frame that carries them.
std::vector<std::vector<double>> Channels(const Layout& l, std::size_t count)
{
    std::vector<std::vector<double>> ch;
    for (int c = 0; c < l.channels; ++c)
        ch.push_back(Channel(c, count, l.bits));
    return ch;
}

std::unique_ptr<stDataFrame> LayoutFrame(const Layout& l, const std::vector<std::vector<double>>& ch)
{
    if (l.bits == 8) {
        std::vector<std::uint8_t> a(ch[0].begin(), ch[0].end());
        return Frame8(a);
    }
    std::vector<std::int16_t> a(ch[0].begin(), ch[0].end()), b;
    if (l.channels == 2)
        b.assign(ch[1].begin(), ch[1].end());
    return Frame16(a, b);
}

// The analysed channel's series of one AMS analysis of the layout's frame.
std::vector<double> AnalysedSeries(const Layout& l, const std::vector<std::vector<double>>& ch, int point,
                                   int window)
{
    const std::unique_ptr<stDataFrame> frame = LayoutFrame(l, ch);
    Analysis an(ZV_STYPE_AMS, point, window);
    an.Run(*frame);
    EXPECT_EQ(an.drew[l.channel], 1);
    return an.Series(l.channel);
}

// The block taken out the plain way: the mean (whole numbers: summed exactly),
// the first rising crossing of it, and the largest power of two of samples from
// there, at most point.
struct PlainBlock {
    double dc = 0;
    std::size_t start = 0, n = 0;
};
PlainBlock PlainBlockOf(const std::vector<double>& x, int point)
{
    PlainBlock b;
    double sum = 0;
    for (double s : x)
        sum += s;
    b.dc = sum / static_cast<double>(x.size());
    b.start = 1;
    while (b.start < x.size() && !(x[b.start - 1] - b.dc < 0 && x[b.start] - b.dc >= 0))
        ++b.start;
    b.n = std::min<std::size_t>(std::bit_floor(x.size() - b.start), static_cast<std::size_t>(point));
    return b;
}

TEST_P(AmsPasses, SeriesEqualsThePlainComputation)
{
    const Layout l = GetParam();
    constexpr std::size_t kCount = 300;
    constexpr int kPoint = 128;
    const int hann = WindowFromName("Hann");
    const std::vector<std::vector<double>> ch = Channels(l, kCount);
    const std::vector<double> got = AnalysedSeries(l, ch, kPoint, hann);

    // The plain way.
    const std::vector<double>& x = ch[static_cast<std::size_t>(l.channel)];
    const auto [dc, j, n] = PlainBlockOf(x, kPoint);
    const double* w = WindowTable(hann, static_cast<int>(n));
    const double scale = std::ldexp(1.0, l.bits);
    ASSERT_EQ(got.size(), n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        std::complex<double> sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double a = 2 * kPi * static_cast<double>(k * i % n) / n;
            sum += (x[j + i] - dc) / scale * w[i] * std::complex<double>(std::cos(a), std::sin(a));
        }
        EXPECT_NEAR(got[k], std::abs(sum) / std::sqrt(double(n)), 1e-12) << "k=" << k;
    }
}

// The passes run in a wider copy on processors that have one (AVX2); it must
// give the very numbers of the plain operations in their order, (sample - DC)
// times 2^-bits times the window, the same transform, sqrt(re^2 + im^2) times
// N^-1/2: no fused multiply-add, no reordered sum.
TEST_P(AmsPasses, SeriesIsBitForBitThePlainOperations)
{
    const Layout l = GetParam();
    constexpr std::size_t kCount = 1100;
    constexpr int kPoint = 1024;
    const int hann = WindowFromName("Hann");
    const std::vector<std::vector<double>> ch = Channels(l, kCount);
    const std::vector<double> got = AnalysedSeries(l, ch, kPoint, hann);

    const std::vector<double>& x = ch[static_cast<std::size_t>(l.channel)];
    const auto [dc, j, n] = PlainBlockOf(x, kPoint);
    ASSERT_EQ(n, static_cast<std::size_t>(kPoint));
    const double* w = WindowTable(hann, static_cast<int>(n));
    const double inverseScale = 1.0 / std::ldexp(1.0, l.bits);
    CFftRealBlock block;
    block.Resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        volatile double v = (x[j + i] - dc) * inverseScale;   // one rounding per step
        block.Input()[i] = v * w[i];
    }
    block.Transform();
    const double norm = 1.0 / std::sqrt(static_cast<double>(n));
    ASSERT_EQ(got.size(), n / 2);
    int differ = 0;
    for (std::size_t k = 0; k < n / 2; ++k) {
        const double re = block.Bins()[2 * k], im = block.Bins()[2 * k + 1];
        volatile double power = re * re;
        power = power + im * im;
        if (got[k] != std::sqrt(power) * norm && ++differ <= 5)
            ADD_FAILURE() << "k=" << k << ": " << got[k] << " != " << std::sqrt(power) * norm;
    }
    EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AmsPasses,
                         testing::Values(Layout{"Mono8", 8, 1, 0}, Layout{"Mono16", 16, 1, 0},
                                         Layout{"StereoA", 16, 2, 0}, Layout{"StereoB", 16, 2, 1}),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

struct PeakCase {
    std::vector<double> values;
    double start;
    std::size_t want;
};

class FirstMaximumRule : public testing::TestWithParam<PeakCase> {};

TEST_P(FirstMaximumRule, FirstIndexOfTheLargestValueAboveTheStart)
{
    const PeakCase& c = GetParam();
    EXPECT_EQ(FirstMaximum(c.values.data(), c.values.size(), c.start), c.want);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstMaximumRule,
    testing::Values(PeakCase{{}, 0.0, 0}, PeakCase{{-1, -2, -3}, 0.0, 0},
                    PeakCase{{0, 0, 0}, 0.0, 0}, PeakCase{{1, 3, 2, 3, 3}, 0.0, 1},
                    PeakCase{{1, 2, 3, 4, 5, 6, 7, 9, 8, 9, 1}, 0.0, 7},
                    PeakCase{{5, 1, 1, 1, 1, 1, 1, 1, 1}, 0.0, 0},
                    PeakCase{{1, 1, 1, 1, 1, 1, 1, 1, 7}, 0.0, 8},
                    PeakCase{{kNaN, 2, kNaN, 4, kNaN}, 0.0, 3},
                    PeakCase{{-5, -3, -4}, -10.0, 1}, PeakCase{{2, 2.5, 2}, 2.5, 0}));

} // namespace
