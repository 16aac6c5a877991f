// The response engine on devices constructed in software, where the true
// magnitude, phase, delay and second harmonic are known by construction.
#include "ConstructedDevice.h"
#include "ResponseAnalysis.h"
#include "SweepSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

// The sample rate of ShortSweep's default shape and of every device below that is built without a
// rate of its own.
constexpr double kRate = 48000;

// The shape most tests use: 20 Hz up to the rate's default top (20 kHz at 48 kHz), at -12 dB,
// followed by half a second of silence.
stSweepShape ShortSweep(double seconds = 2.0, std::uint32_t rate = 48000)
{
    stSweepShape s;
    s.dF1 = 20;
    s.dF2 = DefaultSweepF2(rate);
    s.dSeconds = seconds;
    s.dwRate = rate;
    s.dLevelDb = -12;
    s.dTailSeconds = 0.5;
    return s;
}

// Folds an angle into (-180, 180] by whole turns: 370 gives 10, -190 gives 170, and -180 becomes
// 180.
double WrapDeg(double d)
{
    while (d > 180)
        d -= 360;
    while (d <= -180)
        d += 360;
    return d;
}

// Runs the test below once for each device in the Devices list.
class DeviceTable : public ::testing::TestWithParam<stDevice> {};

TEST_P(DeviceTable, MagnitudePhaseDelayAndSecondHarmonicMatchTheConstruction)
{
    const stDevice& d = GetParam();
    const stSweepShape shape = ShortSweep();
    // The device plays the sweep directly, and the sweep itself serves as the reference.
    const std::vector<double> sweep = MakeSweep(shape);
    const std::vector<double> rec = d.Play(sweep);
    stResponseRequest q;
    q.shape = shape;
    q.reference = &sweep;
    q.recording = &rec;
    stResponseResult r;
    // AnalyseResponse fills r and returns an outcome with a message; r holds a result only when
    // the outcome is Ok.
    const stResponseOutcome o = AnalyseResponse(q, r);
    ASSERT_EQ(o.outcome, eResponseOutcome::Ok) << o.message;
    EXPECT_NEAR(static_cast<double>(r.llDelaySamples), static_cast<double>(d.PeakLag()), 1.0);
    // Delay in ms must be exactly the sample delay over the rate; 37 samples, for example, is
    // 0.7708 ms.
    EXPECT_NEAR(r.dDelayMs, 1000.0 * r.llDelaySamples / kRate, 1e-9);
    ASSERT_FALSE(r.points.empty());
    // The grid starts exactly at F1, and its last point lies within 1/48 octave below F2, which
    // means above 20000 / 2^(1/48), about 19712 Hz.
    EXPECT_NEAR(r.points.front().dFrequency, 20.0, 1e-9);
    EXPECT_LE(r.points.back().dFrequency, shape.dF2);
    EXPECT_GT(r.points.back().dFrequency, shape.dF2 / std::exp2(1.0 / 48));
    // The sweep's peak amplitude, 10^(-12/20) ≈ 0.251, which H2Db needs to predict the second
    // harmonic.
    const double peak = std::pow(10.0, shape.dLevelDb / 20.0);
    double worstMag = 0, worstPhase = 0, worstH2 = 0;
    for (const stResponsePoint& p : r.points) {
        const double f = p.dFrequency;
        if (f >= 40 && f <= 10000)
            worstMag = std::max(worstMag, std::fabs(p.dMagnitudeDb - d.MagnitudeDb(f, kRate)));
        // Like the command-line test, phase is compared only when the delay is exactly right,
        // since one sample off adds 75° at 10 kHz.
        if (f >= 100 && f <= 10000 && r.llDelaySamples == d.PeakLag())
            worstPhase = std::max(worstPhase, std::fabs(WrapDeg(p.dPhaseDeg - d.PhaseDeg(f, kRate))));
        // Only devices with a square-law term are compared on H2, which dHarmonicDb[0] holds.
        if (d.square > 0 && f >= 100 && f <= 5000)
            worstH2 = std::max(worstH2, std::fabs(p.dHarmonicDb[0] - d.H2Db(f, kRate, peak)));
        // No harmonic exists above what the sweep reaches.
        if (2 * f > shape.dF2 * 1.0001) {
            // The 0.0001 slack keeps rounding from requiring NaN where 2f equals F2. At 10000 Hz,
            // 20000 is not above 20002, so that point is not held to NaN.
            EXPECT_TRUE(std::isnan(p.dHarmonicDb[0])) << f;
        }
    }
    EXPECT_LT(worstMag, 0.1) << d.name;
    EXPECT_LT(worstPhase, 2.0) << d.name;
    EXPECT_LT(worstH2, 1.0) << d.name;
    // Only a device with neither noise nor a square-law term is held to a 90 dB impulse SNR.
    if (d.noise == 0 && d.square == 0) {
        EXPECT_GT(r.dSnrDb, 90.0) << d.name;
    }
    // dLevel1kDb must match the construction's magnitude at 1 kHz.
    EXPECT_NEAR(r.dLevel1kDb, d.MagnitudeDb(1000, kRate), 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceTable,
    ::testing::Values(
        // A plain wire: 0 dB, 0 degrees, no delay, a clean impulse.
        stDevice{"wire", {}, 0, 0},
        stDevice{"gain and delay", {}, -6.0, 37},
        stDevice{"peaking 1 kHz +6 dB", stBiquad::Peaking(kRate, 1000, 1.0, 6.0), 0, 100},
        stDevice{"peaking 200 Hz -9 dB, gain", stBiquad::Peaking(kRate, 200, 2.0, -9.0), 3.0, 5},
        stDevice{"low-pass 8 kHz", stBiquad::LowPass(kRate, 8000, 0.707), 0, 12},
        stDevice{"high-pass 60 Hz", stBiquad::HighPass(kRate, 60, 0.707), -3.0, 480},
        // The square-law term puts H2 at 20 log(a |B| A / 2).
        stDevice{"square law", {}, 0, 20, 0.1, 0.0},
        stDevice{"square law after a peak, noise", stBiquad::Peaking(kRate, 2000, 1.0, 4.0), -2.0, 64, 0.05, 1e-4},
        stDevice{"noise", {}, 0, 3, 0, 3e-4}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in test names, so every other
        // character becomes '_': "peaking 1 kHz +6 dB" runs as peaking_1_kHz__6_dB.
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

}  // namespace

namespace {

// Builds a request from the two signals and an optional stop flag. The shape defaults to
// ShortSweep, so a caller whose sweep came from another shape must pass that shape as well.
stResponseOutcome Analyse(const std::vector<double>& ref, const std::vector<double>& rec, stResponseResult& r,
                          const std::atomic<bool>* stop = nullptr, const stSweepShape& shape = ShortSweep())
{
    stResponseRequest q;
    q.shape = shape;
    q.reference = &ref;
    q.recording = &rec;
    q.stop = stop;
    return AnalyseResponse(q, r);
}

// A wire to input A as the reference and the device on B: the sound card's own
// filter and latency drop out, and the delay is B's against A.
TEST(ResponseReference, ChannelAReferenceRemovesTheCardsOwnResponseAndLatency)
{
    const stSweepShape shape = ShortSweep();
    const std::vector<double> sweep = MakeSweep(shape);
    // The card is a 30 Hz high-pass at -1 dB with 2400 samples of latency. The device then adds a
    // 3 kHz peak and 48 samples.
    const stDevice card{"card", stBiquad::HighPass(kRate, 30, 0.6), -1.0, 2400};
    const std::vector<double> a = card.Play(sweep);
    const stDevice device{"device", stBiquad::Peaking(kRate, 3000, 1.5, 5.0), 0.0, 48};
    const std::vector<double> b = device.Play(a);
    stResponseResult r;
    // Using the card's output a as the reference cancels the card, so the delay reads the device's
    // 48 samples rather than 2448.
    ASSERT_EQ(Analyse(a, b, r).outcome, eResponseOutcome::Ok);
    EXPECT_EQ(r.llDelaySamples, device.PeakLag());
    double worst = 0;
    for (const stResponsePoint& p : r.points)
        if (p.dFrequency >= 40 && p.dFrequency <= 10000)
            worst = std::max(worst, std::fabs(p.dMagnitudeDb - device.MagnitudeDb(p.dFrequency, kRate)));
    EXPECT_LT(worst, 0.1);
}

// A rate other than 48 kHz: the grid, the delay and a filter's magnitude at 96 kHz.
TEST(ResponseRates, NinetySixKilohertz)
{
    const stSweepShape shape = ShortSweep(2.0, 96000);
    // At 96 kHz the default top is still 20 kHz.
    EXPECT_DOUBLE_EQ(shape.dF2, 20000.0);
    const std::vector<double> sweep = MakeSweep(shape);
    const stDevice d{"lp", stBiquad::LowPass(96000, 12000, 0.9), 0.0, 250};
    std::vector<double> rec = d.Play(sweep);
    stResponseResult r;
    ASSERT_EQ(Analyse(sweep, rec, r, nullptr, shape).outcome, eResponseOutcome::Ok);
    EXPECT_EQ(r.llDelaySamples, d.PeakLag());
    // 250 samples at 96 kHz are about 2.604 ms.
    EXPECT_NEAR(r.dDelayMs, 1000.0 * d.PeakLag() / 96000.0, 1e-9);
    for (const stResponsePoint& p : r.points) {
        if (p.dFrequency >= 40 && p.dFrequency <= 10000) {
            ASSERT_NEAR(p.dMagnitudeDb, d.MagnitudeDb(p.dFrequency, 96000), 0.1) << p.dFrequency;
        }
    }
}

// Smoothing by 1/3 octave leaves a flat response flat and spreads a narrow
// notch: its deepest point is shallower than unsmoothed.
TEST(ResponseSmoothing, ThirdOctaveKeepsFlatAndFillsANotch)
{
    const stSweepShape shape = ShortSweep();
    const std::vector<double> sweep = MakeSweep(shape);
    // A narrow -20 dB notch at 1 kHz with Q 8, no gain and no delay.
    const stDevice d{"notch", stBiquad::Peaking(kRate, 1000, 8.0, -20.0), 0.0, 0};
    const std::vector<double> rec = d.Play(sweep);
    // Analyses with the given smoothing, returns the lowest magnitude on the grid, and stores in
    // flatWorst the largest distance from 0 dB between 40 and 200 Hz. low starts at 0, so only
    // dips count.
    auto deepest = [&](int smoothing, double& flatWorst) {
        stResponseRequest q;
        q.shape = shape;
        q.reference = &sweep;
        q.recording = &rec;
        q.nSmoothing = smoothing;
        stResponseResult r;
        EXPECT_EQ(AnalyseResponse(q, r).outcome, eResponseOutcome::Ok);
        double low = 0;
        flatWorst = 0;
        for (const stResponsePoint& p : r.points) {
            low = std::min(low, p.dMagnitudeDb);
            if (p.dFrequency >= 40 && p.dFrequency <= 200)   // far from the notch: flat
                flatWorst = std::max(flatWorst, std::fabs(p.dMagnitudeDb));
        }
        return low;
    };
    double flatNone = 0, flatThird = 0;
    const double none = deepest(0, flatNone), third = deepest(3, flatThird);
    EXPECT_NEAR(none, -20.0, 0.2);   // the notch's own depth
    // Smoothing must lift the notch's floor from -20 dB to above -12 dB, while the flat band stays
    // within 0.1 dB.
    EXPECT_GT(third, -12.0);
    EXPECT_LT(flatThird, 0.1);
}

TEST(ResponseFailures, SilentNoisyEmptyAndBadSettingsEndWithAMessage)
{
    const stSweepShape shape = ShortSweep();
    const std::vector<double> sweep = MakeSweep(shape);
    // Each spoiled recording is one second longer than the sweep and its tail.
    std::vector<double> silence(sweep.size() + 48000, 0.0);
    std::vector<double> hiss(sweep.size() + 48000);
    // A fixed seed makes the hiss the same on every run.
    std::mt19937 gen(3);
    std::normal_distribution<double> n(0.0, 0.05);
    for (double& v : hiss)
        v = n(gen);
    // A tone where the sweep should be: loud, but no sweep.
    std::vector<double> tone(sweep.size() + 48000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3 * std::sin(2 * M_PI * 1000.0 * i / kRate);
    struct stCase {
        const char* what;
        const std::vector<double>* ref;
        const std::vector<double>* rec;
        eResponseOutcome outcome;
        const char* words;
    } cases[] = {
        {"silent input", &sweep, &silence, eResponseOutcome::Silent, "silent"},
        {"noise only", &sweep, &hiss, eResponseOutcome::NoSweep, "not in the recording"},
        {"a tone only", &sweep, &tone, eResponseOutcome::NoSweep, "not in the recording"},
        {"silent reference", &silence, &hiss, eResponseOutcome::Silent, "reference"},
    };
    for (const stCase& c : cases) {
        stResponseResult r;
        r.dSnrDb = 12345;   // untouched on failure
        const stResponseOutcome o = Analyse(*c.ref, *c.rec, r);
        EXPECT_EQ(o.outcome, c.outcome) << c.what;
        EXPECT_NE(o.message.find(c.words), std::string::npos) << c.what << ": " << o.message;
        EXPECT_EQ(r.dSnrDb, 12345) << c.what;
    }
    stResponseResult r;
    std::vector<double> empty;
    // An empty recording and an F2 below F1 are both refused as BadInput.
    EXPECT_EQ(Analyse(sweep, empty, r).outcome, eResponseOutcome::BadInput);
    stSweepShape upside = shape;
    upside.dF2 = 10;
    EXPECT_EQ(Analyse(sweep, sweep, r, nullptr, upside).outcome, eResponseOutcome::BadInput);
}

// A stop request set by another thread ends the analysis with Stopped and no result.
TEST(ResponseStop, StopFlagEndsTheAnalysis)
{
    const stSweepShape shape = ShortSweep();
    const std::vector<double> sweep = MakeSweep(shape);
    std::atomic<bool> stop{false};
    // The flag is set from another thread, and join makes that store come before the analysis
    // reads it, so the outcome is Stopped on every run.
    std::thread asker([&stop] { stop.store(true); });
    asker.join();   // the request is in before the analysis starts
    stResponseResult r;
    EXPECT_EQ(Analyse(sweep, sweep, r, &stop).outcome, eResponseOutcome::Stopped);
    EXPECT_TRUE(r.points.empty());
}

TEST(SweepSignal, LevelLengthFadesAndInstantaneousFrequency)
{
    stSweepShape s = ShortSweep(1.0);
    const std::vector<double> x = MakeSweep(s);
    ASSERT_EQ(x.size(), s.TotalFrames());
    // 1 s of sweep plus the 0.5 s tail at 48 kHz makes 72000 frames.
    EXPECT_EQ(s.TotalFrames(), 48000u + 24000u);
    double peak = 0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    // The loudest sample must sit at the shape's -12 dB to within 0.01 dB.
    EXPECT_NEAR(20 * std::log10(peak), -12.0, 0.01);
    // Raised-cosine fades: the first sample and the last of the sweep are 0, the tail silent.
    EXPECT_EQ(x.front(), 0.0);
    // The sweep's last sample before the tail is held to within 1e-12, whereas the first must be
    // exactly 0.
    EXPECT_NEAR(x[s.SweepFrames() - 1], 0.0, 1e-12);
    for (std::size_t i = s.SweepFrames(); i < x.size(); ++i)
        ASSERT_EQ(x[i], 0.0);
    // Harmonic k's impulse response lands L ln k ahead: 1 s / ln(1000) x ln 2 for the second.
    EXPECT_NEAR(s.HarmonicAdvance(2), std::log(2.0) / std::log(20000.0 / 20.0), 1e-12);
}

// The sweep's values from its samples alone (a file without its comment).
TEST(SweepSignal, EstimateFromSamples)
{
    struct stCase {
        double f1, f2, seconds;
        std::uint32_t rate;
    } cases[] = {{20, 20000, 2, 48000}, {50, 10000, 1, 44100}, {10, 40000, 3, 96000}};
    // Three shapes at three rates. Only F1, F2, length and rate are set; the rest stay at the
    // shape's defaults.
    for (const stCase& c : cases) {
        stSweepShape s;
        s.dF1 = c.f1, s.dF2 = c.f2, s.dSeconds = c.seconds, s.dwRate = c.rate;
        const std::vector<double> x = MakeSweep(s);
        stSweepShape e;
        ASSERT_TRUE(EstimateSweepShape(x, c.rate, e)) << c.f1;
        // The estimates may be off by 5% in F1 and F2 and by 10 ms in length.
        EXPECT_NEAR(e.dF1 / c.f1, 1.0, 0.05) << c.f1;
        EXPECT_NEAR(e.dF2 / c.f2, 1.0, 0.05) << c.f1;
        EXPECT_NEAR(e.dSeconds, c.seconds, 0.01) << c.f1;
    }
    std::vector<double> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::sin(2 * M_PI * 440.0 * i / 48000);
    stSweepShape e;
    EXPECT_FALSE(EstimateSweepShape(tone, 48000, e));   // a steady tone does not rise
    // 1000 zero samples are also refused, since they hold nothing to estimate from.
    EXPECT_FALSE(EstimateSweepShape(std::vector<double>(1000, 0.0), 48000, e));
}

TEST(SweepSignal, ShapeTextRoundTripAndChecks)
{
    stSweepShape s;
    // Every value has an exact binary form (31.5, 7.25, -20.5), so the round trip can be checked
    // with EXPECT_EQ.
    s.dF1 = 31.5, s.dF2 = 16000, s.dSeconds = 7.25, s.dwRate = 44100, s.dLevelDb = -20.5, s.dTailSeconds = 2;
    stSweepShape back;
    ASSERT_TRUE(ParseSweepShapeText(SweepShapeText(s), back));
    EXPECT_EQ(back.dF1, s.dF1);
    EXPECT_EQ(back.dF2, s.dF2);
    EXPECT_EQ(back.dSeconds, s.dSeconds);
    EXPECT_EQ(back.dwRate, s.dwRate);
    EXPECT_EQ(back.dLevelDb, s.dLevelDb);
    // Text must begin with the marker word and carry f1, f2 and seconds as numbers; each of these
    // three strings fails one of those demands.
    EXPECT_FALSE(ParseSweepShapeText("ZentaviaSweep f1=20 seconds=3", back));   // no F2
    EXPECT_FALSE(ParseSweepShapeText("something else", back));
    EXPECT_FALSE(ParseSweepShapeText("ZentaviaSweep f1=x f2=1 seconds=1", back));
    struct stBad {
        double f1, f2, seconds, level;
        std::uint32_t rate;
    } bad[] = {{0, 1000, 1, -12, 48000},      {100, 150, 1, -12, 48000}, {20, 30000, 1, -12, 48000},
               {20, 20000, 0.01, -12, 48000}, {20, 20000, 1, 3, 48000},  {20, 2000, 1, -12, 100}};
    // Each bad shape breaks one rule: an F1 of 0, an F2 only 1.5 × F1, an F2 above half the rate,
    // a 10 ms sweep, a positive level, or an F2 above half of a 100 Hz rate.
    for (const stBad& b : bad) {
        stSweepShape t;
        t.dF1 = b.f1, t.dF2 = b.f2, t.dSeconds = b.seconds, t.dLevelDb = b.level, t.dwRate = b.rate;
        EXPECT_FALSE(CheckSweepShape(t).empty()) << b.f1 << " " << b.f2 << " " << b.seconds;
    }
    EXPECT_DOUBLE_EQ(DefaultSweepF2(48000), 20000.0);
    // Below 48 kHz the default top is 0.45 × rate, which is 9922.5 Hz at 22050 Hz.
    EXPECT_DOUBLE_EQ(DefaultSweepF2(22050), 0.45 * 22050);
}

TEST(ResponseResultText, RoundTripAndGarbledRefused)
{
    const stSweepShape shape = ShortSweep();
    const std::vector<double> sweep = MakeSweep(shape);
    // A 500 Hz +3 dB peak, 10 samples late, with a square-law term, so the harmonic columns carry
    // both numbers and NaN.
    const stDevice d{"peak", stBiquad::Peaking(kRate, 500, 1, 3), 0, 10, 0.05};
    const std::vector<double> rec = d.Play(sweep);
    stResponseResult r;
    ASSERT_EQ(Analyse(sweep, rec, r).outcome, eResponseOutcome::Ok);
    const std::string text = ResultText(r);
    stResponseResult back;
    ASSERT_TRUE(ParseResultText(text, back));
    EXPECT_EQ(back.llDelaySamples, r.llDelaySamples);
    EXPECT_EQ(back.points.size(), r.points.size());
    EXPECT_EQ(back.impulse.size(), r.impulse.size());
    EXPECT_NEAR(back.points[100].dMagnitudeDb, r.points[100].dMagnitudeDb, 1e-6);
    EXPECT_TRUE(std::isnan(back.points.back().dHarmonicDb[0]));   // out of reach stays out of reach
    // Writing the parsed result again must give the same text, so the round trip neither loses nor
    // reformats anything.
    EXPECT_EQ(ResultText(back), ResultText(r));
    // Cut short, or a number garbled: refused, the target untouched.
    stResponseResult kept;
    kept.dSnrDb = 1;
    // A failed parse must leave kept unchanged; its dSnrDb of 1 has to survive all three refusals.
    EXPECT_FALSE(ParseResultText(text.substr(0, text.size() / 2), kept));
    std::string garbled = text;
    // Replaces the first character of the number after "snr " with x.
    garbled.replace(garbled.find("snr ") + 4, 1, "x");
    EXPECT_FALSE(ParseResultText(garbled, kept));
    EXPECT_FALSE(ParseResultText("", kept));
    EXPECT_EQ(kept.dSnrDb, 1);
    // 10 samples at 48 kHz are 0.2083 ms, printed as 0.208; the SNR part of the line is not
    // compared.
    EXPECT_EQ(ReadoutLine(r).rfind("channel=A delay_samples=10 delay_ms=0.208 ir_snr_db=", 0), 0u) << ReadoutLine(r);
}

}  // namespace

namespace {

// A wire or a pure delay behind a recording that may hold less than the whole
// sweep, may begin late or may carry silence before it.
struct stPlacement {
    const char* name;
    double silenceBefore;   // seconds of silence ahead of the sweep in the recording (negative: cut off)
    double keepSeconds;     // length of the recording, seconds; 0: the whole sweep, its tail and a second
    eResponseOutcome outcome;
    const char* words;      // in the message, or nullptr for Ok
};

class RecordingPlacement : public ::testing::TestWithParam<stPlacement> {};

TEST_P(RecordingPlacement, WholeSweepsAreMeasuredAndCutOnesRefused)
{
    const stPlacement& c = GetParam();
    const stSweepShape shape = ShortSweep(2.0);   // 2 s and 0.5 s of silence
    const std::vector<double> sweep = MakeSweep(shape);
    // Whole samples of silence before the sweep. A negative value drops that many samples from the
    // sweep's start instead: -0.3 s drops 14400 frames.
    const auto shift = static_cast<long long>(std::llround(c.silenceBefore * kRate));
    std::vector<double> rec;
    // With keepSeconds 0 the recording holds the shift, the whole 2.5 s sweep (120000 frames) and
    // one more second. An offset of 3 s gives 144000 + 120000 + 48000 = 312000 frames.
    const auto length = c.keepSeconds > 0 ? static_cast<std::size_t>(std::llround(c.keepSeconds * kRate))
                                          : static_cast<std::size_t>(shift > 0 ? shift : 0) + sweep.size() + 48000;
    rec.assign(length, 0.0);
    // Copies the shifted sweep, dropping any sample that would fall before index 0 or past the
    // recording's end.
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        const long long at = static_cast<long long>(i) + shift;
        if (at >= 0 && at < static_cast<long long>(rec.size()))
            rec[static_cast<std::size_t>(at)] = sweep[i];
    }
    stResponseResult r;
    r.dSnrDb = 12345;
    const stResponseOutcome o = Analyse(sweep, rec, r);
    ASSERT_EQ(o.outcome, c.outcome) << o.message;
    if (c.words) {
        EXPECT_NE(o.message.find(c.words), std::string::npos) << o.message;
        EXPECT_EQ(r.dSnrDb, 12345) << "no result on failure";
        return;
    }
    // A wire with silence ahead of it reads that silence as its delay; 3 s gives 144000 samples.
    EXPECT_EQ(r.llDelaySamples, shift);
    ASSERT_FALSE(r.points.empty());
    for (const stResponsePoint& p : r.points) {
        // A wire must read 0 dB at every grid point, not only between 40 Hz and 10 kHz.
        ASSERT_NEAR(p.dMagnitudeDb, 0.0, 0.05) << p.dFrequency;
        if (p.dFrequency >= 40 && p.dFrequency <= 10000) {
            ASSERT_NEAR(p.dPhaseDeg, 0.0, 1.0) << p.dFrequency;
        }
    }
}

// The two cuts after the sweep bound the margin needed: a recording ending 0.11 s after the
// sweep's 2 s is measured, while one ending 0.02 s after is refused.
INSTANTIATE_TEST_SUITE_P(
    Recordings, RecordingPlacement,
    ::testing::Values(
        stPlacement{"whole", 0, 0, eResponseOutcome::Ok, nullptr},
        stPlacement{"offset_by_three_seconds", 3.0, 0, eResponseOutcome::Ok, nullptr},
        stPlacement{"offset_and_just_long_enough", 0.5, 0.5 + 2.0 + 0.11, eResponseOutcome::Ok, nullptr},
        stPlacement{"first_20_ms", 0, 0.02, eResponseOutcome::BadInput, "too short"},
        stPlacement{"first_half_second", 0, 0.5, eResponseOutcome::BadInput, "too short"},
        stPlacement{"half_the_sweep", 0, 1.0, eResponseOutcome::BadInput, "too short"},
        stPlacement{"offset_and_cut_in_the_sweep", 1.0, 2.5, eResponseOutcome::BadInput, "ends too early"},
        stPlacement{"offset_and_cut_right_after_it", 0.5, 0.5 + 2.0 + 0.02, eResponseOutcome::BadInput,
                    "ends too early"},
        stPlacement{"began_after_the_sweep", -0.3, 0, eResponseOutcome::BadInput, "start of the sweep is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

// A sample that is not a number, anywhere in either signal, is refused with its place.
TEST(ResponseNonFinite, NanAndInfinityAreRefusedWithTheirPosition)
{
    const stSweepShape shape = ShortSweep();
    const std::vector<double> sweep = MakeSweep(shape);
    const stDevice wire{"wire", {}, 0, 0};
    struct stCase {
        const char* what;
        bool inReference;
        std::size_t at;
        double value;
        const char* words;
    } cases[] = {
        {"NaN in the sweep's middle", false, 50000, std::nan(""), "the recording holds a NaN at sample frame 50000"},
        {"+inf at the first sample", false, 0, INFINITY, "the recording holds an infinite value at sample frame 0 "},
        {"-inf in the silence after", false, 130000, -INFINITY, "infinite value at sample frame 130000"},
        {"NaN in the reference", true, 777, std::nan(""), "the reference holds a NaN at sample frame 777"},
    };
    // The +inf case's words end in a space, so the match requires the frame number to end right
    // after its 0.
    for (const stCase& c : cases) {
        std::vector<double> ref = sweep, rec = wire.Play(sweep);
        (c.inReference ? ref : rec)[c.at] = c.value;
        stResponseResult r;
        r.dSnrDb = 12345;
        const stResponseOutcome o = Analyse(ref, rec, r);
        EXPECT_EQ(o.outcome, eResponseOutcome::BadInput) << c.what;
        EXPECT_NE(o.message.find(c.words), std::string::npos) << c.what << ": " << o.message;
        EXPECT_EQ(r.dSnrDb, 12345) << c.what;
    }
}

// Every band the sweep accepts, narrow ones included: a wire reads no delay,
// no phase and no group delay; a pure delay reads exactly its samples.
struct stBand {
    double f1, f2, seconds;
    int delay;
};

class SweepBands : public ::testing::TestWithParam<stBand> {};

TEST_P(SweepBands, WireAndPureDelayReadExactly)
{
    const stBand& b = GetParam();
    stSweepShape shape = ShortSweep(b.seconds);
    shape.dF1 = b.f1;
    shape.dF2 = b.f2;
    // CheckSweepShape returns an empty string for a valid shape and a message otherwise.
    ASSERT_EQ(CheckSweepShape(shape), "");
    const std::vector<double> sweep = MakeSweep(shape);
    const stDevice d{"delay", {}, 0, b.delay};
    const std::vector<double> rec = d.Play(sweep);
    stResponseResult r;
    const stResponseOutcome o = Analyse(sweep, rec, r, nullptr, shape);
    ASSERT_EQ(o.outcome, eResponseOutcome::Ok) << o.message;
    // The delay must be exact here, not merely within one sample.
    EXPECT_EQ(r.llDelaySamples, b.delay);
    ASSERT_FALSE(r.points.empty());
    double worstMag = 0, worstPhase = 0, worstGroup = 0;
    for (const stResponsePoint& p : r.points) {
        worstMag = std::max(worstMag, std::fabs(p.dMagnitudeDb));
        worstPhase = std::max(worstPhase, std::fabs(p.dPhaseDeg));
        // The group delay as a share of the period: the slope of a phase read
        // over 1/48 octave magnifies its small errors at low frequencies.
        worstGroup = std::max(worstGroup, std::fabs(p.dGroupDelayMs) * p.dFrequency / 1000.0);
    }
    EXPECT_LT(worstMag, 0.05);
    EXPECT_LT(worstPhase, 1.0);
    EXPECT_LT(worstGroup, 0.05);
}

// Narrow bands get 10 s sweeps, and 1 Hz to 100 Hz sits on F1's floor.
INSTANTIATE_TEST_SUITE_P(Bands, SweepBands,
                         ::testing::Values(stBand{20, 200, 10, 0}, stBand{100, 300, 10, 0}, stBand{20, 200, 3, 37},
                                           stBand{100, 300, 3, 37}, stBand{1000, 3000, 2, 5},
                                           stBand{5000, 20000, 2, 0}, stBand{20, 20000, 2, 0}, stBand{1, 100, 10, 0}),
                         [](const auto& info) {
                             char name[64];
                             // %g prints numbers without trailing zeros, so 20, 200, 10 and 0 give
                             // F20_to_200_in_10s_delay_0; any '.' or other mark then becomes '_'.
                             std::snprintf(name, sizeof name, "F%g_to_%g_in_%gs_delay_%d", info.param.f1,
                                           info.param.f2, info.param.seconds, info.param.delay);
                             std::string n = name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

// F1 has a floor and F2 must lie far enough above it for the harmonics'
// windows to be told apart.
TEST(SweepSignal, FrequencyBounds)
{
    struct stCase {
        double f1, f2;
        bool ok;
    } cases[] = {{1e-300, 20000, false}, {0.5, 20000, false}, {1, 20000, true},   {1, 3, true},
                 {100, 200, false},      {100, 299, false},   {100, 300, true},  {20, 20000, true}};
    for (const stCase& c : cases) {
        stSweepShape s;
        s.dF1 = c.f1, s.dF2 = c.f2, s.dSeconds = 2;
        // The message is printed on failure, so a wrong verdict shows which rule the check
        // applied.
        EXPECT_EQ(CheckSweepShape(s).empty(), c.ok) << c.f1 << " " << c.f2 << ": " << CheckSweepShape(s);
    }
}

}  // namespace
