// What the commands leave behind when they fail: no output file (nor a
// temporary one) after a failed write or a failed measurement, the old file
// kept, the system's reason in the message; status 1 for unreadable input and
// for failed writes, 2 only for command-line errors.
#include "../common/CliFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class CliFiles : public CCliFixture {
protected:
    std::string Tone(const std::string& name, std::size_t frames) const
    {
        std::vector<short> s(frames);
        for (std::size_t i = 0; i < frames; ++i)
            s[i] = static_cast<short>(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 48000)));
        return WriteWav(name, s, 1, 48000);
    }
    // Runs the tool under a file-size limit of `blocks` (of 512 bytes or
    // 1 KiB, as the shell counts them).
    CliResult RunLimited(const std::string& args, int blocks) const
    {
        const std::string cmd = "(ulimit -f " + std::to_string(blocks) + "; exec '" ZV_CLI_PATH "' " + args
            + ") >'" + Path("o.txt") + "' 2>'" + Path("e.txt") + "'";
        const int raw = std::system(cmd.c_str());
        CliResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read(Path("o.txt")), Read(Path("e.txt"))};
        std::filesystem::remove(Path("o.txt"));
        std::filesystem::remove(Path("e.txt"));
        return r;
    }
    std::size_t FilesIn() const
    {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            (void)e;
            ++n;
        }
        return n;
    }
};

TEST_F(CliFiles, AFileSizeLimitFailsTheWriteAndLeavesNothing)
{
    // A limit of 8 blocks (4 or 8 KiB): far below every output here. The old target stays as it was; no temporary file is left.
    const std::string wav = Tone("in.wav", 65536);
    struct Case {
        const char* name;
        std::string args;
        std::string target;
    };
    const std::string out = Path("out");
    const Case cases[] = {
        {"generate", "generate --type sine --frequency 1000 --seconds 5 --rate 48000 --bits 24 '" + out + ".wav'",
         out + ".wav"},
        {"spectrum --png", "spectrum --png '" + out + ".png' --size 2000x1500 '" + wav + "'", out + ".png"},
        {"spectrum --csv", "spectrum --point 65536 --csv '" + out + ".csv' '" + wav + "'", out + ".csv"},
        {"spectrum --measure --csv", "spectrum --measure --point 65536 --csv '" + out + ".csv' '" + wav + "'",
         out + ".csv"},
        {"spectrogram", "spectrogram --png '" + out + ".png' --size 2000x1500 '" + wav + "'", out + ".png"},
        {"scope --png", "scope --png '" + out + ".png' --size 2000x1500 '" + wav + "'", out + ".png"},
    };
    for (const Case& c : cases) {
        std::ofstream(c.target) << "old";
        const std::size_t before = FilesIn();
        const CliResult r = RunLimited(c.args, 8);
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(Read(c.target), "old") << c.name;
        EXPECT_EQ(FilesIn(), before) << c.name << ": a temporary file was left";
        std::filesystem::remove(c.target);
    }
}

TEST_F(CliFiles, AFailedMeasurementWritesNoCsv)
{
    const std::string silent = WriteWav("silent.wav", std::vector<short>(8192, 0), 1, 48000);
    const CliResult r = Run("spectrum --measure --csv '" + Path("m.csv") + "' '" + silent + "'");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("m.csv")));
}

TEST_F(CliFiles, UnreadableInputIsStatusOneAndCommandLineErrorsTwo)
{
    const std::string wav = Tone("in.wav", 8192);
    std::ofstream(Path("text.wav")) << "not a sound file";
    const std::string missing = "'" + Path("missing.wav") + "'";
    const std::string text = "'" + Path("text.wav") + "'";
    const std::string png = " --png '" + Path("p.png") + "' ";
    struct Case {
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"spectrum " + missing, 1},
        {"spectrum " + text, 1},
        {"spectrum --measure " + missing, 1},
        {"spectrum --measure " + text, 1},
        {"spectrogram" + png + missing, 1},
        {"spectrogram" + png + text, 1},
        {"scope " + missing, 1},
        {"scope " + text, 1},
        {"spectrum --point 100 '" + wav + "'", 2},
        {"spectrum --measure --harmonics 30 '" + wav + "'", 2},
        {"spectrogram --point 100" + png + "'" + wav + "'", 2},
        {"scope --zoom 0 '" + wav + "'", 2},
        {"generate --type sine --seconds 1 '" + Path("g.wav") + "'", 2},
        {"spectrum", 2},
        {"nonesuch", 2},
    };
    for (const Case& c : cases) {
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_FALSE(r.err.empty()) << c.args;
        EXPECT_FALSE(std::filesystem::exists(Path("p.png"))) << c.args;
        EXPECT_FALSE(std::filesystem::exists(Path("g.wav"))) << c.args;
    }
}

// Every command that reads a float file refuses a sample that is not a number
// with its position, and writes no picture: the 16-bit frame the picture is
// drawn from would otherwise hold a made-up value there.
TEST_F(CliFiles, PicturesRefuseANonFiniteSampleWithItsPosition)
{
    const std::string path = Path("nan.wav");
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> x(48000, 0.25f);
    x[1200] = NAN;
    sf_writef_float(f, x.data(), 48000);
    sf_close(f);
    for (const char* command : {"spectrogram", "spectrum --point 4096", "scope"}) {
        SCOPED_TRACE(command);
        const std::string png = Path("s.png");
        const CliResult r = Run(std::string(command) + " --png '" + png + "' '" + path + "'");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("sample frame 1200 (0.025000 s) is not finite"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(png));
    }
}

} // namespace

namespace {
TEST_F(CliFiles, SpectrumHelpAndTheManPageListEveryMeasurementOption)
{
    const CliResult help = Run("spectrum --help");
    ASSERT_EQ(help.status, 0);
    const std::string man = Read(ZV_MAN_PAGE);
    ASSERT_FALSE(man.empty());
    // Each option has an item of its own: a line ".B --option" or ".BI --option ...".
    auto item = [&](const std::string& option) {
        std::istringstream in(man);
        for (std::string line; std::getline(in, line);) {
            if ((line.rfind(".B ", 0) == 0 || line.rfind(".BI ", 0) == 0)
                && line.find("\\-\\-" + option) != std::string::npos)
                return true;
        }
        return false;
    };
    for (const char* option : {"measure", "harmonics", "band", "weighting", "average", "blocks"}) {
        EXPECT_NE(help.out.find(std::string("--") + option), std::string::npos) << option;
        EXPECT_TRUE(item(option)) << option;
    }
    // What the commands take and read.
    EXPECT_NE(man.find("\\-\\-bits 8\\fR|\\fB16\\fR|\\fB24"), std::string::npos);
    EXPECT_NE(man.find("\\-\\-bits \" 8|16|24]\""), std::string::npos);
    EXPECT_EQ(man.find("8-bit and 16-bit PCM files"), std::string::npos);
}
} // namespace
