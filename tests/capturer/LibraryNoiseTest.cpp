// The sound libraries' chatter while PortAudio probes stays off standard error,
// and their own handlers are back afterwards.
#include "TestDevice.h"
#include "WaveIn.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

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
