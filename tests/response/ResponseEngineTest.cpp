// The response engine on devices constructed in software, where the true
// magnitude, phase, delay and second harmonic are known by construction.
#include "ConstructedDevice.h"
#include "ResponseAnalysis.h"
#include "SweepSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

constexpr double kRate = 48000;

stSweepSpec ShortSweep(double seconds = 2.0, std::uint32_t rate = 48000)
{
    stSweepSpec s;
    s.dF1 = 20;
    s.dF2 = DefaultSweepF2(rate);
    s.dSeconds = seconds;
    s.dwRate = rate;
    s.dLevelDb = -12;
    s.dTailSeconds = 0.5;
    return s;
}

double WrapDeg(double d)
{
    while (d > 180)
        d -= 360;
    while (d <= -180)
        d += 360;
    return d;
}

class DeviceTable : public ::testing::TestWithParam<stDevice> {};

TEST_P(DeviceTable, MagnitudePhaseDelayAndSecondHarmonicMatchTheConstruction)
{
    const stDevice& d = GetParam();
    const stSweepSpec spec = ShortSweep();
    const std::vector<double> sweep = MakeSweep(spec);
    const std::vector<double> rec = d.Play(sweep);
    stResponseRequest q;
    q.spec = spec;
    q.reference = &sweep;
    q.recording = &rec;
    stResponseResult r;
    const stResponseOutcome o = AnalyseResponse(q, r);
    ASSERT_EQ(o.outcome, eResponseOutcome::Ok) << o.message;
    EXPECT_NEAR(static_cast<double>(r.llDelaySamples), static_cast<double>(d.PeakLag()), 1.0);
    EXPECT_NEAR(r.dDelayMs, 1000.0 * r.llDelaySamples / kRate, 1e-9);
    ASSERT_FALSE(r.points.empty());
    EXPECT_NEAR(r.points.front().dFrequency, 20.0, 1e-9);
    EXPECT_LE(r.points.back().dFrequency, spec.dF2);
    EXPECT_GT(r.points.back().dFrequency, spec.dF2 / std::exp2(1.0 / 48));
    const double peak = std::pow(10.0, spec.dLevelDb / 20.0);
    double worstMag = 0, worstPhase = 0, worstH2 = 0;
    for (const stResponsePoint& p : r.points) {
        const double f = p.dFrequency;
        if (f >= 40 && f <= 10000)
            worstMag = std::max(worstMag, std::fabs(p.dMagnitudeDb - d.MagnitudeDb(f, kRate)));
        if (f >= 100 && f <= 10000 && r.llDelaySamples == d.PeakLag())
            worstPhase = std::max(worstPhase, std::fabs(WrapDeg(p.dPhaseDeg - d.PhaseDeg(f, kRate))));
        if (d.square > 0 && f >= 100 && f <= 5000)
            worstH2 = std::max(worstH2, std::fabs(p.dHarmonicDb[0] - d.H2Db(f, kRate, peak)));
        // No harmonic exists above what the sweep reaches.
        if (2 * f > spec.dF2 * 1.0001) {
            EXPECT_TRUE(std::isnan(p.dHarmonicDb[0])) << f;
        }
    }
    EXPECT_LT(worstMag, 0.1) << d.name;
    EXPECT_LT(worstPhase, 2.0) << d.name;
    EXPECT_LT(worstH2, 1.0) << d.name;
    if (d.noise == 0 && d.square == 0) {
        EXPECT_GT(r.dSnrDb, 90.0) << d.name;
    }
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
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

}  // namespace
