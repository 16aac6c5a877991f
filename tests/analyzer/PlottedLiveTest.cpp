// What the live analyzer keeps for Export Data, read on another thread while
// its worker analyses: every copy is one whole analysis, never a mix of two.
#include "SAIntake.h"
#include "SARenderer.h"
#include "TestFrames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
using namespace zvtest;
using namespace std::chrono_literals;

TEST(Plotted, CopiesAreWholeAnalysesWhileTheWorkerRuns)
{
    // Frames of exactly one block (2 x 4096 samples at 48 kHz), alternating
    // between 750 Hz (bin 64) and 1500 Hz (bin 128): each analysis has one of
    // the two lines, so a copy with both, or with neither, was torn.
    CSASettings settings;
    {
        std::lock_guard guard(settings.Lock());
        settings.Para().nPoint = 4096;
    }
    CSARenderer renderer;
    renderer.Resize(400, 300, settings.Para().crBackg);
    CSAIntake intake(settings, renderer);
    EXPECT_FALSE(intake.Plotted().HasShown()) << "nothing before the first analysis";
    const auto low = Frame16(Sine16(8192, 64.0, 20000), {}, 48000);
    const auto high = Frame16(Sine16(8192, 32.0, 20000), {}, 48000);
    std::atomic<bool> run{true};
    std::thread publisher([&] {
        for (int k = 0; run.load(); ++k) {
            intake.OnFrame(k % 2 ? *high : *low);
            std::this_thread::sleep_for(2ms);
        }
    });
    int copies = 0, lows = 0, highs = 0;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while ((intake.Analyses() < 30 || lows == 0 || highs == 0) && std::chrono::steady_clock::now() < end) {
        // Read at the pace a user could ask, while the worker publishes.
        std::this_thread::sleep_for(1ms);
        const stSAPlot plot = intake.Plotted().Shown();
        if (plot.Empty())
            continue;
        ++copies;
        ASSERT_EQ(plot.series.size(), 1u) << "one series of a mono frame";
        ASSERT_EQ(plot.series[0].values.size(), 2048u);
        EXPECT_EQ(plot.rate, 48000u);
        const double a = plot.series[0].values[64], b = plot.series[0].values[128];
        const bool isLow = a > 1.0 && b < a / 100, isHigh = b > 1.0 && a < b / 100;
        ASSERT_TRUE(isLow != isHigh) << "bin 64 " << a << ", bin 128 " << b;
        lows += isLow;
        highs += isHigh;
    }
    run = false;
    publisher.join();
    intake.Stop();
    EXPECT_GE(intake.Analyses(), 30u);
    EXPECT_GT(lows, 0);
    EXPECT_GT(highs, 0);
    EXPECT_GT(copies, 0);
}

} // namespace
