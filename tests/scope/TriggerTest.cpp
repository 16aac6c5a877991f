// The software trigger: each edge and mode against frames with a known
// crossing, the delay on both sides, "Single" latching and a trigger on
// channel B positioning channel A. Windows are reported as sample indexes
// (drawStart / step) and counts.
#include "Channel.h"
#include "ScopeCore.h"
#include "ScopeFrames.h"

#include <gtest/gtest.h>

namespace {

constexpr int N = 400;

stDrawContext Context(const stDataFrame& f, int mode, int edge, double level, int delay)
{
    stDrawContext ctx;
    ctx.data = f.hdr.lpData;
    ctx.bytes = f.hdr.dwBytesRecorded;
    EXPECT_TRUE(UsableFrame(f, &ctx.shape));
    ctx.trig.byTriggerMode = static_cast<std::uint8_t>(mode);
    ctx.trig.byTriggerEdge = static_cast<std::uint8_t>(edge);
    ctx.trig.dTrigValue = level;
    ctx.trig.nTrigDelay = delay;
    ctx.width = 700;
    ctx.height = 428;
    return ctx;
}

struct TrigCase {
    const char* name;
    std::vector<int> samples;
    int mode, edge;
    double level;
    int delay;
    bool found;
    std::int64_t start, count;   // sample index of drawStart, window length
};

} // namespace

TEST(ScopeTrigger, EdgesModesAndDelayTable)
{
    const auto rise = Step16(N, 200, -0.1, 0.1);     // crossing up at 200
    const auto fall = Step16(N, 200, 0.1, -0.1);     // crossing down at 200
    const auto flat = Step16(N, 0, 0.0, 0.0);
    // -0.1 up to 150, then exactly 0.0, then 0.1 from 250: with T = 0 a rise
    // from -0.1 to 0.0 triggers (T <= cur), from 0.0 to 0.1 not (prev not below T).
    std::vector<int> stairs(N);
    for (int i = 0; i < N; ++i)
        stairs[i] = Code16(i < 150 ? -0.1 : (i < 250 ? 0.0 : 0.1));
    const auto zeroThenUp = Step16(N, 250, 0.0, 0.1);
    const TrigCase cases[] = {
        // "None": the margin start; the delay only moves a negative start.
        {"none", rise, 0, 0, 0.0, 0, true, 0, 340},
        {"none, delay -100 moves 100 later, 100 shorter", rise, 0, 0, 0.0, -100, true, 100, 240},
        {"none ignores a positive delay", rise, 0, 0, 0.0, 50, true, 0, 340},
        // Crossing at 200, scan from 30: i = 170, start = 30 + 170 - 30.
        {"rising", rise, 1, 0, 0.0, 0, true, 170, 170},
        {"rising misses a fall", fall, 1, 0, 0.0, 0, false, 0, 0},
        {"falling", fall, 1, 1, 0.0, 0, true, 170, 170},
        {"either on a rise", rise, 1, 2, 0.0, 0, true, 170, 170},
        {"either on a fall", fall, 1, 2, 0.0, 0, true, 170, 170},
        {"rising at a level below", rise, 1, 0, -0.05, 0, true, 170, 170},
        {"rising above the step finds none", rise, 1, 0, 0.2, 0, false, 0, 0},
        {"T = 0: -0.1 to 0.0 triggers", stairs, 1, 0, 0.0, 0, true, 120, 220},
        {"T = 0: 0.0 to 0.1 does not", zeroThenUp, 1, 0, 0.0, 0, false, 0, 0},
        {"step 0.15 on a jump of 0.2", rise, 1, 3, 0.15, 0, true, 170, 170},
        {"step 0.25 on a jump of 0.2", rise, 1, 3, 0.25, 0, false, 0, 0},
        {"negative step on a fall", fall, 1, 3, -0.15, 0, true, 170, 170},
        {"negative step ignores a rise", rise, 1, 3, -0.15, 0, false, 0, 0},
        {"step of either sign, negative T, on a rise", rise, 1, 4, -0.15, 0, true, 170, 170},
        {"step of either sign on a fall", fall, 1, 4, 0.15, 0, true, 170, 170},
        // Delay -50: scan from 80, i = 120; start = 80 + 120 - 30 - 50.
        {"negative delay shows samples before", rise, 1, 0, 0.0, -50, true, 120, 220},
        {"positive delay starts later", rise, 1, 0, 0.0, 50, true, 220, 120},
        {"delay beyond the frame: no window", rise, 1, 0, 0.0, -10000, false, 0, 0},
        {"normal without a crossing", flat, 1, 0, 0.0, 0, false, 0, 0},
        {"single fires on the first crossing", rise, 2, 0, 0.0, 0, true, 170, 170},
        // "Auto": on the crossing when the frame holds one, else the free-running window.
        {"auto triggers on a crossing", rise, 3, 0, 0.0, 0, true, 170, 170},
        {"auto with a negative delay", rise, 3, 0, 0.0, -50, true, 120, 220},
        {"auto with a positive delay", rise, 3, 0, 0.0, 50, true, 220, 120},
        {"auto on the falling edge", fall, 3, 1, 0.0, 0, true, 170, 170},
        {"auto without a crossing runs free", flat, 3, 0, 0.0, 0, true, 0, 340},
        {"auto with the wrong edge runs free", fall, 3, 0, 0.0, 0, true, 0, 340},
        {"auto without a step runs free, delay -100", flat, 3, 3, 0.15, -100, true, 100, 240},
    };
    for (const TrigCase& c : cases) {
        auto f = MakeFrame(c.samples, 1, 16);
        CChannel ch(0);
        const stDrawContext ctx = Context(*f, c.mode, c.edge, c.level, c.delay);
        std::int64_t start = -1, count = -1;
        const bool found = ch.FindTrigger(ctx, 0, &start, &count);
        EXPECT_EQ(found, c.found) << c.name;
        if (found && c.found) {
            EXPECT_EQ(start / 2, c.start) << c.name;
            EXPECT_EQ(count, c.count) << c.name;
            EXPECT_EQ(ch.drawStart, start) << c.name;
        }
        EXPECT_EQ(ch.fullScale, 65536.0) << c.name;
    }
}

TEST(ScopeTrigger, CrossingSitsAtTheLeftEdgeOfThePlot)
{
    // Drawing starts 29 samples after drawStart: the last sample before the
    // crossing is displayed sample 0, the first after it displayed sample 1.
    auto f = MakeFrame(Step16(N, 200, -0.1, 0.1), 1, 16);
    CChannel ch(0);
    const stDrawContext ctx = Context(*f, 1, 0, 0.0, 0);
    std::int64_t start = 0, count = 0;
    ASSERT_TRUE(ch.FindTrigger(ctx, 0, &start, &count));
    EXPECT_LT(Sample16(*f, start / 2 + 29), 0);
    EXPECT_GT(Sample16(*f, start / 2 + 30), 0);
}

TEST(ScopeTrigger, SingleLatchesAfterTheFirstTrigger)
{
    auto f = MakeFrame(Step16(N, 200, -0.1, 0.1), 1, 16);
    CChannel ch(0);
    const stDrawContext ctx = Context(*f, 2, 0, 0.0, 0);
    std::int64_t start = 0, count = 0;
    EXPECT_TRUE(ch.FindTrigger(ctx, 0, &start, &count));
    EXPECT_EQ(ch.singleLatched, 1);
    EXPECT_FALSE(ch.FindTrigger(ctx, 0, &start, &count));
    // "Normal" still draws; the latch is not cleared by it.
    const stDrawContext normal = Context(*f, 1, 0, 0.0, 0);
    EXPECT_TRUE(ch.FindTrigger(normal, 0, &start, &count));
    EXPECT_FALSE(ch.FindTrigger(ctx, 0, &start, &count));
}

TEST(ScopeTrigger, EmptyFrameHasNoWindow)
{
    auto f = MakeFrame(Step16(N, 200, -0.1, 0.1), 1, 16);
    stDrawContext ctx = Context(*f, 0, 0, 0.0, 0);
    ctx.bytes = 0;
    CChannel ch(0);
    std::int64_t start = 0, count = 0;
    EXPECT_FALSE(ch.FindTrigger(ctx, 0, &start, &count));
}

namespace {
// Stereo: channel A crosses upward at a, channel B at b.
std::unique_ptr<stDataFrame> Pair(int a, int b)
{
    std::vector<int> s(2 * N);
    for (int i = 0; i < N; ++i) {
        s[2 * i] = Code16(i < a ? -0.1 : 0.1);
        s[2 * i + 1] = Code16(i < b ? -0.1 : 0.1);
    }
    return MakeFrame(s, 2, 16);
}

stReadout DrawWith(const stDataFrame& f, int triggerChannel, int channel, int mode = 1)
{
    CScopeCore core(false);
    core.Resize(700, 428);
    stTriggerPara t;
    t.byTriggerChannel = static_cast<std::uint8_t>(triggerChannel);
    t.byTriggerMode = static_cast<std::uint8_t>(mode);
    core.ApplyTrigger(t, false);
    core.SetEnabled(true);
    EXPECT_TRUE(core.Intake(f));
    core.ProcessPending();
    return core.Readout(channel);
}
} // namespace

TEST(ScopeTrigger, TriggerChannelPositionsBothChannels)
{
    auto f = Pair(100, 200);
    // On A: both windows start at 100 - 30.
    EXPECT_EQ(DrawWith(*f, 0, 0).start, 70);
    EXPECT_EQ(DrawWith(*f, 0, 1).start, 70);
    // On B: A's window is B's, one sample slot back, i.e. the same sample frame.
    EXPECT_EQ(DrawWith(*f, 1, 1).start, 170);
    EXPECT_EQ(DrawWith(*f, 1, 0).start, 170);
    EXPECT_EQ(DrawWith(*f, 1, 0).count, 170);
    // 2: each channel on its own crossing.
    EXPECT_EQ(DrawWith(*f, 2, 0).start, 70);
    EXPECT_EQ(DrawWith(*f, 2, 1).start, 170);
}

TEST(ScopeTrigger, NormalWithoutCrossingDrawsNothing)
{
    auto f = MakeFrame(Step16(N, 0, 0.0, 0.0), 1, 16);
    CScopeCore core(false);
    core.Resize(300, 200);
    stTriggerPara t;
    t.byTriggerMode = 1;
    core.ApplyTrigger(t, false);
    core.SetEnabled(true);
    ASSERT_TRUE(core.Intake(*f));
    EXPECT_FALSE(core.ProcessPending());
    EXPECT_FALSE(core.Readout(0).valid);
}

namespace {
// A threadless core in "Single" on channel A, stereo frames fed one by one.
struct SingleScope {
    CScopeCore core{false};
    SingleScope()
    {
        core.Resize(700, 428);
        stTriggerPara t;
        t.byTriggerChannel = 0;
        t.byTriggerMode = 2;
        core.ApplyTrigger(t, false);
        core.SetEnabled(true);
    }
    // Feeds a frame; whether it was drawn.
    bool Feed(const stDataFrame& f)
    {
        EXPECT_TRUE(core.Intake(f));
        return core.ProcessPending();
    }
    bool LayerDrawn(int channel) const
    {
        const QImage layer = core.ChannelLayer(channel);
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x)
                if (layer.pixel(x, y) & 0xFFFFFFu)
                    return true;
        return false;
    }
};
} // namespace

// After a caught trace, any re-arm makes "Single" catch the next crossing: the
// mode list's Normal then Single, Single chosen again, or a changed edge.
TEST(ScopeSingle, ReArmCatchesTheNextCrossing)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, int>> records;   // mask, value sent after the catch
    };
    const Case cases[] = {
        {"normal then single", {{TrigMask::TriggerMode, 1}, {TrigMask::TriggerMode, 2}}},
        {"single chosen again", {{TrigMask::TriggerMode, 2}}},
        {"edge changed and back", {{TrigMask::TriggerEdge, 1}, {TrigMask::TriggerEdge, 0}}},
        {"level", {{TrigMask::TrigValue, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SingleScope s;
        auto first = Pair(100, 200), second = Pair(150, 250);
        ASSERT_TRUE(s.Feed(*first));
        EXPECT_EQ(s.core.Readout(0).start, 70);
        EXPECT_FALSE(s.Feed(*second)) << "a caught capture stays";
        for (auto [mask, value] : c.records) {
            stTriggerPara t;
            t.dwMask = mask;
            t.byTriggerMode = 2;
            t.byTriggerEdge = mask == TrigMask::TriggerEdge ? static_cast<std::uint8_t>(value) : 0;
            if (mask == TrigMask::TriggerMode)
                t.byTriggerMode = static_cast<std::uint8_t>(value);
            s.core.ApplyTrigger(t, false);
        }
        EXPECT_FALSE(s.core.SingleCaught());
        ASSERT_TRUE(s.Feed(*second)) << "re-armed";
        EXPECT_EQ(s.core.Readout(0).start, 120);
        EXPECT_TRUE(s.core.SingleCaught());
        EXPECT_FALSE(s.Feed(*first));
    }
}

// A delay change is no re-arm; it redraws the caught capture.
TEST(ScopeSingle, CaughtCaptureIsRedrawnAfterDisplayChanges)
{
    SingleScope s;
    auto caught = Pair(100, 200), later = Pair(150, 250);
    ASSERT_TRUE(s.Feed(*caught));
    ASSERT_FALSE(s.Feed(*later));
    const QImage before[2] = {s.core.ChannelLayer(0), s.core.ChannelLayer(1)};
    // Zoom 1 -> 2 and back: both channels are drawn again from the caught frame.
    for (double zoom : {2.0, 1.0}) {
        stShowPara show;
        show.dwMask = 0xFFFFFFFFu;
        show.dZoom = zoom;
        s.core.ApplyShow(show, true);
        ASSERT_TRUE(s.core.ProcessPending()) << "zoom " << zoom;
        EXPECT_TRUE(s.LayerDrawn(0));
        EXPECT_TRUE(s.LayerDrawn(1));
        EXPECT_EQ(s.core.Readout(0).start, 70) << "the caught frame, not the later one";
        EXPECT_EQ(s.core.Readout(1).start, 70);
    }
    EXPECT_EQ(s.core.ChannelLayer(0), before[0]);
    EXPECT_EQ(s.core.ChannelLayer(1), before[1]);
    stTriggerPara delay;
    delay.dwMask = TrigMask::TrigDelay;
    delay.nTrigDelay = 10;
    s.core.ApplyTrigger(delay, true);
    ASSERT_TRUE(s.core.ProcessPending());
    EXPECT_EQ(s.core.Readout(0).start, 80);
    EXPECT_TRUE(s.core.SingleCaught());
}

int main(int argc, char** argv)
{
    EnsureGuiApp(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
