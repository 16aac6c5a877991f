// corvanta-cli scope end to end: WAV files written here with libsndfile, the
// built tool run as a process, its statuses, readout lines and picture checked.
// Also the tool's --help and --version.
#include <QGuiApplication>
#include <QImage>
#include <sndfile.h>

#include "../common/CliFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Result = CliResult;

class ScopeCli : public CCliFixture {
protected:
    // One second of a sine of the given peak (full scale 32768) per channel.
    std::string Sine(const std::string& name, int rate, double freq, double peak, int channels,
                     double phaseB = 0, int subtype = SF_FORMAT_PCM_16) const
    {
        std::vector<short> v;
        for (int i = 0; i < rate; ++i)
            for (int c = 0; c < channels; ++c)
                v.push_back(static_cast<short>(std::lround(
                    peak * 32768 * std::sin(2 * M_PI * freq * i / rate + (c ? phaseB : 0)))));
        return WriteWav(name, v, channels, rate, subtype);
    }
};

// "channel=0 start=18 ..." into its fields.
std::vector<std::map<std::string, double>> Lines(const std::string& out)
{
    std::vector<std::map<std::string, double>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::map<std::string, double> fields;
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            const auto eq = w.find('=');
            if (eq != std::string::npos)
                fields[w.substr(0, eq)] = std::stod(w.substr(eq + 1));
        }
        lines.push_back(fields);
    }
    return lines;
}

} // namespace

TEST_F(ScopeCli, ReadoutOfAKnownSine)
{
    // 1000 Hz at 48000 Hz with a peak of 16384: a normalised sample is
    // value / 65536, so the peak reads 250 mV.
    const std::string wav = Sine("sine.wav", 48000, 1000, 0.5, 2);
    const Result r = Run("scope --trigger-mode 1 '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // The scan starts 30 samples in; the next rising zero crossing is at 48,
    // so the window starts 30 before it and runs to 60 before the frame's end.
    EXPECT_EQ(lines[0].at("channel"), 0);
    EXPECT_EQ(lines[0].at("start"), 18);
    EXPECT_EQ(lines[0].at("count"), 4800 - 60 - 18);
    EXPECT_NEAR(lines[0].at("max"), 250.0, 0.01);
    EXPECT_NEAR(lines[0].at("min"), -250.0, 0.01);
    EXPECT_NEAR(lines[0].at("mean"), 0.0, 1.0);
    EXPECT_NEAR(lines[0].at("rms"), 250.0 / std::sqrt(2.0), 0.5);
    EXPECT_EQ(lines[1].at("channel"), 1);
    EXPECT_EQ(lines[1].at("start"), 18);
}

TEST_F(ScopeCli, DelayAndStart)
{
    const std::string wav = Sine("sine.wav", 48000, 1000, 0.5, 1);
    // A delay of -100 samples shows 100 samples before the trigger: the window
    // starts at the same crossing minus 30, the scan 100 samples later.
    Result r = Run("scope --trigger-mode 1 --delay -100 '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    // The scan starts at 130; the next rising crossing is at 144.
    EXPECT_EQ(lines[0].at("start"), 144 - 30 - 100);
    EXPECT_EQ(lines[0].at("count"), 4800 - 60 - 100 - 14 + 100);
    // Free running from the middle of the file: the window starts at the frame.
    r = Run("scope --start 0.5 '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    lines = Lines(r.out);
    EXPECT_EQ(lines[0].at("start"), 0);
    EXPECT_EQ(lines[0].at("count"), 4740);
}

// Seconds become the nearest sample: 0.7 s at 44100 Hz is sample 30870 (the
// product is 30869.999... in binary), and the step placed 100 samples after it
// is found 100 - 30 samples into the window.
TEST_F(ScopeCli, StartIsTheNearestSample)
{
    struct Case {
        int rate;
        double start;
        long long first;
    };
    const Case cases[] = {{44100, 0.7, 30870}, {48000, 0.1, 4800}, {44100, 0.29, 12789}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        std::vector<short> v(c.rate);
        for (int i = 0; i < c.rate; ++i)
            v[i] = static_cast<short>(i < c.first + 100 ? -8000 : 8000);
        const std::string wav = WriteWav("step.wav", v, 1, c.rate);
        const Result r = Run("scope --trigger-mode 1 --start " + std::to_string(c.start) + " '" + wav + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        EXPECT_EQ(lines[0].at("start"), 100 - 30);
    }
}

// Without a runtime folder (a shell over ssh, cron) the picture still comes out
// and the tool says nothing of its own: Qt's notes stay off the terminal.
TEST_F(ScopeCli, NoRuntimeFolderPrintsNothing)
{
    const std::string wav = Sine("quiet.wav", 8000, 100, 0.4, 1);
    const Result r = Run("scope --png '" + Path("quiet.png") + "' '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string cmd = "env -u XDG_RUNTIME_DIR '" + std::string(ZV_CLI_PATH) + "' scope --png '" +
                            Path("quiet2.png") + "' '" + wav + "' >/dev/null 2>'" + Path("quiet.err") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(Read(Path("quiet.err")), "");
    EXPECT_FALSE(QImage(QString::fromStdString(Path("quiet2.png"))).isNull());
}

TEST_F(ScopeCli, EightBitAndMixes)
{
    const std::string wav = Sine("sine8.wav", 8000, 100, 0.4, 2, 0, SF_FORMAT_PCM_U8);
    Result r = Run("scope '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    // 8-bit: 0.4 of the 128 codes above zero, and a code is 1/256 V.
    EXPECT_NEAR(lines[0].at("max"), 51 * 1000.0 / 256, 1e-6);
    // "A - B" of two equal channels: A/2 - B/2 + 127, one code below the 8-bit
    // zero of 128: -1/256 V everywhere.
    r = Run("scope --mix 2 '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].at("max"), -1000.0 / 256, 1e-6);
    EXPECT_NEAR(lines[0].at("min"), -1000.0 / 256, 1e-6);
}

TEST_F(ScopeCli, Statuses)
{
    const std::string wav = Sine("sine.wav", 44100, 441, 0.5, 2);
    const std::string flat = WriteWav("flat.wav", std::vector<short>(8820, 0), 2, 44100);
    std::ofstream(Path("text.wav")) << "not a sound file";
    struct Case {
        std::string args;
        int status;
        const char* why;
    } cases[] = {
        {"scope '" + wav + "'", 0, "free running"},
        {"scope --trigger-mode 1 '" + flat + "'", 1, "no crossing in normal mode"},
        {"scope --trigger-mode 1 --delay 5000 '" + wav + "'", 1, "the delay leaves an empty window"},
        {"scope --start 3 '" + wav + "'", 1, "past the end"},
        {"scope --mix 9 '" + wav + "'", 2, "mix out of range"},
        {"scope --level 0.7 '" + wav + "'", 2, "level beyond half scale"},
        {"scope --zoom 0 '" + wav + "'", 2, "zoom below its range"},
        {"scope --amplify 1,x '" + wav + "'", 2, "not a number"},
        {"scope --size 10x10 '" + wav + "'", 2, "too small a picture"},
        {"scope --size 80x40 '" + wav + "'", 0, "the smallest picture"},
        {"scope --size 4294967376x100 '" + wav + "'", 2, "a width beyond an int, not wrapped round to 80"},
        {"scope --size 800x600x '" + wav + "'", 2, "more after the height"},
        {"scope --frobnicate 1 '" + wav + "'", 2, "unknown option"},
        {"scope", 2, "no input"},
        {"scope '" + Path("missing.wav") + "'", 1, "no such file: unreadable input is status 1"},
        {"scope '" + Path("text.wav") + "'", 1, "not a WAV file"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.why << "\n" << r.err;
        if (c.status != 0)
            EXPECT_FALSE(r.err.empty()) << c.why;
    }
}

TEST_F(ScopeCli, PictureOfTheDisplay)
{
    const std::string wav = Sine("pair.wav", 44100, 441, 0.5, 2, M_PI / 2);
    const Result r = Run("scope --mix 4 --size 400x300 --draw-type 2,2 --png '" + Path("xy.png") + "' '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    QImage img(QString::fromStdString(Path("xy.png")));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(400, 300));
    // A circle in channel A's red: its top near the plot's top quarter line.
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            red += img.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(red, 200);
}

// Nothing triggers in normal mode, or the delay leaves the window empty: the
// command fails, says so, and leaves no picture; one already there stays as it was.
TEST_F(ScopeCli, NothingDrawnWritesNoPicture)
{
    const std::string flat = WriteWav("flat.wav", std::vector<short>(8820, 0), 2, 44100);
    const std::string wav = Sine("sine.wav", 44100, 441, 0.5, 2);
    const struct {
        std::string args;
        const char* why;
    } cases[] = {
        {"--trigger-mode 1 '" + flat + "'", "no trigger in the frame"},
        {"--trigger-mode 2 '" + flat + "'", "no trigger in the frame"},
        {"--trigger-mode 1 --delay 5000 '" + wav + "'", "the window after the trigger is empty"},
    };
    for (const auto& c : cases) {
        fs::remove(Path("none.png"));
        Result r = Run("scope --png '" + Path("none.png") + "' " + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("no picture written"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(Path("none.png"))) << c.args << ": a failed command left a picture";
        // A picture of an earlier run keeps its bytes.
        std::ofstream(Path("none.png"), std::ios::binary) << "earlier";
        r = Run("scope --png '" + Path("none.png") + "' " + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(Read(Path("none.png")), "earlier") << c.args;
    }
    // No temporary file left behind beside it.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename().string().find("none") == std::string::npos ||
                    e.path().filename() == "none.png") << e.path();
}

TEST_F(ScopeCli, HelpAndVersion)
{
    Result r = Run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("scope [--start SECONDS]"), std::string::npos);
    EXPECT_NE(r.out.find("Hann"), std::string::npos) << "the window names";
    for (const char* cmd : {"scope", "spectrum", "window", "record", "devices"}) {
        r = Run(std::string(cmd) + " --help");
        EXPECT_EQ(r.status, 0) << cmd;
        EXPECT_EQ(r.out.rfind(std::string("usage: corvanta-cli ") + cmd, 0), 0u) << cmd;
        EXPECT_TRUE(r.err.empty()) << cmd;
    }
    r = Run("window --help");
    EXPECT_NE(r.out.find("BlackmanHarris"), std::string::npos);
    r = Run("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "corvanta-cli " ZV_VERSION_TEXT "\n");
    r = Run("");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty());
}

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
