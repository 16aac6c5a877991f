// A measurement through real PortAudio on ALSA devices the test defines: a
// file device whose input delivers a silent or a noisy recording (the file
// plugin reads ahead of the clock, so it cannot stand for a time-true loop;
// the PulseAudio loop test measures a real one), a missing device, and a stop
// while the streams run.
#include "SweepMeasurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>

namespace {

class CTempFolder {
public:
    CTempFolder()
    {
        char tmpl[] = "/tmp/zvresponse-XXXXXX";
        if (const char* p = mkdtemp(tmpl))
            m_path = p;
    }
    ~CTempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path = "/tmp";
};

// The default device: input from `in` (raw S16_LE stereo at 48 kHz), output to `out`.
void DefineFileDevice(const CTempFolder& dir, const std::string& in, const std::string& out)
{
    const std::string conf = dir.File("alsa.conf");
    std::ofstream(conf, std::ios::trunc) << "pcm.!default {\n  type plug\n  slave {\n"
                                            "    pcm { type file slave.pcm { type null } file \""
                                         << out << "\" infile \"" << in
                                         << "\" format \"raw\" }\n"
                                            "    format S16_LE rate 48000 channels 2\n  }\n}\n";
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
}

// Channels A and B as raw 16-bit stereo, padded with silence to `frames`.
void WriteRaw(const std::string& path, const std::vector<double>& a, const std::vector<double>& b, std::size_t frames)
{
    std::vector<std::int16_t> data(2 * frames, 0);
    for (std::size_t i = 0; i < frames; ++i) {
        const double va = i < a.size() ? a[i] : 0.0, vb = i < b.size() ? b[i] : 0.0;
        data[2 * i] = static_cast<std::int16_t>(std::lround(std::clamp(va, -1.0, 1.0) * 32767));
        data[2 * i + 1] = static_cast<std::int16_t>(std::lround(std::clamp(vb, -1.0, 1.0) * 32767));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 2));
}

stMeasureRequest Request(double seconds = 2.0)
{
    stMeasureRequest q;
    q.sweep.dF1 = 20;
    q.sweep.dF2 = 20000;
    q.sweep.dSeconds = seconds;
    q.sweep.dwRate = 48000;
    q.sweep.dLevelDb = -12;
    q.sweep.dTailSeconds = 1.0;
    return q;
}

// Runs one measurement and waits for its outcome (the done call is the event).
stMeasureOutcome Measure(CSweepMeasurement& m, const stMeasureRequest& q)
{
    std::promise<stMeasureOutcome> done;
    std::future<stMeasureOutcome> outcome = done.get_future();
    std::string error;
    if (!m.Start(q, [&done](stMeasureOutcome o) { done.set_value(std::move(o)); }, error)) {
        stMeasureOutcome o;
        o.outcome = eResponseOutcome::BadInput;
        o.message = "did not start: " + error;
        return o;
    }
    stMeasureOutcome o = outcome.get();
    m.Wait();
    return o;
}

TEST(SweepMeasurement, SilentInputAndInputWithoutTheSweepEndWithTheirMessages)
{
    CTempFolder dir;
    const std::size_t frames = 48000 * 6;
    std::vector<double> hiss(frames);
    std::mt19937 gen(5);
    std::normal_distribution<double> n(0.0, 0.03);
    for (double& v : hiss)
        v = n(gen);
    struct stCase {
        const char* what;
        std::vector<double> input;
        eResponseOutcome outcome;
    } cases[] = {{"silence", std::vector<double>(frames, 0.0), eResponseOutcome::Silent},
                 {"hiss", hiss, eResponseOutcome::NoSweep}};
    for (const stCase& c : cases) {
        WriteRaw(dir.File("in.raw"), c.input, c.input, frames);
        DefineFileDevice(dir, dir.File("in.raw"), dir.File("out.raw"));
        CSweepMeasurement m;
        const stMeasureOutcome o = Measure(m, Request());
        EXPECT_EQ(o.outcome, c.outcome) << c.what << ": " << o.message;
        EXPECT_FALSE(o.message.empty());
        EXPECT_TRUE(o.result.points.empty()) << c.what;
    }
}

TEST(SweepMeasurement, MissingOutputDevice)
{
    CTempFolder dir;
    const std::string conf = dir.File("none.conf");
    std::ofstream(conf) << "pcm.!default { type hw card 29 }\n";
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    CSweepMeasurement m;
    const stMeasureOutcome o = Measure(m, Request());
    EXPECT_EQ(o.outcome, eResponseOutcome::BadInput);
    EXPECT_TRUE(o.bNoOutput);
    EXPECT_NE(o.message.find("output"), std::string::npos) << o.message;
}

// Stop while the streams run (asked from the worker the moment they start):
// the outcome is Stopped, without a result, and the object can measure again.
TEST(SweepMeasurement, StopWhileStreaming)
{
    CTempFolder dir;
    WriteRaw(dir.File("in.raw"), {}, {}, 48000 * 40);
    DefineFileDevice(dir, dir.File("in.raw"), dir.File("out.raw"));
    CSweepMeasurement m;
    m.onStreamsStarted = [&m] { m.Stop(); };
    const stMeasureOutcome o = Measure(m, Request(30.0));
    EXPECT_EQ(o.outcome, eResponseOutcome::Stopped) << o.message;
    EXPECT_TRUE(o.result.points.empty());
    EXPECT_FALSE(m.Running());
    m.onStreamsStarted = nullptr;
    const stMeasureOutcome again = Measure(m, Request(1.0));
    EXPECT_EQ(again.outcome, eResponseOutcome::Silent) << again.message;
}

TEST(SweepMeasurement, RefusesWhatCannotRun)
{
    CSweepMeasurement m;
    std::string error;
    stMeasureRequest q = Request();
    q.bReferenceA = true;
    q.nChannel = 0;
    EXPECT_FALSE(m.Start(q, nullptr, error));
    EXPECT_NE(error.find("reference"), std::string::npos);
    q = Request();
    q.sweep.dF2 = 30000;
    EXPECT_FALSE(m.Start(q, nullptr, error));
    EXPECT_FALSE(m.Running());
}

} // namespace
