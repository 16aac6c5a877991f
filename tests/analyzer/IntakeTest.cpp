// The analyzer's intake without windows: blocks assembled from consecutive
// frames, the discard rules, the hand-over to the worker and its shutdown.
#include "Fft.h"
#include "SAAccumulator.h"
#include "SAIntake.h"
#include "SARenderer.h"
#include "TestFrames.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <chrono>
#include <thread>

namespace {
using namespace zvtest;
using namespace std::chrono_literals;

// A 16-bit mono frame whose samples count on from `first` (a ramp, wrapping at
// 2^15), so a block shows exactly which sample frames it holds and in what order.
std::unique_ptr<stDataFrame> RampFrame(std::size_t first, std::size_t count,
                                       std::uint32_t rate = 44100)
{
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<std::int16_t>((first + i) % 32768);
    return Frame16(s, {}, rate);
}

std::int16_t SampleAt(const stDataFrame& f, std::size_t i)
{
    std::int16_t v;
    std::memcpy(&v, f.hdr.lpData + 2 * i, 2);
    return v;
}

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 10000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct BlockCase {
    int point;
    std::size_t frameLength;
    int frames;
};

class AssembledBlock : public ::testing::TestWithParam<BlockCase> {};

// The block is the newest 2 x Point sample frames (or all there are), oldest
// first, ending with the newest frame's last sample: contiguous in time.
TEST_P(AssembledBlock, IsTheNewestSamplesInTimeOrder)
{
    const BlockCase c = GetParam();
    const std::size_t block = 2 * static_cast<std::size_t>(c.point);
    CSAAccumulator acc;
    std::size_t total = 0;
    for (int k = 0; k < c.frames; ++k) {
        ASSERT_TRUE(acc.Add(*RampFrame(total, c.frameLength), block));
        total += c.frameLength;
    }
    stDataFrame out;
    ASSERT_TRUE(acc.AssembleInto(block, out));
    const std::size_t expected = std::min(total, block);
    ASSERT_EQ(out.hdr.dwBytesRecorded, expected * 2);
    for (std::size_t i = 0; i < expected; ++i)
        ASSERT_EQ(SampleAt(out, i), static_cast<std::int16_t>((total - expected + i) % 32768))
            << "sample frame " << i;
    const std::uint32_t rate = out.wfx.nSamplesPerSec;   // a packed field, read by value
    EXPECT_EQ(rate, 44100u);
    EXPECT_LE(acc.KeptFrames(), block + c.frameLength) << "older chunks are let go";
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AssembledBlock,
    ::testing::Values(BlockCase{4096, 4410, 1},     // less than a block: all of it
                      BlockCase{4096, 4410, 2},     // 8192 of 8820: cut inside the older frame
                      BlockCase{4096, 4410, 7},
                      BlockCase{16384, 4410, 3},    // still filling
                      BlockCase{16384, 4410, 12},   // 32768 over eight frames
                      BlockCase{128, 4410, 3},      // a block inside the newest frame
                      BlockCase{4096, 1000, 30},    // many small frames
                      BlockCase{4096, 8192, 5}));   // frames exactly one block apart

struct DiscardCase {
    const char* name;
    void (*change)(stDataFrame&);
};

class Discard : public ::testing::TestWithParam<DiscardCase> {};

// A change of format, source or generator values: the next block holds only
// the new frame's samples.
TEST_P(Discard, DropsWhatWasAccumulated)
{
    CSAAccumulator acc;
    for (int k = 0; k < 3; ++k) {
        auto f = RampFrame(1000 * k, 1000);
        f->bySource = ZV_SOURCE_GENERATOR;
        f->wGenType[0] = 1;
        f->dwGenFreq[0] = 1000;
        acc.Add(*f, 8192);
    }
    auto next = RampFrame(20000, 500);
    next->bySource = ZV_SOURCE_GENERATOR;
    next->wGenType[0] = 1;
    next->dwGenFreq[0] = 1000;
    GetParam().change(*next);
    acc.Add(*next, 8192);
    stDataFrame out;
    ASSERT_TRUE(acc.AssembleInto(8192, out));
    const std::size_t frameBytes = CSAAccumulator::FrameBytes(next->wfx);
    EXPECT_EQ(out.hdr.dwBytesRecorded, next->hdr.dwBytesRecorded / frameBytes * frameBytes);
    EXPECT_EQ(std::memcmp(out.hdr.lpData, next->hdr.lpData, out.hdr.dwBytesRecorded), 0);
    EXPECT_EQ(std::memcmp(&out.wfx, &next->wfx, sizeof(stWaveFormat)), 0);
    EXPECT_EQ(out.bySource, next->bySource);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Discard,
    ::testing::Values(
        DiscardCase{"bits", [](stDataFrame& f) {
                        f.wfx.wBitsPerSample = 8;
                        f.wfx.nBlockAlign = 1;
                    }},
        DiscardCase{"rate", [](stDataFrame& f) { f.wfx.nSamplesPerSec = 48000; }},
        DiscardCase{"channels", [](stDataFrame& f) {
                        f.wfx.nChannels = 2;
                        f.wfx.nBlockAlign = 4;
                    }},
        DiscardCase{"source", [](stDataFrame& f) { f.bySource = ZV_SOURCE_SOUNDCARD; }},
        DiscardCase{"generator type", [](stDataFrame& f) { f.wGenType[1] = 2; }},
        DiscardCase{"generator frequency", [](stDataFrame& f) { f.dwGenFreq[0] = 2000; }}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST(Accumulator, SoundCardFramesKeepTheirGeneratorFieldsOutOfTheComparison)
{
    // Generator values only count between generator records.
    CSAAccumulator acc;
    auto a = RampFrame(0, 1000);
    acc.Add(*a, 8192);
    auto b = RampFrame(1000, 1000);
    b->dwGenFreq[0] = 5;
    acc.Add(*b, 8192);
    EXPECT_EQ(acc.KeptFrames(), 2000u);
}

struct BadFrame {
    const char* name;
    void (*spoil)(stDataFrame&);
};

class Malformed : public ::testing::TestWithParam<BadFrame> {};

// Frames that would divide by zero or loop are dropped before they are kept,
// and the intake keeps running on good frames afterwards.
TEST_P(Malformed, IsDroppedAndTheIntakeCarriesOn)
{
    auto bad = RampFrame(0, 4410);
    GetParam().spoil(*bad);
    EXPECT_FALSE(CSAAccumulator::Usable(*bad));

    CSASettings settings;
    CSARenderer renderer;
    renderer.Resize(400, 300, settings.Para().crBackg);
    CSAIntake intake(settings, renderer);
    for (int k = 0; k < 3; ++k)
        intake.OnFrame(*bad);
    EXPECT_FALSE(intake.WorkerStarted());
    EXPECT_EQ(intake.Accumulator().KeptFrames(), 0u);
    intake.OnFrame(*RampFrame(0, 4410));
    EXPECT_TRUE(WaitFor([&] { return intake.Analyses() >= 1; }));
    char* data = bad->hdr.lpData;
    bad->hdr.lpData = nullptr;   // some cases lent the pointer away
    delete[] data;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Malformed,
    ::testing::Values(
        BadFrame{"no_channels", [](stDataFrame& f) { f.wfx.nChannels = 0; }},
        BadFrame{"three_channels", [](stDataFrame& f) { f.wfx.nChannels = 3; }},
        BadFrame{"bits_0", [](stDataFrame& f) { f.wfx.wBitsPerSample = 0; }},
        BadFrame{"bits_12", [](stDataFrame& f) { f.wfx.wBitsPerSample = 12; }},
        BadFrame{"bits_32", [](stDataFrame& f) { f.wfx.wBitsPerSample = 32; }},
        BadFrame{"rate_0", [](stDataFrame& f) { f.wfx.nSamplesPerSec = 0; }},
        BadFrame{"one_byte", [](stDataFrame& f) { f.hdr.dwBytesRecorded = 1; }},
        BadFrame{"no_data_pointer", [](stDataFrame& f) {
                     delete[] f.hdr.lpData;
                     f.hdr.lpData = nullptr;
                 }},
        BadFrame{"parameter_class", [](stDataFrame& f) { f.byClass = ZV_MSG_PARAMETER; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntakeFixture : ::testing::Test {
    CSASettings settings;
    CSARenderer renderer;
    void SetUp() override { renderer.Resize(640, 400, settings.Para().crBackg); }
};

// A record without data hands the current block to the worker again.
TEST_F(IntakeFixture, FrameWithoutDataHandsTheCurrentBlockOver)
{
    std::mutex m;
    std::vector<std::vector<char>> blocks;
    CSAIntake intake(settings, renderer);
    intake.onBlock = [&](const stDataFrame& f) {
        std::lock_guard g(m);
        blocks.emplace_back(f.hdr.lpData, f.hdr.lpData + f.hdr.dwBytesRecorded);
    };
    intake.OnFrame(*RampFrame(0, 4410));
    ASSERT_TRUE(WaitFor([&] { return !intake.Busy() && intake.Analyses() == 1; }));
    auto empty = RampFrame(0, 0);
    intake.OnFrame(*empty);
    ASSERT_TRUE(WaitFor([&] { return !intake.Busy() && intake.Analyses() == 2; }));
    std::lock_guard g(m);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1], blocks[0]);
    EXPECT_EQ(blocks[0].size(), 4410u * 2);
}

// Only the selected source reaches the analysis.
TEST_F(IntakeFixture, OtherSourceIsIgnored)
{
    CSAIntake intake(settings, renderer);
    auto gen = RampFrame(0, 4410);
    gen->bySource = ZV_SOURCE_GENERATOR;
    intake.OnFrame(*gen);
    EXPECT_FALSE(intake.WorkerStarted());
    {
        std::lock_guard g(settings.Lock());
        settings.Para().bySource = ZV_SOURCE_GENERATOR;
    }
    intake.OnFrame(*RampFrame(0, 4410));
    EXPECT_FALSE(intake.WorkerStarted());
    intake.OnFrame(*gen);
    EXPECT_TRUE(intake.WorkerStarted());
}

// A pure sine fed as 0.1 s frames at Point 16384 gives exactly the spectrum of
// the same stretch of the sine analysed in one piece; blocks spliced out of
// order would show skirts instead.
TEST_F(IntakeFixture, SineFedAsFramesMatchesTheSameSamplesInOnePiece)
{
    constexpr double period = 44100.0 / 997.0;
    constexpr std::size_t frameLength = 4410;
    constexpr int frames = 9;
    std::vector<std::int16_t> sine = Sine16(frameLength * frames, period, 20000.0);
    {
        std::lock_guard g(settings.Lock());
        settings.Para().nPoint = 16384;
    }
    std::mutex m;
    std::vector<double> fromFrames;
    CSAIntake intake(settings, renderer);
    intake.onBlock = [&](const stDataFrame& f) {
        Analysis a(ZV_STYPE_AMS, 16384);
        a.Run(f);
        std::lock_guard g(m);
        fromFrames = a.Series(0);
    };
    for (int k = 0; k < frames; ++k) {
        std::vector<std::int16_t> part(sine.begin() + k * frameLength,
                                       sine.begin() + (k + 1) * frameLength);
        // Each frame waits until the previous block is done, so every frame
        // makes a block of its own.
        ASSERT_TRUE(WaitFor([&] { return !intake.Busy(); }));
        intake.OnFrame(*Frame16(part, {}, 44100));
    }
    ASSERT_TRUE(WaitFor([&] { return !intake.Busy() && intake.Analyses() == frames; }));
    std::vector<std::int16_t> piece(sine.end() - 2 * 16384, sine.end());
    Analysis whole(ZV_STYPE_AMS, 16384);
    whole.Run(*Frame16(piece, {}, 44100));
    std::lock_guard g(m);
    ASSERT_EQ(fromFrames.size(), 8192u);
    EXPECT_EQ(fromFrames, whole.Series(0));
    const std::size_t peak = FirstMaximum(fromFrames.data(), fromFrames.size(), 0.0);
    EXPECT_NEAR(peak * 44100.0 / 16384, 997.0, 3.0);
}

// While the worker is busy, frames only accumulate and memory stays bounded by
// what can still reach the next block.
TEST(Accumulator, KeepsOnlyWhatCanReachTheNextBlock)
{
    CSAAccumulator acc;
    const std::size_t block = 2 * 4096;
    for (int k = 0; k < 500; ++k)
        acc.Add(*RampFrame(static_cast<std::size_t>(k) * 4410, 4410), block);
    EXPECT_LT(acc.KeptFrames(), block + 4410);
    // Kept chunks plus a few spare buffers, each one frame long.
    EXPECT_LE(acc.HeldBytes(), (block + 4410 + 4 * 4410) * 2 + 4096);
}

// A stop request is seen between the passes of a large transform.
TEST(FftStop, LargeTransformLeavesWhenAskedToStop)
{
    const unsigned n = 1u << 20;
    std::vector<double> in(n, 1.0), re(n), im(n);
    std::atomic<int> stop{1};
    {
        CFftStopScope scope(&stop);
        EXPECT_THROW(fft_double(n, 0, in.data(), nullptr, re.data(), im.data()), CFftStopped);
        // Small transforms are not interrupted.
        EXPECT_EQ(fft_double(1024, 0, in.data(), nullptr, re.data(), im.data()), 1);
    }
    // Without a scope the flag is not consulted.
    EXPECT_EQ(fft_double(n, 0, in.data(), nullptr, re.data(), im.data()), 1);
    EXPECT_DOUBLE_EQ(re[0], static_cast<double>(n));
}

// Frames streaming while "Point" (up to 8388608) and "SType" change and the
// display is resized: no deadlock, and stopping inside a large analysis returns.
TEST_F(IntakeFixture, StreamingWhileSettingsChangeThenStopInsideALargeAnalysis)
{
    auto intake = std::make_unique<CSAIntake>(settings, renderer);
    std::atomic<bool> run{true};
    std::thread publisher([&] {
        std::size_t first = 0;
        while (run.load()) {
            auto f = RampFrame(first, 192000, 192000);
            first += 192000;
            intake->OnFrame(*f);
            std::this_thread::sleep_for(2ms);
        }
    });
    const int points[] = {128, 4096, 65536, 1048576, 8388608, 4096, 8388608};
    for (int round = 0; round < 14; ++round) {
        {
            std::lock_guard g(settings.Lock());
            settings.Para().nPoint = points[round % 7];
            settings.Para().bySType = static_cast<std::uint8_t>(round % ZV_STYPE_COUNT);
        }
        renderer.Resize(300 + 37 * round, 200 + 11 * round, settings.Para().crBackg);
        intake->Reanalyse();
        std::this_thread::sleep_for(30ms);
    }
    {
        std::lock_guard g(settings.Lock());
        settings.Para().nPoint = 8388608;
        settings.Para().bySType = ZV_STYPE_CCF;   // transforms of 2 x 8388608 points
    }
    const unsigned long before = intake->Analyses();
    ASSERT_TRUE(WaitFor([&] { return intake->Analyses() > before && intake->Busy(); }, 60000ms));
    std::this_thread::sleep_for(50ms);
    const auto t0 = std::chrono::steady_clock::now();
    intake->Stop();
    const auto took = std::chrono::steady_clock::now() - t0;
    run = false;
    publisher.join();
    EXPECT_LT(took, 10s) << "the worker is asked to stop and joined";
    intake.reset();
}

} // namespace

int main(int argc, char** argv)
{
    // Text on layers needs the font database of a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
