// Averaging modes, holds and the meter's resets, over sequences of blocks whose
// averages are known by construction.
#include "SAAverage.h"
#include "SAMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Feeds the values of `blocks` (each one element long) and returns the
// average after each.
std::vector<double> Feed(CSAVectorAverage& a, const std::vector<double>& blocks, double seconds = 0.1)
{
    // Each value goes in as its own one-element block, and element 0 of the returned average is
    // recorded after every Add, so the result has one entry per input block.
    std::vector<double> out;
    for (double v : blocks)
        out.push_back(a.Add(&v, 1, seconds)[0]);
    return out;
}

TEST(Average, ModesOverAKnownSequence)
{
    struct Case {
        const char* name;
        int mode, count;
        double tau, seconds;
        std::vector<double> in, expected;
    };
    // Exponential with tau = T / ln 2 weighs each block by 1/2 once past the
    // start, where the weight is never below 1 / blocks (the running mean).
    const double tauHalf = 0.1 / std::log(2.0);
    // Rows worked by hand: FIFO of 3 over 3, 6, 9, 12, 0 gives 3, (3+6)/2 = 4.5, 6, (6+9+12)/3 = 9
    // and (9+12+0)/3 = 7; infinite over 2, 4, 9, 1 ends at 16/4 = 4; exponential gives block 2
    // weight max(1/2, 1/2), so 6, then block 3 weight 1/2 beats 1/3, so (6+0)/2 = 3.
    const Case cases[] = {
        {"off: the block itself", ZV_AVG_OFF, 4, 1, 0.1, {1, 5, 9}, {1, 5, 9}},
        {"FIFO of 3", ZV_AVG_FIFO, 3, 1, 0.1, {3, 6, 9, 12, 0}, {3, 4.5, 6, 9, 7}},
        {"FIFO of 2", ZV_AVG_FIFO, 2, 1, 0.1, {2, 4, 8, 16}, {2, 3, 6, 12}},
        {"infinite", ZV_AVG_INFINITE, 2, 1, 0.1, {2, 4, 9, 1}, {2, 3, 5, 4}},
        {"exponential, weight 1/2", ZV_AVG_EXP, 2, tauHalf, 0.1, {4, 8, 0, 0}, {4, 6, 3, 1.5}},
    };
    // A fresh average per case, so no case inherits blocks or settings from the one before.
    for (const Case& c : cases) {
        CSAVectorAverage a;
        a.Configure(c.mode, c.count, c.tau);
        const auto got = Feed(a, c.in, c.seconds);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.name << " block " << i;
    }
}

TEST(Average, ExponentialFollowsItsTimeConstant)
{
    // A step from 0 to 1 reaches 1 - 1/e after one time constant of blocks.
    CSAVectorAverage a;
    // With tau 2 s and 10 ms blocks each block's weight is 1 - e^-0.005, about 0.005, and 200 such
    // blocks leave e^-1 of the old value.
    a.Configure(ZV_AVG_EXP, 2, 2.0);
    double zero = 0.0, one = 1.0;
    // 2000 zero blocks come first, so the running-mean floor 1/blocks (about 0.0005 by then) lies
    // below that weight and the step follows the time constant alone.
    for (int i = 0; i < 2000; ++i)
        a.Add(&zero, 1, 0.01);
    const double* v = nullptr;
    for (int i = 0; i < 200; ++i)   // 200 x 10 ms = 2 s
        v = a.Add(&one, 1, 0.01);
    EXPECT_NEAR(v[0], 1 - std::exp(-1.0), 1e-9);
}

TEST(Average, ResetsOnResetAndOnAChangeOfSettingsOrLength)
{
    CSAVectorAverage a;
    a.Configure(ZV_AVG_INFINITE, 2, 1);
    Feed(a, {10, 20});
    // Reset drops both earlier blocks, so the next block alone is the average.
    a.Reset();
    EXPECT_EQ(Feed(a, {4})[0], 4.0);
    Feed(a, {8});
    EXPECT_EQ(a.Blocks(), 2u);
    a.Configure(ZV_AVG_FIFO, 4, 1);   // another mode: afresh
    EXPECT_EQ(a.Blocks(), 0u);
    EXPECT_EQ(Feed(a, {7})[0], 7.0);
    const double two[2] = {1, 3};
    // A two-element block after one-element ones counts as another length: the old blocks are
    // dropped, element 1 is just 3 and the count is back to 1.
    EXPECT_EQ(a.Add(two, 2, 0.1)[1], 3.0);   // another length: afresh
    EXPECT_EQ(a.Blocks(), 1u);
    // Configure with unchanged mode, count and tau keeps the blocks already averaged.
    a.Configure(ZV_AVG_FIFO, 4, 1);   // the same settings: kept
    EXPECT_EQ(a.Blocks(), 1u);
}

TEST(Average, LongFifoStaysExactOverManyTurns)
{
    // 10000 blocks through a FIFO of 7: the sum is formed afresh each turn,
    // so the average of the last 7 is exact to float rounding.
    CSAVectorAverage a;
    a.Configure(ZV_AVG_FIFO, 7, 1);
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> u(0, 1e6);
    std::vector<double> seen;
    const double* v = nullptr;
    for (int i = 0; i < 10000; ++i) {
        // Each draw is rounded to float precision before it is fed and recorded, so the value fed
        // and the value used for the expected mean are the same double.
        const double x = static_cast<float>(u(gen));
        seen.push_back(x);
        v = a.Add(&x, 1, 0.1);
    }
    double mean = 0;
    // The expected mean of the last 7 values fed, each divided by 7 before summing; the relative
    // tolerance 1e-9 absorbs that difference in rounding order.
    for (std::size_t i = seen.size() - 7; i < seen.size(); ++i)
        mean += seen[i] / 7;
    EXPECT_NEAR(v[0], mean, 1e-9 * mean);
}

TEST(Average, FifoCapacityIsBoundedByItsMemory)
{
    CSAVectorAverage a;
    a.Configure(ZV_AVG_FIFO, 256, 1);
    // Capacity is the configured count while blocks are small, then the memory limit over the
    // block length (blocks of ZV_AVG_FIFO_VALUES / 8 values leave 8), and never below 1 even when
    // one block exceeds the limit.
    EXPECT_EQ(a.Capacity(4096), 256u);
    EXPECT_EQ(a.Capacity(ZV_AVG_FIFO_VALUES / 8), 8u);
    EXPECT_EQ(a.Capacity(ZV_AVG_FIFO_VALUES * 2), 1u);
}

TEST(Hold, PeakAndMinimumWithAndWithoutDecay)
{
    struct Case {
        const char* name;
        bool maximum;
        double decay;   // dB/s
        std::vector<double> in, expected;
    };
    // 10 dB/s over 0.1 s steps: a held power falls (or rises) by 1 dB, x 0.7943.
    const double f = std::pow(10.0, -0.1);
    // Decay acts only while the input stays beyond the held value: the minimum held at 1 rises by
    // 1/f per step under inputs of 9, and in the last row 2 exceeds the decayed f and replaces it
    // at once.
    const Case cases[] = {
        {"peak, infinite", true, 0, {1, 4, 2, 3}, {1, 4, 4, 4}},
        {"minimum, infinite", false, 0, {5, 2, 3, 1}, {5, 2, 2, 1}},
        {"peak, 10 dB/s", true, 10, {1, 0, 0}, {1, f, f * f}},
        {"minimum, 10 dB/s", false, 10, {1, 9, 9}, {1, 1 / f, 1 / (f * f)}},
        {"peak, new peak wins", true, 10, {1, 0.5, 2}, {1, f, 2}},
    };
    for (const Case& c : cases) {
        CSAHold h;
        h.Configure(c.maximum, c.decay);
        for (std::size_t i = 0; i < c.in.size(); ++i) {
            h.Add(&c.in[i], 1, 0.1);
            EXPECT_NEAR(h.Data()[0], c.expected[i], 1e-12) << c.name << " block " << i;
        }
        // Reset empties the hold whatever it held.
        h.Reset();
        EXPECT_TRUE(h.Empty());
    }
}

// A block of n samples: a sine of amplitude 0.5 at bin 64 (synchronous with the
// block) plus white noise of RMS 1e-3, a new noise each block.
std::vector<double> Block(std::size_t n, std::mt19937& gen)
{
    std::normal_distribution<double> noise(0.0, 1e-3);
    std::vector<double> x(n);
    // Bin 64 means 64 whole cycles per block, so the sine has the same phase in every block and
    // only the noise changes.
    for (std::size_t i = 0; i < n; ++i)
        x[i] = 0.5 * std::sin(2 * 3.14159265358979323846 * 64 * static_cast<double>(i) / n)
            + noise(gen);
    return x;
}

TEST(Meter, ComplexAveragingLowersTheNoiseByTheBlockCount)
{
    const std::size_t n = 4096;
    // These arrays are indexed by the kind constants ZV_AVG_POWER and ZV_AVG_COMPLEX, so each must
    // be 0 or 1.
    double noise[2] = {}, level[2] = {};
    for (int kind : {ZV_AVG_POWER, ZV_AVG_COMPLEX}) {
        // The same seed for both kinds, so both meters see identical blocks and differ only in how
        // they average.
        std::mt19937 gen(11);
        CSAMeter m;
        stAverageSettings a;
        a.mode = ZV_AVG_FIFO;
        a.kind = kind;
        a.count = 16;
        m.Configure(a, {}, true);
        std::vector<double> mag(n / 2, 1.0);
        for (int b = 0; b < 16; ++b) {
            auto x = Block(n, gen);
            m.TakeBlock(x.data(), n, 48000, n / 48000.0, 1.0);
            m.TakeMagnitudes(mag.data(), mag.size(), n / 48000.0);
        }
        ASSERT_TRUE(m.Result().valid) << m.Result().problem;
        EXPECT_EQ(m.Blocks(), 16u);
        noise[kind] = m.Result().noise_dbfs;
        level[kind] = m.Result().level_dbfs;
    }
    // Averaging 16 complex spectra cancels uncorrelated noise and cuts its power by 16, 10 log10
    // 16 = 12.04 dB, while power averaging keeps the noise floor where one block puts it; the
    // coherent sine stays at 20 log10 0.5 = -6.02 dBFS either way.
    EXPECT_NEAR(noise[ZV_AVG_POWER] - noise[ZV_AVG_COMPLEX], 10 * std::log10(16.0), 1.5);
    EXPECT_NEAR(level[ZV_AVG_POWER], level[ZV_AVG_COMPLEX], 0.05);
    EXPECT_NEAR(level[ZV_AVG_COMPLEX], 20 * std::log10(0.5), 0.02);
}

TEST(Meter, PowerAveragingOfTheDisplayAndTheHolds)
{
    CSAMeter m;
    stAverageSettings a;
    a.mode = ZV_AVG_INFINITE;
    a.peakHold = a.minHold = true;
    m.Configure(a, {}, false);
    // Magnitudes 1 and 3: powers 1 and 9 average to 5, shown as sqrt(5).
    std::vector<double> one{1.0, 2.0}, three{3.0, 2.0};
    // TakeMagnitudes writes the averaged magnitudes back into the array it is given, so three
    // holds the display after the second call; after the first call the average is 1 itself, which
    // the minimum hold keeps.
    m.TakeMagnitudes(one.data(), 2, 0.1);
    m.TakeMagnitudes(three.data(), 2, 0.1);
    EXPECT_NEAR(three[0], std::sqrt(5.0), 1e-12);
    EXPECT_NEAR(three[1], 2.0, 1e-12);
    // The holds see the averaged power: sqrt(5) over 1.
    ASSERT_NE(m.PeakMagnitudes(), nullptr);
    ASSERT_NE(m.MinMagnitudes(), nullptr);
    EXPECT_NEAR(m.PeakMagnitudes()[0], std::sqrt(5.0), 1e-12);
    EXPECT_NEAR(m.MinMagnitudes()[0], 1.0, 1e-12);
}

TEST(Meter, AChangeOfTheStreamOrTheSettingsStartsAfresh)
{
    CSAMeter m;
    stAverageSettings a;
    a.mode = ZV_AVG_INFINITE;
    a.peakHold = true;
    m.Configure(a, {}, false);
    // The stream the average belongs to; each entry of changes below alters one field of a copy of
    // it.
    stMeterStream s{4096, 9, 48000, 16, 2, 0, 0};
    m.CheckStream(s);
    std::vector<double> big{8.0}, small{1.0};
    m.TakeMagnitudes(big.data(), 1, 0.1);
    m.CheckStream(s);   // unchanged: kept
    EXPECT_EQ(m.Blocks(), 1u);
    struct Change {
        const char* name;
        void (*apply)(stMeterStream&);
    };
    const Change changes[] = {
        {"Point", [](stMeterStream& t) { t.n = 8192; }},
        {"window", [](stMeterStream& t) { t.window = 3; }},
        {"rate", [](stMeterStream& t) { t.rate = 44100; }},
        {"bits", [](stMeterStream& t) { t.bits = 8; }},
        {"channels", [](stMeterStream& t) { t.channels = 1; }},
        {"source", [](stMeterStream& t) { t.source = 1; }},
    };
    for (const Change& c : changes) {
        // Each change starts from averaged blocks holding 8; after the change the count is 0 and
        // the peak hold shows the next block's 1, so the hold is cleared along with the average.
        m.TakeMagnitudes(big.data(), 1, 0.1);
        stMeterStream t = s;
        c.apply(t);
        m.CheckStream(t);
        EXPECT_EQ(m.Blocks(), 0u) << c.name;
        m.TakeMagnitudes(small.data(), 1, 0.1);
        EXPECT_NEAR(m.PeakMagnitudes()[0], 1.0, 1e-12) << c.name;
        // Switching back to s is itself a change, so the next case also starts afresh.
        m.CheckStream(s);
    }
    // A change of the averaging settings, and the Reset button.
    m.TakeMagnitudes(big.data(), 1, 0.1);
    a.count = 32;
    m.Configure(a, {}, false);
    EXPECT_EQ(m.Blocks(), 0u);
    m.TakeMagnitudes(big.data(), 1, 0.1);
    // Reset clears the count and drops the peak hold, whose pointer becomes null.
    m.Reset();
    EXPECT_EQ(m.Blocks(), 0u);
    EXPECT_EQ(m.PeakMagnitudes(), nullptr);
}

TEST(Meter, SilenceLeavesNoFiguresButAReason)
{
    CSAMeter m;
    m.Configure({}, {}, true);
    std::vector<double> x(4096, 0.0);
    // An all-zero block leaves the result invalid with a non-empty problem text instead of
    // figures.
    m.TakeBlock(x.data(), x.size(), 48000, 0.1, 1.0);
    EXPECT_FALSE(m.Result().valid);
    EXPECT_FALSE(m.Result().problem.empty());
}

} // namespace

namespace {
std::vector<double> ToneBlock(std::size_t n, std::size_t index, double f, double amplitude, double sigma,
                              std::mt19937& gen)
{
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Time runs on from block to block through index * n, so consecutive blocks form one
        // continuous tone; the second harmonic at 1 % of the amplitude puts THD at 20 log10 0.01 =
        // -40 dB.
        const double t = static_cast<double>(index * n + i) / 48000.0;
        x[i] = amplitude * std::sin(2 * 3.14159265358979323846 * f * t)
            + 0.01 * amplitude * std::sin(2 * 3.14159265358979323846 * 2 * f * t + 0.5) + noise(gen);
    }
    return x;
}
} // namespace

TEST(Meter, ComplexAveragingKeepsAToneThatIsNotLockedToTheBlocks)
{
    // Consecutive blocks of one steady tone: its phase moves from block to
    // block unless a block holds whole cycles. Truth: level -6.02 dBFS, THD
    // -40 dB, noise 10 log10(16) dB below one block's.
    struct Case {
        double f;
        double fullScale;
    };
    // 1000 Hz gives 4096 x 1000 / 48000 = 85.33 cycles per block, and 997 and 440.3 Hz also fall
    // between whole counts, while 64 x 48000 / 4096 = 750 Hz is exactly 64 cycles; the 32768 case
    // scales amplitude and noise with the full scale, so its dBFS figures must match the others.
    const Case cases[] = {{997.0, 1.0}, {1000.0, 1.0}, {440.3, 32768.0}, {64 * 48000.0 / 4096, 1.0}};
    const std::size_t n = 4096;
    for (const Case& c : cases) {
        std::mt19937 gen(3);
        CSAMeter single, complexAvg;
        stAverageSettings a;
        a.mode = ZV_AVG_FIFO;
        a.kind = ZV_AVG_COMPLEX;
        a.count = 16;
        complexAvg.Configure(a, {}, true);
        single.Configure({}, {}, true);
        // singleNoise becomes the mean of the unaveraged meter's noise figure over the 16 blocks,
        // the reference for the 12 dB drop.
        double singleNoise = 0.0;
        for (std::size_t b = 0; b < 16; ++b) {
            auto x = ToneBlock(n, b, c.f, 0.5 * c.fullScale, 1e-5 * c.fullScale, gen);
            // Each meter takes its own copy of the same block.
            auto y = x;
            single.TakeBlock(y.data(), n, 48000, n / 48000.0, c.fullScale);
            singleNoise += single.Result().noise_dbfs / 16;
            complexAvg.TakeBlock(x.data(), n, 48000, n / 48000.0, c.fullScale);
        }
        const stMeasureResult& r = complexAvg.Result();
        ASSERT_TRUE(r.valid) << c.f << ": " << r.problem;
        EXPECT_NEAR(r.level_dbfs, 20 * std::log10(0.5), 0.01) << c.f;
        EXPECT_NEAR(r.thd_db, -40.0, 0.05) << c.f;
        EXPECT_NEAR(singleNoise - r.noise_dbfs, 10 * std::log10(16.0), 1.5) << c.f;
    }
}

TEST(Meter, BlocksWithANonFiniteSampleAreSkippedAndCounted)
{
    const std::size_t n = 4096;
    std::mt19937 gen(5);
    CSAMeter m;
    stAverageSettings a;
    a.mode = ZV_AVG_INFINITE;
    a.peakHold = true;
    m.Configure(a, {}, true);
    std::vector<double> mag(n / 2);
    for (std::size_t b = 0; b < 6; ++b) {
        auto x = ToneBlock(n, b, 997, 0.5, 1e-5, gen);
        if (b == 2 || b == 4)
            x[100 * b] = b == 2 ? NAN : -INFINITY;
        for (std::size_t k = 0; k < mag.size(); ++k)
            mag[k] = std::fabs(x[k]);
        m.TakeBlock(x.data(), n, 48000, n / 48000.0, 1.0);
        if (b == 2 || b == 4) {
            EXPECT_FALSE(m.Result().valid);
            // The problem text must name the offending sample's index.
            EXPECT_NE(m.Result().problem.find("sample " + std::to_string(100 * b)), std::string::npos)
                << m.Result().problem;
        }
        m.TakeMagnitudes(mag.data(), mag.size(), n / 48000.0);
    }
    // Two of six blocks skipped and four averaged shows that the magnitudes following a skipped
    // block are left out as well, and the finite peak hold confirms no non-finite value reached
    // it.
    EXPECT_EQ(m.Skipped(), 2u);
    EXPECT_EQ(m.Blocks(), 4u);
    ASSERT_TRUE(m.Result().valid) << m.Result().problem;
    EXPECT_NEAR(m.Result().level_dbfs, 20 * std::log10(0.5), 0.01);
    for (std::size_t k = 0; k < mag.size(); ++k)
        ASSERT_TRUE(std::isfinite(mag[k]) && std::isfinite(m.PeakMagnitudes()[k])) << k;
}
