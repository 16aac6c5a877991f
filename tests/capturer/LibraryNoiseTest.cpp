// The sound libraries' chatter while PortAudio probes stays off standard error,
// and their own handlers are back afterwards.
#include "TestDevice.h"
#include "LibraryNoise.h"
#include "WaveIn.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace captest;

namespace {

// An ALSA configuration as a desktop may have it: PCMs on cards that are absent.
std::string DefineAbsentCards(const std::string& dir)
{
    const std::string conf = dir + "/alsa-absent.conf";
    WriteText(conf, "pcm.!default { type plug slave.pcm \"hw:7,0\" }\n"
                    "pcm.front { type hw card 5 }\n"
                    "pcm.surround51 { type hw card 8 }\n"
                    "pcm.other { type plug slave.pcm \"nosuchpcm\" }\n");
    UseAlsaConfig(conf);
    return conf;
}

} // namespace

TEST(LibraryNoise, ProbingAndOpeningPrintNothing)
{
    DefineAbsentCards(MakeTempDir());
    setenv("JACK_NO_START_SERVER", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WaveInDeviceCount(), 0);
    stWaveFormat f;
    f.wFormatTag = ZV_WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = 176400;
    HWAVEIN h = nullptr;
    EXPECT_NE(WaveInOpen(&h, &f, nullptr, 0), 0u) << "no card: the open fails";
    EXPECT_NE(WaveInQueryFormat(&f), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    EXPECT_EQ(err.find("Cannot connect to server"), std::string::npos) << err;
    EXPECT_EQ(err.find("jack server"), std::string::npos) << err;
}

// Outside a probe ALSA speaks as it always does: the hook was handed back (a
// plug-in's handler must not stay behind after its library is unloaded).
TEST(LibraryNoise, AlsaHasItsOwnHandlerBackAfterTheProbe)
{
    DefineAbsentCards(MakeTempDir());
    (void)WaveInDeviceCount();
    testing::internal::CaptureStderr();
    snd_pcm_t* pcm = nullptr;
    EXPECT_LT(snd_pcm_open(&pcm, "nosuchpcm", SND_PCM_STREAM_CAPTURE, 0), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ALSA lib"), std::string::npos) << "ALSA's own handler prints: " << err;
}

// While the filter is on, PortAudio's "Expression ... failed" prints are dropped
// and everything else passes, in order, split across writes or not; once off,
// standard error is the stream it was.
TEST(LibraryNoise, PortAudioDebugPrintsAreFilteredOut)
{
    FILE* const before = stderr;
    testing::internal::CaptureStderr();
    FilterPortAudioDebugOutput(true);
    ASSERT_NE(stderr, before);
    std::fprintf(stderr, "ours 1\n");
    std::fprintf(stderr, "Expression 'alsa_snd_pcm_poll_descriptors_revents( self->pcm, pfds, "
                         "self->nfds, &revents )' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: 3665\n");
    std::fprintf(stderr, "Expression 'r");   // a debug print arriving in pieces
    std::fprintf(stderr, "' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: 2097\n");
    std::fprintf(stderr, "Expression 'x' is what a user wrote\n");
    std::fprintf(stderr, "ours 2 without a line end");
    FilterPortAudioDebugOutput(false);
    EXPECT_EQ(stderr, before);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "ours 1\nExpression 'x' is what a user wrote\nours 2 without a line end");
}

TEST(LibraryNoise, DebugLineRecognition)
{
    struct Case {
        const char* text;
        bool debug;
    };
    const Case cases[] = {
        {"Expression 'ret' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: 1736\n", true},
        {"Expression 'a' failed in 'src/common/pa_front.c', line: 1\n", true},
        {"Expression 'a' failed in my program\n", false},
        {"ALSA lib pcm.c:2660:(snd_pcm_open_noupdate) Unknown PCM\n", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPortAudioDebugLine(c.text, std::strlen(c.text)), c.debug) << c.text;
}
