// The spectrum display's layers on a HiDPI screen: at a device pixel ratio of 2
// they hold twice the pixels each way and the same picture, drawn in logical
// coordinates (not a picture of twice the size cut off at the edges).
#include "SAGeometry.h"
#include "SARenderer.h"
#include "SpectrumPara.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using namespace zvsa;

constexpr int W = 660, H = 428;   // plot 600 x 400 from (30, 12)

struct Rendered {
    stSpectrumPara para;
    CSARenderer r;
    explicit Rendered(qreal dpr)
    {
        para.SetDefaults();
        r.Resize(W, H, para.crBackg, dpr);
    }
    void Draw(const std::vector<double>& s, int channel, bool readout)
    {
        r.BeginAnalysis(&para, 44100, 2);
        r.ClearLayer(channel);
        r.PlotSeries(channel, s.data(), static_cast<int>(s.size()), 0, -1);
        if (readout)
            r.ShowReadout(channel, ZV_STYPE_AMS, 1000.0, 0.5, 0.0);
        ASSERT_TRUE(r.Publish());
    }
};

// Painted (not transparent) columns of a row, and rows of a column.
std::vector<int> PaintedColumns(const QImage& img, int y)
{
    std::vector<int> xs;
    for (int x = 0; x < img.width(); ++x)
        if (qAlpha(img.pixel(x, y)) != 0)
            xs.push_back(x);
    return xs;
}

std::vector<int> PaintedRows(const QImage& img, int x)
{
    std::vector<int> ys;
    for (int y = 0; y < img.height(); ++y)
        if (qAlpha(img.pixel(x, y)) != 0)
            ys.push_back(y);
    return ys;
}

// Starts of the runs of a colour along a row.
std::vector<int> Runs(const QImage& img, int y, QRgb colour)
{
    std::vector<int> starts;
    bool inRun = false;
    for (int x = 0; x < img.width(); ++x) {
        const bool on = (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        if (on && !inRun)
            starts.push_back(x);
        inRun = on;
    }
    return starts;
}

} // namespace

TEST(SpectrumHiDpi, TraceAtTwiceItsPositions)
{
    const std::vector<double> s(600, 0.5);   // one value per column
    Rendered one(1.0), two(2.0);
    one.Draw(s, 0, false);
    two.Draw(s, 0, false);
    const QImage l2 = two.r.ShownLayer(0);
    EXPECT_EQ(l2.size(), QSize(2 * W, 2 * H));
    EXPECT_EQ(l2.devicePixelRatio(), 2.0);
    EXPECT_EQ(two.r.Size(), QSize(W, H)) << "the size stays logical";

    const int y = RowOf(0.5, 400, 1, 1);
    const std::vector<int> rows = PaintedRows(l2, 2 * (30 + 100));
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), 2 * y, 1) << "the row of 0.5 at ratio 1 is " << y;
    const std::vector<int> cols1 = PaintedColumns(one.r.ShownLayer(0), y);
    const std::vector<int> cols2 = PaintedColumns(l2, rows.front());
    ASSERT_FALSE(cols1.empty());
    ASSERT_FALSE(cols2.empty());
    EXPECT_NEAR(cols2.front(), 2 * cols1.front(), 1);
    EXPECT_NEAR(cols2.back(), 2 * cols1.back() + 1, 2) << "the trace ends at the plot's right edge";
}

TEST(SpectrumHiDpi, GridLinesAtTwiceTheirPositions)
{
    Rendered one(1.0), two(2.0);
    one.r.DrawBackground(one.para, 44100, true);
    two.r.DrawBackground(two.para, 44100, true);
    const QImage b1 = one.r.Background(), b2 = two.r.Background();
    EXPECT_EQ(b2.size(), QSize(2 * W, 2 * H));
    // Row 14 lies below the top line and above the labels: only vertical lines.
    const std::vector<int> c1 = Runs(b1, 14, qRgb(192, 192, 192));
    const std::vector<int> c2 = Runs(b2, 28, qRgb(192, 192, 192));
    ASSERT_GE(c1.size(), 5u);
    ASSERT_EQ(c2.size(), c1.size()) << "every vertical line, none cut off";
    for (std::size_t i = 0; i < c1.size(); ++i)
        EXPECT_NEAR(c2[i], 2 * c1[i], 1) << "line " << i;
}

TEST(SpectrumHiDpi, SecondReadoutStartsHalfWayAlongTheStrip)
{
    Rendered two(2.0);
    two.Draw(std::vector<double>(600, 0.5), 1, true);
    const QImage strip = two.r.ShownStrip();
    ASSERT_EQ(strip.devicePixelRatio(), 2.0);
    const QRgb background = strip.pixel(0, 0);
    int first = -1;
    for (int x = 0; x < strip.width() && first < 0; ++x)
        for (int y = 0; y < strip.height(); ++y)
            if (strip.pixel(x, y) != background) {
                first = x;
                break;
            }
    ASSERT_GE(first, 0) << "channel 1's readout is drawn inside the strip";
    EXPECT_NEAR(first, strip.width() / 2, 4) << "half-way along, as at ratio 1";
}
