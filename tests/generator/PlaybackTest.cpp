// Playback through real PortAudio to ALSA devices the test defines: a file
// device that records every played byte, and a missing device.
#include "AlsaDevices.h"
#include "Playback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

using namespace gentest;
using namespace std::chrono_literals;

namespace {

bool WaitForFrames(const CPlayback& p, std::uint64_t n)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (p.FramesPlayed() < n) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct FormatCase {
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint16_t channels;
};

class PlaybackFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(PlaybackFormats, TheDeviceReceivesTheStreamWithoutGaps)
{
    const FormatCase& f = GetParam();
    CTempDir dir;
    const std::string out = dir.File("played.raw");
    DefineOutputFile(dir, out, static_cast<int>(f.rate), f.bits, f.channels);
    stWaveSettings s;
    s.dwRate = f.rate;
    s.wBits = f.bits;
    s.wChannels = f.channels;
    s.channel[0] = {ZV_WAVE_SINE, 1000.0, 0.8, 0.5, 0.0};
    s.channel[1] = {ZV_WAVE_NOISE, 0.0, 0.5, 0.5, 0.0};
    CPlayback playback;
    std::string error;
    ASSERT_TRUE(playback.Start(s, error)) << error;
    EXPECT_TRUE(playback.Playing());
    ASSERT_TRUE(WaitForFrames(playback, f.rate)) << "a second of signal";
    playback.Stop();
    EXPECT_FALSE(playback.Playing());

    const auto all = ReadBytes(out);
    CWaveSynth reference(s);
    const std::size_t frameBytes = reference.BytesPerFrame();
    ASSERT_GE(all.size(), f.rate / 2 * frameBytes) << "at least half a second reached the file";
    // The audio library fills the device's buffer with silence before the first
    // callback; the stream follows it. Find where it begins: within the silence.
    const std::uint8_t zero = f.bits == 8 ? 128 : 0;
    std::size_t silent = 0;
    while (silent < all.size() && all[silent] == zero)
        ++silent;
    std::vector<std::uint8_t> head(256 * frameBytes);
    CWaveSynth(s).Generate(head.data(), 256);
    std::size_t lead = std::string::npos;
    for (std::size_t at = 0; at <= silent && at + head.size() <= all.size(); at += frameBytes)
        if (std::equal(head.begin(), head.end(), all.begin() + static_cast<long>(at)))
            lead = at;
    ASSERT_NE(lead, std::string::npos) << "the stream's start is not in the file";
    EXPECT_LT(lead / frameBytes, f.rate / 2) << "at most half a second of silence first";
    const std::vector<std::uint8_t> played(all.begin() + static_cast<long>(lead), all.end());
    std::vector<std::uint8_t> expected(played.size() / frameBytes * frameBytes);
    reference.Generate(expected.data(), expected.size() / frameBytes);
    // Byte for byte the synthesiser's stream from its start: nothing lost,
    // nothing repeated, nothing inserted.
    ASSERT_EQ(std::vector<std::uint8_t>(played.begin(), played.begin() + static_cast<long>(expected.size())),
              expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PlaybackFormats,
                         testing::Values(FormatCase{48000, 16, 2}, FormatCase{44100, 16, 1}, FormatCase{8000, 8, 1},
                                         FormatCase{22050, 8, 2}, FormatCase{48000, 24, 2},
                                         FormatCase{44100, 24, 1}));

TEST(Playback, NewValuesJoinTheRunningStream)
{
    CTempDir dir;
    const std::string out = dir.File("played.raw");
    DefineOutputFile(dir, out, 48000, 16, 1);
    stWaveSettings s;
    s.dwRate = 48000;
    s.wChannels = 1;
    s.channel[0] = {ZV_WAVE_SINE, 1000.0, 0.8, 0.5, 0.0};
    CPlayback playback;
    std::string error;
    ASSERT_TRUE(playback.Start(s, error)) << error;
    ASSERT_TRUE(WaitForFrames(playback, 24000));
    s.channel[0].dAmplitude = 0.4;
    ASSERT_TRUE(playback.SetSettings(s, error)) << error;
    const std::uint64_t at = playback.FramesPlayed();
    ASSERT_TRUE(WaitForFrames(playback, at + 24000));
    playback.Stop();

    const auto all = ReadBytes(out);
    // After the device's silence the stream starts with the sine's rising zero
    // crossing: the first non-zero sample is sample 1 of the stream.
    std::size_t first = 0;
    while (first + 1 < all.size() && all[first] == 0 && all[first + 1] == 0)
        first += 2;
    ASSERT_GE(first, 2u);
    const std::vector<unsigned char> bytes(all.begin() + static_cast<long>(first - 2), all.end());
    // Each sample is the same sine, 48 samples a period, at 0.8 up to some
    // point and at 0.4 from there on.
    std::size_t i = 0, n = bytes.size() / 2, switched = 0;
    auto sample = [&](std::size_t k) { return static_cast<std::int16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
    auto expect = [&](std::size_t k, double a) {
        return std::lround(a * 32767 * std::sin(2 * std::numbers::pi * double(k % 48) / 48.0));
    };
    for (; i < n && sample(i) == expect(i, 0.8); ++i) {}
    switched = i;
    for (; i < n && sample(i) == expect(i, 0.4); ++i) {}
    EXPECT_GE(switched, 24000u);
    EXPECT_EQ(i, n) << "sample " << i << " of " << n << " is neither; switched at " << switched;
}

TEST(Playback, AMissingDeviceIsAClearRefusal)
{
    CTempDir dir;
    DefineNoDevice(dir);
    CPlayback playback;
    std::string error;
    EXPECT_FALSE(playback.Start(stWaveSettings{}, error));
    EXPECT_FALSE(playback.Playing());
    EXPECT_FALSE(error.empty());
    // Bad settings are refused before any device is touched.
    stWaveSettings bad;
    bad.wBits = 12;
    EXPECT_FALSE(playback.Start(bad, error));
    EXPECT_NE(error.find("8, 16 or 24"), std::string::npos) << error;
}

// The output chosen by name plays; the default stays silent. A name no device
// has is refused with that name.
TEST(Playback, TheChosenOutputPlays)
{
    CTempDir dir;
    const std::string a = dir.File("a.raw"), b = dir.File("b.raw");
    auto pcm = [](const std::string& file) {
        return "{\n  type plug\n  slave {\n    pcm { type file slave.pcm { type null } file \"" + file +
               "\" format \"raw\" }\n    format S16_LE rate 48000 channels 1\n  }\n}\n";
    };
    UseAlsaConfig(dir.File("alsa-two.conf"), "pcm.!default " + pcm(a) + "pcm.speakerb " + pcm(b));
    stWaveSettings s;
    s.dwRate = 48000;
    s.wBits = 16;
    s.wChannels = 1;
    CPlayback playback;
    playback.SetDevice("speakerb");
    std::string error;
    ASSERT_TRUE(playback.Start(s, error)) << error;
    ASSERT_TRUE(WaitForFrames(playback, 24000));
    playback.Stop();
    const auto played = ReadBytes(b);
    EXPECT_GE(played.size(), 24000u) << "half a second reached the chosen output";
    EXPECT_TRUE(ReadBytes(a).empty()) << "the default output played nothing";

    playback.SetDevice("nosuch");
    EXPECT_FALSE(playback.Start(s, error));
    EXPECT_FALSE(playback.Playing());
    EXPECT_NE(error.find("\"nosuch\""), std::string::npos) << error;
}

} // namespace
