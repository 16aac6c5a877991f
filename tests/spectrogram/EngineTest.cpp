// The spectrogram's engine: hop and overlap arithmetic, blocks cut from bursts,
// bin levels of known sines, the frequency rows, the column-to-block geometry of
// whole-file pictures and the colour maps' ends.
#include "SgColourMaps.h"
#include "SgColumns.h"
#include "SgPara.h"
#include "WindowFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Codes 0 to 3 stand for 0, 50, 75 and 87.5 % overlap. The hop is point × (1 - percent/100): 4096
// points at 87.5 % give 512, and 256 points give 32.
TEST(Overlap, CodesPercentagesAndHops)
{
    struct Case {
        int code;
        double percent;
        int point, hop;
    };
    const Case cases[] = {{0, 0.0, 4096, 4096}, {1, 50.0, 4096, 2048}, {2, 75.0, 4096, 1024},
                          {3, 87.5, 4096, 512},  {3, 87.5, 256, 32},    {0, 0.0, 65536, 65536},
                          {2, 75.0, 65536, 16384}};
    for (const Case& c : cases) {
        EXPECT_EQ(OverlapPercent(c.code), c.percent);
        EXPECT_EQ(OverlapFromPercent(c.percent), c.code);
        EXPECT_EQ(HopSize(c.point, c.code), c.hop) << c.point << " at " << c.percent << " %";
    }
    // Every other percentage gives -1, including 87, which is close to 87.5, and 100.
    for (double other : {25.0, 100.0, -50.0, 87.0})
        EXPECT_EQ(OverlapFromPercent(other), -1) << other;
}

// Each case fits 0 blocks when samples < point, and 1 + (samples - point)/hop blocks otherwise.
// For example, 10000 samples with 1000 points and a hop of 250 give 1 + 9000/250 = 37, and 192000
// with 4096 and 1024 give 1 + 183 = 184.
TEST(Overlap, BlockCountOfAStream)
{
    struct Case {
        long long samples;
        int point, hop;
        long long blocks;
    };
    const Case cases[] = {{0, 1024, 256, 0},     {1023, 1024, 256, 0},  {1024, 1024, 256, 1},
                          {1279, 1024, 256, 1},  {1280, 1024, 256, 2},  {10000, 1000, 250, 37},
                          {192000, 4096, 1024, 184}, {8192, 4096, 4096, 2}, {8191, 4096, 4096, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(BlockCount(c.samples, c.point, c.hop), c.blocks)
            << c.samples << " samples, N " << c.point << ", hop " << c.hop;
}

// A ramp fed in bursts of random sizes: every block holds exactly the samples
// k hop .. k hop + N - 1, none is missing and none comes twice.
TEST(Stream, BurstsGiveEveryBlockOnce)
{
    // A fixed seed, so the same bursts repeat on every run.
    std::mt19937 rng(23);
    for (int point : {256, 1024, 4096}) {
        for (int code = 0; code < ZV_SG_OVERLAP_COUNT; ++code) {
            const int hop = HopSize(point, code);
            // The 123 extra samples leave a tail too short to close a block, and that tail must
            // not add one.
            const long long total = 20 * point + 123;
            // Each value equals its index, so a block's first and last values show which samples
            // it holds.
            std::vector<double> ramp(static_cast<std::size_t>(total));
            for (long long i = 0; i < total; ++i)
                ramp[static_cast<std::size_t>(i)] = static_cast<double>(i);
            CSgStream s;
            s.Configure(point, hop);
            long long expectedStart = 0, bad = 0;
            // Bursts of up to 3 point samples let a single Push close several blocks.
            std::uniform_int_distribution<int> burst(1, 3 * point);
            for (long long at = 0; at < total;) {
                const long long n = std::min<long long>(burst(rng), total - at);
                s.Push(&ramp[static_cast<std::size_t>(at)], static_cast<std::size_t>(n),
                       [&](const double* block, std::int64_t first) {
                           if (first != expectedStart || block[0] != first
                               || block[point - 1] != first + point - 1)
                               ++bad;
                           // The expected start moves on by one hop for every block, wrong or not,
                           // so a missing or repeated block throws off every later check too.
                           expectedStart += hop;
                       });
                at += n;
            }
            EXPECT_EQ(bad, 0) << "N " << point << " hop " << hop;
            EXPECT_EQ(s.Blocks(), BlockCount(total, point, hop)) << "N " << point << " hop " << hop;
            EXPECT_EQ(s.Samples(), total);
        }
    }
}

// Puts exactly bin whole cycles into n samples when cyclesPerSample is bin/n. The 0.3 phase keeps
// the first sample off zero.
std::vector<double> Sine(int n, double cyclesPerSample, double amplitude)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = amplitude * std::sin(2 * M_PI * cyclesPerSample * i + 0.3);
    return v;
}

// A sine centred on a bin reads 20 log10(amplitude) there, whatever the window.
TEST(Levels, SineOnABinReadsItsAmplitude)
{
    struct Case {
        const char* window;
        int point, bin;
        double amplitude;
    };
    const Case cases[] = {{"Hann", 2048, 100, 1.0},        {"Hann", 2048, 100, 0.1},
                          {"RectWin", 1024, 37, 0.5},      {"Blackman", 4096, 900, 0.01},
                          {"FlatTopWin", 4096, 1000, 0.25}, {"Hamming", 256, 20, 1.0}};
    for (const Case& c : cases) {
        CSgLevels levels;
        levels.Configure(c.point, WindowFromName(c.window));
        const auto x = Sine(c.point, static_cast<double>(c.bin) / c.point, c.amplitude);
        std::vector<float> out(static_cast<std::size_t>(levels.Bins()));
        levels.Compute(x.data(), out.data());
        const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
        EXPECT_EQ(peak, c.bin) << c.window;
        // Every window must read within 0.05 dB of 20 log10 of the amplitude. For example, 0.01
        // must read -40 dB, and the flat-top window is held to the same 0.05 dB.
        EXPECT_NEAR(out[static_cast<std::size_t>(c.bin)], 20 * std::log10(c.amplitude), 0.05) << c.window;
    }
}

// Silence reads kSgFloorDb in each of the 257 bins of a 512-point block.
TEST(Levels, SilenceReadsTheFloor)
{
    CSgLevels levels;
    levels.Configure(512, WindowFromName("Hann"));
    std::vector<double> zero(512, 0.0);
    std::vector<float> out(257, 0.0f);
    levels.Compute(zero.data(), out.data());
    for (float v : out)
        EXPECT_EQ(v, kSgFloorDb);
}

TEST(Rows, LinearAxisEndsAndInverse)
{
    const double rate = 44100;
    // Linear axis: rate/2 × (1 - y/(rows - 1)), so row 150 of 301 is 11025 Hz.
    EXPECT_DOUBLE_EQ(RowFrequency(0, 301, rate, false), rate / 2) << "top row: half the rate";
    EXPECT_DOUBLE_EQ(RowFrequency(300, 301, rate, false), 0.0) << "bottom row: 0 Hz";
    EXPECT_DOUBLE_EQ(RowFrequency(150, 301, rate, false), rate / 4);
    // The logarithmic axis runs from rate/2 at the top down to 20 Hz at the bottom row.
    EXPECT_DOUBLE_EQ(RowFrequency(0, 500, 48000, true), 24000.0);
    EXPECT_DOUBLE_EQ(RowFrequency(499, 500, 48000, true), 20.0);
    // FrequencyRow inverts RowFrequency, fractional rows such as 17.5 included.
    for (bool log : {false, true})
        for (double y : {0.0, 17.5, 123.0, 299.0})
            EXPECT_NEAR(FrequencyRow(RowFrequency(y, 300, rate, log), 300, rate, log), y, 1e-9);
}

// A tone in one bin is brightest in the row that holds its frequency, whether
// rows share bins (few rows) or fall between them (many rows).
TEST(Rows, ToneLandsInItsRow)
{
    const double rate = 48000;
    const int point = 4096;
    struct Case {
        int rows;
        bool log;
        int bin;
    };
    // With 100 rows, many bins share a row; with 3000 rows the 2049 bins spread out. The
    // logarithmic cases include bin 10, about 117 Hz, near the bottom of the log axis.
    const Case cases[] = {{100, false, 300}, {600, false, 1500}, {3000, false, 777},
                          {400, true, 10},   {400, true, 1800},  {2500, true, 40}};
    for (const Case& c : cases) {
        // Every other bin sits 150 dB down.
        std::vector<float> bins(point / 2 + 1, -150.0f);
        bins[static_cast<std::size_t>(c.bin)] = 0.0f;
        CSgRows rows;
        rows.Configure(c.rows, point, rate, c.log);
        std::vector<float> out(static_cast<std::size_t>(c.rows));
        rows.Map(bins.data(), out.data());
        const auto brightest = std::max_element(out.begin(), out.end()) - out.begin();
        // The row of the bin's centre frequency. Bin 300 is 3515.625 Hz, which on 100 linear rows
        // is 99 × (1 - 3515.625/24000), about row 84.5.
        const double expected = FrequencyRow(c.bin * rate / point, c.rows, rate, c.log);
        EXPECT_LE(std::fabs(brightest - expected), 1.0) << c.rows << " rows, bin " << c.bin;
        // A row that covers several bins must show the loudest one, not a mean.
        EXPECT_EQ(out[static_cast<std::size_t>(brightest)], 0.0f) << "the loudest bin shows unchanged";
    }
}

// A column stands for the time (x + 0.5)/width of the file, and blocks are centred at k hop +
// point/2.
TEST(Geometry, ColumnShowsTheBlockCentredNearestItsTime)
{
    struct Case {
        int x, width;
        long long samples;
        int point, hop;
        long long block;
    };
    // 10000 samples, N 1000, hop 250: 37 blocks centred at 500 + 250 k.
    const Case cases[] = {{0, 10, 10000, 1000, 250, 0},  {5, 10, 10000, 1000, 250, 20},
                          {9, 10, 10000, 1000, 250, 36}, {2, 10, 10000, 1000, 250, 8},
                          {3, 4, 10000, 1000, 250, 33},  {0, 1, 100, 1000, 250, 0},
                          {7, 8, 999, 1000, 1000, 0}};
    // Column 5 of 10 is at sample 5500, so k = (5500 - 500)/250 = 20. A file shorter than one
    // block still gives block 0.
    for (const Case& c : cases)
        EXPECT_EQ(BlockForColumn(c.x, c.width, c.samples, c.point, c.hop), c.block)
            << "column " << c.x << " of " << c.width;
    // Against a search over every block.
    std::mt19937 rng(5);
    for (int trial = 0; trial < 200; ++trial) {
        // Block lengths run from 256 to 4096 points.
        const int point = 256 << (rng() % 5);
        const int hop = HopSize(point, static_cast<int>(rng() % 4));
        // At least one block long, so there is always a block 0.
        const long long samples = point + static_cast<long long>(rng() % 200000);
        const int width = 1 + static_cast<int>(rng() % 1500);
        const int x = static_cast<int>(rng() % width);
        const double t = (x + 0.5) / width * samples;
        long long best = 0;
        // The strict comparison, with a 1e-9 margin, keeps the lower block when two blocks are
        // equally near.
        for (long long k = 1; k < BlockCount(samples, point, hop); ++k)
            if (std::fabs(k * hop + point / 2.0 - t) < std::fabs(best * hop + point / 2.0 - t) - 1e-9)
                best = k;
        const long long got = BlockForColumn(x, width, samples, point, hop);
        // The distances are compared, not the indexes, because two blocks can lie equally near the
        // column's time.
        EXPECT_NEAR(std::fabs(got * hop + point / 2.0 - t), std::fabs(best * hop + point / 2.0 - t), 1e-6)
            << "N " << point << " hop " << hop << " samples " << samples << " x " << x << "/" << width;
    }
}

TEST(ColourMaps, GrayRunsFromBlackToWhiteLinearly)
{
    const SgColourTable& gray = ColourMapTable(ColourMapFromName("gray"));
    // Fully opaque (alpha 0xFF), with i in red, green and blue.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(gray[static_cast<std::size_t>(i)], 0xFF000000u | (i << 16) | (i << 8) | i) << i;
    EXPECT_EQ(LevelIndex(-100, -100, 0), 0);
    EXPECT_EQ(LevelIndex(0, -100, 0), 255);
    // -50 in -100..0 gives 127.5, which reads 128.
    EXPECT_EQ(LevelIndex(-50, -100, 0), 128);
    EXPECT_EQ(LevelIndex(-140, -100, 0), 0) << "below the range: the low end";
    EXPECT_EQ(LevelIndex(12, -100, 0), 255) << "above the range: the high end";
    // NaN maps to the low end.
    EXPECT_EQ(LevelIndex(std::nan(""), -100, 0), 0);
}

double Luminance(std::uint32_t c)
{
    // Luminance, using the Rec. 709 weights for red, green and blue.
    return 0.2126 * ((c >> 16) & 0xFF) + 0.7152 * ((c >> 8) & 0xFF) + 0.0722 * (c & 0xFF);
}

TEST(ColourMaps, EndsAndOrderOfEveryMap)
{
    struct Case {
        const char* name;
        bool brighterUpwards;   // luminance never falls from the low to the high end
    };
    const Case cases[] = {{"inferno", true}, {"viridis", true}, {"gray", true},
                          {"rainbow", false}, {"cividis", true}};
    // Keeps the case list in step with the number of maps.
    ASSERT_EQ(static_cast<int>(std::size(cases)), ZV_SG_MAP_COUNT);
    for (const Case& c : cases) {
        const int code = ColourMapFromName(c.name);
        ASSERT_GE(code, 0) << c.name;
        EXPECT_STREQ(ColourMapName(code), c.name);
        const SgColourTable& t = ColourMapTable(code);
        EXPECT_LT(Luminance(t[0]), 60) << c.name << ": the low end is dark";
        EXPECT_NE(t[0], t[255]) << c.name;
        if (!c.brighterUpwards)
            continue;
        EXPECT_GT(Luminance(t[255]) - Luminance(t[0]), 150) << c.name << ": the high end is light";
        // One unit of slack lets a map's luminance dip slightly from one entry to the next.
        for (int i = 1; i < 256; ++i)
            EXPECT_GE(Luminance(t[static_cast<std::size_t>(i)]) + 1.0,
                      Luminance(t[static_cast<std::size_t>(i - 1)]))
                << c.name << " at " << i;
    }
    EXPECT_EQ(ColourMapTable(ColourMapFromName("rainbow"))[0], 0xFF000080u) << "dark blue";
    EXPECT_EQ(ColourMapTable(ColourMapFromName("rainbow"))[255], 0xFF800000u) << "dark red";
    // An unknown name gives -1.
    EXPECT_EQ(ColourMapFromName("jet"), -1);
}

} // namespace
