// The spectrum display's mapping of series onto pixels, its axes and labels,
// and what the renderer's layers hold after drawing.
#include "SAGeometry.h"
#include "SARenderer.h"
#include "SpectrumPara.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {
using namespace zvsa;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct PixelCase {
    double width, centre, expected;
    const char* why;
};

class PixelValueWeights : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PixelValueWeights, WeighsTheSamplesByTheirCover)
{
    const double s[] = {1, 2, 4, 8, 16};
    const PixelCase c = GetParam();
    EXPECT_NEAR(PixelValue(s, 5, c.width, c.centre), c.expected, 1e-12) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PixelValueWeights,
    ::testing::Values(
        PixelCase{1, 2, (0.5 * 2 + 4 + 0.5 * 8) / 2, "both edges cut halfway"},
        PixelCase{2, 2, (2 + 4 + 8) / 3.0, "edges on whole positions count fully"},
        PixelCase{0.5, 1.25, (2 + 0.5 * 4) / 1.5, "only the upper edge cut"},
        PixelCase{2, 0, (1 + 2) / 2.0, "lower edge clipped to the first sample"},
        PixelCase{2, 4.5, (0.5 * 8 + 16) / 1.5, "upper edge clipped to the last sample"},
        PixelCase{0.2, 3, (0.1 * 4 + 8 + 0.1 * 16) / 1.2, "narrow: neighbours by 1 - their distance"}));

TEST(PixelValue, NothingOutsideTheSeriesAndNotANumberInside)
{
    const double s[] = {1, 2, kNaN, 8};
    EXPECT_TRUE(std::isnan(PixelValue(s, 4, 1, 2))) << "a joined value that is not a number";
    EXPECT_EQ(PixelValue(s, 4, 1, 0.25), (1 + 0.75 * 2) / 1.75) << "lower edge clipped at 0";
    // A zoom below 1 would centre columns before the series' start: no reads there.
    EXPECT_TRUE(std::isnan(PixelValue(s, 4, 2, -5)));
    EXPECT_TRUE(std::isnan(PixelValue(s, 4, 2, 9)));
    EXPECT_TRUE(std::isnan(PixelValue(s, 0, 2, 0)));
}

TEST(ColumnMapping, LogarithmicAxisRunsFromOneHertzToTheZoomedEdge)
{
    const int count = 2048, pw = 1220;
    const std::uint32_t rate = 44100;
    for (double zoom : {1.0, 2.0, 7.5}) {
        const ColumnMapping m = MapColumns(count, pw, ZV_PLOT_LOGFREQ, rate, zoom, ZV_COORD_HLOG);
        ASSERT_TRUE(m.logarithmic);
        const double hzPerBin = rate / 2.0 / count;
        EXPECT_NEAR(m.Position(0) * hzPerBin, 1.0, 1e-9) << "column 0 shows 1 Hz";
        EXPECT_NEAR(m.Position(pw) * hzPerBin, rate / 2.0 / zoom, 1e-6) << "zoom " << zoom;
    }
    // Without the mode bit (correlations) the H-Logarithmic setting changes nothing.
    EXPECT_FALSE(MapColumns(count, pw, ZV_PLOT_CENTRED, rate, 1, ZV_COORD_HLOG).logarithmic);
}

TEST(ColumnMapping, CentredZoomKeepsTheMiddleInTheMiddle)
{
    const int count = 8192, pw = 1000;
    const ColumnMapping m = MapColumns(count, pw, ZV_PLOT_CENTRED | ZV_PLOT_BIPOLAR, 44100, 10, 0);
    EXPECT_NEAR(m.Position(pw / 2), count / 2.0, 1e-9);
    EXPECT_NEAR(m.Position(pw) - m.Position(0), count / 10.0, 1e-9) << "a tenth of the lags";
}

struct RowCase {
    double value;
    int modes;
    double yZoom;
    int ph;
    int expected;
    const char* why;
};

class Rows : public ::testing::TestWithParam<RowCase> {};

TEST_P(Rows, ValueLandsOnItsRow)
{
    const RowCase c = GetParam();
    EXPECT_EQ(RowOf(c.value, c.ph, VerticalDivisor(c.modes), c.yZoom), c.expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rows,
    ::testing::Values(
        RowCase{0, 0, 1, 572, 584, "0 on the bottom grid line"},
        RowCase{0, ZV_PLOT_BIPOLAR, 1, 572, 298, "0 in the middle"},
        RowCase{1, 0, 1, 572, 12, "one unit spans the plot"},
        // Level scale: trunc(PH (0.35 - 0.17 yZoom)) + 12.
        RowCase{0.17, ZV_PLOT_LEVEL, 1, 572, static_cast<int>(572 * (0.35 - 0.17)) + 12,
                "amplitude 1 (0 dB) on the level scale"},
        RowCase{0.17, ZV_PLOT_LEVEL, 2, 572, static_cast<int>(572 * (0.35 - 0.34)) + 12,
                "doubled gain"},
        RowCase{0, ZV_PLOT_LEVEL, 1, 572, static_cast<int>(572 * 0.35) + 12,
                "level 0 at 0.35 of the height"}));

TEST(Rows, HugeValuesStayInsideTheIntegerRange)
{
    for (double v : {1e300, -1e300, std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        const int y = RowOf(v, 500, 1, 1000);
        EXPECT_GE(y, -2000 + 12);
        EXPECT_LE(y, 4000 + 12);
    }
}

TEST(NiceValue, OneSignificantDigitWithSign)
{
    EXPECT_EQ(NiceValue(1084.4), 1000);
    EXPECT_EQ(NiceValue(0.004568), 0.005);
    EXPECT_EQ(NiceValue(-26), -30);
    EXPECT_EQ(NiceValue(0), 0);
}

stSpectrumPara Para(int type, int coordinate = 0, double xZoom = 1, double yZoom = 1,
                    int point = 4096)
{
    stSpectrumPara p;
    p.SetDefaults();
    p.bySType = static_cast<std::uint8_t>(type);
    p.byCoordinate = static_cast<std::uint8_t>(coordinate);
    p.fXZoom = xZoom;
    p.fYZoom = yZoom;
    p.nPoint = point;
    return p;
}

TEST(HorizontalAxis, LogarithmicLinesFor22050Hz)
{
    const int pw = 1220;
    const auto lines = HorizontalAxis(Para(ZV_STYPE_AMS, ZV_COORD_HLOG), 44100, pw);
    // 20000, 10000, then nine lines in each decade down to 1 Hz.
    ASSERT_EQ(lines.size(), 2u + 9 * 4);
    QStringList labels;
    for (const AxisLine& l : lines)
        if (!l.label.isEmpty())
            labels << l.label;
    EXPECT_EQ(labels, (QStringList{"20kHz", "10kHz", "1kHz", "100Hz", "10Hz", "1Hz"}));
    const double ppd = pw / std::log10(22050.0);
    EXPECT_EQ(lines[0].x, static_cast<int>(std::log10(20000.0) * ppd + 30));
    EXPECT_EQ(lines[1].x, static_cast<int>(4 * ppd + 30));
    EXPECT_EQ(lines[2].x, static_cast<int>(std::log10(9000.0) * ppd + 30));
    EXPECT_EQ(lines.back().x, 30) << "1 Hz at the plot's left edge";
}

TEST(HorizontalAxis, LogarithmicFirstLineIsTheLeadingDigitOfTheZoomedEdge)
{
    const auto lines = HorizontalAxis(Para(ZV_STYPE_PHS, ZV_COORD_HLOG, 3), 48000, 800);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].label, "8kHz") << "24000 / 3";
}

TEST(HorizontalAxis, LinearStepsOfANiceSize)
{
    const auto lines = HorizontalAxis(Para(ZV_STYPE_AMS), 44100, 1220);
    // step nice(60 / 1220 * 22050) = 1000 Hz, 55.3 pixels apart, up to 22 kHz.
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0].x, 30);
    EXPECT_EQ(lines[0].label, "0Hz");
    EXPECT_EQ(lines[1].label, "1kHz");
    EXPECT_EQ(lines[1].x, static_cast<int>(1220 * 1000 / 44100.0 * 2 + 30));
    EXPECT_EQ(lines.back().label, "22kHz");
    EXPECT_LE(lines.back().x, 30 + 1220);
}

TEST(HorizontalAxis, TimeAxisHasZeroInTheMiddleForCorrelations)
{
    const int pw = 1220;
    for (int type : {ZV_STYPE_ACF, ZV_STYPE_CCF}) {
        const auto lines = HorizontalAxis(Para(type), 44100, pw);
        // Lags -4096 .. 4096 over the plot: step nice(60 / 1220 * 8192 / 44100) = 9 ms
        auto zero = std::find_if(lines.begin(), lines.end(),
                                 [](const AxisLine& l) { return l.label == "0s"; });
        ASSERT_NE(zero, lines.end());
        EXPECT_NEAR(zero->x, 30 + pw / 2, 1);
        EXPECT_EQ((zero + 1)->label, "9ms");
        EXPECT_EQ((zero - 1)->label, "-9ms");
        // 9 ms is 396.9 lags of the 8192 the plot width shows.
        EXPECT_NEAR((zero + 1)->x - zero->x, 396.9 / 8192 * pw, 1);
    }
    const auto ipr = HorizontalAxis(Para(ZV_STYPE_IPR), 44100, pw);
    ASSERT_GE(ipr.size(), 2u);
    EXPECT_EQ(ipr[0].x, 30);
    EXPECT_EQ(ipr[0].label, "0s") << "the impulse response starts at the left edge";
    // The first 2048 samples over the plot: step nice(60 / 1220 * 2048 / 44100) = 2 ms.
    EXPECT_EQ(ipr[1].label, "2ms");
    EXPECT_NEAR(ipr[1].x - 30, 88.2 / 2048 * pw, 1);
    // The horizontal-logarithmic bit does not touch the time axis.
    const auto acfLog = HorizontalAxis(Para(ZV_STYPE_ACF, ZV_COORD_HLOG), 44100, pw);
    const auto acfLin = HorizontalAxis(Para(ZV_STYPE_ACF), 44100, pw);
    ASSERT_EQ(acfLog.size(), acfLin.size());
    for (std::size_t i = 0; i < acfLog.size(); ++i)
        EXPECT_EQ(acfLog[i].x, acfLin[i].x);
}

TEST(HorizontalAxis, DegenerateInputsDrawNoLines)
{
    EXPECT_TRUE(HorizontalAxis(Para(ZV_STYPE_AMS), 0, 1220).empty());
    EXPECT_TRUE(HorizontalAxis(Para(ZV_STYPE_AMS), 44100, 0).empty());
    EXPECT_TRUE(HorizontalAxis(Para(ZV_STYPE_AMS, ZV_COORD_HLOG), 2, 1220).empty());
    EXPECT_TRUE(HorizontalAxis(Para(9), 44100, 1220).empty()) << "unknown type";
}

TEST(VerticalAxis, LevelScaleCarriesDecibels)
{
    // The analysis plots log10(a) / 2 + 0.17 for an amplitude a: row 7 (0.35 of
    // the height, plotted value 0) is a = 10^-0.34, -6.8 dB; each line is 2 dB.
    const auto rows = VerticalAxis(Para(ZV_STYPE_AMS, ZV_COORD_VLOG), 572);
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_EQ(rows[7].left, "-6.8dB");
    EXPECT_EQ(rows[7].y, 7 * 572 / 20 + 12);
    EXPECT_EQ(rows[0].left, "7.2dB");
    EXPECT_EQ(rows[20].left, "-32.8dB");
    EXPECT_TRUE(rows[0].right.isEmpty());
    // Zoomed out ten times: 20 dB a line.
    EXPECT_EQ(VerticalAxis(Para(ZV_STYPE_AMS, ZV_COORD_VLOG, 1, 0.1), 572)[7].left, "-6.8dB");
    EXPECT_EQ(VerticalAxis(Para(ZV_STYPE_AMS, ZV_COORD_VLOG, 1, 0.1), 572)[8].left, "-26.8dB");
}

// On the level scale an amplitude a plotted by the analysis lands on the row
// its label names: 20 log10(a) dB.
TEST(VerticalAxis, LevelLabelsReadDecibelsOfTheAmplitude)
{
    const int ph = 572;
    for (double zoom : {1.0, 0.25}) {
        const auto rows = VerticalAxis(Para(ZV_STYPE_AMS, ZV_COORD_VLOG, 1, zoom), ph);
        for (int w : {0, 7, 12, 20}) {
            const double dB = rows[w].left.chopped(2).toDouble();
            const double plotted = std::log10(std::pow(10.0, dB / 20)) / 2 + 0.17;
            EXPECT_NEAR(RowOf(plotted, ph, VerticalDivisor(ZV_PLOT_LEVEL), zoom), rows[w].y, 1)
                << zoom << " " << rows[w].left.toStdString();
        }
    }
}

// A label reads the value the trace has on its line: a trace of value v lies on
// row RowOf(v), whichever channels are shown.
TEST(VerticalAxis, LabelsReadThePlottedValue)
{
    struct Case {
        int type;
        double yZoom;
        int modeBits;        // how the analysis plots it
        double scale;        // label units per plotted unit
    } cases[] = {
        {ZV_STYPE_AMS, 1, 0, 1},
        {ZV_STYPE_AMS, 4, 0, 1},
        {ZV_STYPE_PHS, 1, ZV_PLOT_BIPOLAR, 360},    // phase in cycles, labels in degrees
        {ZV_STYPE_PHS, 2, ZV_PLOT_BIPOLAR, 360},
        {ZV_STYPE_ACF, 1, ZV_PLOT_BIPOLAR | ZV_PLOT_CENTRED, 1},
        {ZV_STYPE_CCF, 3, ZV_PLOT_BIPOLAR | ZV_PLOT_CENTRED, 1},
    };
    const int ph = 572;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " zoom " << c.yZoom);
        const auto rows = VerticalAxis(Para(c.type, 0, 1, c.yZoom), ph);
        for (int w : {0, 5, 13, 20}) {
            const double label = rows[w].left.toDouble();
            // A label is rounded to its last decimal: that much, in rows, plus one.
            const qsizetype point = rows[w].left.indexOf(QLatin1Char('.'));
            const int decimals = point < 0 ? 0 : static_cast<int>(rows[w].left.size() - point - 1);
            const double rounding = 0.5 * std::pow(10.0, -decimals) / c.scale * c.yZoom * ph;
            EXPECT_NEAR(RowOf(label / c.scale, ph, VerticalDivisor(c.modeBits), c.yZoom), rows[w].y,
                        1 + rounding)
                << rows[w].left.toStdString();
        }
    }
}

TEST(VerticalAxis, LeftLabelsByTypeAndZoom)
{
    struct Case {
        int type;
        double yZoom;
        const char* top;
        const char* bottom;
    } cases[] = {
        {ZV_STYPE_AMS, 1, "1.00", "0.00"},        // lines 0.05 apart
        {ZV_STYPE_PHS, 1, "180", "-180"},         // degrees, bipolar, 18 apart
        {ZV_STYPE_CCF, 1, "0.50", "-0.50"},
        {ZV_STYPE_AMS, 3, "0.333", "0.000"},      // 1/60 apart: two significant digits
        {ZV_STYPE_AMS, 100, "0.0100", "0.0000"},  // 0.0005 apart: four decimals
        {ZV_STYPE_AMS, 1000, "0.00100", "0.00000"},
    };
    for (const Case& c : cases) {
        const auto rows = VerticalAxis(Para(c.type, 0, 1, c.yZoom), 572);
        EXPECT_EQ(rows.front().left, c.top) << c.type << " " << c.yZoom;
        EXPECT_EQ(rows.back().left, c.bottom) << c.type << " " << c.yZoom;
    }
}

TEST(VerticalAxis, GainAndPhaseHasPhaseLabelsOnTheRight)
{
    const auto rows = VerticalAxis(Para(ZV_STYPE_GAP), 572);
    EXPECT_EQ(rows[0].right, "180");
    EXPECT_EQ(rows[10].right, "0");
    EXPECT_EQ(rows[20].right, "-180");
    EXPECT_EQ(rows[0].left, "1.00");
    EXPECT_EQ(rows[20].left, "0.00");
}

// At Point 8388608 the correlations plot only the lags of the block that has
// arrived: the axis spans that block, not 2 x Point.
TEST(HorizontalAxis, TimeAxisFollowsTheBlockAnalysed)
{
    stSpectrumPara para = Para(ZV_STYPE_ACF);
    para.nPoint = 8388608;
    const auto full = HorizontalAxis(para, 44100, 1220);
    const auto block = HorizontalAxis(para, 44100, 1220, 4096);
    const auto expected = HorizontalAxis(Para(ZV_STYPE_ACF), 44100, 1220);   // Point 4096
    ASSERT_FALSE(block.empty());
    ASSERT_EQ(block.size(), expected.size());
    for (std::size_t i = 0; i < block.size(); ++i) {
        EXPECT_EQ(block[i].x, expected[i].x);
        EXPECT_EQ(block[i].label, expected[i].label);
    }
    EXPECT_NE(full.back().label, block.back().label);
}

// The renderer's layers: what PlotSeries leaves in the handed-over layer.
struct Drawn : ::testing::Test {
    stSpectrumPara para = Para(ZV_STYPE_AMS);
    CSARenderer r;
    static constexpr int W = 660, H = 428;   // PW 600, PH 400
    void Draw(const std::vector<double>& s, int modes, int channel = 0)
    {
        r.BeginAnalysis(&para, 44100, 2);
        r.ClearLayer(channel);
        r.PlotSeries(channel, s.data(), static_cast<int>(s.size()), modes, -1);
        ASSERT_TRUE(r.Publish());
    }
    // Rows of the painted pixels in a column, top first.
    std::vector<int> Painted(int channel, int x)
    {
        const QImage img = r.ShownLayer(channel);
        std::vector<int> rows;
        for (int y = 0; y < img.height(); ++y)
            if (qAlpha(img.pixel(x, y)) != 0)
                rows.push_back(y);
        return rows;
    }
    void SetUp() override { r.Resize(W, H, para.crBackg); }
};

TEST_F(Drawn, NotANumberBreaksTheTrace)
{
    std::vector<double> s(600, 0.5);   // one value per column
    for (int i = 200; i < 260; ++i)
        s[i] = kNaN;
    s[300] = 0.9;
    // Columns that show the largest value: each shows its own value, and the
    // gap is exactly the columns of the non-numbers.
    Draw(s, 0);
    EXPECT_EQ(Painted(0, 30 + 199).front(), RowOf(0.5, 400, 1, 1));
    EXPECT_TRUE(Painted(0, 30 + 200).empty());
    EXPECT_TRUE(Painted(0, 30 + 259).empty());
    EXPECT_EQ(Painted(0, 30 + 300).front(), RowOf(0.9, 400, 1, 1));
    // Averaging columns (the panel's choice) weigh what their edges cut.
    para.byColumns = ZV_COLUMNS_AVERAGE;
    Draw(s, 0);
    const int y = RowOf(0.5, 400, 1, 1);
    EXPECT_EQ(Painted(0, 30 + 100), (std::vector<int>{y}));
    // Columns 199 and 260 touch a non-number with their edges; 261 starts the
    // new stroke.
    for (int x = 30 + 199; x <= 30 + 260; ++x)
        EXPECT_TRUE(Painted(0, x).empty()) << "column " << x - 30;
    EXPECT_EQ(Painted(0, 30 + 261), (std::vector<int>{y})) << "a new stroke after the gap";
    // Column 300 averages 0.5 / 2 + 0.9 + 0.5 / 2 over a width of 2.
    EXPECT_EQ(Painted(0, 30 + 300).front(), RowOf(0.7, 400, 1, 1));
    EXPECT_EQ(qRed(r.ShownLayer(0).pixel(30 + 100, y)), 255) << "channel 0 in crLine1";
}

TEST_F(Drawn, LogarithmicColumnOfAKnownFrequency)
{
    para.byCoordinate = ZV_COORD_HLOG;
    const int count = 8192;   // bins of 22050 / 8192 Hz
    std::vector<double> s(count, 0.0);
    const int bin = static_cast<int>(std::lround(1000.0 / (22050.0 / count)));
    s[bin] = 1.0;
    Draw(s, ZV_PLOT_LOGFREQ);
    int topColumn = -1, topRow = H;
    for (int x = 30; x < 630; ++x) {
        const auto rows = Painted(0, x);
        if (!rows.empty() && rows.front() < topRow) {
            topRow = rows.front();
            topColumn = x;
        }
    }
    const double expected = 30 + 600 * std::log10(bin * 22050.0 / count) / std::log10(22050.0);
    EXPECT_NEAR(topColumn, expected, 1.5);
}

// The time axis and the trace agree: a correlation peak at a lag of +50 ms is
// drawn where the axis reads 50 ms, and the impulse response's peak at 10 ms
// where it reads 10 ms.
TEST_F(Drawn, TimeAxisMatchesTheLagsOfTheTrace)
{
    struct Case {
        int type, modes, count, peakIndex;
        double seconds;
    } cases[] = {
        {ZV_STYPE_ACF, ZV_PLOT_CENTRED | ZV_PLOT_BIPOLAR, 8192, 4096 + 2205, 0.05},
        {ZV_STYPE_CCF, ZV_PLOT_CENTRED | ZV_PLOT_BIPOLAR, 8192, 4096 - 441, -0.01},
        {ZV_STYPE_IPR, ZV_PLOT_BIPOLAR, 2048, 441, 0.01},
    };
    for (const Case& c : cases) {
        para = Para(c.type);
        std::vector<double> s(static_cast<std::size_t>(c.count), 0.0);
        for (int i = -6; i <= 6; ++i)
            s[static_cast<std::size_t>(c.peakIndex + i)] = 1.0;   // wide enough to survive averaging
        Draw(s, c.modes);
        // The middle of the columns drawn at the top (the peak may span two).
        int first = -1, last = -1, top = H;
        for (int x = 30; x < 630; ++x) {
            const auto rows = Painted(0, x);
            if (!rows.empty() && rows.front() < top) {
                top = rows.front();
                first = last = x;
            } else if (!rows.empty() && rows.front() == top) {
                last = x;
            }
        }
        const double column = (first + last) / 2.0;
        const auto lines = HorizontalAxis(para, 44100, 600);
        ASSERT_GE(lines.size(), 2u);
        // Where the axis puts `seconds`, from two labelled lines' positions.
        auto value = [](const AxisLine& l) {
            const double number = l.label.left(l.label.size() - (l.label.endsWith("ms") ? 2 : 1)).toDouble();
            return l.label.endsWith("ms") ? number / 1000 : number;
        };
        const double v0 = value(lines[0]), v1 = value(lines[1]);
        const double x = lines[0].x + (c.seconds - v0) / (v1 - v0) * (lines[1].x - lines[0].x);
        EXPECT_NEAR(column, x, 3) << "type " << c.type;
    }
}

TEST_F(Drawn, BlackLineColourDrawsNothing)
{
    para.crLine1 = 0;
    Draw(std::vector<double>(600, 0.5), 0);
    const QImage img = r.ShownLayer(0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(qAlpha(img.pixel(x, y)), 0);
}

TEST_F(Drawn, LayersOfAnOldSizeAreNotHandedOver)
{
    r.BeginAnalysis(&para, 44100, 2);
    r.ClearLayer(0);
    std::vector<double> s(600, 0.5);
    r.PlotSeries(0, s.data(), 600, 0, -1);
    r.Resize(400, 300, para.crBackg);   // the window changed size meanwhile
    EXPECT_FALSE(r.Publish());
    EXPECT_EQ(r.ShownLayer(0).size(), QSize(400, 300));
}

TEST_F(Drawn, BackgroundLabelsUseTheContrastColour)
{
    // Default background (230, 230, 250): black axis labels; black: white ones.
    for (COLORREF bg : {ZvRGB(230, 230, 250), ZvRGB(0, 0, 0)}) {
        para.crBackg = bg;
        para.crGrid = bg;   // only the labels differ from the background
        r.Resize(W, H, bg);
        r.DrawBackground(para, 44100, 0);
        const QImage img = r.Background();
        // Text is smoothed: look for a pixel close to the expected colour.
        const int expected = bg == 0 ? 255 : 0;
        bool found = false;
        for (int y = H - 14; y < H && !found; ++y)
            for (int x = 40; x < W - 40 && !found; ++x) {
                const QRgb p = img.pixel(x, y);
                found = std::abs(qRed(p) - expected) < 40 && std::abs(qGreen(p) - expected) < 40
                    && std::abs(qBlue(p) - expected) < 40;
            }
        EXPECT_TRUE(found) << "background " << bg;
    }
}

} // namespace

// Side labels stay in their margins, whatever the scale: with the grid in the
// background colour nothing but labels differs from it, and no pixel of the
// plot next to the margins does.
TEST_F(Drawn, SideLabelsFitTheirMargins)
{
    struct Case {
        int type, coordinate;
        double yZoom;
    } cases[] = {
        {ZV_STYPE_AMS, ZV_COORD_VLOG, 1},     {ZV_STYPE_AMS, ZV_COORD_VLOG, 0.01},
        {ZV_STYPE_AMS, ZV_COORD_VLOG, 0.001}, {ZV_STYPE_PHS, 0, 1},
        {ZV_STYPE_GAP, 0, 1},                 {ZV_STYPE_AMS, 0, 1000},
        {ZV_STYPE_CCF, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.coordinate << " " << c.yZoom);
        para = Para(c.type, c.coordinate, 1, c.yZoom);
        para.crGrid = para.crBackg;
        r.Resize(W, H, para.crBackg);
        r.DrawBackground(para, 44100, 0);
        const QImage img = r.Background();
        const QRgb bg = img.pixel(W / 2, H / 2);
        bool leftLabels = false;
        for (int y = 0; y < H - 16; ++y) {
            for (int x = 0; x < 30; ++x)
                leftLabels = leftLabels || img.pixel(x, y) != bg;
            for (int x = 30; x < W - 30; ++x)
                ASSERT_EQ(img.pixel(x, y), bg) << "a label runs into the plot at " << x << "," << y;
        }
        EXPECT_TRUE(leftLabels);
    }
}
