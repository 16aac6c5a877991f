// corvanta-cli devices / record, run as a program against test-defined devices.
#include "TestDevice.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <sstream>
#include <sys/wait.h>

using namespace captest;

namespace {

struct CliRun {
    int nStatus = -1;
    std::string strOut, strErr;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the tool with the ALSA configuration of this process.
CliRun RunCli(const std::string& dir, const std::string& args)
{
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    // The tool path and both output files are single-quoted for the shell, while args is pasted in
    // as it stands, so callers quote their own paths inside it. The child inherits
    // ALSA_CONFIG_PATH from this process, so it sees whichever device the test defined last before
    // the call.
    const std::string cmd = std::string("'") + ZV_CLI_PATH + "' " + args + " >'" + out + "' 2>'" + err + "'";
    CliRun r;
    const int status = std::system(cmd.c_str());
    // A run that ends by a signal rather than an exit counts as status -1.
    r.nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.strOut = ReadAll(out);
    r.strErr = ReadAll(err);
    return r;
}

// The tool's own lines on stderr (the audio library's JACK probe may add its own).
std::vector<std::string> ToolLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // rfind(prefix, 0) == 0 is a prefix test, so only lines that start with the tool's name or
    // "usage:" are kept.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("corvanta-cli", 0) == 0 || line.rfind("usage:", 0) == 0)
            lines.push_back(line);
    return lines;
}

// Returns the WAV's sample bytes exactly as stored and fills info from the header. A file that
// does not open gives no bytes and a zeroed info, so the later checks fail rather than crash.
std::vector<char> WavData(const std::string& path, SF_INFO& info)
{
    info = SF_INFO{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    const int sub = info.format & SF_FORMAT_SUBMASK;
    // Bytes per sample come from the subtype: U8 is 1, 24-bit PCM is 3, and any other subtype is
    // taken as 2.
    const int nBytes = sub == SF_FORMAT_PCM_U8 ? 1 : sub == SF_FORMAT_PCM_24 ? 3 : 2;
    std::vector<char> data(static_cast<std::size_t>(info.frames) * info.channels * nBytes);
    // sf_read_raw copies the stored bytes without conversion, so 8-bit data stays unsigned and can
    // be compared byte for byte with the device's U8 source.
    sf_read_raw(f, data.data(), static_cast<sf_count_t>(data.size()));
    sf_close(f);
    return data;
}

} // namespace

TEST(RecordCli, WavEqualsTheSource)
{
    const std::string dir = MakeTempDir();
    // One recording: the format asked for, its length as text, the data bytes the WAV must hold,
    // and the size text the tool must print. One second at 44100 Hz, 16-bit stereo is 176400
    // bytes, printed as ten tenths of 17640 bytes. At 11025 Hz, 8-bit mono, a tenth is 1102.5
    // bytes, printed as 1102, and five of them make 5510.
    struct Case {
        int nRate, nBits, nChannels;
        const char* pszSeconds;
        std::size_t nDataBytes;   // whole sample frames of the frames recorded
        const char* pszSizes;
    } cases[] = {
        {44100, 16, 2, "1", 176400, "10 x 17640 bytes"},
        {11025, 8, 1, "0.5", 5510, "5 x 1102 bytes"},
        {11025, 16, 1, "0.25", 6614, "3 x 2205 bytes"},   // 6615 bytes: the half sample is left out
    };
    for (const Case& c : cases) {
        // Each case gets one second of noise, seeded with rate plus bits so every case records
        // different bytes. No case asks for more than a second, so the source never runs short.
        const std::vector<char> source =
            NoiseBytes(static_cast<std::size_t>(c.nRate) * c.nChannels * c.nBits / 8, c.nRate + c.nBits);
        DefineFileDevice(dir, WriteRaw(dir + "/source.raw", source), c.nRate, c.nBits, c.nChannels);
        const std::string wav = dir + "/out.wav";
        const CliRun r = RunCli(dir, "record --rate " + std::to_string(c.nRate) + " --bits " +
                                      std::to_string(c.nBits) + " --channels " +
                                      std::to_string(c.nChannels) + " --seconds " + c.pszSeconds +
                                      " '" + wav + "'");
        ASSERT_EQ(r.nStatus, 0) << r.strErr;
        EXPECT_NE(r.strOut.find(c.pszSizes), std::string::npos) << r.strOut;
        SF_INFO info;
        const std::vector<char> data = WavData(wav, info);
        EXPECT_EQ(info.samplerate, c.nRate);
        EXPECT_EQ(info.channels, c.nChannels);
        EXPECT_EQ((info.format & SF_FORMAT_SUBMASK),
                  c.nBits == 8 ? SF_FORMAT_PCM_U8 : c.nBits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
        ASSERT_EQ(data.size(), c.nDataBytes);
        // The WAV's data must equal the start of the source, which the file device hands out from
        // its first byte.
        EXPECT_TRUE(std::equal(data.begin(), data.end(), source.begin())) << c.nRate << "/" << c.nBits;
    }
}

TEST(RecordCli, ErrorsGiveOneLineAndAFailureStatus)
{
    const std::string dir = MakeTempDir();
    // 44100 * 4 bytes is one second of 16-bit stereo.
    const std::vector<char> source = NoiseBytes(44100 * 4, 1);
    DefineFileDevice(dir, WriteRaw(dir + "/source.raw", source), 44100, 16, 2);

    // Unwritable file.
    CliRun r = RunCli(dir, "record --rate 44100 --bits 16 --channels 2 --seconds 1 /nonexistent/dir/out.wav");
    EXPECT_NE(r.nStatus, 0);
    ASSERT_EQ(ToolLines(r.strErr).size(), 1u) << r.strErr;
    EXPECT_NE(r.strErr.find("/nonexistent/dir/out.wav"), std::string::npos);

    // A format the device refuses; no file is left behind.
    const std::string wav = dir + "/refused.wav";
    // A rate of 2000000 is asked for. The tool must report that the device refuses it and must
    // leave no WAV behind.
    r = RunCli(dir, "record --rate 2000000 --bits 16 --channels 2 --seconds 1 '" + wav + "'");
    EXPECT_NE(r.nStatus, 0);
    ASSERT_EQ(ToolLines(r.strErr).size(), 1u) << r.strErr;
    EXPECT_NE(r.strErr.find("refuses"), std::string::npos);
    EXPECT_FALSE(std::ifstream(wav).good());

    // Arguments out of range.
    for (const char* args : {"record --rate 44100 --bits 12 --channels 2 --seconds 1 x.wav",
                             "record --rate 44100 --bits 16 --channels 3 --seconds 1 x.wav",
                             "record --rate 44100 --bits 16 --channels 2 --seconds 0 x.wav",
                             "record --rate 44100 --bits 16 --channels 2 --seconds 1"}) {
        r = RunCli(dir, args);
        // Each bad argument list exits with status 2: 12 bits, three channels, zero seconds, or no
        // output path.
        EXPECT_EQ(r.nStatus, 2) << args;
    }

    // No device at all.
    DefineNoDevice(dir);
    r = RunCli(dir, "record --rate 44100 --bits 16 --channels 2 --seconds 1 '" + wav + "'");
    EXPECT_NE(r.nStatus, 0);
    ASSERT_EQ(ToolLines(r.strErr).size(), 1u) << r.strErr;
    EXPECT_NE(r.strErr.find("no input device"), std::string::npos);
    r = RunCli(dir, "devices");
    EXPECT_NE(r.nStatus, 0);
    EXPECT_NE(r.strErr.find("no input device"), std::string::npos);
}

TEST(RecordCli, DevicesMarksTheDefault)
{
    const std::string dir = MakeTempDir();
    DefineFileDevice(dir, WriteRaw(dir + "/source.raw", NoiseBytes(4000, 2)), 8000, 16, 1);
    const CliRun r = RunCli(dir, "devices");
    ASSERT_EQ(r.nStatus, 0) << r.strErr;
    // The listing must begin with the inputs heading followed by device 0, starred as the default.
    EXPECT_EQ(r.strOut.rfind("inputs:\n* 0  default", 0), 0u) << r.strOut;
}
