// The analysis channel with averaging, holds and figures on: what reaches the
// output seam, on 16-bit frames of known tones, with a clock the test sets.
#include "TestFrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {
using namespace zvtest;

double g_now = 0.0;
double TestClock()
{
    return g_now;
}

class CFiguresOutput : public CSARecorder {
public:
    void PlotHold(int channel, const double* series, int count, int modeBits, int colourIndex,
                  bool minimum) override
    {
        (minimum ? minHolds : peakHolds).push_back(std::vector<double>(series, series + count));
    }
    void ShowFigures(int channel, const stMeasureResult* r) override
    {
        figures.push_back(r ? *r : stMeasureResult());
        shown.push_back(r != nullptr);
    }
    std::vector<stMeasureResult> figures;
    std::vector<bool> shown;
    std::vector<std::vector<double>> peakHolds, minHolds;
};

// 4096-point blocks at 48 kHz: a tone at bin 85.3 of -6 dBFS plus H2 at -60 dB.
std::unique_ptr<stDataFrame> ToneFrame(double amplitude = 0.5)
{
    std::vector<std::int16_t> a(8192);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double t = static_cast<double>(i) / 48000;
        a[i] = Clip16(32767 * amplitude
                      * (std::sin(2 * kPi * 1000 * t) + 1e-3 * std::sin(2 * kPi * 2000 * t)));
    }
    return Frame16(a);
}

class LiveMeasure : public testing::Test {
protected:
    void SetUp() override
    {
        para.SetDefaults();
        para.byMeasure = 1;
        ch.SetClock(&TestClock);
        g_now = 100.0;
    }
    stSpectrumPara para;
    CFiguresOutput out;
    CSAChannel ch{0, &para, &out};
};

TEST_F(LiveMeasure, FiguresOfA16BitToneAtMostFourTimesASecond)
{
    const auto f = ToneFrame();
    // Blocks every 0.1 s for 2 s: figures at 0, 0.3, 0.6 ... (0.25 s apart at
    // least, the first at once): 7 updates.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(ch.AnalyseFrame(*f, f->hdr.lpData), 1);
        g_now += 0.1;
    }
    ASSERT_EQ(out.figures.size(), 7u);
    const stMeasureResult& r = out.figures.back();
    ASSERT_TRUE(r.valid) << r.problem;
    EXPECT_NEAR(r.f0, 1000.0, 0.01);
    EXPECT_NEAR(r.level_dbfs, 20 * std::log10(0.5), 0.02);
    EXPECT_NEAR(r.thd_db, -60.0, 0.3);
    // 16-bit quantisation: about -98 dBFS of noise over the band.
    EXPECT_LT(r.noise_dbfs, -90.0);
}

TEST_F(LiveMeasure, FiguresDisappearWhenSwitchedOffOrForAnotherType)
{
    const auto f = ToneFrame();
    ch.AnalyseFrame(*f, f->hdr.lpData);
    ASSERT_EQ(out.shown.size(), 1u);
    EXPECT_TRUE(out.shown.back());
    para.bySType = ZV_STYPE_PHS;
    ch.AnalyseFrame(*f, f->hdr.lpData);
    ASSERT_EQ(out.shown.size(), 2u);
    EXPECT_FALSE(out.shown.back());
    para.bySType = ZV_STYPE_AMS;
    g_now += 1;
    ch.AnalyseFrame(*f, f->hdr.lpData);
    EXPECT_TRUE(out.shown.back());
    para.byMeasure = 0;
    ch.AnalyseFrame(*f, f->hdr.lpData);
    EXPECT_FALSE(out.shown.back());
}

TEST_F(LiveMeasure, HoldsFollowTheLevelAndTheResetButton)
{
    para.byMeasure = 0;
    para.byPeakHold = 1;
    para.byMinHold = 1;
    const auto loud = ToneFrame(0.5), soft = ToneFrame(0.125);
    ch.AnalyseFrame(*loud, loud->hdr.lpData);
    ch.AnalyseFrame(*soft, soft->hdr.lpData);
    ASSERT_EQ(out.peakHolds.size(), 2u);
    ASSERT_EQ(out.minHolds.size(), 2u);
    // At the tone's bin the peak keeps the loud block, 12 dB (x 4) above the
    // minimum, which keeps the soft one.
    const auto& peak = out.peakHolds.back();
    const auto& low = out.minHolds.back();
    const std::size_t bin = static_cast<std::size_t>(std::lround(1000.0 * 4096 / 48000));
    EXPECT_NEAR(peak[bin] / low[bin], 4.0, 0.05);
    // Reset: both start from the present block again.
    ++para.dwResetCount;
    ch.AnalyseFrame(*soft, soft->hdr.lpData);
    EXPECT_NEAR(out.peakHolds.back()[bin] / out.minHolds.back()[bin], 1.0, 1e-9);
}

TEST_F(LiveMeasure, ARepeatedBlockIsNotAveragedTwice)
{
    para.byMeasure = 0;
    para.byAvgMode = 3;   // infinite
    const auto loud = ToneFrame(0.5), soft = ToneFrame(0.125);
    const std::size_t bin = static_cast<std::size_t>(std::lround(1000.0 * 4096 / 48000));
    auto shownAtTone = [&] { return out.SeriesOf(0).at(0)->values.at(bin); };
    ch.AnalyseFrame(*loud, loud->hdr.lpData);
    const double loudLevel = shownAtTone();
    ch.AnalyseFrame(*soft, soft->hdr.lpData);
    const double twoBlocks = shownAtTone();
    // The power average of amplitudes 1 and 1/4 (relative): sqrt((1 + 1/16) / 2).
    EXPECT_NEAR(twoBlocks / loudLevel, std::sqrt((1 + 1.0 / 16) / 2), 1e-3);
    // Shown again after a setting changed: still the average of two blocks.
    ch.MarkRepeat();
    ch.AnalyseFrame(*soft, soft->hdr.lpData);
    EXPECT_NEAR(shownAtTone(), twoBlocks, 1e-12);
    // A new block counts.
    ch.AnalyseFrame(*soft, soft->hdr.lpData);
    EXPECT_NEAR(shownAtTone() / loudLevel, std::sqrt((1 + 2.0 / 16) / 3), 1e-3);
}

TEST(LiveCross, AveragedGainOfTwoChannelsIsTheH1Estimate)
{
    // B = A / 2 plus noise of its own: averaged, the gain reads 0.5 at the
    // tone; the coherence there is near 1.
    std::vector<std::int16_t> a(8192), b(8192);
    std::mt19937 gen(2);
    std::normal_distribution<double> noise(0.0, 300.0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double v = 16000 * std::sin(2 * kPi * 1000 * static_cast<double>(i) / 48000);
        a[i] = Clip16(v);
        b[i] = Clip16(v / 2 + noise(gen));
    }
    const auto f = Frame16(a, b);
    for (std::uint8_t type : {ZV_STYPE_GAP, ZV_STYPE_CHF}) {
        stSpectrumPara para;
        para.SetDefaults();
        para.bySType = type;
        para.byAvgMode = 1;
        para.nAvgCount = 4;
        CSARecorder out;
        CSAChannel ch(0, &para, &out);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(ch.AnalyseFrame(*f, f->hdr.lpData), 1);
        const auto series = out.SeriesOf(0);
        ASSERT_FALSE(series.empty());
        const std::vector<double>& v = series[0]->values;
        const std::size_t bin = static_cast<std::size_t>(std::lround(1000.0 * 4096 / 48000));
        if (type == ZV_STYPE_GAP)
            EXPECT_NEAR(v[bin], 0.5, 0.01);
        else
            EXPECT_NEAR(v[bin], 1.0, 0.01);
    }
}

} // namespace
