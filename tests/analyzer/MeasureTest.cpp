// Distortion and noise figures over signals built from known parts: sines of set
// amplitudes, white noise of a set RMS, quantisation to a set word length.
#include "SAMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;
constexpr std::size_t kPoint = 65536;

double FromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

struct Tone {
    double freq;
    double amplitude;   // peak, full scale 1
    double phase;       // radians
};

// Sines plus white Gaussian noise of RMS `noiseRms`, then quantised to `bits`
// (0: not quantised).
std::vector<double> Build(const std::vector<Tone>& tones, double noiseRms, int bits = 0,
                          std::size_t n = kPoint, double rate = kRate, unsigned seed = 7)
{
    std::vector<double> x(n, 0.0);
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        for (const Tone& tone : tones)
            v += tone.amplitude * std::sin(2 * kPi * tone.freq * t + tone.phase);
        if (noiseRms > 0.0)
            v += noiseRms * normal(gen);
        if (bits > 0) {
            const double q = std::ldexp(1.0, bits - 1);
            v = std::round(v * q) / q;
        }
        x[i] = v;
    }
    return x;
}

// -1 dBFS at 997 Hz with H2 at -70 dB and H3 at -80 dB below it.
std::vector<Tone> DistortedTone(double f0 = 997.0)
{
    const double a = FromDb(-1.0);
    return {{f0, a, 0.3}, {2 * f0, a * FromDb(-70.0), 1.1}, {3 * f0, a * FromDb(-80.0), -0.4}};
}

// 10 log10(1e-7 + 1e-8): the harmonics' powers relative to the fundamental.
const double kThdOfDistortedTone = 10.0 * std::log10(1.1e-7);

TEST(Weighting, FollowsTheStandardsTable)
{
    struct Row {
        int weighting;
        double f;
        double db;
    };
    // Nominal values of IEC 61672-1 at the exact frequencies 1000 x 10^(k/10)
    // Hz (31.5 Hz nominal is 31.62 Hz; 20 kHz is 19.95 kHz), rounded to 0.1 dB.
    const double f31 = 1000 * std::pow(10.0, -1.5), f4k = 1000 * std::pow(10.0, 0.6),
                 f20k = 1000 * std::pow(10.0, 1.3);
    const Row rows[] = {
        {ZV_WEIGHT_A, f31, -39.4},  {ZV_WEIGHT_A, 100, -19.1},  {ZV_WEIGHT_A, 1000, 0.0},
        {ZV_WEIGHT_A, f4k, 1.0},    {ZV_WEIGHT_A, 10000, -2.5}, {ZV_WEIGHT_A, f20k, -9.3},
        {ZV_WEIGHT_C, f31, -3.0},   {ZV_WEIGHT_C, 100, -0.3},   {ZV_WEIGHT_C, 1000, 0.0},
        {ZV_WEIGHT_C, 10000, -4.4}, {ZV_WEIGHT_C, f20k, -11.2}, {ZV_WEIGHT_Z, 20, 0.0},
        {ZV_WEIGHT_Z, 15000, 0.0},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(10 * std::log10(WeightingGain(r.weighting, r.f)), r.db, 0.06)
            << WeightingName(r.weighting) << " at " << r.f;
    }
    EXPECT_EQ(WeightingFromName("A"), ZV_WEIGHT_A);
    EXPECT_EQ(WeightingFromName("z"), -1);
    EXPECT_EQ(WeightingName(3), nullptr);
}

TEST(Measure, LevelFrequencyAndThdOfADistortedTone)
{
    struct Case {
        const char* name;
        double f0;
        std::size_t n;
        double rate;
    };
    const Case cases[] = {
        {"997 Hz at Point 65536", 997.0, kPoint, kRate},
        {"997 Hz at Point 16384", 997.0, 16384, kRate},
        {"61.7 Hz", 61.7, kPoint, kRate},
        {"3141.59 Hz at 44.1 kHz", 3141.59, kPoint, 44100.0},
        {"6 kHz: H3 18 kHz still in the band", 6000.0, kPoint, kRate},
    };
    CSAMeasure m;
    for (const Case& c : cases) {
        const auto x = Build(DistortedTone(c.f0), FromDb(-110.0), 0, c.n, c.rate);
        const stMeasureResult r = m.MeasureFigures(x.data(), x.size(), c.rate, {});
        ASSERT_TRUE(r.valid) << c.name << ": " << r.problem;
        EXPECT_NEAR(r.f0, c.f0, 0.01) << c.name;
        EXPECT_NEAR(r.level_dbfs, -1.0, 0.02) << c.name;
        EXPECT_NEAR(r.thd_db, kThdOfDistortedTone, 0.1) << c.name;
        EXPECT_NEAR(r.thd_pct, 100 * std::sqrt(1.1e-7), 0.001) << c.name;
    }
}

TEST(Measure, HarmonicsAboveTheBandOrTheCountAreLeftOut)
{
    const double a = FromDb(-1.0);
    // 7 kHz: H2 at 14 kHz (-60 dB) is in the band, H3 at 21 kHz (-40 dB) is not.
    const auto x = Build({{7000, a, 0}, {14000, a * 1e-3, 0}, {21000, a * 1e-2, 0}}, 1e-6);
    CSAMeasure m;
    stMeasureResult r = m.MeasureFigures(x.data(), x.size(), kRate, {});
    ASSERT_TRUE(r.valid) << r.problem;
    EXPECT_NEAR(r.thd_db, -60.0, 0.1);
    // H5 of 997 Hz at -50 dB counts with H = 9 and not with H = 4.
    const auto y = Build({{997, a, 0}, {2 * 997, a * 1e-4, 0}, {5 * 997, a * FromDb(-50), 0}}, 1e-6);
    stMeasureSettings s;
    r = m.MeasureFigures(y.data(), y.size(), kRate, s);
    EXPECT_NEAR(r.thd_db, 10 * std::log10(1e-8 + 1e-5), 0.1);
    s.harmonics = 4;
    r = m.MeasureFigures(y.data(), y.size(), kRate, s);
    EXPECT_NEAR(r.thd_db, -80.0, 0.1);
    // ... but it is still in the band: THD+N counts it.
    EXPECT_NEAR(r.thdn_db, 10 * std::log10(1e-8 + 1e-5), 0.1);
}

TEST(Measure, NoiseFiguresOfAToneInWhiteNoise)
{
    // White noise of RMS 1e-4 (power 1e-8) spread evenly over 0 .. 24 kHz: the
    // band 20 Hz .. 20 kHz holds 19980 / 24000 of it.
    const double sigma2 = 1e-8;
    const double bandNoise = sigma2 * 19980.0 / 24000.0;
    const double p1 = 0.5 * FromDb(-1.0) * FromDb(-1.0);
    const double harm = p1 * 1.1e-7;
    const auto x = Build(DistortedTone(), std::sqrt(sigma2));
    CSAMeasure m;
    const stMeasureResult r = m.MeasureFigures(x.data(), x.size(), kRate, {});
    ASSERT_TRUE(r.valid) << r.problem;
    const double thdn = 10 * std::log10((bandNoise + harm) / (p1 + bandNoise + harm));
    EXPECT_NEAR(r.thdn_db, thdn, 0.2);
    EXPECT_NEAR(r.thdn_pct, 100 * std::pow(10.0, thdn / 20), 0.03 * r.thdn_pct);
    EXPECT_NEAR(r.sinad_db, -thdn, 0.2);
    EXPECT_NEAR(r.snr_db, 10 * std::log10(p1 / bandNoise), 0.2);
    EXPECT_NEAR(r.noise_dbfs, 10 * std::log10(bandNoise / 0.5), 0.2);
    EXPECT_NEAR(r.enob, (-thdn - 1.76) / 6.02, 0.04);
    EXPECT_NEAR(r.thd_db, kThdOfDistortedTone, 0.1);
}

TEST(Measure, WeightedNoiseIsTheIntegralOfTheCurveOverTheBand)
{
    const double sigma2 = 1e-8;
    const auto x = Build(DistortedTone(), std::sqrt(sigma2));
    CSAMeasure m;
    for (int w : {ZV_WEIGHT_A, ZV_WEIGHT_C}) {
        // Mean of the curve over the band by the midpoint rule, 1 Hz steps.
        double integral = 0.0;
        for (double f = 20.5; f < 20000.0; f += 1.0)
            integral += WeightingGain(w, f);
        const double expected = sigma2 * integral / 24000.0;
        stMeasureSettings s;
        s.weighting = w;
        const stMeasureResult r = m.MeasureFigures(x.data(), x.size(), kRate, s);
        ASSERT_TRUE(r.valid) << r.problem;
        EXPECT_NEAR(r.noise_dbfs, 10 * std::log10(expected / 0.5), 0.3) << WeightingName(w);
        // The level and THD are not weighted.
        EXPECT_NEAR(r.level_dbfs, -1.0, 0.02);
        EXPECT_NEAR(r.thd_db, kThdOfDistortedTone, 0.1);
    }
}

TEST(Measure, NarrowBandCountsOnlyItsNoise)
{
    // 400 Hz to 4 kHz holds 3600 / 24000 of white noise. Its ~4900 bins spread
    // by about 0.09 dB from one noise to the next; the mean of four noises is
    // checked.
    const double sigma2 = 1e-8;
    stMeasureSettings s;
    s.bandLo = 400;
    s.bandHi = 4000;
    CSAMeasure m;
    double sum = 0.0;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        const auto x = Build(DistortedTone(), std::sqrt(sigma2), 0, kPoint, kRate, seed);
        const stMeasureResult r = m.MeasureFigures(x.data(), x.size(), kRate, s);
        ASSERT_TRUE(r.valid) << r.problem;
        sum += r.noise_dbfs;
    }
    EXPECT_NEAR(sum / 4, 10 * std::log10(sigma2 * 3600 / 24000 / 0.5), 0.2);
}

TEST(Measure, TwentyFourBitsShowHarmonicsAtMinus100Db)
{
    const double a = FromDb(-1.0);
    const auto x = Build({{997, a, 0.2}, {3 * 997, a * FromDb(-100), 0.7}}, 0.0, 24);
    CSAMeasure m;
    const stMeasureResult r = m.MeasureFigures(x.data(), x.size(), kRate, {});
    ASSERT_TRUE(r.valid) << r.problem;
    EXPECT_NEAR(r.thd_db, -100.0, 0.3);
    // 24-bit quantisation noise: (2^-23)^2 / 12 over the band's share.
    const double q = std::ldexp(1.0, -23);
    EXPECT_NEAR(r.noise_dbfs, 10 * std::log10(q * q / 12 * 19980 / 24000 / 0.5), 1.0);
}

TEST(Measure, FiguresDoNotDependOnWhereTheBlockStarts)
{
    // Leakage of a tone is never noise: any start phase, any fraction of a bin.
    CSAMeasure m;
    for (double f0 : {1000.0, 1000.0 + 48000.0 / 65536 / 2, 1000.37}) {
        for (double phase : {0.0, 1.0, 2.5}) {
            const auto x = Build({{f0, FromDb(-3), phase}}, 1e-7);
            const stMeasureResult r = m.MeasureFigures(x.data(), x.size(), kRate, {});
            ASSERT_TRUE(r.valid) << r.problem;
            // Noise of RMS 1e-7 over the band: -137.8 dBFS.
            EXPECT_NEAR(r.noise_dbfs, 10 * std::log10(1e-14 * 19980 / 24000 / 0.5), 0.3)
                << f0 << " Hz, phase " << phase;
            EXPECT_NEAR(r.level_dbfs, -3.0, 0.01);
        }
    }
}

TEST(Measure, NoToneGivesAReasonAndNoNumbers)
{
    struct Case {
        const char* name;
        std::vector<double> x;
        std::size_t n;
        stMeasureSettings s;
    };
    stMeasureSettings emptyBand;
    emptyBand.bandLo = 5000;
    emptyBand.bandHi = 4000;
    const Case cases[] = {
        {"silence", std::vector<double>(kPoint, 0.0), kPoint, {}},
        {"DC only", std::vector<double>(kPoint, 0.25), kPoint, {}},
        {"white noise", Build({}, 0.1), kPoint, {}},
        {"too short", Build(DistortedTone(), 0.0, 0, 32), 32, {}},
        {"empty band", Build(DistortedTone(), 0.0), kPoint, emptyBand},
    };
    CSAMeasure m;
    for (const Case& c : cases) {
        const stMeasureResult r = m.MeasureFigures(c.x.data(), c.n, kRate, c.s);
        EXPECT_FALSE(r.valid) << c.name;
        EXPECT_FALSE(r.problem.empty()) << c.name;
    }
}

TEST(Measure, PureToneFiguresStayFinite)
{
    // No noise and no harmonics at all: every ratio is at the -300 dB floor or
    // a real number, never NaN or infinite.
    std::vector<double> x(4096);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5 * std::sin(2 * kPi * 64 * static_cast<double>(i) / 4096);
    CSAMeasure m;
    const stMeasureResult r = m.MeasureFigures(x.data(), x.size(), kRate, {});
    ASSERT_TRUE(r.valid) << r.problem;
    for (double v : {r.f0, r.level_dbfs, r.thd_db, r.thd_pct, r.thdn_db, r.thdn_pct, r.sinad_db,
                     r.snr_db, r.enob, r.noise_dbfs})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_LT(r.thdn_db, -200.0);
    EXPECT_NEAR(r.level_dbfs, 20 * std::log10(0.5), 1e-6);
}

} // namespace

namespace {
// White noise of RMS sigma over 0 .. 24 kHz: its power in the band 20 Hz .. 20 kHz, in dBFS.
double BandNoiseDbfs(double sigma)
{
    return 10 * std::log10(sigma * sigma * 19980.0 / 24000.0 / 0.5);
}

// Pink noise (power falling 3 dB per octave) of about unit RMS: white noise
// through three first-order sections whose poles spread over the band.
std::vector<double> Pink(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> x(n);
    double b0 = 0, b1 = 0, b2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double white = normal(gen);
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        x[i] = 0.1 * (b0 + b1 + b2 + white * 0.1848);
    }
    return x;
}
} // namespace

TEST(Measure, HarmonicsAreRemovedBeforeTheNoiseIsTaken)
{
    // Strong or ordinary harmonics with noise far below them: the noise and the
    // SNR are those of the noise alone, the THD that of the harmonics.
    struct Case {
        const char* name;
        double f0, level;                  // Hz, dBFS
        std::vector<double> harmonicsDb;   // H2, H3, ... re the fundamental
        double sigma;                      // white noise RMS
        int bits;                          // 0: not quantised
    };
    const Case cases[] = {
        {"-6 dBFS, H2 at -40 dB, noise -158 dBFS", 997, -6, {-40}, 1e-8, 0},
        {"-6 dBFS, H2..H5 at -40..-70 dB", 997, -6, {-40, -50, -60, -70}, 1e-8, 0},
        {"-1 dBFS, H2 -70, H3 -80, noise -158 dBFS", 997, -1, {-70, -80}, 1e-8, 0},
        {"100 Hz, H2..H9 at -40 dB, noise -138 dBFS", 100, -3, {-40, -40, -40, -40, -40, -40, -40, -40},
         1e-7, 0},
        {"4.5 kHz, H2..H4 in the band, H5 above it", 4500, -6, {-40, -50, -60, -60},
         1e-8, 0},
        {"24 bits, H2 -70, H3 -80", 997, -1, {-70, -80}, 0.0, 24},
    };
    CSAMeasure m;
    for (const Case& c : cases) {
        const double a = FromDb(c.level);
        std::vector<Tone> tones = {{c.f0, a, 0.3}};
        double harm = 0.0;
        for (std::size_t k = 0; k < c.harmonicsDb.size(); ++k) {
            const double f = c.f0 * static_cast<double>(k + 2);
            tones.push_back({f, a * FromDb(c.harmonicsDb[k]), 0.7 * static_cast<double>(k)});
            if (f <= 20000.0)
                harm += std::pow(10.0, c.harmonicsDb[k] / 10);
        }
        const auto x = Build(tones, c.sigma, c.bits);
        const stMeasureResult r = m.MeasureFigures(x.data(), x.size(), kRate, {});
        ASSERT_TRUE(r.valid) << c.name << ": " << r.problem;
        // 24-bit rounding: (2^-23)^2 / 12, white.
        const double noiseTruth = c.bits ? BandNoiseDbfs(std::ldexp(1.0, -23) / std::sqrt(12.0))
                                         : BandNoiseDbfs(c.sigma);
        EXPECT_NEAR(r.noise_dbfs, noiseTruth, 0.5) << c.name;
        EXPECT_NEAR(r.snr_db, c.level - noiseTruth, 0.5) << c.name;
        EXPECT_NEAR(r.thd_db, 10 * std::log10(harm), 0.05) << c.name;
        EXPECT_NEAR(r.level_dbfs, c.level, 0.01) << c.name;
    }
}

TEST(Measure, WeightingLeavesTheFundamentalAlone)
{
    // A tone in white noise, weighted: THD+N and SINAD are the weighted noise
    // against the unweighted fundamental, so they agree with the SNR.
    struct Case {
        double f0;
        int weighting;
    };
    const Case cases[] = {{100, ZV_WEIGHT_A}, {100, ZV_WEIGHT_C}, {997, ZV_WEIGHT_A},
                          {6000, ZV_WEIGHT_A}, {100, ZV_WEIGHT_Z}};
    const double sigma2 = 1e-8;
    CSAMeasure m;
    for (const Case& c : cases) {
        const auto x = Build({{c.f0, FromDb(-1), 0.4}}, std::sqrt(sigma2));
        double integral = 0.0;
        for (double f = 20.5; f < 20000.0; f += 1.0)
            integral += WeightingGain(c.weighting, f);
        const double noise = sigma2 * integral / 24000.0;
        const double p1 = 0.5 * FromDb(-1) * FromDb(-1);
        stMeasureSettings s;
        s.weighting = c.weighting;
        const stMeasureResult r = m.MeasureFigures(x.data(), x.size(), kRate, s);
        ASSERT_TRUE(r.valid) << r.problem;
        const double thdn = 10 * std::log10(noise / (p1 + noise));
        EXPECT_NEAR(r.thdn_db, thdn, 0.3) << c.f0 << " Hz " << WeightingName(c.weighting);
        EXPECT_NEAR(r.sinad_db, -thdn, 0.3) << c.f0 << " Hz " << WeightingName(c.weighting);
        EXPECT_NEAR(r.enob, (-thdn - 1.76) / 6.02, 0.05) << c.f0 << " Hz";
        EXPECT_NEAR(r.snr_db, 10 * std::log10(p1 / noise), 0.3) << c.f0 << " Hz";
        EXPECT_NEAR(r.level_dbfs, -1.0, 0.01);
    }
}

TEST(Measure, NoiseOfAnyColourIsNoTone)
{
    struct Case {
        const char* name;
        std::vector<double> x;
        bool tone;            // a tone to find
        double f0, level;
    };
    std::vector<double> pinkTone = Pink(kPoint, 3);
    // Pink noise reads about -66 dBFS a bin at 1 kHz: a -10 dBFS tone stands
    // far clear of it.
    const double a = FromDb(-10);
    for (std::size_t i = 0; i < pinkTone.size(); ++i)
        pinkTone[i] += a * std::sin(2 * kPi * 1000.0 * static_cast<double>(i) / kRate);
    std::vector<double> brown(kPoint);
    {
        std::mt19937 gen(9);
        std::normal_distribution<double> normal(0.0, 1.0);
        double v = 0;
        for (double& b : brown)
            b = v = 0.999 * v + 0.01 * normal(gen);
    }
    const Case cases[] = {
        {"pink noise", Pink(kPoint, 1), false, 0, 0},
        {"pink noise, another seed", Pink(kPoint, 2), false, 0, 0},
        {"pink noise, 8192 points", Pink(8192, 4), false, 0, 0},
        {"brown noise", brown, false, 0, 0},
        {"white noise", Build({}, 0.1), false, 0, 0},
        {"-10 dBFS at 1 kHz in pink noise", pinkTone, true, 1000, -10},
    };
    CSAMeasure m;
    for (const Case& c : cases) {
        const stMeasureResult r = m.MeasureFigures(c.x.data(), c.x.size(), kRate, {});
        EXPECT_EQ(r.valid, c.tone) << c.name << ": " << r.problem << " f0 " << r.f0 << " level " << r.level_dbfs;
        if (c.tone && r.valid) {
            EXPECT_NEAR(r.f0, c.f0, 0.01) << c.name;
            EXPECT_NEAR(r.level_dbfs, c.level, 0.1) << c.name;
        } else if (!c.tone) {
            EXPECT_FALSE(r.problem.empty()) << c.name;
        }
    }
}

TEST(Measure, HarmonicsOfALowToneAreResolvedOrRefused)
{
    // H2 at -40 dB and H3 at -50 dB: THD -39.59 dB wherever it is measured.
    struct Case {
        double f0;
        std::size_t n;
        bool resolved;
    };
    const Case cases[] = {
        {20, 4096, false}, {20, 16384, false}, {20, 32768, true}, {20, 65536, true},
        {50, 8192, true},  {40, 8192, false},  {100, 4096, true}, {1000, 1024, true},
    };
    const double thd = 10 * std::log10(1e-4 + 1e-5);
    CSAMeasure m;
    stMeasureSettings s;
    s.bandLo = 10;
    for (const Case& c : cases) {
        const double a = FromDb(-6);
        const auto x = Build({{c.f0, a, 0.2}, {2 * c.f0, a * 1e-2, 1.0}, {3 * c.f0, a * FromDb(-50), 2.0}},
                             1e-6, 0, c.n);
        const stMeasureResult r = m.MeasureFigures(x.data(), x.size(), kRate, s);
        EXPECT_EQ(r.valid, c.resolved) << c.f0 << " Hz at " << c.n << " points: " << r.problem;
        if (r.valid) {
            EXPECT_NEAR(r.thd_db, thd, 0.05) << c.f0 << " Hz at " << c.n << " points";
            EXPECT_NEAR(r.level_dbfs, -6.0, 0.01) << c.f0 << " Hz at " << c.n << " points";
        } else {
            EXPECT_NE(r.problem.find("not resolved"), std::string::npos) << r.problem;
        }
    }
}

TEST(Measure, NonFiniteOrHugeSamplesAreRefusedWithTheirPosition)
{
    struct Case {
        std::size_t at;
        double value;
    };
    const Case cases[] = {{0, NAN}, {1234, INFINITY}, {4095, -INFINITY}, {77, 1e30}};
    CSAMeasure m;
    for (const Case& c : cases) {
        auto x = Build(DistortedTone(), 1e-6, 0, 4096);
        x[c.at] = c.value;
        const stMeasureResult r = m.MeasureFigures(x.data(), x.size(), kRate, {});
        EXPECT_FALSE(r.valid) << c.value;
        EXPECT_NE(r.problem.find("sample " + std::to_string(c.at)), std::string::npos) << r.problem;
    }
}
