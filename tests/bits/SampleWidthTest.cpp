// One signal at 8, 16 and 24 bits through every consumer: the sample codec, the
// generator's synthesiser, the oscilloscope's readout and the analyzer's level.
// A -1 dBFS sine must read the same at every width.
#include "../analyzer/TestFrames.h"
#include "../scope/ScopeFrames.h"
#include "Channel.h"
#include "PcmSample.h"
#include "ScopeCore.h"
#include "ScopeSignal.h"
#include "WaveSynth.h"
#include "WindowFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(PcmSample, RoundTripTable)
{
    struct Case {
        int bits;
        std::int64_t in;    // written
        std::int32_t out;   // read back
        const char* bytes;  // as stored, low byte first
        const char* why;
    } cases[] = {
        {8, 128, 128, "\x80", "8-bit zero"},
        {8, 300, 255, "\xff", "clamped at the top"},
        {8, -5, 0, "\x00", "clamped at the bottom"},
        {16, -2, -2, "\xfe\xff", "sign of 16 bits"},
        {16, 40000, 32767, "\xff\x7f", "16-bit clamp"},
        {24, 8388607, 8388607, "\xff\xff\x7f", "24-bit top"},
        {24, -8388608, -8388608, "\x00\x00\x80", "24-bit bottom, sign from the third byte"},
        {24, -1, -1, "\xff\xff\xff", "minus one sign-extends"},
        {24, 0x123456, 0x123456, "\x56\x34\x12", "three bytes, low first"},
        {24, 9000000, 8388607, "\xff\xff\x7f", "24-bit clamp"},
        {24, -9000000, -8388608, "\x00\x00\x80", "24-bit clamp below"},
    };
    for (const Case& c : cases) {
        char buf[4] = {'\x5a', '\x5a', '\x5a', '\x5a'};
        ZvWriteSample(buf, c.bits, c.in);
        const int n = c.bits / 8;
        EXPECT_EQ(std::string(buf, n), std::string(c.bytes, n)) << c.why;
        EXPECT_EQ(buf[n], '\x5a') << c.why << ": wrote past the sample";
        EXPECT_EQ(ZvReadSample(buf, c.bits), c.out) << c.why;
    }
}

TEST(PcmSample, FullScaleIsTheSameFractionAtEveryWidth)
{
    EXPECT_DOUBLE_EQ(ZvSampleFraction(0, 8), -0.5);
    EXPECT_DOUBLE_EQ(ZvSampleFraction(-32768, 16), -0.5);
    EXPECT_DOUBLE_EQ(ZvSampleFraction(-8388608, 24), -0.5);
    EXPECT_DOUBLE_EQ(ZvSampleFraction(192, 8), 0.25);
    EXPECT_DOUBLE_EQ(ZvSampleFraction(16384, 16), 0.25);
    EXPECT_DOUBLE_EQ(ZvSampleFraction(4194304, 24), 0.25);
    EXPECT_FALSE(ZvSampleBitsValid(32));
    EXPECT_FALSE(ZvSampleBitsValid(12));
}

// A frame of the generator's own samples: a sine of the given peak (1 = full
// scale) on every channel, `frames` sample frames.
std::unique_ptr<stDataFrame> GeneratorFrame(int bits, int channels, double peak, std::int32_t freq,
                                            std::uint32_t rate, std::size_t frames)
{
    stWaveSettings s;
    s.dwRate = rate;
    s.wBits = static_cast<std::uint16_t>(bits);
    s.wChannels = static_cast<std::uint16_t>(channels);
    for (int c = 0; c < 2; ++c) {
        s.channel[c].wType = ZV_WAVE_SINE;
        s.channel[c].dFrequency = freq;
        s.channel[c].dAmplitude = peak;
    }
    stWaveCheck check;
    CheckWaveSettings(s, check);
    EXPECT_TRUE(check.Ok()) << bits;
    CWaveSynth synth(s);
    std::vector<std::uint8_t> bytes(frames * synth.BytesPerFrame());
    synth.Generate(bytes.data(), frames);
    return zvtest::MakeFrame(bytes.data(), bytes.size(), bits, channels, rate);
}

struct Width {
    int bits;
    double tolMv;   // the readout's tolerance: 1.5 steps of the width (at 8 bits the
                    // generator's 127 per unit against the full 128 also counts)
    double tolDb;
};

class EveryWidth : public testing::TestWithParam<Width> {};

// -1 dBFS: a peak of 10^(-1/20) of full scale. Full scale reads 500 mV, so the
// sine's maximum reads 445.6 mV and its RMS 315.1 mV.
constexpr double kPeak = 0.8912509381337456;

TEST_P(EveryWidth, GeneratorSamplesHaveTheWidthsPeak)
{
    const Width& w = GetParam();
    // A quarter period of 1 kHz at 48 kHz is 12 samples: sample 12 is the crest.
    auto f = GeneratorFrame(w.bits, 1, 1.0, 1000, 48000, 48);
    const int crest = ZvReadSample(f->hdr.lpData + 12 * (w.bits / 8), w.bits);
    EXPECT_EQ(crest, w.bits == 8 ? 255 : ZvSamplePeak(w.bits));
    const int trough = ZvReadSample(f->hdr.lpData + 36 * (w.bits / 8), w.bits);
    EXPECT_EQ(trough, w.bits == 8 ? 1 : -ZvSamplePeak(w.bits));
}

stReadout ScopeReadout(int bits, int channel)
{
    CScopeCore core{false};
    core.Resize(700, 428);
    core.SetEnabled(true);
    auto f = GeneratorFrame(bits, 2, kPeak, 1000, 48000, 4800);
    EXPECT_TRUE(core.Intake(*f));
    EXPECT_TRUE(core.ProcessPending());
    return core.Readout(channel);
}

// The readout window need not hold whole periods, so the RMS and mean are
// compared with those of the 24-bit frame; the crest is known outright.
TEST_P(EveryWidth, ScopeReadsTheSameMillivolts)
{
    const Width& w = GetParam();
    for (int ch = 0; ch < 2; ++ch) {
        const stReadout ref = ScopeReadout(24, ch);
        const stReadout r = ScopeReadout(w.bits, ch);
        ASSERT_TRUE(r.valid && ref.valid) << w.bits << " bits, channel " << ch;
        EXPECT_EQ(r.start, ref.start);
        EXPECT_EQ(r.count, ref.count);
        EXPECT_NEAR(r.max * 1000.0, 500.0 * kPeak, w.tolMv) << w.bits;
        EXPECT_NEAR(r.min * 1000.0, -500.0 * kPeak, w.tolMv) << w.bits;
        EXPECT_NEAR(r.rms * 1000.0, 500.0 * kPeak / std::sqrt(2.0), 1.0 + w.tolMv) << w.bits;
        EXPECT_NEAR(r.rms * 1000.0, ref.rms * 1000.0, w.tolMv) << w.bits;
        EXPECT_NEAR(r.mean * 1000.0, ref.mean * 1000.0, w.tolMv) << w.bits;
    }
}

TEST_P(EveryWidth, AnalyzerReadsTheSameLevel)
{
    const Width& w = GetParam();
    // 1500 Hz at 48 kHz: 128 whole periods in 4096 points, one exact bin.
    const int n = 4096;
    auto f = GeneratorFrame(w.bits, 2, kPeak, 1500, 48000, 2 * n);
    zvtest::Analysis a(ZV_STYPE_AMS, n, ZV_WINDOW_RECTWIN);
    a.Run(*f);
    ASSERT_EQ(a.drew[0], 1) << w.bits;
    ASSERT_EQ(a.drew[1], 1) << w.bits;
    // A full-scale sine (peak 0.5 of the normalised scale) sits at sqrt(N) / 4 in its bin.
    const double fullScale = std::sqrt(double(n)) / 4.0;
    for (int ch = 0; ch < 2; ++ch) {
        const auto& s = a.Series(ch);
        ASSERT_GT(s.size(), 128u);
        const double dB = 20.0 * std::log10(s[128] / fullScale);
        EXPECT_NEAR(dB, -1.0, w.tolDb) << w.bits << " bits, channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Bits, EveryWidth,
                         testing::Values(Width{8, 6.0, 0.15}, Width{16, 0.02, 0.001},
                                         Width{24, 0.0001, 0.00001}),
                         [](const auto& info) { return std::to_string(info.param.bits); });

// 24 bits keep what 16 bits lose: a tone 120 dB below a -1 dBFS one.
TEST(SampleWidth, TwentyFourBitsKeepATone120DbDown)
{
    const int n = 65536;
    const std::uint32_t rate = 48000;
    // Bins 1000 and 3001 of 65536: exact, and not harmonics of each other.
    const double loud = kPeak, quiet = std::pow(10.0, -120.0 / 20.0);
    std::vector<char> bytes(static_cast<std::size_t>(n) * 2 * 3);
    for (int i = 0; i < 2 * n; ++i) {
        const double v = loud * std::sin(2 * zvtest::kPi * 1000.0 * i / n) +
                         quiet * std::sin(2 * zvtest::kPi * 3001.0 * i / n);
        ZvWriteSample(bytes.data() + 3 * i, 24, std::lround(v * 8388607.0));
    }
    auto f = zvtest::MakeFrame(bytes.data(), bytes.size(), 24, 1, rate);
    zvtest::Analysis a(ZV_STYPE_AMS, n, ZV_WINDOW_RECTWIN);
    a.Run(*f);
    ASSERT_EQ(a.drew[0], 1);
    const auto& s = a.Series(0);
    const double fullScale = std::sqrt(double(n)) / 4.0;
    EXPECT_NEAR(20.0 * std::log10(s[1000] / fullScale), -1.0, 0.001);
    EXPECT_NEAR(20.0 * std::log10(s[3001] / fullScale), -120.0, 1.0);
}

} // namespace

// The oscilloscope's readout strip needs fonts: a GUI application, offscreen.
int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
