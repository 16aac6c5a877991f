// What stays inside the plot, on real pixels: traces, holds and references
// beyond the axis' range stop at the plot's edge instead of running over the
// labels; the distortion figures take a band of their own above the plot, so a
// trace reaching the top stays visible; and a zoomed or panned linear
// frequency axis labels round frequencies.
#include "SAGeometry.h"
#include "SAMeasure.h"
#include "SAReference.h"
#include "SARenderer.h"
#include "SpectrumPara.h"
#include "UnitFormat.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
using namespace zvsa;

constexpr int W = 660, H = 428;   // PW 600, PH 400 (without the figures' band)

// Painted pixels of a layer outside a rectangle.
int PaintedOutside(const QImage& layer, const QRect& inside)
{
    int n = 0;
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            n += qAlpha(layer.pixel(x, y)) != 0 && !inside.contains(x, y);
    return n;
}

struct Clip : ::testing::Test {
    stSpectrumPara para;
    CSARenderer r;
    void SetUp() override
    {
        para.SetDefaults();
        r.Resize(W, H, para.crBackg);
    }
};

// Series far beyond the vertical range, as an impulse response's first
// samples or a zoomed spectrum give: the trace and the holds stop at the
// plot's edges (the bottom grid line included), never over the side labels,
// the readout strip or the axis labels below.
TEST_F(Clip, TracesAndHoldsStayInsideThePlot)
{
    const struct {
        const char* name;
        int type, modes;
    } cases[] = {
        {"IPR", ZV_STYPE_IPR, ZV_PLOT_BIPOLAR},
        {"AMS", ZV_STYPE_AMS, ZV_PLOT_LOGFREQ},
        {"CCF", ZV_STYPE_CCF, ZV_PLOT_BIPOLAR | ZV_PLOT_CENTRED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        para.bySType = static_cast<std::uint8_t>(c.type);
        // Alternating far above and far below the range, every value its column.
        std::vector<double> s(600);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = i % 2 ? 40.0 : -40.0;
        r.BeginAnalysis(&para, 44100, 1);
        r.ClearLayer(0);
        r.PlotSeries(0, s.data(), static_cast<int>(s.size()), c.modes, -1);
        r.PlotHold(0, s.data(), static_cast<int>(s.size()), c.modes, -1, false);
        ASSERT_TRUE(r.Publish());
        const QImage layer = r.ShownLayer(0);
        const QRect plot = PlotRect(W, H, para);
        EXPECT_EQ(plot, QRect(kPlotLeft, kPlotTop, 600, 401));
        EXPECT_EQ(PaintedOutside(layer, plot), 0);
        // Drawn up to both edges inside.
        EXPECT_NE(qAlpha(layer.pixel(kPlotLeft + 300, plot.top())), 0);
        EXPECT_NE(qAlpha(layer.pixel(kPlotLeft + 300, plot.bottom())), 0);
    }
}

// A reference is drawn into the background, where the labels are: beyond the
// range it must not paint over them either.
TEST_F(Clip, ReferencesStayInsideThePlot)
{
    para.bySType = ZV_STYPE_IPR;
    r.DrawBackground(para, 48000, 1024);
    const QImage plain = r.Background();
    stSAReference ref;
    ref.set.type = ZV_STYPE_IPR;
    ref.set.rate = 48000;
    stSATrace t;
    t.modeBits = ZV_PLOT_BIPOLAR;
    t.values.resize(512);
    for (std::size_t i = 0; i < t.values.size(); ++i)
        t.values[i] = i % 2 ? 30.0 : -30.0;
    ref.set.traces.push_back(t);
    EXPECT_EQ(r.DrawReferences(para, 48000, 1024, {ref}, true), 0);
    const QImage drawn = r.Background();
    const QRect plot = PlotRect(W, H, para);
    int outside = 0, inside = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (drawn.pixel(x, y) != plain.pixel(x, y))
                ++(plot.contains(x, y) ? inside : outside);
    EXPECT_GT(inside, 1000) << "the reference is drawn";
    EXPECT_EQ(outside, 0) << "labels and margins untouched";
}

// The figures of the amplitude spectrum: a band of two lines between the
// readout strip and the plot. A trace at the top of the level axis shows in
// the composed picture with the figures on, and the grid moves down with it.
TEST(FiguresBand, FiguresNeverCoverATrace)
{
    stSpectrumPara para;
    para.SetDefaults();
    para.bySType = ZV_STYPE_AMS;
    para.byCoordinate = ZV_COORD_VLOG;
    para.byUnit = ZV_UNIT_DBFS;
    para.fDbTop = 0;
    para.fDbRange = 120;
    para.byMeasure = 1;
    para.crLine1 = ZvRGB(255, 0, 0);
    para.crLine2 = ZvRGB(0, 160, 0);
    const int modes = ZV_PLOT_LOGFREQ | ZV_PLOT_LEVEL | ZV_PLOT_DBFS;
    CSARenderer r;
    r.Resize(W, H, para.crBackg);
    r.DrawBackground(para, 44100, 1200);
    const QRect plot = PlotRect(W, H, para);
    EXPECT_EQ(plot.top(), kPlotTop + 2 * kFiguresLine);
    EXPECT_EQ(plot.height(), 400 - 2 * kFiguresLine + 1);
    // The grid's first line stands on the moved top.
    EXPECT_EQ(VerticalAxis(para, PlotHeight(H, para)).front().y, plot.top());

    // A flat 0 dBFS trace (level 0.17) on both channels, and long figures lines.
    std::vector<double> s(600, 0.17);
    stMeasureResult m;
    m.valid = true;
    m.f0 = 1000;
    m.level_dbfs = -0.01;
    m.thd_db = -60;
    m.thd_pct = 0.1;
    m.thdn_db = -59.9;
    m.sinad_db = 59.9;
    m.enob = 9.66;
    m.snr_db = 84;
    r.BeginAnalysis(&para, 44100, 2);
    for (int c = 0; c < 2; ++c) {
        r.ClearLayer(c);
        r.PlotSeries(c, s.data(), static_cast<int>(s.size()), modes, -1);
        r.ShowFigures(c, &m);
    }
    ASSERT_TRUE(r.Publish());
    ASSERT_FALSE(r.ShownFigures().isNull());
    QImage picture(W, H, QImage::Format_RGB32);
    {
        QPainter p(&picture);
        r.Compose(p, true);
    }
    const int row = DrawingOf(para, 44100, 600, 600, PlotHeight(H, para), modes).Row(0.17);
    EXPECT_EQ(row, plot.top()) << "0 dBFS is the top line";
    // Channel 1's trace is composed over channel 0's: the whole top row shows it.
    int shown = 0;
    for (int x = kPlotLeft; x < kPlotLeft + 600; ++x)
        shown += picture.pixelColor(x, row) == QColor(0, 160, 0);
    EXPECT_EQ(shown, 600) << "the figures cover none of the trace";
    // And the figures are there, above the plot: both lines' colours in the band.
    int red = 0, green = 0;
    for (int y = kStripHeight; y < plot.top(); ++y)
        for (int x = kPlotLeft; x < W; ++x) {
            const QColor c = picture.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 80;
            green += c.green() > 120 && c.red() < 80;
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(green, 50);

    // Figures off: the specified geometry.
    para.byMeasure = 0;
    EXPECT_EQ(PlotRect(W, H, para), QRect(kPlotLeft, kPlotTop, 600, 401));
    para.byMeasure = 1;
    para.bySType = ZV_STYPE_PHS;
    EXPECT_EQ(PlotRect(W, H, para).top(), kPlotTop) << "figures belong to the amplitude spectrum";
}

// On a screen of two device pixels per logical one, the held trace and the
// figures' band take the display's logical size like the trace: the hold's
// peak stands in its own column, the band spans the display.
TEST(FiguresBand, HoldsAndFiguresAtTwoDevicePixels)
{
    stSpectrumPara para;
    para.SetDefaults();
    para.bySType = ZV_STYPE_AMS;
    para.byMeasure = 1;
    CSARenderer r;
    r.Resize(W, H, para.crBackg, 2.0);
    std::vector<double> hold(600, 0.2);
    hold[450] = 0.9;
    stMeasureResult m;
    m.valid = true;
    r.BeginAnalysis(&para, 44100, 1);
    r.ClearLayer(0);
    r.PlotHold(0, hold.data(), 600, ZV_PLOT_LOGFREQ, -1, false);
    r.ShowFigures(0, &m);
    ASSERT_TRUE(r.Publish());
    const QImage layer = r.ShownLayer(0);
    ASSERT_EQ(layer.width(), 2 * W);
    // The topmost painted device pixel is the hold's peak.
    int peakX = -1;
    for (int y = 0; y < layer.height() && peakX < 0; ++y)
        for (int x = 0; x < layer.width(); ++x)
            if (qAlpha(layer.pixel(x, y)) > 128) {
                peakX = x;
                break;
            }
    EXPECT_NEAR(peakX / 2.0, kPlotLeft + 450, 1.5);
    const QImage band = r.ShownFigures();
    EXPECT_EQ(band.deviceIndependentSize().toSize(), QSize(W - kPlotLeft, 2 * kFiguresLine));
    EXPECT_EQ(band.devicePixelRatio(), 2.0);
}

// A zoomed linear frequency axis, panned anywhere, labels multiples of a step
// of 1, 2 or 5 times a power of ten (1.9 kHz, 2 kHz, 2.1 kHz rather than
// 1.89 kHz, 1.98 kHz), its lines at least the unzoomed 60 pixels apart.
TEST(ZoomedAxis, LinearLabelsAreRoundFrequencies)
{
    stSpectrumPara para;
    para.SetDefaults();
    para.bySType = ZV_STYPE_AMS;
    para.byCoordinate = 0;
    const struct {
        double zoom, left;
        double step;
    } cases[] = {
        {22050.0 / 900.0, 1850, 100},    // 90 Hz a line asked for
        {22050.0 / 2000.0, 9000, 200},   // exactly 200 Hz
        {7.3, 3333, 500},                // 302 Hz
        {64.0, 12345, 50},               // 34 Hz
    };
    for (const auto& c : cases) {
        para.fXZoom = c.zoom;
        para.fXPan = PanFor(para, 44100, 600, c.zoom, 0, c.left);
        const double raw = 60.0 / 600 * 22050 / c.zoom;
        const double step = RoundStep(raw);
        EXPECT_DOUBLE_EQ(step, c.step);
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " from " << c.left << " Hz, step " << step);
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9
                    || std::fabs(mantissa - 5) < 1e-9);
        EXPECT_GE(step, raw * (1 - 1e-9));
        const auto lines = HorizontalAxis(para, 44100, 600);
        ASSERT_GE(lines.size(), 3u);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            // The frequency the line stands at is a multiple of the step.
            const double f = FrequencyAt(para, 44100, 600, lines[k].x - kPlotLeft);
            const double multiple = std::round(f / step) * step;
            EXPECT_NEAR(f, multiple, 22050 / c.zoom / 600 * 1.01) << lines[k].label.toStdString();
            EXPECT_EQ(lines[k].label, FormatEngineering(multiple, "Hz"));
            if (k > 0) {
                EXPECT_GE(lines[k].x - lines[k - 1].x, 59);
            }
        }
    }
}

TEST(ZoomedAxis, RoundStepTable)
{
    const struct {
        double x, step;
    } cases[] = {{90, 100}, {100, 100}, {101, 200}, {199.9, 200}, {201, 500}, {499, 500},
                 {501, 1000}, {0.0123, 0.02}, {3.4e4, 5e4}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundStep(c.x), c.step) << c.x;
    EXPECT_EQ(RoundStep(0), 0);
    EXPECT_EQ(RoundStep(-5), 0);
    EXPECT_EQ(RoundStep(std::nan("")), 0);
}

} // namespace
