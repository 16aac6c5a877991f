// Choosing the input device from the command line, and 24-bit recording: ALSA
// devices the test defines, and a PulseAudio server the test starts with two
// null sinks playing different tones.
#include "../common/CliFixture.h"
#include "TestDevice.h"

#include <cmath>
#include <numbers>
#include <spawn.h>
#include <csignal>
#include <sys/stat.h>

extern char** environ;

using namespace captest;

namespace {

std::vector<std::int32_t> WavSamples(const std::string& path, SF_INFO& info)
{
    info = SF_INFO{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<std::int32_t> v(static_cast<std::size_t>(info.frames * info.channels));
    sf_read_int(f, v.data(), static_cast<sf_count_t>(v.size()));
    sf_close(f);
    return v;
}

// Amplitude (1 = full scale) of channel `ch` at a frequency that fits a whole
// number of periods in the samples. Values as sf_read_int gives them.
double ToneAmplitude(const std::vector<std::int32_t>& v, int channels, int ch, double freq, double rate)
{
    const std::size_t n = v.size() / channels;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = v[i * channels + ch] / 2147483648.0;
        const double w = 2 * std::numbers::pi * freq * static_cast<double>(i) / rate;
        re += x * std::cos(w);
        im += x * std::sin(w);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

// The number `devices` gives the named input, or -1.
int DeviceNumber(const std::string& listing, const std::string& name)
{
    std::istringstream in(listing);
    bool bInputs = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "inputs:" || line == "outputs:") {
            bInputs = line == "inputs:";
            continue;
        }
        const std::size_t at = line.find("  " + name + "  (");
        if (bInputs && at != std::string::npos)
            return std::stoi(line.substr(2, at - 2));
    }
    return -1;
}

class DeviceCli : public CCliFixture {};

// Two inputs by name: the default and "toneb". Recording by name or number takes
// the chosen one, byte for byte; a name no device has is refused.
TEST_F(DeviceCli, RecordFromTheNamedOrNumberedInput)
{
    const std::vector<char> a = NoiseBytes(48000 * 4, 11), b = NoiseBytes(48000 * 4, 22);
    DefineNamedDevices(dir.string(), {{"default", WriteRaw(Path("a.raw"), a), 48000, 16, 2},
                                      {"toneb", WriteRaw(Path("b.raw"), b), 48000, 16, 2}});
    CliResult r = Run("devices");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("inputs:\n", 0), 0u) << r.out;
    const int nB = DeviceNumber(r.out, "toneb"), nDefault = DeviceNumber(r.out, "default");
    ASSERT_GE(nB, 0) << r.out;
    ASSERT_GE(nDefault, 0) << r.out;
    EXPECT_NE(r.out.find("* " + std::to_string(nDefault) + "  default  ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  " + std::to_string(nB) + "  toneb  ("), std::string::npos) << "no mark: " << r.out;

    for (const std::string& choice : {std::string("toneb"), std::to_string(nB), std::string("default")}) {
        const std::string wav = Path("out.wav");
        r = Run("record --rate 48000 --bits 16 --channels 2 --seconds 0.5 --device " + choice + " '" + wav + "'");
        ASSERT_EQ(r.status, 0) << choice << ": " << r.err;
        SNDFILE* f = nullptr;
        SF_INFO info{};
        f = sf_open(wav.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        std::vector<char> got(static_cast<std::size_t>(info.frames) * 4);
        sf_read_raw(f, got.data(), static_cast<sf_count_t>(got.size()));
        sf_close(f);
        const std::vector<char>& want = choice == "default" ? a : b;
        ASSERT_EQ(got.size(), 96000u);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << choice;
    }

    r = Run("record --rate 48000 --bits 16 --channels 2 --seconds 0.5 --device nosuch '" + Path("x.wav") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"nosuch\""), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("x.wav")));
}

// A device that delivers 32-bit samples, recorded at 24 bits: every sample is
// the top 24 bits of the source, and a tone 119 dB below a -1 dBFS one keeps
// its level (16 bits would bury it under their own steps).
TEST_F(DeviceCli, TwentyFourBitsKeepAToneAt120DbBelowFullScale)
{
    const int rate = 48000;
    const double loud = std::pow(10.0, -1.0 / 20.0), quiet = std::pow(10.0, -120.0 / 20.0);
    std::vector<char> raw;
    std::vector<std::int32_t> source;
    for (int i = 0; i < 2 * rate; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double v = loud * std::sin(2 * std::numbers::pi * 997.0 * t) +
                         quiet * std::sin(2 * std::numbers::pi * 3001.0 * t);
        const auto s = static_cast<std::int32_t>(std::lround(v * 2147483647.0));
        source.push_back(s);
        for (int k = 0; k < 4; ++k)
            raw.push_back(static_cast<char>((static_cast<std::uint32_t>(s) >> (8 * k)) & 0xFF));
    }
    DefineFileDevice(dir.string(), WriteRaw(Path("s32.raw"), raw), rate, 32, 1);
    const std::string wav = Path("r24.wav");
    const CliResult r = Run("record --rate 48000 --bits 24 --channels 1 --seconds 1 '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    SF_INFO info;
    const std::vector<std::int32_t> got = WavSamples(wav, info);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(rate));
    std::size_t nSame = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        nSame += (got[i] >> 8) == (source[i] >> 8);   // sf_read_int puts 24 bits at the top
    EXPECT_EQ(nSame, got.size());
    EXPECT_NEAR(20 * std::log10(ToneAmplitude(got, 1, 0, 997.0, rate)), -1.0, 0.01);
    EXPECT_NEAR(20 * std::log10(ToneAmplitude(got, 1, 0, 3001.0, rate)), -120.0, 1.0);
}

// A child process of the test, ended by its id.
class CChild {
public:
    CChild(const std::vector<std::string>& args, const std::string& log)
    {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (posix_spawnp(&m_pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~CChild()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    bool Running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_pid = -1;
};

bool HaveProgram(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Two null sinks, "ToneOne" playing 440 Hz and "ToneTwo" 1250 Hz: `devices`
// lists the monitors of both, and recording from one by its name (or number)
// captures its own tone.
TEST_F(DeviceCli, PulseAudioMonitorsByName)
{
    if (!HaveProgram("pulseaudio") || !HaveProgram("pacat") || !HaveProgram("pactl"))
        GTEST_SKIP() << "pulseaudio, pacat or pactl is not installed";
    const std::string home = Path("home"), run = Path("run");
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    unsetenv("ALSA_CONFIG_PATH");   // the system's configuration, whose default goes to the server
    unsetenv("PULSE_SERVER");
    const std::string log = Path("pulse.log");
    CChild server({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                   "--log-target=stderr", "-L", "module-native-protocol-unix auth-anonymous=1", "-L",
                   "module-null-sink sink_name=zvone rate=48000 channels=2 format=s16le "
                   "sink_properties=device.description=ToneOne",
                   "-L",
                   "module-null-sink sink_name=zvtwo rate=48000 channels=2 format=s16le "
                   "sink_properties=device.description=ToneTwo"},
                  log);
    // Ready when the server answers; a server that cannot start ends the test.
    bool bReady = false;
    for (int i = 0; i < 200 && server.Running() && !bReady; ++i) {
        bReady = std::system("pactl info >/dev/null 2>&1") == 0;
        if (!bReady)
            ::usleep(50000);   // polling the server's answer, not a timed expectation
    }
    if (!bReady)
        GTEST_SKIP() << "the PulseAudio server did not start: " << Read(log);

    auto tone = [&](const std::string& name, double freq) {
        std::vector<char> bytes;
        for (int i = 0; i < 48000 * 60; ++i) {
            const auto s = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * freq * i / 48000.0)));
            for (int c = 0; c < 2; ++c) {
                bytes.push_back(static_cast<char>(s & 0xFF));
                bytes.push_back(static_cast<char>((s >> 8) & 0xFF));
            }
        }
        return WriteRaw(Path(name), bytes);
    };
    CChild playOne({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                    "--device=zvone", tone("one.raw", 440.0)},
                   Path("pacat1.log"));
    CChild playTwo({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                    "--device=zvtwo", tone("two.raw", 1250.0)},
                   Path("pacat2.log"));

    CliResult r = Run("devices");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Monitor of ToneOne  (PulseAudio"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Monitor of ToneTwo  (PulseAudio"), std::string::npos) << r.out;
    const int nTwo = DeviceNumber(r.out, "Monitor of ToneTwo");
    ASSERT_GE(nTwo, 0) << r.out;

    struct Case {
        std::string device;
        int bits;
        double want, other;
    } cases[] = {
        {"'Monitor of ToneTwo'", 16, 1250.0, 440.0},
        {std::to_string(nTwo), 24, 1250.0, 440.0},
        {"'Monitor of ToneOne'", 24, 440.0, 1250.0},
    };
    for (const Case& c : cases) {
        const std::string wav = Path("monitor.wav");
        r = Run("record --rate 48000 --bits " + std::to_string(c.bits) + " --channels 2 --seconds 1 --device " +
                c.device + " '" + wav + "'");
        ASSERT_EQ(r.status, 0) << c.device << ": " << r.err;
        SF_INFO info;
        const std::vector<std::int32_t> got = WavSamples(wav, info);
        ASSERT_EQ(info.frames, 48000) << c.device;
        // 440 and 1250 Hz both fit whole periods into the second recorded.
        const double want = ToneAmplitude(got, 2, 0, c.want, 48000.0);
        const double other = ToneAmplitude(got, 2, 0, c.other, 48000.0);
        EXPECT_GT(want, 0.2) << c.device;   // 16000 / 32768 = 0.49 while playing throughout
        EXPECT_LT(other, want * 1e-3) << c.device;
    }
}

} // namespace
