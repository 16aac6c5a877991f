// A measurement through a real loop: a PulseAudio server the test starts, with
// a null sink whose monitor is the default input, so what the measurement plays
// comes back in real time, latency and all. The loop is a plain wire: the
// response is flat, the delay small, the impulse response clean.
#include "AudioDevices.h"
#include "SweepMeasurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

class PulseLoop : public testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override
    {
        if (std::system("command -v pulseaudio >/dev/null 2>&1 && command -v pactl >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "PulseAudio is not installed";
        char tmpl[] = "/tmp/zvpulse-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        std::filesystem::create_directories(m_dir + "/home");
        std::filesystem::create_directories(m_dir + "/run");
        chmod((m_dir + "/run").c_str(), 0700);
        setenv("HOME", (m_dir + "/home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_dir + "/run").c_str(), 1);
        unsetenv("ALSA_CONFIG_PATH");   // ALSA's own configuration sends "default" to the server
        const char* argv[] = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                              "--log-target=stderr", "--log-level=error",
                              "-L", "module-native-protocol-unix auth-anonymous=1",
                              "-L", "module-null-sink sink_name=zsink rate=48000 channels=2 format=s16le",
                              "-L", "module-null-sink sink_name=zother rate=48000 channels=2 format=s16le",
                              nullptr};
        ASSERT_EQ(posix_spawnp(&m_server, "pulseaudio", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        // Ready once the server answers; it takes a fraction of a second.
        bool ready = false;
        for (int i = 0; i < 100 && !ready; ++i) {
            ready = std::system("pactl info >/dev/null 2>&1") == 0;
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(ready) << "the PulseAudio server did not come up";
        // The loop runs through zsink; the server's defaults point there too,
        // unless a test moves them.
        ASSERT_EQ(std::system("pactl set-default-sink zsink && pactl set-default-source zsink.monitor"), 0);
    }
    void TearDown() override
    {
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            int status = 0;
            waitpid(m_server, &status, 0);
        }
        if (!m_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }

    pid_t m_server = 0;
    std::string m_dir;
};

// The sink runs at 48 kHz; at 44.1 kHz the server resamples both ways, which
// takes the streams' buffers nearer to running dry.
TEST_P(PulseLoop, AWireIsFlatWithinHalfADecibel)
{
    stMeasureRequest q;
    q.sweep.dF1 = 20;
    q.sweep.dF2 = 20000;
    q.sweep.dSeconds = 2.0;
    q.sweep.dwRate = GetParam();
    q.sweep.dLevelDb = -12;
    q.sweep.dTailSeconds = 1.0;
    CSweepMeasurement m;
    std::promise<stMeasureOutcome> done;
    auto outcome = done.get_future();
    std::string error;
    ASSERT_TRUE(m.Start(q, [&done](stMeasureOutcome o) { done.set_value(std::move(o)); }, error)) << error;
    const stMeasureOutcome o = outcome.get();
    m.Wait();
    ASSERT_EQ(o.outcome, eResponseOutcome::Ok) << o.message;
    const stResponseResult& r = o.result;
    // A null sink's monitor returns what is played at once: the round trip is
    // near zero, within the streams' block sizes (not the seconds a sweep
    // placed at the wrong end of the recording would show).
    EXPECT_LT(std::fabs(r.dDelayMs), 50.0);
    EXPECT_GT(r.dSnrDb, 60.0);
    double worst = 0;
    for (const stResponsePoint& p : r.points)
        if (p.dFrequency >= 50 && p.dFrequency <= 15000)
            worst = std::max(worst, std::fabs(p.dMagnitudeDb));
    EXPECT_LT(worst, 0.5);
    RecordProperty("delay_ms", std::to_string(r.dDelayMs));
    RecordProperty("ir_snr_db", std::to_string(r.dSnrDb));
    RecordProperty("flatness_db", std::to_string(worst));
}

// The instrument records from the input the capture strip names, whatever the
// server's default source is, and plays on the output its panel names: with
// the default source on another (silent) sink's monitor, a measurement through
// zsink's monitor still sees the sweep. Against channel A the delay is that of
// the loop, the same every time; against the sweep it is marked as no latency.
TEST_F(PulseLoop, ChosenDevicesAndARepeatableDelayAgainstChannelA)
{
    ASSERT_EQ(std::system("pactl set-default-source zother.monitor"), 0);
    std::string monitor, sink;
    for (const stAudioDevice& d : AudioInputDevices())
        if (d.strServerName == "zsink.monitor")
            monitor = d.strName;
    for (const stAudioDevice& d : AudioOutputDevices())
        if (d.strServerName == "zsink")
            sink = d.strName;
    ASSERT_FALSE(monitor.empty()) << "zsink's monitor is not listed";
    ASSERT_FALSE(sink.empty()) << "zsink is not listed";
    auto measure = [](stMeasureRequest q) {
        q.sweep.dF1 = 20;
        q.sweep.dF2 = 20000;
        q.sweep.dSeconds = 1.0;
        q.sweep.dwRate = 48000;
        q.sweep.dLevelDb = -12;
        q.sweep.dTailSeconds = 0.5;
        CSweepMeasurement m;
        std::promise<stMeasureOutcome> done;
        auto outcome = done.get_future();
        std::string error;
        EXPECT_TRUE(m.Start(q, [&done](stMeasureOutcome o) { done.set_value(std::move(o)); }, error)) << error;
        stMeasureOutcome o = outcome.get();
        m.Wait();
        return o;
    };
    struct stCase {
        const char* what;
        bool chosen;        // the strip's input and the panel's output named
        bool referenceA;
        eResponseOutcome outcome;
    } cases[] = {
        {"the server's default source (another sink's monitor)", false, false, eResponseOutcome::Silent},
        {"the strip's input against the sweep", true, false, eResponseOutcome::Ok},
        {"the strip's input against channel A", true, true, eResponseOutcome::Ok},
    };
    for (const stCase& c : cases) {
        stMeasureRequest q;
        q.bReferenceA = c.referenceA;
        q.nChannel = c.referenceA ? 1 : 0;
        if (c.chosen) {
            q.strInput = monitor;
            q.strOutput = sink;
        }
        const stMeasureOutcome o = measure(q);
        ASSERT_EQ(o.outcome, c.outcome) << c.what << ": " << o.message;
        if (o.outcome == eResponseOutcome::Ok) {
            EXPECT_EQ(o.result.bDelayIsLatency, c.referenceA) << c.what;
        }
    }
    // Five in a row against channel A: the same delay each time.
    std::vector<long long> delays;
    for (int i = 0; i < 5; ++i) {
        stMeasureRequest q;
        q.bReferenceA = true;
        q.nChannel = 1;
        q.strInput = monitor;
        q.strOutput = sink;
        const stMeasureOutcome o = measure(q);
        ASSERT_EQ(o.outcome, eResponseOutcome::Ok) << o.message;
        delays.push_back(o.result.llDelaySamples);
    }
    for (long long d : delays)
        EXPECT_EQ(d, 0) << "both channels of the monitor carry the same sweep";
}

INSTANTIATE_TEST_SUITE_P(Rates, PulseLoop, testing::Values(48000u, 44100u));

} // namespace
