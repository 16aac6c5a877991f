// The display core with its worker: frames streaming on a producer thread while
// the user-interface side resizes, changes settings and composes, and stopping
// the worker while it draws. Run under the thread sanitizer through the "tsan"
// label.
#include "ScopeCore.h"
#include "ScopeFrames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::unique_ptr<stDataFrame> Sine(int rate, int channels)
{
    const int n = rate / 10;
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            v.push_back(static_cast<int>(12000 * std::sin(2 * M_PI * 1000.0 * i / rate + c)));
    return MakeFrame(v, channels, 16, static_cast<std::uint32_t>(rate));
}

struct Producer {
    std::atomic<bool> run{true};
    std::atomic<int> accepted{0};
    std::thread thread;
    explicit Producer(CScopeCore& core)
    {
        thread = std::thread([this, &core] {
            auto stereo = Sine(48000, 2);
            auto mono = Sine(44100, 1);
            for (int i = 0; run; ++i) {
                accepted += core.Intake(i % 7 == 3 ? *mono : *stereo);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~Producer()
    {
        run = false;
        thread.join();
    }
};

} // namespace

TEST(ScopeThreads, StreamingWhileResizingAndChangingSettings)
{
    auto core = std::make_shared<CScopeCore>(true);
    core->Resize(640, 360);
    core->SetEnabled(true);
    std::atomic<int> repaints{0};
    core->SetRepaintHandler([&] { ++repaints; });
    {
        Producer producer(*core);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
            core->Resize(400 + (i % 5) * 60, 240 + (i % 3) * 50);
            stShowPara s;
            s.dwMask = ShowMask::MixType | ShowMask::Zoom | ShowMask::Fluor;
            s.byMixType = static_cast<std::uint8_t>(i % 5);
            s.dZoom = 0.5 + (i % 4);
            s.byFluor = static_cast<std::uint8_t>(i * 37);
            core->ApplyShow(s, true);
            stTriggerPara t;
            t.byTriggerMode = static_cast<std::uint8_t>(i % 2);
            t.byTriggerChannel = static_cast<std::uint8_t>(i % 3);
            core->ApplyTrigger(t, true);
            stChannelPara c(i % 2);
            c.dwMask = ChanMask::DrawType | ChanMask::Amplify;
            c.byDrawType = static_cast<std::uint8_t>(1 + i % 5);
            c.dAmplify = 1 + i % 3;
            core->SetChannel(c, true);
            const QImage shown = core->Compose();
            EXPECT_FALSE(shown.isNull());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GT(producer.accepted.load(), 0);
    }
    EXPECT_TRUE(core->StopWorker(10000));
    EXPECT_GT(repaints.load(), 0);
    EXPECT_FALSE(core->WorkerRunning());
}

TEST(ScopeThreads, StopWhileDrawing)
{
    // Heavy frames (the band-limited curve over a wide window) keep the worker
    // busy; the stop request is answered after the frame in hand.
    for (int round = 0; round < 3; ++round) {
        auto core = std::make_shared<CScopeCore>(true);
        core->Resize(1280, 720);
        for (int i = 0; i < 2; ++i) {
            stChannelPara c(i);
            c.dwMask = ChanMask::DrawType;
            c.byDrawType = ZV_DRAW_SINE | ZV_DRAW_POINT;
            core->SetChannel(c, false);
        }
        core->SetEnabled(true);
        Producer producer(*core);
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + 40 * round));
        EXPECT_TRUE(core->StopWorker(10000));
        // Frames after the stop are still taken in but never drawn or reported.
        EXPECT_FALSE(core->WorkerRunning());
    }
}

TEST(ScopeThreads, WorkerNotStoppedInTimeIsLeftToEnd)
{
    // A stop that gives up at once leaves the worker with its own reference:
    // the core lives until the worker has finished its frame, then goes.
#if defined(__SANITIZE_THREAD__)
    // A thread left running is never joined, so nothing orders its last reads
    // before the process's own clean-up at exit, which the race detector reports.
    GTEST_SKIP() << "a worker left running cannot be joined";
#endif
    std::weak_ptr<CScopeCore> weak;
    {
        auto core = std::make_shared<CScopeCore>(true);
        weak = core;
        core->Resize(1920, 1080);
        for (int i = 0; i < 2; ++i) {
            stChannelPara c(i);
            c.dwMask = ChanMask::DrawType;
            c.byDrawType = ZV_DRAW_SINE | ZV_DRAW_POINT;
            core->SetChannel(c, false);
        }
        core->SetEnabled(true);
        auto f = Sine(192000, 2);
        ASSERT_TRUE(core->Intake(*f));
        core->StopWorker(0);   // either answer is right; nothing is killed
        EXPECT_FALSE(core->WorkerRunning()) << "the core no longer owns a worker";
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!weak.expired() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(weak.expired());
}

TEST(ScopeThreads, NoWorkerBeforeTheFirstFrame)
{
    auto core = std::make_shared<CScopeCore>(true);
    core->Resize(300, 200);
    EXPECT_FALSE(core->WorkerRunning());
    core->Redraw();   // nothing to redraw, no worker
    EXPECT_FALSE(core->FramePending());
    core->SetEnabled(true);
    auto f = Sine(8000, 1);
    EXPECT_TRUE(core->Intake(*f));
    EXPECT_TRUE(core->WorkerRunning());
    EXPECT_TRUE(core->StopWorker());
}

TEST(ScopeThreads, HiddenOrOtherSourceIsDropped)
{
    auto core = std::make_shared<CScopeCore>(true);
    core->Resize(300, 200);
    auto card = Sine(8000, 2);
    EXPECT_FALSE(core->Intake(*card)) << "not enabled";
    core->SetEnabled(true);
    core->SetCaptureSelection(ZV_CHANNELS_GENERATOR);
    EXPECT_FALSE(core->Intake(*card)) << "generator selected";
    card->bySource = ZV_SOURCE_GENERATOR;
    EXPECT_TRUE(core->Intake(*card));
    core->SetCaptureSelection(2);
    EXPECT_TRUE(core->StopWorker());
}

int main(int argc, char** argv)
{
    EnsureGuiApp(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
