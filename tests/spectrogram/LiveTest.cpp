// The spectrogram's picture and its intake with the worker thread: one column
// per hop whatever bursts the frames come in, columns without gaps, pause, and
// resizing while the picture scrolls.
#include "SgIntake.h"
#include "SgPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;

// Interleaved 16-bit stereo: a sine of fa Hz in A and fb Hz in B.
std::vector<std::int16_t> Stereo(long long frames, double rate, double fa, double fb, long long start = 0)
{
    std::vector<std::int16_t> v(static_cast<std::size_t>(2 * frames));
    for (long long i = 0; i < frames; ++i) {
        const double t = (start + i) / rate;
        v[static_cast<std::size_t>(2 * i)] = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * M_PI * fa * t)));
        v[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * M_PI * fb * t)));
    }
    return v;
}

// Hands samples to the intake as a capturer would: one reused record, in
// pieces of the given sizes.
class CFeeder {
public:
    explicit CFeeder(std::uint32_t rate)
    {
        m_frame.wfx.wFormatTag = ZV_WAVE_FORMAT_PCM;
        m_frame.wfx.nChannels = 2;
        m_frame.wfx.nSamplesPerSec = rate;
        m_frame.wfx.wBitsPerSample = 16;
        m_frame.wfx.nBlockAlign = 4;
        m_frame.wfx.nAvgBytesPerSec = rate * 4;
    }
    ~CFeeder() { m_frame.hdr.lpData = nullptr; }
    void Send(CSgIntake& intake, const std::int16_t* samples, long long frames)
    {
        m_buffer.assign(reinterpret_cast<const char*>(samples),
                        reinterpret_cast<const char*>(samples) + 4 * frames);
        m_frame.hdr.lpData = m_buffer.data();
        m_frame.hdr.dwBytesRecorded = static_cast<std::uint32_t>(m_buffer.size());
        m_frame.hdr.dwBufferLength = m_frame.hdr.dwBytesRecorded;
        intake.OnFrame(m_frame);
    }
    // All of `v`, in random pieces of 1 .. maxPiece frames.
    void SendInBursts(CSgIntake& intake, const std::vector<std::int16_t>& v, int maxPiece, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> piece(1, maxPiece);
        const long long frames = static_cast<long long>(v.size() / 2);
        for (long long at = 0; at < frames;) {
            const long long n = std::min<long long>(piece(rng), frames - at);
            Send(intake, &v[static_cast<std::size_t>(2 * at)], n);
            at += n;
        }
    }

private:
    stDataFrame m_frame;
    std::vector<char> m_buffer;
};

void Configure(CSgSettings& s, int point, int overlap, std::uint8_t channel, double span)
{
    std::lock_guard guard(s.Lock());
    s.Para().nPoint = point;
    s.Para().byOverlap = static_cast<std::uint8_t>(overlap);
    s.Para().byChannel = channel;
    s.Para().fSpan = span;
}

// Pixel columns between the first and the last block's column: all of them
// must hold data (up to the width).
long long ExpectedColumns(long long samples, int point, int hop, double samplesPerColumn, int width)
{
    const long long blocks = BlockCount(samples, point, hop);
    if (blocks == 0)
        return 0;
    const auto first = static_cast<long long>(std::floor((point / 2) / samplesPerColumn));
    const auto last = static_cast<long long>(std::floor(((blocks - 1) * hop + point / 2) / samplesPerColumn));
    return std::min<long long>(last - first + 1, width);
}

TEST(Picture, BlocksFillEveryColumnOnceAndMergeWithinOne)
{
    CSgPicture pic;
    pic.SetTime(1.0, 1000.0);   // 1000 samples across the width
    pic.Resize(1, 100, 50);     // 10 samples per column
    pic.SetStyle({ZV_SG_MAP_GRAY, false, -100.0, 0.0});
    ASSERT_DOUBLE_EQ(pic.SamplesPerColumn(), 10.0);
    const int point = 64;
    std::vector<float> quiet(point / 2 + 1, -90.0f), loud(point / 2 + 1, -10.0f);
    // Centres 0, 25 and 50 lie in columns 0, 2 and 5: six columns hold data.
    pic.AddBlock(0, quiet.data(), point, false, 0);
    pic.AddBlock(0, quiet.data(), point, false, 25);
    pic.AddBlock(0, quiet.data(), point, false, 50);
    EXPECT_EQ(pic.ColumnsWritten(0), 6);
    // Two more blocks within column 5: merged, the louder level kept.
    pic.AddBlock(0, loud.data(), point, false, 53);
    pic.AddBlock(0, quiet.data(), point, false, 57);
    EXPECT_EQ(pic.ColumnsWritten(0), 6);
    EXPECT_FLOAT_EQ(pic.LevelAt(0, 99, 10), -10.0f) << "newest column at the right edge";
    EXPECT_FLOAT_EQ(pic.LevelAt(0, 98, 10), -90.0f);
    EXPECT_TRUE(std::isnan(pic.LevelAt(0, 93, 10))) << "nothing before the first block";
    const QImage img = pic.PaneImage(0);
    EXPECT_EQ(img.pixel(99, 10), qRgb(230, 230, 230)) << "-10 dB of -100 .. 0 on the gray map";
    EXPECT_EQ(img.pixel(98, 10), qRgb(26, 26, 26));
    EXPECT_EQ(img.pixel(10, 10), CSgPicture::kNoData);
}

TEST(Picture, ResizeKeepsTheNewestAtTheRightEdge)
{
    CSgPicture pic;
    pic.SetTime(1.0, 1000.0);
    pic.Resize(1, 100, 50);
    pic.SetStyle({ZV_SG_MAP_GRAY, false, -100.0, 0.0});
    const int point = 64;
    for (int k = 0; k < 300; ++k) {
        std::vector<float> bins(point / 2 + 1, static_cast<float>(-100 + k % 100));
        pic.AddBlock(0, bins.data(), point, false, 5 + 10LL * k);
    }
    const float newest = pic.LevelAt(0, 99, 0);
    pic.Resize(1, 37, 80);
    EXPECT_EQ(pic.Width(), 37);
    EXPECT_EQ(pic.Height(), 80);
    EXPECT_EQ(pic.ColumnsWritten(0), 37) << "the whole span had data and still has";
    EXPECT_FLOAT_EQ(pic.LevelAt(0, 36, 79), newest);
    pic.Resize(2, 250, 20);
    EXPECT_NEAR(pic.ColumnsWritten(0), 250, 4) << "a wider picture shows the same second across it";
    EXPECT_EQ(pic.ColumnsWritten(1), 0) << "a new pane starts empty";
}

struct BurstCase {
    int point, overlap, maxPiece;
    std::uint8_t channel;
};

class Bursts : public testing::TestWithParam<BurstCase> {};

// Frames of random sizes, sent from a thread of their own without waiting: the
// columns are the ones the samples give, counted per channel, and the picture
// holds every column from the first block to the last.
TEST_P(Bursts, OneColumnPerHopWhateverTheBursts)
{
    const BurstCase c = GetParam();
    CSgSettings settings;
    Configure(settings, c.point, c.overlap, c.channel, 4.0);
    CSgIntake intake(settings);
    intake.SetPlotSize(600, 200);
    const double rate = 48000;
    const long long frames = 3 * 48000 + 777;
    const auto v = Stereo(frames, rate, 1000, 5000);
    std::thread publisher([&] {
        CFeeder feeder(48000);
        feeder.SendInBursts(intake, v, c.maxPiece, 7);
    });
    publisher.join();
    ASSERT_TRUE(intake.WaitUntilDone(60s));
    const int hop = HopSize(c.point, c.overlap);
    const long long expected = BlockCount(frames, c.point, hop);
    EXPECT_EQ(intake.Dropped(), 0);
    EXPECT_EQ(intake.SamplesDone(), frames);
    const bool a = c.channel != ZV_SG_CHANNEL_B, b = c.channel != ZV_SG_CHANNEL_A;
    EXPECT_EQ(intake.Blocks(0), a ? expected : 0);
    EXPECT_EQ(intake.Blocks(1), b ? expected : 0);
    std::lock_guard guard(intake.PictureLock());
    const CSgPicture& pic = intake.Picture();
    ASSERT_EQ(pic.Panes(), a && b ? 2 : 1);
    EXPECT_DOUBLE_EQ(pic.SamplesPerColumn(), 4.0 * 48000 / 600);
    for (int pane = 0; pane < pic.Panes(); ++pane)
        EXPECT_EQ(pic.ColumnsWritten(pane), ExpectedColumns(frames, c.point, hop, pic.SamplesPerColumn(), 600))
            << "pane " << pane;
    // The tone of each shown channel is brightest in its row at the right edge.
    const double tones[2] = {1000, 5000};
    for (int pane = 0; pane < pic.Panes(); ++pane) {
        const int ch = c.channel == ZV_SG_CHANNEL_BOTH ? pane : c.channel;
        int best = 0;
        for (int y = 1; y < pic.Height(); ++y)
            if (pic.LevelAt(pane, 599, y) > pic.LevelAt(pane, 599, best))
                best = y;
        EXPECT_NEAR(best, FrequencyRow(tones[ch], pic.Height(), rate, false), 1.5) << "pane " << pane;
    }
}

INSTANTIATE_TEST_SUITE_P(Spectrogram, Bursts,
                         testing::Values(BurstCase{1024, 2, 5000, ZV_SG_CHANNEL_BOTH},
                                         BurstCase{4096, 3, 300, ZV_SG_CHANNEL_A},
                                         BurstCase{256, 0, 20000, ZV_SG_CHANNEL_B},
                                         BurstCase{2048, 1, 1, ZV_SG_CHANNEL_BOTH}));

TEST(Intake, PauseHoldsThePictureAndGoingOnStartsAfresh)
{
    CSgSettings settings;
    Configure(settings, 1024, 1, ZV_SG_CHANNEL_A, 2.0);
    CSgIntake intake(settings);
    intake.SetPlotSize(300, 100);
    CFeeder feeder(44100);
    const auto first = Stereo(44100, 44100, 800, 800);
    feeder.SendInBursts(intake, first, 4410, 1);
    ASSERT_TRUE(intake.WaitUntilDone(30s));
    EXPECT_EQ(intake.Blocks(0), BlockCount(44100, 1024, 512));
    QImage before;
    {
        std::lock_guard guard(intake.PictureLock());
        before = intake.Picture().PaneImage(0);
    }
    intake.SetPaused(true);
    const auto during = Stereo(44100, 44100, 3000, 3000);
    feeder.SendInBursts(intake, during, 4410, 2);
    ASSERT_TRUE(intake.WaitUntilDone(30s));
    EXPECT_EQ(intake.SamplesAccepted(), 44100) << "records are dropped while paused";
    EXPECT_EQ(intake.Blocks(0), BlockCount(44100, 1024, 512));
    {
        std::lock_guard guard(intake.PictureLock());
        EXPECT_EQ(intake.Picture().PaneImage(0), before) << "the picture stood still";
    }
    intake.SetPaused(false);
    const auto after = Stereo(22050, 44100, 3000, 3000);
    feeder.SendInBursts(intake, after, 4410, 3);
    ASSERT_TRUE(intake.WaitUntilDone(30s));
    EXPECT_EQ(intake.Blocks(0), BlockCount(22050, 1024, 512)) << "blocks start afresh, none spans the pause";
    std::lock_guard guard(intake.PictureLock());
    EXPECT_NE(intake.Picture().PaneImage(0), before);
}

// The user-interface thread resizes the picture again and again while frames
// stream in: nothing is lost, and the picture ends up at the last size with the
// newest column at its right edge and no gap before it.
TEST(Intake, ResizeWhileScrolling)
{
    CSgSettings settings;
    Configure(settings, 2048, 2, ZV_SG_CHANNEL_BOTH, 1.0);
    CSgIntake intake(settings);
    intake.SetPlotSize(400, 150);
    const long long frames = 4 * 44100;
    const auto v = Stereo(frames, 44100, 2000, 7000);
    std::atomic<bool> done{false};
    std::thread publisher([&] {
        CFeeder feeder(44100);
        feeder.SendInBursts(intake, v, 2000, 11);
        done = true;
    });
    int k = 0;
    while (!done.load()) {
        intake.SetPlotSize(200 + (k * 37) % 500, 60 + (k * 53) % 300);
        ++k;
        std::this_thread::yield();
    }
    publisher.join();
    intake.SetPlotSize(321, 123);
    ASSERT_TRUE(intake.WaitUntilDone(60s));
    EXPECT_GT(k, 0);
    EXPECT_EQ(intake.Blocks(0), BlockCount(frames, 2048, 512));
    EXPECT_EQ(intake.Blocks(1), BlockCount(frames, 2048, 512));
    std::lock_guard guard(intake.PictureLock());
    const CSgPicture& pic = intake.Picture();
    EXPECT_EQ(pic.Width(), 321);
    EXPECT_EQ(pic.Height(), 123);
    for (int pane = 0; pane < 2; ++pane) {
        // Four seconds went by and the picture shows one: every column has data.
        EXPECT_EQ(pic.ColumnsWritten(pane), 321) << "pane " << pane;
        int best = 0;
        for (int y = 1; y < pic.Height(); ++y)
            if (pic.LevelAt(pane, 320, y) > pic.LevelAt(pane, 320, best))
                best = y;
        // The rows may have been stretched from another height: a row or two off.
        EXPECT_NEAR(best, FrequencyRow(pane == 0 ? 2000 : 7000, 123, 44100, false), 3.0) << "pane " << pane;
    }
}

TEST(Intake, UnusableAndForeignRecordsAreDropped)
{
    CSgSettings settings;
    CSgIntake intake(settings);
    CFeeder feeder(44100);
    stDataFrame odd;
    odd.wfx.nChannels = 3;
    odd.wfx.wBitsPerSample = 16;
    odd.wfx.nSamplesPerSec = 44100;
    char bytes[60] = {};
    odd.hdr.lpData = bytes;
    odd.hdr.dwBytesRecorded = sizeof bytes;
    intake.OnFrame(odd);
    odd.wfx.nChannels = 2;
    odd.wfx.wBitsPerSample = 24;
    intake.OnFrame(odd);
    odd.wfx.wBitsPerSample = 16;
    odd.hdr.dwBytesRecorded = 3;   // less than one sample frame
    intake.OnFrame(odd);
    odd.hdr.dwBytesRecorded = sizeof bytes;
    odd.bySource = ZV_SOURCE_GENERATOR;   // the settings want the sound card
    intake.OnFrame(odd);
    odd.hdr.lpData = nullptr;
    EXPECT_EQ(intake.SamplesAccepted(), 0);
}

} // namespace
