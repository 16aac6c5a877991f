// The display core's layers on a HiDPI screen: at a device pixel ratio of 2 they
// hold twice the pixels each way and the same picture, drawn in logical
// coordinates (not a picture of twice the size cut off at the edges).
#include "ScopeCore.h"
#include "ScopeFrames.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

constexpr int W = 700, H = 428;   // plot 628 x 400 from (36, 12)

CScopeCore& Drawn(CScopeCore& core, qreal dpr)
{
    core.Resize(W, H, dpr);
    for (int i = 0; i < 2; ++i) {
        stChannelPara c(i);
        c.dwMask = ChanMask::DrawType | ChanMask::VOffset;
        c.byDrawType = ZV_DRAW_LINE;
        c.dVOffset = 0.0;
        core.SetChannel(c, false);
    }
    core.SetEnabled(true);
    auto f = MakeFrame(std::vector<int>(800, Code16(0.25)), 1, 16);
    EXPECT_TRUE(core.Intake(*f));
    EXPECT_TRUE(core.ProcessPending());
    return core;
}

// The first and last column and the top row of the pixels that are not black.
struct Extent {
    int left = -1, right = -1, top = -1;
};

Extent TraceExtent(const QImage& img)
{
    Extent e;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0) {
                if (e.top < 0)
                    e.top = y;
                if (e.left < 0 || x < e.left)
                    e.left = x;
                e.right = std::max(e.right, x);
            }
    return e;
}

// Starts of the runs of grid-coloured pixels along a row.
std::vector<int> GridColumns(const QImage& img, int y, QRgb grid)
{
    std::vector<int> starts;
    bool inRun = false;
    for (int x = 0; x < img.width(); ++x) {
        const bool on = img.pixel(x, y) == grid;
        if (on && !inRun)
            starts.push_back(x);
        inRun = on;
    }
    return starts;
}

} // namespace

TEST(ScopeHiDpi, LayersHoldTheDevicePixels)
{
    CScopeCore core{false};
    Drawn(core, 2.0);
    EXPECT_EQ(core.Size(), QSize(W, H)) << "the size stays logical";
    for (const QImage& layer : {core.GridLayer(), core.ChannelLayer(0), core.Compose()}) {
        EXPECT_EQ(layer.size(), QSize(2 * W, 2 * H));
        EXPECT_EQ(layer.devicePixelRatio(), 2.0);
        EXPECT_EQ(layer.deviceIndependentSize().toSize(), QSize(W, H)) << "painted at the widget's size";
    }
    EXPECT_EQ(core.Strip().devicePixelRatio(), 2.0);
}

TEST(ScopeHiDpi, TraceLandsOnTheSameLogicalPlace)
{
    CScopeCore one{false}, two{false};
    const Extent e1 = TraceExtent(Drawn(one, 1.0).ChannelLayer(0));
    const Extent e2 = TraceExtent(Drawn(two, 2.0).ChannelLayer(0));
    ASSERT_EQ(e1.top, 112) << "0.25 of full scale, a quarter of 400 rows below the top at 12";
    ASSERT_GE(e2.top, 0) << "a trace is drawn at ratio 2";
    EXPECT_NEAR(e2.top, 2 * e1.top, 1);
    EXPECT_NEAR(e2.left, 2 * e1.left, 1);
    EXPECT_NEAR(e2.right, 2 * e1.right + 1, 2) << "the trace ends at the plot's right edge";
}

TEST(ScopeHiDpi, GridLinesAtTwiceTheirPositions)
{
    CScopeCore one{false}, two{false};
    const QImage g1 = Drawn(one, 1.0).GridLayer();
    const QImage g2 = Drawn(two, 2.0).GridLayer();
    // Row 50 crosses the vertical lines only.
    const COLORREF c = one.Show().crGrid;
    const QRgb grid = qRgb(ZvGetR(c), ZvGetG(c), ZvGetB(c));
    const std::vector<int> c1 = GridColumns(g1, 50, grid);
    const std::vector<int> c2 = GridColumns(g2, 100, grid);
    ASSERT_GE(c1.size(), 5u);
    ASSERT_EQ(c2.size(), c1.size()) << "every vertical line, none cut off";
    for (std::size_t i = 0; i < c1.size(); ++i)
        EXPECT_NEAR(c2[i], 2 * c1[i], 1) << "line " << i;
}

// A ratio no screen has is not taken as it is: no layer of 100 x 100 times the
// pixels, and a widget that compares its screen's ratio with UsableRatio's
// does not make its layers again at every paint.
TEST(ScopeHiDpi, ARatioIsKeptInAUsableRange)
{
    struct Case {
        qreal given, used;
    } cases[] = {{0.0, 1.0}, {-2.0, 1.0}, {std::numeric_limits<qreal>::quiet_NaN(), 1.0},
                 {0.25, 0.5}, {1.5, 1.5}, {100.0, 4.0}};
    CScopeCore core{false};
    for (const Case& c : cases) {
        core.Resize(W, H, c.given);
        EXPECT_EQ(core.DevicePixelRatio(), c.used) << c.given;
        EXPECT_EQ(CScopeCore::UsableRatio(c.given), c.used) << c.given;
        EXPECT_EQ(core.GridLayer().size(), QSize(qRound(W * c.used), qRound(H * c.used))) << c.given;
    }
}
