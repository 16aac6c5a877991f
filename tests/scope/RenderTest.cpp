// Pixel rules of the trace layers, the composition with persistence and the
// colour key, the readout strip, and the grid's labels and marker. Layers are
// drawn by the display core without a worker and read back as images.
#include "ScopeCore.h"
#include "ScopeFrames.h"
#include "ScopeGrid.h"
#include "UnitFormat.h"
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cmath>

#include <limits>
#include <set>

namespace {

// The plot sits inside margins of 36 on the left and right, 12 at the top and 16 at the bottom:
// 700 - 72 = 628 wide and 428 - 28 = 400 high.
constexpr int W = 700, H = 428;   // plot 628 x 400 from (36, 12)
// Untouched layer pixels are black. This is used to show that a layer drew nothing at a point.
const QRgb kBlack = qRgb(0, 0, 0);

// Builds a core without a worker, sized W x H with the given zoom. Both channels get the same draw
// type, offset 0 and point radius 2, and the core is enabled so Intake accepts frames.
struct Scope {
    CScopeCore core{false};
    explicit Scope(int drawType = ZV_DRAW_LINE, double zoom = 1.0, int w = W, int h = H)
    {
        core.Resize(w, h);
        stShowPara s;
        // Only fields named in dwMask are applied; every other show field keeps the core's
        // default.
        s.dwMask = ShowMask::Zoom;
        s.dZoom = zoom;
        core.ApplyShow(s, false);
        for (int i = 0; i < 2; ++i) {
            stChannelPara c(i);
            // Offsets are forced to 0, so each trace sits on the centre line rather than at a
            // mix's split position.
            c.dwMask = ChanMask::DrawType | ChanMask::VOffset | ChanMask::PointRadius;
            c.byDrawType = static_cast<std::uint8_t>(drawType);
            c.dVOffset = 0.0;
            c.nPointRadius = 2;
            core.SetChannel(c, false);
        }
        core.SetEnabled(true);
    }
    // Reads the channel's current parameters and lets the caller edit them. Only the fields named
    // in mask are applied, so edits outside the mask have no effect.
    void Channel(int i, std::uint32_t mask, const std::function<void(stChannelPara&)>& set)
    {
        stChannelPara c(i);
        core.GetChannel(c);
        set(c);
        c.dwMask = mask;
        core.SetChannel(c, false);
    }
    // Intake queues the frame, and ProcessPending draws it on the calling thread. The result tells
    // whether a frame was drawn.
    bool Draw(const stDataFrame& f)
    {
        EXPECT_TRUE(core.Intake(f));
        return core.ProcessPending();
    }
};

// Displayed sample k of a "None"-mode frame is frame sample 29 + k.
std::vector<int> MonoWithSpike(int n, int spikeAt, double base, double spike)
{
    // The caller must pass n > 29 + spikeAt. For example, spikeAt 100 writes frame sample 129.
    std::vector<int> s(n, Code16(base));
    s[29 + spikeAt] = Code16(spike);
    return s;
}

// The smallest row holding a pixel that is not black, and its columns.
std::pair<int, std::set<int>> TopPixels(const QImage& img)
{
    // Scans rows from the top. A result of -1 with no columns means the layer is entirely black.
    for (int y = 0; y < img.height(); ++y) {
        std::set<int> cols;
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0)
                cols.insert(x);
        if (!cols.empty())
            return {y, cols};
    }
    return {-1, {}};
}

// Checks columns x0 through x1 inclusive. The break stops at a column's first matching pixel, so
// each column is counted once.
std::set<int> ColumnsWithColour(const QImage& img, QRgb colour, int x0, int x1)
{
    std::set<int> cols;
    for (int x = x0; x <= x1; ++x)
        for (int y = 0; y < img.height(); ++y)
            if (img.pixel(x, y) == colour) {
                cols.insert(x);
                break;
            }
    return cols;
}

} // namespace

TEST(ScopeRender, RowOfAKnownSampleValue)
{
    // The rows follow row = 12 + 400 * (0.5 - value * amplify). With a value of 0.25 this is 12 +
    // 400 * 0.25 = 112; with -0.25 it is 312; with 0.25 at gain 2 it is 12.
    struct Case {
        int bits;
        int code;
        double amplify;
        int row;
        const char* why;
    } cases[] = {
        {16, 16384, 1.0, 112, "0.25: f = 0.25 of 400 rows below the top at 12"},
        {8, 192, 1.0, 112, "8-bit 192 is 0.25 too"},
        {16, -16384, 1.0, 312, "-0.25: three quarters down"},
        {16, 16384, 2.0, 12, "gain 2 lifts 0.25 to the top edge"},
        {16, 0, 1.0, 212, "zero on the centre line"},
    };
    for (const Case& c : cases) {
        Scope s;
        s.Channel(0, ChanMask::Amplify, [&](stChannelPara& p) { p.dAmplify = c.amplify; });
        auto f = MakeFrame(std::vector<int>(800, c.code), 1, c.bits);
        ASSERT_TRUE(s.Draw(*f)) << c.why;
        const auto [row, cols] = TopPixels(s.core.ChannelLayer(0));
        EXPECT_EQ(row, c.row) << c.why;
        // Every trace starts at the plot's left edge, column 36.
        EXPECT_EQ(*cols.begin(), 36) << c.why;
        // Column 300 lies mid-trace, where channel A's line is pure red.
        EXPECT_EQ(s.core.ChannelLayer(0).pixel(300, c.row), qRgb(255, 0, 0)) << c.why;
    }
}

TEST(ScopeRender, StereoInABIsHalfHeight)
{
    // Two channels in "A & B": scale Amplify / 2, offsets +0.25 and -0.25.
    Scope s;
    // Set by hand because Scope zeroed both offsets.
    s.Channel(0, ChanMask::VOffset, [](stChannelPara& p) { p.dVOffset = 0.25; });
    s.Channel(1, ChanMask::VOffset, [](stChannelPara& p) { p.dVOffset = -0.25; });
    // Samples are interleaved per frame: A first, then B.
    std::vector<int> v;
    for (int i = 0; i < 800; ++i) {
        v.push_back(16384);
        v.push_back(16384);
    }
    auto f = MakeFrame(v, 2, 16);
    ASSERT_TRUE(s.Draw(*f));
    // A: f = 0.5 - 0.125 - 0.25 -> row 62; B: f = 0.5 - 0.125 + 0.25 -> row 262.
    EXPECT_EQ(TopPixels(s.core.ChannelLayer(0)).first, 62);
    // B lies 200 rows below A, which is the offset gap of 0.5 times 400 rows.
    EXPECT_EQ(TopPixels(s.core.ChannelLayer(1)).first, 262);
}

TEST(ScopeRender, ColumnOfAKnownSampleForAZoom)
{
    // The column follows column = 36 + k * zoom. For example, 1.5 * 10 = 15 gives 51, and 0.5 *
    // 100 = 50 gives 86.
    struct Case {
        double zoom;
        int k;
        int column;   // -1: the sample gets no vertex
        const char* why;
    } cases[] = {
        {1.0, 100, 136, "one pixel per sample"},
        {2.0, 50, 136, "two pixels per sample"},
        {1.5, 10, 51, "x = 15 for sample 10"},
        {0.5, 100, 86, "two samples per column: the even ones are drawn"},
        {0.5, 101, -1, "at most one vertex per column: the odd one is skipped"},
    };
    for (const Case& c : cases) {
        Scope s(ZV_DRAW_LINE, c.zoom);
        // A 0.25 spike on a flat 0 line: its vertex is the only thing that reaches row 112.
        auto f = MakeFrame(MonoWithSpike(1400, c.k, 0.0, 0.25), 1, 16);
        ASSERT_TRUE(s.Draw(*f)) << c.why;
        const auto [row, cols] = TopPixels(s.core.ChannelLayer(0));
        // The odd sample at zoom 0.5 gets no vertex, so the topmost pixels are the flat trace on
        // the centre line at row 212.
        if (c.column < 0) {
            EXPECT_EQ(row, 212) << c.why;   // only the flat trace
        } else {
            EXPECT_EQ(row, 112) << c.why;
            // Only the spike's vertex reaches row 112, so the top row holds exactly one column.
            EXPECT_EQ(cols, std::set<int>{c.column}) << c.why;
        }
    }
}

TEST(ScopeRender, LineLeavesOutItsEndPoint)
{
    // 65 samples: a window of 5 displayed samples at columns 36..40; the last
    // vertex ends the line and is not drawn.
    Scope s;
    auto f = MakeFrame(std::vector<int>(65, 16384), 1, 16);
    ASSERT_TRUE(s.Draw(*f));
    const auto [row, cols] = TopPixels(s.core.ChannelLayer(0));
    EXPECT_EQ(row, 112);
    // Columns 36 to 39 start the four segments, and vertex 40 only ends the last one. A line
    // through n vertices therefore fills n - 1 columns.
    EXPECT_EQ(cols, (std::set<int>{36, 37, 38, 39}));
}

TEST(ScopeRender, DotsSitOnTheSineNodes)
{
    // "Sine and Point", Zoom 10: sample k at x = 36 + (k - 0.5) * 10; sample 0
    // has no dot; radius 2 covers x - 1 .. x + 1 (right edge left out).
    Scope s(ZV_DRAW_SINE | ZV_DRAW_POINT, 10.0);
    auto f = MakeFrame(std::vector<int>(800, 16384), 1, 16);
    ASSERT_TRUE(s.Draw(*f));
    const QImage layer = s.core.ChannelLayer(0);
    // Light red is the point colour. The dots for samples 1 to 6 fall at 41, 51, ... 91, each
    // covering one column on either side; sample 0 would sit at 31 but has no dot.
    const std::set<int> got = ColumnsWithColour(layer, qRgb(255, 127, 127), 30, 95);
    EXPECT_EQ(got, (std::set<int>{40, 41, 42, 50, 51, 52, 60, 61, 62, 70, 71, 72, 80, 81, 82, 90, 91, 92}));
    // The curve of a constant runs along the sample's row between the dots (the
    // 60-term sum reaches the value to within a pixel).
    bool near = false;
    // Column 46 lies halfway between the dots at 41 and 51. Rows 110 to 114 give two pixels of
    // slack around row 112.
    for (int y = 110; y <= 114; ++y)
        near = near || layer.pixel(46, y) == qRgb(255, 0, 0);
    EXPECT_TRUE(near);
}

TEST(ScopeRender, PointsAtEverySampleColumn)
{
    Scope s(ZV_DRAW_POINT, 4.0);
    s.Channel(0, ChanMask::PointRadius, [](stChannelPara& p) { p.nPointRadius = 1; });
    auto f = MakeFrame(std::vector<int>(800, 16384), 1, 16);
    ASSERT_TRUE(s.Draw(*f));
    const std::set<int> got = ColumnsWithColour(s.core.ChannelLayer(0), qRgb(255, 127, 127), 30, 60);
    // At zoom 4 with radius 1, each dot is one column wide at 36 + 4k. Within 30 to 60 that gives
    // 36, 40, ... 60.
    EXPECT_EQ(got, (std::set<int>{36, 40, 44, 48, 52, 56, 60}));
    EXPECT_EQ(TopPixels(s.core.ChannelLayer(0)).first, 112);
}

TEST(ScopeRender, XYOrientation)
{
    // Columns follow x = 36 + 664 * (0.5 + B). B = 0.25 gives 534, and B = -0.1 gives 301.6, drawn
    // at 301; rows follow A by the same rule as the sample rows.
    struct Case {
        double a, b;
        int x, y;
        const char* why;
    } cases[] = {
        {0.25, 0.25, 534, 112, "positive A up, positive B right (plot 664 wide)"},
        {-0.25, -0.1, 301, 312, "negative A down, negative B left"},
    };
    for (const Case& c : cases) {
        Scope s(ZV_DRAW_POINT);
        stShowPara mix;
        mix.dwMask = ShowMask::MixType;
        // In the Lissajous mix, A sets the row and B sets the column, and the dot is drawn on
        // channel 0's layer.
        mix.byMixType = ZV_MIX_LISSAJOUS;
        s.core.ApplyShow(mix, false);
        s.Channel(0, ChanMask::PointRadius, [](stChannelPara& p) { p.nPointRadius = 1; });
        std::vector<int> v;
        for (int i = 0; i < 400; ++i) {
            v.push_back(Code16(c.a));
            v.push_back(Code16(c.b));
        }
        auto f = MakeFrame(v, 2, 16);
        ASSERT_TRUE(s.Draw(*f)) << c.why;
        const auto [row, cols] = TopPixels(s.core.ChannelLayer(0));
        EXPECT_EQ(row, c.y) << c.why;
        EXPECT_EQ(cols, std::set<int>{c.x}) << c.why;
        EXPECT_TRUE(s.core.ChannelLayer(1).pixel(c.x, c.y) == kBlack) << "B draws nothing in X-Y";
    }
}

TEST(ScopeRender, XYWithAMonoFrameShowsNoTrace)
{
    Scope s(ZV_DRAW_LINE);
    stShowPara mix;
    mix.dwMask = ShowMask::MixType;
    mix.byMixType = ZV_MIX_LISSAJOUS;
    s.core.ApplyShow(mix, false);
    auto f = MakeFrame(std::vector<int>(800, 16384), 1, 16);
    // The result is not checked; only the empty layer and the readout matter here.
    s.Draw(*f);
    EXPECT_EQ(TopPixels(s.core.ChannelLayer(0)).first, -1);
    EXPECT_TRUE(s.core.Readout(0).valid);
}

TEST(ScopeRender, BlackTraceIsInvisible)
{
    Scope s;
    s.Channel(0, ChanMask::LineColor, [](stChannelPara& p) { p.crLine = 0; });
    auto f = MakeFrame(std::vector<int>(800, 16384), 1, 16);
    ASSERT_TRUE(s.Draw(*f));
    const QImage out = s.core.Compose();
    const QImage grid = s.core.GridLayer();
    // Only rows from the plot's top at 12 down are compared. A trace coloured 0 leaves the
    // composition identical to the grid.
    EXPECT_EQ(out.copy(0, 12, W, H - 12), grid.copy(0, 12, W, H - 12));
    // A visible colour does show.
    s.Channel(0, ChanMask::LineColor, [](stChannelPara& p) { p.crLine = ZvRGB(0, 0, 255); });
    // Redraw followed by ProcessPending draws the held frame again with the new colour; no frame
    // is fed again.
    s.core.Redraw();
    s.core.ProcessPending();
    EXPECT_EQ(s.core.Compose().pixel(300, 112), qRgb(0, 0, 255));
}

// At Fluor 128, each Compose moves the afterglow halfway back to the background. If the
// background's green is 200, the trace's green of 0 becomes 100 and then 150.
TEST(ScopeRender, PersistenceHalvesAtFluor128)
{
    Scope s;
    stShowPara fl;
    fl.dwMask = ShowMask::Fluor;
    fl.byFluor = 128;
    s.core.ApplyShow(fl, false);
    auto f = MakeFrame(std::vector<int>(800, 16384), 1, 16);
    ASSERT_TRUE(s.Draw(*f));
    const QRgb bg = s.core.GridLayer().pixel(300, 112);
    EXPECT_EQ(s.core.Compose().pixel(300, 112), qRgb(255, 0, 0));
    s.core.ClearLayer(0);   // the trace was seen in one frame only
    const int g0 = qGreen(bg);
    const int d1 = g0 - qGreen(s.core.Compose().pixel(300, 112));
    const int d2 = g0 - qGreen(s.core.Compose().pixel(300, 112));
    EXPECT_NEAR(d1, g0 / 2.0, 2.0);   // half the way back to the background
    EXPECT_NEAR(d2, g0 / 4.0, 2.0);   // a quarter after two paints
    // A new grid erases the afterglow.
    s.core.DrawGrid();
    EXPECT_EQ(s.core.Compose().pixel(300, 112), bg);
}

TEST(ScopeRender, FluorZeroForgetsAtOnce)
{
    Scope s;
    auto f = MakeFrame(std::vector<int>(800, 16384), 1, 16);
    ASSERT_TRUE(s.Draw(*f));
    const QRgb bg = s.core.GridLayer().pixel(300, 112);
    // This first Compose shows the trace, so there is something for the next one to forget.
    s.core.Compose();
    s.core.ClearLayer(0);
    EXPECT_EQ(s.core.Compose().pixel(300, 112), bg);
}

TEST(ScopeRender, ReadoutOfAConstant)
{
    Scope s;
    auto f = MakeFrame(std::vector<int>(800, 16384), 1, 16);
    ASSERT_TRUE(s.Draw(*f));
    const stReadout r = s.core.Readout(0);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.start, 0);
    EXPECT_EQ(r.count, 740);
    // A constant of 0.25 reads 250.0 mV in every field. Fields show one decimal and are separated
    // by two spaces.
    EXPECT_EQ(ReadoutText(r), QStringLiteral("Max 250.0 mV  Min 250.0 mV  Mean 250.0 mV  RMS 250.0 mV"));
}

TEST(ScopeRender, StripIsClearedWhenChannelADrawsNothing)
{
    // A is switched off: B's readout must not pile up over earlier ones.
    auto stereo = [](double b) {
        // Channel A is silent and channel B holds the constant b.
        std::vector<int> v;
        for (int i = 0; i < 800; ++i) {
            v.push_back(0);
            v.push_back(Code16(b));
        }
        return MakeFrame(v, 2, 16);
    };
    // One scope draws two frames and the other only the second. Equal strips prove that the first
    // frame's B readout was erased when A drew nothing.
    Scope piled;
    piled.Channel(0, ChanMask::Valid, [](stChannelPara& p) { p.bValid = 0; });
    auto first = stereo(0.2);
    auto second = stereo(-0.3);
    ASSERT_TRUE(piled.Draw(*first));
    ASSERT_TRUE(piled.Draw(*second));
    Scope fresh;
    fresh.Channel(0, ChanMask::Valid, [](stChannelPara& p) { p.bValid = 0; });
    ASSERT_TRUE(fresh.Draw(*second));
    EXPECT_EQ(piled.core.Strip(), fresh.core.Strip());
    EXPECT_FALSE(piled.core.Readout(0).valid);
    EXPECT_TRUE(piled.core.Readout(1).valid);
}

TEST(ScopeRender, EmptyWindowHasNoReadout)
{
    // A positive delay past the crossing's room leaves an empty window.
    Scope s;
    stTriggerPara t;
    t.byTriggerMode = 1;
    t.nTrigDelay = 500;
    s.core.ApplyTrigger(t, false);
    auto f = MakeFrame(Step16(400, 200, -0.1, 0.1), 1, 16);
    // The result is not checked: an empty window may or may not count as drawn.
    s.Draw(*f);
    EXPECT_FALSE(s.core.Readout(0).valid);
    EXPECT_EQ(TopPixels(s.core.ChannelLayer(0)).first, -1);
}

TEST(ScopeRender, MalformedFramesAreDropped)
{
    struct Case {
        int channels, bits;
        std::uint32_t rate;
        int bytes;
        bool nullData;
        const char* why;
    } cases[] = {
        {0, 16, 44100, 800, false, "no channels"},
        {3, 16, 44100, 800, false, "three channels"},
        {2, 12, 44100, 800, false, "12 bits"},
        {2, 0, 44100, 800, false, "0 bits"},
        {2, 16, 0, 800, false, "rate 0"},
        {2, 16, 44100, 3, false, "too few bytes for one sample frame"},
        {1, 16, 44100, 800, true, "bytes without data"},
    };
    for (const Case& c : cases) {
        Scope s;
        // Starts from a valid mono frame and breaks one header field per case.
        auto f = MakeFrame(std::vector<int>(400, 1000), 1, 16);
        f->wfx.nChannels = static_cast<std::uint16_t>(c.channels);
        f->wfx.wBitsPerSample = static_cast<std::uint16_t>(c.bits);
        f->wfx.nSamplesPerSec = c.rate;
        f->hdr.dwBytesRecorded = static_cast<std::uint32_t>(c.bytes);
        if (c.nullData) {
            // The frame's data is released with delete[] before the pointer is nulled, so that
            // case leaks nothing.
            delete[] f->hdr.lpData;
            f->hdr.lpData = nullptr;
        }
        EXPECT_FALSE(s.core.Intake(*f)) << c.why;
        EXPECT_FALSE(s.core.ProcessPending()) << c.why;
        // After a rejected frame the sample rate is still 44100, so no field of the broken header
        // was taken up.
        EXPECT_EQ(s.core.SampleRate(), 44100u) << c.why;
    }
}

TEST(ScopeRender, GarbageSettingsDrawWithinBounds)
{
    // Each case sets one absurd value and then runs the whole path: grid, intake, draw and
    // compose. Afterwards the core must hold zoom within 0.03 to 100, trigger channel at most 2,
    // line width and radius at most 4, and gain at most 1000.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* why;
        std::function<void(stShowPara&, stTriggerPara&, stChannelPara&)> set;
    } cases[] = {
        {"zoom 0", [](stShowPara& s, stTriggerPara&, stChannelPara&) { s.dZoom = 0; }},
        {"zoom NaN", [nan](stShowPara& s, stTriggerPara&, stChannelPara&) { s.dZoom = nan; }},
        {"zoom -5", [](stShowPara& s, stTriggerPara&, stChannelPara&) { s.dZoom = -5; }},
        {"calibration 1e300", [](stShowPara& s, stTriggerPara&, stChannelPara&) { s.dCalibration = 1e300; }},
        {"trigger channel 9", [](stShowPara&, stTriggerPara& t, stChannelPara&) { t.byTriggerChannel = 9; }},
        {"delay INT_MIN", [](stShowPara&, stTriggerPara& t, stChannelPara&) { t.nTrigDelay = INT32_MIN; t.byTriggerMode = 0; }},
        {"level NaN", [nan](stShowPara&, stTriggerPara& t, stChannelPara&) { t.dTrigValue = nan; t.byTriggerMode = 1; }},
        {"level 1e300", [](stShowPara&, stTriggerPara& t, stChannelPara&) { t.dTrigValue = 1e300; t.byTriggerMode = 1; }},
        {"amplify 1e300", [](stShowPara&, stTriggerPara&, stChannelPara& c) { c.dAmplify = 1e300; }},
        {"offset -1e300", [](stShowPara&, stTriggerPara&, stChannelPara& c) { c.dVOffset = -1e300; }},
        {"line width 1e9", [](stShowPara&, stTriggerPara&, stChannelPara& c) { c.nLineWidth = 1000000000; }},
        {"radius 1e9", [](stShowPara&, stTriggerPara&, stChannelPara& c) { c.nPointRadius = 1000000000; c.byDrawType = 1; }},
    };
    for (const Case& c : cases) {
        Scope s;
        stShowPara sp = s.core.Show();
        stTriggerPara tp = s.core.Trigger();
        stChannelPara cp(0);
        s.core.GetChannel(cp);
        c.set(sp, tp, cp);
        s.core.ApplyShow(sp, false);
        s.core.ApplyTrigger(tp, false);
        s.core.SetChannel(cp, false);
        // Each stage runs with the garbage in place; none of their results are checked, only that
        // they return.
        s.core.DrawGrid();
        auto f = MakeFrame(std::vector<int>(4410, 3000), 1, 16);
        s.core.Intake(*f);
        s.core.ProcessPending();
        s.core.Compose();
        const stShowPara after = s.core.Show();
        EXPECT_GE(after.dZoom, 0.03) << c.why;
        EXPECT_LE(after.dZoom, 100.0) << c.why;
        EXPECT_LE(s.core.Trigger().byTriggerChannel, 2) << c.why;
        stChannelPara got(0);
        s.core.GetChannel(got);
        EXPECT_LE(got.nLineWidth, 4) << c.why;
        EXPECT_LE(got.nPointRadius, 4) << c.why;
        EXPECT_LE(got.dAmplify, 1000.0) << c.why;
    }
}

// ---- grid ----------------------------------------------------------------

namespace {
// Draws onto a new RGB32 image with default input, except for the rate, the zoom, the delay and
// whatever more changes.
stGridResult Grid(double rate, double zoom, int delay, int w = W, int h = H,
                  const std::function<void(stGridInput&)>& more = {})
{
    stGridInput in;
    in.sampleRate = rate;
    in.show.dZoom = zoom;
    in.trigDelay = delay;
    if (more)
        more(in);
    QImage img(w, h, QImage::Format_RGB32);
    return DrawGrid(img, in);
}

// Keeps the labels that end in the unit but not in "V", in the grid's order.
std::vector<stGridLabel> TimeLabels(const stGridResult& r, const QString& unit)
{
    std::vector<stGridLabel> out;
    for (const stGridLabel& l : r.labels)
        if (l.text.endsWith(unit) && !l.text.endsWith(QStringLiteral("V")))
            out.push_back(l);
    return out;
}
} // namespace

// At 44100 Hz and zoom 1 a division would be 1.36 ms; it rounds to 1 ms, or 44.1 px, giving labels
// 0 to 14 ms. At 11025 Hz and zoom 0.03, 181 ms rounds to 200 ms, which is 200 * 11.025 * 0.03 =
// 66.15 px.
TEST(ScopeGrid, TimeScaleCases)
{
    struct Case {
        double rate, zoom;
        int delay;
        const char* unit;
        std::vector<const char*> first;
        int count;
        const char* why;
    } cases[] = {
        {44100, 1, 0, "ms", {"0ms", "1ms", "2ms"}, 15, "1.36 ms rounds to 1 ms, 44.1 px"},
        {44100, 100, 0, "\u03bcs", {"0\u03bcs", "10\u03bcs"}, -1, "0.0136 ms rounds to 10 us"},
        {11025, 0.03, 0, "s", {"0.0s", "0.2s", "0.4s"}, -1, "181 ms rounds to 200 ms"},
        {44100, 1, -4410, "s", {"-0.100s"}, -1, "a delay of -100 ms switches to seconds, 1 ms steps"},
    };
    for (const Case& c : cases) {
        const stGridResult r = Grid(c.rate, c.zoom, c.delay);
        const auto labels = TimeLabels(r, QString::fromUtf8(c.unit));
        ASSERT_GE(labels.size(), c.first.size()) << c.why;
        for (std::size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(labels[i].text, QString::fromUtf8(c.first[i])) << c.why;
        if (c.count >= 0)
            EXPECT_EQ(static_cast<int>(labels.size()), c.count) << c.why;
        for (const auto& l : labels) {
            // A colour of 0 is black.
            EXPECT_EQ(l.colour, 0u) << "black on the default background";
            // Below H - 20 = 408, inside the bottom margin.
            EXPECT_GT(l.y, H - 20) << "along the bottom edge";
        }
    }
    const stTimeScale t = ComputeTimeScale(11025, 0.03, 0);
    EXPECT_DOUBLE_EQ(t.msPerDiv, 200.0);
    EXPECT_NEAR(t.pxPerDiv, 66.15, 1e-9);
}

TEST(ScopeGrid, TimeLabelsCentredOnTheirLines)
{
    const stGridResult r = Grid(44100, 1, 0);
    const auto labels = TimeLabels(r, QStringLiteral("ms"));
    ASSERT_EQ(labels.size(), 15u);
    // Label k is centred on x = k * 44.1 + 36: the centres step by 44.1.
    const int w5 = labels[5].x, w10 = labels[10].x;
    // Five divisions span 220.5 px. The 6 px slack allows for text widths and rounding in the
    // centring.
    EXPECT_NEAR(w10 - w5, 5 * 44.1, 6.0);
}

TEST(ScopeGrid, TriggerMarker)
{
    // The marker sits at 36 minus the delay in pixels at zoom 1, so -441 gives 477. A point
    // outside the plot gives -1.
    struct Case {
        COLORREF background;
        int delay;
        int markerX;
        COLORREF colour;
        const char* why;
    } cases[] = {
        {ZvRGB(230, 230, 250), 0, 36, ZvRGB(0, 0, 0), "sum 710: black, at the left edge"},
        {ZvRGB(0, 0, 0), 0, 36, ZvRGB(255, 255, 255), "dark background: white"},
        {ZvRGB(255, 0, 0), 0, 36, ZvRGB(0, 255, 0), "pure red: the weakest is green"},
        {ZvRGB(230, 230, 250), -441, 36 + 441, ZvRGB(0, 0, 0), "10 ms before: 441 px right"},
        {ZvRGB(230, 230, 250), -4410, -1, 0, "beyond the window: not drawn"},
        {ZvRGB(230, 230, 250), 100, -1, 0, "a positive delay puts it left of the plot"},
    };
    for (const Case& c : cases) {
        stGridInput in;
        in.show.crBackground = c.background;
        in.trigDelay = c.delay;
        QImage img(W, H, QImage::Format_RGB32);
        const stGridResult r = DrawGrid(img, in);
        EXPECT_EQ(r.markerX, c.markerX) << c.why;
        if (c.markerX >= 0) {
            EXPECT_EQ(r.markerColour, c.colour) << c.why;
            // Masks off alpha and checks the marker's colour at row 20, inside the plot.
            EXPECT_EQ(img.pixel(c.markerX, 20) & 0xFFFFFF, qRgb(ZvGetR(c.colour), ZvGetG(c.colour), ZvGetB(c.colour)) & 0xFFFFFF) << c.why;
        }
    }
}

TEST(ScopeGrid, VoltageLabels)
{
    // The top label is 0.25 of full scale above A's zero, times 1000 mV, divided by the gain, and
    // doubled for A & B with two channels. For example, gain 2 on one channel gives 125 mV, and
    // gain 20000 gives 12.5 μV.
    struct Case {
        double amplify;
        int mix;
        int curChannels;
        const char* top;
        const char* why;
    } cases[] = {
        {1, ZV_MIX_AB, 2, "0.5V", "(0.5 - 0.25) * 50 * 20 * 2 mV; the bottom line's -1500 mV makes it volts"},
        {2, ZV_MIX_AB, 1, "125mV", "25 mV per division, -375 mV at the bottom"},
        {0.5, ZV_MIX_AB, 1, "0.5V", "100 mV per division reaches -1.5 V"},
        {0.05, ZV_MIX_AB, 1, "5V", "1000 mV per division: volts"},
        {1, ZV_MIX_SUM, 2, "250mV", "folded: no factor of the channel count"},
        {1000, ZV_MIX_AB, 1, "250\u03bcV", "0.05 mV per division, all below 1 mV: microvolts"},
        {0.01, ZV_MIX_AB, 1, "25V", "5000 mV per division is shown in V"},
        {20000, ZV_MIX_AB, 1, "12.5\u03bcV", "0.0025 mV per division in uV"},
    };
    for (const Case& c : cases) {
        const stGridResult r = Grid(44100, 1, 0, W, H, [&](stGridInput& in) {
            in.channel[0].dAmplify = c.amplify;
            in.show.byMixType = static_cast<std::uint8_t>(c.mix);
            in.curChannels = c.curChannels;
        });
        ASSERT_FALSE(r.labels.empty());
        EXPECT_EQ(r.labels[0].text, QString::fromUtf8(c.top)) << c.why;
        // The top label starts at the left edge, in the left margin.
        EXPECT_EQ(r.labels[0].x, 0) << c.why;
        EXPECT_EQ(r.labels[0].colour, 255u) << "channel A's colour";
    }
}

TEST(ScopeGrid, RightLabelsOnlyForABAndLissajousBottomScale)
{
    // Counts the labels drawn in one colour; 65280 is the colour the messages below name as B's
    // scale.
    auto count = [](const stGridResult& r, COLORREF colour) {
        int n = 0;
        for (const auto& l : r.labels)
            n += l.colour == colour;
        return n;
    };
    // 21 labels means one per line across 20 divisions.
    EXPECT_EQ(count(Grid(44100, 1, 0), 65280u), 21) << "B's scale in A & B";
    const stGridResult mono = Grid(44100, 1, 0, W, H, [](stGridInput& in) { in.curChannels = 1; });
    EXPECT_EQ(count(mono, 65280u), 0) << "no B scale while only A is captured";
    const stGridResult sum = Grid(44100, 1, 0, W, H, [](stGridInput& in) { in.show.byMixType = ZV_MIX_SUM; });
    EXPECT_EQ(count(sum, 65280u), 0) << "no B scale for A + B";
    auto lissajous = [](int w) {
        return Grid(44100, 1, 0, w, H, [](stGridInput& in) {
            in.show.byMixType = ZV_MIX_LISSAJOUS;
            in.channel[1].dVOffset = 0.0;
            in.channel[1].bValid = 0;   // drawn anyway
        });
    };
    // Wide enough for every label: one per grid line.
    const stGridResult xy = lissajous(2000);
    std::vector<QString> bottom;
    for (const auto& l : xy.labels)
        if (l.colour == 65280u)
            bottom.push_back(l.text);
    ASSERT_EQ(bottom.size(), 21u);
    EXPECT_EQ(bottom[0], QStringLiteral("-500mV"));
    EXPECT_EQ(bottom[10], QStringLiteral("0mV"));
    // The scale steps by 50 mV from -500 to 500, with 0 mV at index 10.
    EXPECT_EQ(bottom[20], QStringLiteral("500mV"));
    // No trigger marker is drawn in the Lissajous mix.
    EXPECT_EQ(xy.markerX, -1);

    // A square window of 428 pixels has no room for 21 "mV" texts: every second,
    // fourth or fifth one is left, so the steps stay even, and none overlaps.
    const stGridResult narrow = lissajous(H);
    // Label widths are measured with Arial at 6.8 points.
    const QFontMetrics fm([] { QFont f(QStringLiteral("Arial")); f.setPointSizeF(6.8); return f; }());
    std::vector<const stGridLabel*> shown;
    for (const auto& l : narrow.labels)
        if (l.colour == 65280u)
            shown.push_back(&l);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_LT(shown.size(), 21u);
    // For example, keeping every fourth label leaves 6 labels and 5 gaps, and 20 % 5 == 0.
    EXPECT_EQ(20 % (shown.size() - 1), 0u) << "a stride that divides the 20 divisions";
    EXPECT_EQ(shown.front()->text, QStringLiteral("-500mV"));
    EXPECT_EQ(shown.back()->text, QStringLiteral("500mV"));
    // The labels at the edges keep their units inside the picture.
    for (const stGridLabel* l : shown) {
        EXPECT_GE(l->x, 0) << l->text.toStdString();
        EXPECT_LE(l->x + fm.horizontalAdvance(l->text), H) << l->text.toStdString() << " is cut at the right edge";
    }
    // chopped(2) strips "mV" before parsing. With every fourth label kept, -500 then -300 gives a
    // step of 200.
    const double step = shown[1]->text.chopped(2).toDouble() - shown[0]->text.chopped(2).toDouble();
    for (std::size_t i = 1; i < shown.size(); ++i) {
        // Each label must start after the previous one's text ends.
        EXPECT_GT(shown[i]->x, shown[i - 1]->x + fm.horizontalAdvance(shown[i - 1]->text))
            << shown[i]->text.toStdString() << " overlaps " << shown[i - 1]->text.toStdString();
        EXPECT_DOUBLE_EQ(shown[i]->text.chopped(2).toDouble() - shown[i - 1]->text.chopped(2).toDouble(), step)
            << "uneven step at " << shown[i]->text.toStdString();
    }
}

// No side label runs into the plot, whatever the gain, offset and mix: next to
// the margins the plot holds nothing but the background, the zero lines and the
// trigger marker (the grid is drawn in the background colour here).
TEST(ScopeGrid, SideLabelsFitTheirMargins)
{
    struct Case {
        double amplify, offset;
        int mix, channels;
    } cases[] = {
        {1, 0.25, ZV_MIX_AB, 2},   {1, -0.5, ZV_MIX_AB, 2},  {0.3, 0.5, ZV_MIX_AB, 2},
        {7, 0.13, ZV_MIX_AB, 2},   {1, 0, ZV_MIX_SUM, 2},    {1e4, 0.37, ZV_MIX_AB, 1},
        {0.011, 0.49, ZV_MIX_AB, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amplify << " " << c.offset << " " << c.mix);
        stGridInput in;
        // The grid is painted in the background colour, so only labels, zero lines and the marker
        // can differ from the background.
        in.show.crGrid = in.show.crBackground;
        in.show.byMixType = static_cast<std::uint8_t>(c.mix);
        in.curChannels = c.channels;
        for (stChannelPara& ch : in.channel) {
            ch.dAmplify = c.amplify;
            // A gets the offset and B its negative, mirroring the A & B layout.
            ch.dVOffset = ch.nIndex == 0 ? c.offset : -c.offset;
        }
        QImage img(W, H, QImage::Format_RGB32);
        const stGridResult r = DrawGrid(img, in);
        // The background is sampled mid-width at row 5, in the top margin.
        const QRgb bg = img.pixel(W / 2, 5);
        // Rows run from the top down to the plot's bottom at H - 16.
        for (int y = 0; y < H - 16; ++y) {
            if (img.pixel(W / 2, y) != bg)
                continue;   // a zero line across the plot
            // Columns just inside the plot's left edge at 36 and its right edge at W - 36.
            for (int x : {37, 38, 40, 44, 50, W - 37, W - 40, W - 44, W - 50})
                ASSERT_EQ(img.pixel(x, y), bg) << "a label runs into the plot at " << x << "," << y;
        }
        EXPECT_FALSE(r.labels.empty());
    }
}

TEST(ScopeGrid, AbsurdRateEndsTheTimeLoop)
{
    // A rate no card has: the division rounds to zero width. The grid is still drawn.
    const stGridResult r = Grid(4.0e9, 100, 0);
    // No label in seconds remains, yet other labels are drawn, which shows that the time-label
    // loop ended.
    EXPECT_TRUE(TimeLabels(r, QStringLiteral("s")).empty());
    EXPECT_FALSE(r.labels.empty());
}

// The calibration is an amplitude factor on what the scope reads, and the
// trace keeps the shape the sound card captured: a 250 mV sine at 10 dB reads
// 790.6 mV at its peaks and is drawn as the same sine, with the grid's volts
// scaled instead of the trace clipped at +-500 mV.
TEST(ScopeRender, CalibrationScalesTheReadingsAndNeverClipsTheTrace)
{
    // 1600 samples of a 0.25 sine with a period of 80 samples, which is 20 periods.
    std::vector<int> v;
    for (int i = 0; i < 1600; ++i)
        v.push_back(Code16(0.25 * std::sin(2 * M_PI * i / 80.0)));
    auto f = MakeFrame(v, 1, 16);
    struct Case {
        double dB, factor;
    } cases[] = {{0, 1}, {10, std::sqrt(10.0)}, {20, 10}, {-6.0206, 0.5}};
    QImage plain;
    QString plainTop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dB);
        Scope s;
        stShowPara show;
        show.dwMask = ShowMask::Calibration;
        show.dCalibration = c.dB;
        s.core.ApplyShow(show, false);
        ASSERT_TRUE(s.Draw(*f));
        const stReadout r = s.core.Readout(0);
        ASSERT_TRUE(r.valid);
        // The tolerance is 0.2 % of the expected peak.
        EXPECT_NEAR(r.max, 0.25 * c.factor, 0.25 * c.factor * 2e-3);
        EXPECT_NEAR(r.min, -0.25 * c.factor, 0.25 * c.factor * 2e-3);
        // A sine's RMS is its peak over √2: 0.25 / 1.414 = 0.1768 at 0 dB.
        EXPECT_NEAR(r.rms, 0.25 * c.factor / std::sqrt(2.0), 0.25 * c.factor * 2e-3);
        const QImage trace = s.core.ChannelLayer(0);
        // The first label is the top voltage label, as in VoltageLabels.
        const QString top = s.core.LastGrid().labels.front().text;
        if (c.dB == 0) {
            plain = trace;
            plainTop = top;
        } else {
            // Whole-image equality with the 0 dB layer: the calibration changes readings and grid
            // labels, never pixels of the trace.
            EXPECT_TRUE(trace == plain) << "the trace is drawn as captured";
            EXPECT_NE(top, plainTop) << "the grid's volts follow the calibration";
        }
    }
}
