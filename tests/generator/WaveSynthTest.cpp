// The synthesiser against the formulas of its waves, sample by sample.
#include "WaveSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

// Channel A only, at the given frequency. Amplitude, duty and phase keep stWaveSettings' own
// defaults.
stWaveSettings Mono(std::uint16_t type, double freq, std::uint32_t rate = 48000, std::uint16_t bits = 16)
{
    stWaveSettings s;
    s.dwRate = rate;
    s.wBits = bits;
    s.wChannels = 1;
    s.channel[0].wType = type;
    s.channel[0].dFrequency = freq;
    return s;
}

// Valid only for 16-bit settings. Each little-endian pair forms an unsigned value that the cast
// wraps to signed, so bytes 0x01, 0x80 give 0x8001, which is -32767.
std::vector<std::int16_t> Samples16(CWaveSynth& synth, std::size_t frames)
{
    std::vector<std::uint8_t> bytes(frames * synth.BytesPerFrame());
    synth.Generate(bytes.data(), frames);
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return out;
}

// Gives the raw unsigned bytes as ints from 0 to 255, one per 8-bit sample.
std::vector<int> Samples8(CWaveSynth& synth, std::size_t frames)
{
    std::vector<std::uint8_t> bytes(frames * synth.BytesPerFrame());
    synth.Generate(bytes.data(), frames);
    return {bytes.begin(), bytes.end()};
}

struct PointCase {
    const char* what;
    std::uint16_t type;
    double duty;
    int index;        // sample index at 1200 Hz / 48000 Hz: 40 samples per period
    int expected16;   // 16-bit value there
};

class WavePoints : public testing::TestWithParam<PointCase> {};

// 40 samples per period, so p = index / 40 exactly.
TEST_P(WavePoints, SixteenBitValueAtKnownPoint)
{
    const PointCase& c = GetParam();
    stWaveSettings s = Mono(c.type, 1200.0);
    s.channel[0].dDuty = c.duty;
    CWaveSynth synth(s);
    const auto v = Samples16(synth, 80);
    EXPECT_EQ(v.at(c.index), c.expected16) << c.what;
    // The same value 40 samples on shows the period is exactly 40 samples.
    EXPECT_EQ(v.at(c.index + 40), c.expected16) << c.what << ", one period later";
}

// The expected values are the formula value × 32767, rounded half away from zero. For example, at
// index 5 sin(π/4) × 32767 ≈ 23169.8 gives 23170, and at index 2 the triangle gives 0.2 × 32767 =
// 6553.4, which is 6553.
INSTANTIATE_TEST_SUITE_P(Table, WavePoints, testing::Values(
    PointCase{"sine starts at a rising zero", ZV_WAVE_SINE, 0.5, 0, 0},
    PointCase{"sine peak at a quarter period", ZV_WAVE_SINE, 0.5, 10, 32767},
    PointCase{"sine zero at half period", ZV_WAVE_SINE, 0.5, 20, 0},
    PointCase{"sine trough at three quarters", ZV_WAVE_SINE, 0.5, 30, -32767},
    PointCase{"sine at p = 1/8 is sqrt(1/2)", ZV_WAVE_SINE, 0.5, 5, 23170},
    PointCase{"square high while p < duty", ZV_WAVE_SQUARE, 0.25, 9, 32767},
    PointCase{"square low from p = duty", ZV_WAVE_SQUARE, 0.25, 10, -32767},
    PointCase{"square low to the end", ZV_WAVE_SQUARE, 0.25, 39, -32767},
    PointCase{"square duty 0.5 high at 19", ZV_WAVE_SQUARE, 0.5, 19, 32767},
    PointCase{"square duty 0.5 low at 20", ZV_WAVE_SQUARE, 0.5, 20, -32767},
    PointCase{"square duty 0 always low", ZV_WAVE_SQUARE, 0.0, 0, -32767},
    PointCase{"square duty 1 always high", ZV_WAVE_SQUARE, 1.0, 39, 32767},
    PointCase{"triangle starts at zero", ZV_WAVE_TRIANGLE, 0.5, 0, 0},
    PointCase{"triangle rises 4A per period: p = 1/20 gives 0.2", ZV_WAVE_TRIANGLE, 0.5, 2, 6553},
    PointCase{"triangle peak at a quarter", ZV_WAVE_TRIANGLE, 0.5, 10, 32767},
    PointCase{"triangle falls through zero at half", ZV_WAVE_TRIANGLE, 0.5, 20, 0},
    PointCase{"triangle falling: p = 0.3 gives 0.8", ZV_WAVE_TRIANGLE, 0.5, 12, 26214},
    PointCase{"triangle trough at three quarters", ZV_WAVE_TRIANGLE, 0.5, 30, -32767},
    PointCase{"sawtooth starts at zero", ZV_WAVE_SAWTOOTH, 0.5, 0, 0},
    PointCase{"sawtooth rises 2A per period: p = 1/4 gives 0.5", ZV_WAVE_SAWTOOTH, 0.5, 10, 16384},
    PointCase{"sawtooth just before the jump: p = 0.475 gives 0.95", ZV_WAVE_SAWTOOTH, 0.5, 19, 31129},
    PointCase{"sawtooth after the jump: p = 0.5 gives -1", ZV_WAVE_SAWTOOTH, 0.5, 20, -32767},
    PointCase{"sawtooth rising again: p = 0.75 gives -0.5", ZV_WAVE_SAWTOOTH, 0.5, 30, -16384},
    PointCase{"off is silence", ZV_WAVE_OFF, 0.5, 10, 0}));

TEST(WaveSynth, SlopesAreStraight)
{
    // Triangle and sawtooth: equal steps between neighbours on each slope.
    for (std::uint16_t type : {ZV_WAVE_TRIANGLE, ZV_WAVE_SAWTOOTH}) {
        // At 1200 Hz and 48000 Hz there are 40 samples per period. The triangle changes by 4 per
        // period, which is 0.1 per sample. The sawtooth changes by 2 per period, which is 0.05 per
        // sample.
        CWaveSynth synth(Mono(type, 1200.0));
        std::vector<double> v(40);
        // GenerateValues returns the values before quantisation, so the steps can be compared to
        // 1e-12.
        synth.GenerateValues(v.data(), 40);
        const double step = type == ZV_WAVE_TRIANGLE ? 0.1 : 0.05;
        for (int i = 1; i < 10; ++i)
            EXPECT_NEAR(v[i] - v[i - 1], step, 1e-12) << "type " << type << " at " << i;
        if (type == ZV_WAVE_TRIANGLE) {
            // The falling slope runs from the peak at index 10 down to the trough at index 30.
            for (int i = 11; i < 30; ++i)
                EXPECT_NEAR(v[i] - v[i - 1], -step, 1e-12) << "falling slope at " << i;
        }
    }
}

// The byte is 128 + 127 × value, rounded.
TEST(WaveSynth, EightBitsAreOffsetBinary)
{
    struct Case { std::uint16_t type; int index; int expected; };
    const Case cases[] = {
        {ZV_WAVE_SINE, 0, 128},       // zero is 128
        {ZV_WAVE_SINE, 10, 255},      // full scale up
        {ZV_WAVE_SINE, 30, 1},        // full scale down: 128 - 127
        {ZV_WAVE_SQUARE, 0, 255},
        {ZV_WAVE_SQUARE, 25, 1},
        {ZV_WAVE_SAWTOOTH, 10, 192},  // 128 + 0.5 * 127 = 191.5, rounded away from zero
        {ZV_WAVE_OFF, 3, 128},
    };
    for (const Case& c : cases) {
        // A new synthesiser is built for each case, so index counts from sample 0.
        CWaveSynth synth(Mono(c.type, 1200.0, 48000, 8));
        const auto v = Samples8(synth, 40);
        EXPECT_EQ(v.at(c.index), c.expected) << "type " << c.type << " index " << c.index;
    }
}

TEST(WaveSynth, TwentyFourBitsArePackedLowByteFirst)
{
    struct Case { std::uint16_t type; int index; std::int32_t expected; };
    const Case cases[] = {
        {ZV_WAVE_SINE, 0, 0},
        {ZV_WAVE_SINE, 10, 8388607},     // full scale up
        {ZV_WAVE_SINE, 30, -8388607},    // full scale down
        {ZV_WAVE_SQUARE, 25, -8388607},
        {ZV_WAVE_SAWTOOTH, 10, 4194304}, // 0.5 * 8388607 = 4194303.5, rounded away from zero
        {ZV_WAVE_OFF, 3, 0},
    };
    for (const Case& c : cases) {
        CWaveSynth synth(Mono(c.type, 1200.0, 48000, 24));
        ASSERT_EQ(synth.BytesPerFrame(), 3u);
        std::vector<std::uint8_t> bytes(40 * 3);
        synth.Generate(bytes.data(), 40);
        const std::uint8_t* p = bytes.data() + 3 * c.index;
        // The three bytes fill the low 24 bits, low byte first. The left shift by 8 puts bit 23 in
        // the sign bit, and the arithmetic right shift sign-extends. For example, bytes 01 00 80
        // give 0x800001, which is -8388607.
        const std::int32_t v = static_cast<std::int32_t>((p[0] | (p[1] << 8) | (p[2] << 16)) << 8) >> 8;
        EXPECT_EQ(v, c.expected) << "type " << c.type << " index " << c.index;
    }
}

TEST(WaveSynth, StereoIsInterleavedChannelAFirst)
{
    stWaveSettings s = Mono(ZV_WAVE_SQUARE, 1200.0);
    s.wChannels = 2;
    // The fields are type, frequency, amplitude, duty and phase.
    s.channel[1] = {ZV_WAVE_SINE, 1200.0, 0.5, 0.5, 90.0};   // B: half amplitude, cosine
    CWaveSynth synth(s);
    const auto v = Samples16(synth, 4);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0], 32767);   // A square high
    EXPECT_EQ(v[1], 16384);   // B at its peak (phase 90), 0.5 * 32767 rounded
}

TEST(WaveSynth, FrameJoinsAreSeamless)
{
    // Generating in uneven pieces gives the very same samples as one block, for
    // every type, with a frequency that does not divide the rate.
    for (std::uint16_t type = ZV_WAVE_SINE; type <= ZV_WAVE_NOISE; ++type) {
        stWaveSettings s = Mono(type, 997.3, 44100);
        s.wChannels = 2;
        s.channel[1] = {type, 3.1, 0.7, 0.3, 45.0};
        CWaveSynth whole(s), pieces(s);
        const auto all = Samples16(whole, 10000);
        std::vector<std::int16_t> joined;
        // 1 + 4409 + 4410 + 1180 = 10000, the same count as the single block. The sizes fall on
        // both sides of 4410, a tenth of a second at 44100 Hz.
        for (std::size_t n : {1u, 4409u, 4410u, 1180u}) {
            const auto part = Samples16(pieces, n);
            joined.insert(joined.end(), part.begin(), part.end());
        }
        EXPECT_EQ(joined, all) << "type " << type;
    }
}

TEST(WaveSynth, SineStaysOnItsFormulaOverAnHourOfFrames)
{
    // After an hour at 48 kHz the carried position still matches the exact phase.
    CWaveSynth synth(Mono(ZV_WAVE_SINE, 1000.0));
    std::vector<double> v(4800);
    // 36000 × 4800 = 172800000 samples, which is 3600 s at 48000 Hz. At 48 samples per 1000 Hz
    // period that is 3600000 whole periods, so the next 48 samples must start again at phase zero.
    for (int k = 0; k < 36000; ++k)
        synth.GenerateValues(v.data(), 4800);
    synth.GenerateValues(v.data(), 48);
    for (int i = 0; i < 48; ++i)
        EXPECT_NEAR(v[i], std::sin(2 * std::numbers::pi * i / 48.0), 1e-6) << i;
}

TEST(WaveSynth, PhaseShiftsTheStart)
{
    struct Case { double phase; double expected; };
    // Phase is in degrees, and the first sample is sin(phase). 450 wraps to 90, -90 to 270, and 30
    // gives 0.5.
    const Case cases[] = {{90, 1.0}, {180, 0.0}, {270, -1.0}, {-90, -1.0}, {450, 1.0}, {30, 0.5}};
    for (const Case& c : cases) {
        stWaveSettings s = Mono(ZV_WAVE_SINE, 1000.0);
        s.channel[0].dPhase = c.phase;
        CWaveSynth synth(s);
        double v = 0;
        synth.GenerateValues(&v, 1);
        EXPECT_NEAR(v, c.expected, 1e-12) << "phase " << c.phase;
    }
}

TEST(WaveSynth, CalibrationScalesTheAmplitudeAsTheScopeDoes)
{
    struct Case { double amplitude; double dB; double expectedPeak; };
    // The effective amplitude is amplitude × 10^(dB/20), capped at 1. For example, 0.05 at 10 dB
    // gives 0.05 × 3.162 ≈ 0.158.
    const Case cases[] = {
        {0.5, 0.0, 0.5},
        {0.05, 20.0, 0.5},               // 10^(20/20) = 10
        {0.05, 10.0, 0.05 * std::sqrt(10.0)},   // an amplitude ratio, not a power ratio
        {0.5, -20.0, 0.05},
        {0.5, 3.0, 0.5 * std::pow(10.0, 0.15)},
        {0.5, 20.0, 1.0},                // 5 would be past full scale
        {1.0, 30.0, 1.0},
    };
    for (const Case& c : cases) {
        stWaveSettings s = Mono(ZV_WAVE_SQUARE, 1000.0);
        s.channel[0].dAmplitude = c.amplitude;
        s.dCalibration = c.dB;
        EXPECT_NEAR(EffectiveAmplitude(s, 0), c.expectedPeak, 1e-12);
        CWaveSynth synth(s);
        const auto v = Samples16(synth, 1);
        // The square's first sample is high, so it equals the effective amplitude × 32767,
        // rounded.
        EXPECT_EQ(v[0], std::lround(c.expectedPeak * 32767)) << c.amplitude << " at " << c.dB << " dB";
    }
}

TEST(WaveSynth, NoiseHasZeroMeanAndUniformRms)
{
    stWaveSettings s = Mono(ZV_WAVE_NOISE, 0.0);
    s.channel[0].dAmplitude = 0.6;
    CWaveSynth synth(s);
    const std::size_t n = 200000;
    std::vector<double> v(n);
    synth.GenerateValues(v.data(), n);
    double sum = 0, sq = 0, lo = 1, hi = -1;
    for (double x : v) {
        sum += x;
        sq += x * x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    const double mean = sum / n, rms = std::sqrt(sq / n);
    // Uniform in [-A, A): mean 0 (standard error A/sqrt(3n) ~ 0.0008), RMS A/sqrt(3).
    EXPECT_NEAR(mean, 0.0, 0.005);
    EXPECT_NEAR(rms, 0.6 / std::sqrt(3.0), 0.005);
    EXPECT_GE(lo, -0.6);
    EXPECT_LT(hi, 0.6);
    // These bounds show the values nearly fill the range.
    EXPECT_LT(lo, -0.59);
    EXPECT_GT(hi, 0.59);
    // Neighbours are uncorrelated.
    double lag = 0;
    for (std::size_t i = 1; i < n; ++i)
        lag += v[i] * v[i - 1];
    // The lag-1 autocorrelation, normalised by the mean square, should be close to 0.
    EXPECT_NEAR(lag / (n - 1) / (sq / n), 0.0, 0.02);
}

TEST(WaveSynth, NoiseIsReproducibleAndTheChannelsDiffer)
{
    stWaveSettings s = Mono(ZV_WAVE_NOISE, 0.0);
    s.wChannels = 2;
    s.channel[1].wType = ZV_WAVE_NOISE;
    CWaveSynth a(s), b(s);
    const auto va = Samples16(a, 1000), vb = Samples16(b, 1000);
    EXPECT_EQ(va, vb) << "same settings, same noise";
    int same = 0;
    // i steps over interleaved A/B pairs and counts the pairs where both channels hold the same
    // value.
    for (std::size_t i = 0; i + 1 < va.size(); i += 2)
        same += va[i] == va[i + 1];
    EXPECT_LT(same, 10) << "A and B are separate streams";
    a.Reset();
    EXPECT_EQ(Samples16(a, 1000), va) << "Reset starts the same noise again";
}

// spoil breaks one field, and refused says whether this is an error or a clamp. check examines the
// corrected copy.
struct BadCase {
    const char* what;
    void (*spoil)(stWaveSettings&);
    bool refused;
    void (*check)(const stWaveSettings&);
};

class BadValues : public testing::TestWithParam<BadCase> {};

// CheckWaveSettings returns a corrected copy. Refusals go to errors, and clamps go to notes. Each
// case must produce exactly one message.
TEST_P(BadValues, AreClampedOrRefusedWithAMessage)
{
    const BadCase& c = GetParam();
    stWaveSettings s = Mono(ZV_WAVE_SINE, 1000.0);
    c.spoil(s);
    stWaveCheck check;
    const stWaveSettings out = CheckWaveSettings(s, check);
    EXPECT_EQ(!check.Ok(), c.refused) << c.what;
    EXPECT_EQ(check.errors.size() + check.notes.size(), 1u) << c.what;
    const std::string& message = check.Ok() ? check.notes.at(0) : check.errors.at(0);
    EXPECT_FALSE(message.empty());
    c.check(out);
    // Whatever came in, what is generated stays within full scale.
    CWaveSynth synth(s);
    std::vector<double> v(2000);
    synth.GenerateValues(v.data(), 1000);
    for (double x : v)
        ASSERT_TRUE(std::isfinite(x) && std::fabs(x) <= 1.0) << c.what;
}

// Finite values out of range are clamped with a note, for example 30000 Hz becomes 48000 / 2 =
// 24000. Negative, NaN, infinite or unknown values are refused and replaced, for example with 1000
// Hz, amplitude 0, OFF, 44100 Hz, 16 bits or 2 channels.
INSTANTIATE_TEST_SUITE_P(Table, BadValues, testing::Values(
    BadCase{"frequency above rate/2", [](stWaveSettings& s) { s.channel[0].dFrequency = 30000; }, false,
            [](const stWaveSettings& s) { EXPECT_EQ(s.channel[0].dFrequency, 24000.0); }},
    BadCase{"negative frequency", [](stWaveSettings& s) { s.channel[0].dFrequency = -5; }, true,
            [](const stWaveSettings& s) { EXPECT_EQ(s.channel[0].dFrequency, 1000.0); }},
    BadCase{"frequency NaN", [](stWaveSettings& s) { s.channel[0].dFrequency = NAN; }, true,
            [](const stWaveSettings& s) { EXPECT_EQ(s.channel[0].dFrequency, 1000.0); }},
    BadCase{"negative amplitude", [](stWaveSettings& s) { s.channel[0].dAmplitude = -0.5; }, true,
            [](const stWaveSettings& s) { EXPECT_EQ(s.channel[0].dAmplitude, 0.0); }},
    BadCase{"amplitude above full scale", [](stWaveSettings& s) { s.channel[0].dAmplitude = 3; }, false,
            [](const stWaveSettings& s) { EXPECT_EQ(s.channel[0].dAmplitude, 1.0); }},
    BadCase{"infinite amplitude", [](stWaveSettings& s) { s.channel[0].dAmplitude = INFINITY; }, true,
            [](const stWaveSettings& s) { EXPECT_EQ(s.channel[0].dAmplitude, 0.0); }},
    BadCase{"unknown type", [](stWaveSettings& s) { s.channel[0].wType = 9; }, true,
            [](const stWaveSettings& s) { EXPECT_EQ(s.channel[0].wType, ZV_WAVE_OFF); }},
    BadCase{"duty above 1", [](stWaveSettings& s) { s.channel[0].dDuty = 1.5; }, false,
            [](const stWaveSettings& s) { EXPECT_EQ(s.channel[0].dDuty, 1.0); }},
    BadCase{"negative duty", [](stWaveSettings& s) { s.channel[0].dDuty = -0.1; }, false,
            [](const stWaveSettings& s) { EXPECT_EQ(s.channel[0].dDuty, 0.0); }},
    BadCase{"phase NaN", [](stWaveSettings& s) { s.channel[0].dPhase = NAN; }, true,
            [](const stWaveSettings& s) { EXPECT_EQ(s.channel[0].dPhase, 0.0); }},
    BadCase{"rate not offered", [](stWaveSettings& s) { s.dwRate = 12345; }, true,
            [](const stWaveSettings& s) { EXPECT_EQ(s.dwRate, 44100u); }},
    BadCase{"rate zero", [](stWaveSettings& s) { s.dwRate = 0; }, true,
            [](const stWaveSettings& s) { EXPECT_EQ(s.dwRate, 44100u); }},
    BadCase{"32 bits", [](stWaveSettings& s) { s.wBits = 32; }, true,
            [](const stWaveSettings& s) { EXPECT_EQ(s.wBits, 16); }},
    BadCase{"three channels", [](stWaveSettings& s) { s.wChannels = 3; }, true,
            [](const stWaveSettings& s) { EXPECT_EQ(s.wChannels, 2); }},
    BadCase{"calibration NaN", [](stWaveSettings& s) { s.dCalibration = NAN; }, true,
            [](const stWaveSettings& s) { EXPECT_EQ(s.dCalibration, 0.0); }}));

TEST(WaveSynth, TenthsAddUpToTheRate)
{
    for (std::uint32_t rate : GeneratorRates()) {
        std::size_t total = 0;
        for (std::uint64_t k = 0; k < 10; ++k) {
            const std::size_t n = CWaveSynth::FramesInTenth(rate, k);
            // Each tenth holds rate / 10 or one more. At 11025 Hz that is 1102 or 1103, and ten
            // tenths add up to exactly 11025.
            EXPECT_TRUE(n == rate / 10 || n == rate / 10 + 1) << rate;
            total += n;
        }
        EXPECT_EQ(total, rate) << rate;
    }
    // Deep into a run the sum is still exact.
    std::size_t total = 0;
    // Index 360000 is an hour's worth of tenths. The split still adds up to exactly the rate
    // there.
    for (std::uint64_t k = 360000; k < 360010; ++k)
        total += CWaveSynth::FramesInTenth(11025, k);
    EXPECT_EQ(total, 11025u);
}

} // namespace
