// How the renderer shows many series values in one pixel column, on real
// pixels: the largest value (spectra), the value of largest magnitude with its
// sign (bipolar series), the phase of the strongest bin, or the average when
// the user chooses it; and the dBFS level axis of the amplitude spectrum.
#include "SAExport.h"
#include "SAGeometry.h"
#include "SARenderer.h"
#include "SpectrumPara.h"
#include "WindowFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {
using namespace zvsa;

struct Columns : ::testing::Test {
    stSpectrumPara para;
    CSARenderer r;
    static constexpr int W = 660, H = 428;   // PW 600, PH 400
    void SetUp() override
    {
        para.SetDefaults();
        r.Resize(W, H, para.crBackg);
    }
    void Draw(const std::vector<double>& s, int modes, const std::vector<double>* weights = nullptr)
    {
        r.BeginAnalysis(&para, 44100, 1);
        r.ClearLayer(0);
        if (weights)
            r.PlotWeighted(0, s.data(), weights->data(), static_cast<int>(s.size()), modes, -1);
        else
            r.PlotSeries(0, s.data(), static_cast<int>(s.size()), modes, -1);
        ASSERT_TRUE(r.Publish());
    }
    // The topmost and lowest painted rows over a range of columns.
    std::pair<int, int> Extent(int x0, int x1) const
    {
        const QImage img = r.ShownLayer(0);
        int top = H, bottom = -1;
        for (int x = x0; x <= x1; ++x)
            for (int y = 0; y < img.height(); ++y)
                if (qAlpha(img.pixel(x, y)) != 0) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return {top, bottom};
    }
    int Row(double v, int modes) const
    {
        double d = 1, z = 1;
        VerticalScale(para, modes, d, z);
        return RowOf(v, 400, d, z);
    }
};

struct ColumnCase {
    int type, modes;
    double floor, peak;   // the series' values: one bin of `peak` among `floor`
    bool weighted;
    const char* why;
};

class ColumnRules : public Columns, public ::testing::WithParamInterface<ColumnCase> {};

// 16384 values on 600 columns (27 a column): one odd value among them is
// drawn at its own row, and averaged away when the user asks for averages.
TEST_P(ColumnRules, OneValueAmongManyIsDrawnAtItsRow)
{
    const ColumnCase c = GetParam();
    para.bySType = static_cast<std::uint8_t>(c.type);
    const int n = 16384, at = 5003;
    std::vector<double> s(n, c.floor), w(n, 1e-3);
    s[at] = c.peak;
    w[at] = 1.0;
    // The column of the odd value and its neighbours.
    const int x = kPlotLeft + static_cast<int>(at * 600.0 / n);
    Draw(s, c.modes, c.weighted ? &w : nullptr);
    const auto [top, bottom] = Extent(x - 2, x + 2);
    const int want = Row(c.peak, c.modes);
    EXPECT_EQ(c.peak > c.floor ? top : bottom, want) << c.why;

    para.byColumns = ZV_COLUMNS_AVERAGE;
    Draw(s, c.modes, c.weighted ? &w : nullptr);
    const auto [avgTop, avgBottom] = Extent(x - 2, x + 2);
    EXPECT_GT(std::abs((c.peak > c.floor ? avgTop : avgBottom) - want), 20)
        << "averaging hides the value: " << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnRules,
    ::testing::Values(
        ColumnCase{ZV_STYPE_AMS, ZV_PLOT_LOGFREQ, 0.01, 0.9, false, "amplitude, linear scale"},
        ColumnCase{ZV_STYPE_AMS, ZV_PLOT_LOGFREQ | ZV_PLOT_LEVEL, 0.02, 0.3, false, "level scale"},
        ColumnCase{ZV_STYPE_ACF, ZV_PLOT_CENTRED | ZV_PLOT_BIPOLAR, 0.01, -0.4, false,
                   "a negative correlation keeps its sign"},
        ColumnCase{ZV_STYPE_PHS, ZV_PLOT_BIPOLAR | ZV_PLOT_LOGFREQ, 0.0, 0.3, true,
                   "the phase of the strongest bin"}));

// Noise phases spread over the whole circle: with the strongest bin's phase
// the columns spread too, rather than clustering near 0 as averages do.
TEST_F(Columns, PhaseColumnsDoNotClusterNearZero)
{
    para.bySType = ZV_STYPE_PHS;
    const int n = 16384;
    std::vector<double> s(n), w(n);
    unsigned x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = ((x >> 8) & 0xFFFF) / 65536.0 - 0.5;   // cycles, -0.5 to 0.5
        x = x * 1103515245u + 12345u;
        w[i] = 1 + ((x >> 8) & 0xFF);
    }
    const int modes = ZV_PLOT_BIPOLAR | ZV_PLOT_LOGFREQ;
    Draw(s, modes, &w);
    const auto [top, bottom] = Extent(kPlotLeft, kPlotLeft + 599);
    EXPECT_LT(top, Row(0.4, modes));
    EXPECT_GT(bottom, Row(-0.4, modes));
}

// The dBFS level axis: labels from the top in the panel's range, and a value
// of -60 dBFS drawn on the line that reads -60 dBFS.
TEST_F(Columns, DbfsAxisLabelsAndRowsAgree)
{
    para.bySType = ZV_STYPE_AMS;
    para.byCoordinate = ZV_COORD_VLOG;
    para.byUnit = ZV_UNIT_DBFS;
    struct Axis {
        double top, range;
    } axes[] = {{0, 120}, {20, 200}, {10, 40}, {0, 100}};
    for (const Axis a : axes) {
        para.fDbTop = a.top;
        para.fDbRange = a.range;
        const auto rows = VerticalAxis(para, 400);
        ASSERT_EQ(rows.size(), 21u);
        EXPECT_TRUE(rows.front().left.endsWith(QStringLiteral("dBFS"))) << rows.front().left.toStdString();
        EXPECT_EQ(rows.front().left.left(rows.front().left.size() - 4).toDouble(), a.top);
        EXPECT_EQ(rows.back().left.left(rows.back().left.size() - 4).toDouble(), a.top - a.range);
        // A level on the axis: v = dB / 40 + 0.17 on the level scale.
        const int modes = ZV_PLOT_LOGFREQ | ZV_PLOT_LEVEL | ZV_PLOT_DBFS;
        for (int w = 0; w <= 20; ++w) {
            const double db = a.top - w * a.range / 20;
            EXPECT_NEAR(Row(db / 40 + 0.17, modes), rows[static_cast<std::size_t>(w)].y, 1)
                << a.top << " " << a.range << " line " << w;
        }
    }
    // Settings out of range keep inside the allowed axis: top +20, range 40.
    para.fDbTop = 90;
    para.fDbRange = 5;
    const auto rows = VerticalAxis(para, 400);
    const auto number = [](const QString& label) { return label.left(label.size() - 4).toDouble(); };
    EXPECT_EQ(number(rows.front().left), 20);
    EXPECT_EQ(number(rows.back().left), -20);
}

// A zoomed and panned frequency axis: 9 to 11 kHz on the linear axis, 50 Hz
// to 11 kHz on the logarithmic one (zoom 100 at most), with the labels where
// the trace's frequencies are drawn.
TEST_F(Columns, PannedFrequencyAxisShowsTheChosenBand)
{
    para.bySType = ZV_STYPE_AMS;
    const int n = 22050;   // 1 Hz a bin at 44100
    struct Case {
        std::uint8_t coordinate;
        double zoom, left, right, peak;
        const char* label;
    } cases[] = {
        {0, 22050.0 / 2000.0, 9000, 11000, 10000, "10kHz"},
        {ZV_COORD_HLOG, 100, 50, 11025, 1000, "1kHz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        para.byCoordinate = c.coordinate;
        para.fXZoom = c.zoom;
        para.fXPan = PanFor(para, 44100, 600, c.zoom, 0, c.left);
        EXPECT_GT(para.fXPan, 0.0);
        EXPECT_NEAR(FrequencyAt(para, 44100, 600, 0), c.left, 0.5);
        EXPECT_NEAR(FrequencyAt(para, 44100, 600, 600), c.right, 0.5);
        std::vector<double> s(n, 0.01);
        s[static_cast<std::size_t>(c.peak)] = 0.9;
        // The column of the peak, and what the axis labels there.
        int xPeak = -1;
        for (int l = 0; l <= 600 && xPeak < 0; ++l)
            if (FrequencyAt(para, 44100, 600, l + 0.5) >= c.peak)
                xPeak = kPlotLeft + l;
        bool labelled = false;
        for (const AxisLine& a : HorizontalAxis(para, 44100, 600))
            if (a.label == QLatin1String(c.label)) {
                EXPECT_NEAR(a.x, xPeak, 1);
                labelled = true;
            }
        EXPECT_TRUE(labelled);
        Draw(s, ZV_PLOT_LOGFREQ);
        EXPECT_EQ(Extent(xPeak - 1, xPeak + 1).first, Row(0.9, ZV_PLOT_LOGFREQ)) << "the peak in its column";
        EXPECT_EQ(Extent(kPlotLeft, kPlotLeft + 5).first, Row(0.01, ZV_PLOT_LOGFREQ)) << "no peak at the left edge";
    }
}

// What the amplitude spectrum in dBFS writes: the level of each value in dBFS,
// the zero magnitude without a number, and a header naming the unit.
TEST(DbfsExport, ValuesAreLevelsAgainstFullScale)
{
    stSAPlot::Series lin;
    lin.modeBits = ZV_PLOT_LOGFREQ | ZV_PLOT_DBFS;
    lin.values = {1.0, 0.5, 0.0};
    stSAPlot::Series lvl = lin;
    lvl.modeBits |= ZV_PLOT_LEVEL;
    lvl.values = {0.17, std::log10(0.5) / 2 + 0.17, 0.0};
    for (const stSAPlot::Series& s : {lin, lvl}) {
        EXPECT_NEAR(SAExportValue(s, 0), 0.0, 1e-12);
        EXPECT_NEAR(SAExportValue(s, 1), -6.0206, 1e-4);
        EXPECT_FALSE(std::isfinite(SAExportValue(s, 2)));
    }
    stSAPlot plot;
    plot.series.push_back(lin);
    EXPECT_TRUE(SAExportDbfs(plot));
    plot.series.front().modeBits &= ~ZV_PLOT_DBFS;
    EXPECT_FALSE(SAExportDbfs(plot));
}

// The factor behind dBFS: a full-scale sine's bin, analysed as the analysis
// does (samples over 2^16, windowed, |X| / sqrt(N)), reads 1 whatever the
// window and N.
TEST(DbfsFactor, AFullScaleSineReadsOne)
{
    for (int window : {0, 2, 6, 9, 14, 16})
        for (int n : {1024, 8192}) {
            const int bin = n / 16;
            const double f = DbfsFactor(window, n);
            const double* table = WindowTable(window, n);
            double re = 0, im = 0;
            for (int i = 0; i < n; ++i) {
                const double phase = 2 * std::numbers::pi * bin * i / n;
                const double x = 32768.0 * std::sin(phase) / 65536.0 * (table ? table[i] : 1.0);
                re += x * std::cos(phase);
                im -= x * std::sin(phase);
            }
            // Symmetric tables leak a little even for a centred bin: 1e-4 is 0.001 dB.
            EXPECT_NEAR(std::hypot(re, im) / std::sqrt(static_cast<double>(n)) * f, 1.0, 1e-4)
                << window << " " << n;
        }
}

} // namespace
