// corvanta-cli spectrum and window, end to end: WAV files written here with
// libsndfile, the built tool run as a process, its output and status checked.
#include <sndfile.h>

#include <QImage>

#include "../common/CliFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Result = CliResult;

class Cli : public CCliFixture {};

// Builds interleaved 16-bit frames: channel 0 carries amp·sin(2πi/period), every further channel
// half of it, each rounded. The period is in samples, so the frequency is rate / period: a period
// of 64 at 48 kHz is 750 Hz. The default amp 32767 is full scale for a short.
std::vector<short> Sine(std::size_t frames, double period, int channels, double amp = 32767)
{
    std::vector<short> s;
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = amp * std::sin(2 * std::numbers::pi * i / period);
        for (int c = 0; c < channels; ++c)
            s.push_back(static_cast<short>(std::lround(c == 0 ? v : v / 2)));
    }
    return s;
}

// Reads the numbers after "values=" in one readout line, stopping at the first token that is not a
// number. Nothing after the marker gives an empty vector, which the PHS check relies on.
std::vector<double> Values(const std::string& line)
{
    std::vector<double> v;
    const auto at = line.find("values=");
    std::istringstream in(line.substr(at + 7));
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

// Splits text at newlines; a final newline adds no empty last line, so a count equals the number
// of written rows.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

TEST_F(Cli, AmsOfAStereoSineReadsItsFrequencyOnBothChannels)
{
    // 64 whole periods of 64 samples in the 4096-point block: 750 Hz at 48 kHz.
    const std::string wav = WriteWav("sine.wav", Sine(8192, 64.0, 2), 2, 48000);
    const Result r = Run("spectrum --csv '" + Path("out.csv") + "' '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    // One readout line per channel, in channel order.
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].rfind("channel=0 type=AMS values=", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("channel=1 type=AMS values=", 0), 0u) << lines[1];
    for (const auto& l : lines) {
        const auto v = Values(l);
        ASSERT_EQ(v.size(), 1u);
        // 750 Hz falls exactly on bin 64, so the readout needs no interpolation and 1e-3 is
        // enough.
        EXPECT_NEAR(v[0], 750.0, 1e-3);
    }
    // Header, then N/2 = 2048 spectrum values per channel.
    const auto csv = Lines(Read(Path("out.csv")));
    ASSERT_EQ(csv.size(), 1u + 2 * 2048);
    EXPECT_EQ(csv[0], "channel,series,index,x,value");
    EXPECT_EQ(csv[1], "0,live,0,0.000,0") << "DC of a sine";
    // Bin 64 of channel 0 is 64 x 48000 / 4096 = 750 Hz and holds
    // sqrt(4096) / 4 = 16.
    const std::string bin = csv[1 + 64];
    EXPECT_EQ(bin.rfind("0,live,64,750.000,", 0), 0u) << bin;
    EXPECT_NEAR(std::stod(bin.substr(bin.rfind(',') + 1)), 16.0, 0.01);
    // Bin 1 is 11.71875 Hz, written to 0.001 Hz.
    EXPECT_EQ(csv[2].rfind("0,live,1,11.719,", 0), 0u) << csv[2];
    // Channel 1's rows follow channel 0's 2048, so the row at 1 + 2048 is its bin 0.
    EXPECT_EQ(csv[1 + 2048].rfind("1,live,0,0.000,", 0), 0u);
}

TEST_F(Cli, OptionsReachTheAnalysis)
{
    // Point 1024 gives N = 1024, and the start skips a loud first second.
    std::vector<short> s = Sine(8000, 8.0, 1, 30000);
    // Period 32 at 8 kHz is 250 Hz, starting at frame 8000, i.e. at 1 s; the first second (period
    // 8, 1000 Hz, louder) is what --start 1 must skip.
    const auto later = Sine(4096, 32.0, 1, 20000);
    s.insert(s.end(), later.begin(), later.end());
    const std::string wav = WriteWav("two.wav", s, 1, 8000);
    const Result r = Run("spectrum --type AMS --window Hann --point 1024 --coordinate 1 --start 1 --csv '"
                         + Path("o.csv") + "' '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto v = Values(Lines(r.out).at(0));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0], 8000.0 / 32, 1.0) << "the second signal, 250 Hz";
    // One channel and N = 1024 give 512 rows after the header.
    EXPECT_EQ(Lines(Read(Path("o.csv"))).size(), 1u + 512);
}

TEST_F(Cli, TwoChannelTypesDrawChannelZeroOnly)
{
    // B is half of A: GAP reads gain 0.5 and phase 0.
    const std::string wav = WriteWav("half.wav", Sine(8192, 64.0, 2), 2, 48000);
    const Result r = Run("spectrum --type GAP --csv '" + Path("g.csv") + "' '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("channel=0 type=GAP values=", 0), 0u);
    const auto v = Values(lines[0]);
    ASSERT_EQ(v.size(), 3u);
    // The second series of GAP is its phase; at 750 Hz B is A halved: gain
    // 0.5, phase 0.
    const auto csv = Lines(Read(Path("g.csv")));
    ASSERT_EQ(csv.size(), 1u + 2 * 2048);
    EXPECT_EQ(csv[1 + 64].rfind("0,gain,64,750.000,", 0), 0u) << csv[1 + 64];
    EXPECT_NEAR(std::stod(csv[1 + 64].substr(csv[1 + 64].rfind(',') + 1)), 0.5, 1e-3);
    EXPECT_EQ(csv[1 + 2048].rfind("0,phase,0,0.000,", 0), 0u);

    // PHS prints its readout prefix with nothing after it, which Values would turn into an empty
    // list.
    const Result phs = Run("spectrum --type PHS '" + wav + "'");
    ASSERT_EQ(phs.status, 0);
    EXPECT_EQ(Lines(phs.out).at(0), "channel=0 type=PHS values=") << "no readout numbers";
}

TEST_F(Cli, CorrelationLagsAreWrittenInMilliseconds)
{
    // Noise on A, B the same noise 48 samples later: at 48 kHz the
    // correlation peaks 1 ms away from the middle, and the middle row (lag 0)
    // is x = 0.
    std::vector<short> st;
    std::vector<short> noise(4096 + 48);
    // A fixed-seed linear congruential generator, so the noise is the same every run; values span
    // -16384 to 16383.
    unsigned state = 12345;
    for (short& v : noise) {
        state = state * 1103515245u + 12345u;
        v = static_cast<short>(static_cast<int>((state >> 16) & 0x7FFF) - 16384);
    }
    // A (left) is the noise 48 samples ahead of B (right), so B is A delayed by 48 samples.
    for (std::size_t i = 0; i < 4096; ++i) {
        st.push_back(noise[i + 48]);
        st.push_back(noise[i]);
    }
    const std::string wav = WriteWav("delay.wav", st, 2, 48000);
    const Result r = Run("spectrum --type CCF --point 2048 --csv '" + Path("c.csv") + "' '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto csv = Lines(Read(Path("c.csv")));
    ASSERT_EQ(csv.size(), 1u + 2 * 2048) << "2N lags, one channel";
    // Row 1 + 2048 is lag index 2048, the middle of the 2N lags, and its x is written as a bare 0.
    EXPECT_EQ(csv[1 + 2048].rfind("0,correlation,2048,0,", 0), 0u) << csv[1 + 2048];
    // Scans every data row for the largest correlation value and keeps its lag in milliseconds
    // from column 3.
    double best = -1e300, bestX = 0;
    for (std::size_t i = 1; i < csv.size(); ++i) {
        std::vector<std::string> cells;
        std::istringstream row(csv[i]);
        for (std::string cell; std::getline(row, cell, ',');)
            cells.push_back(cell);
        ASSERT_EQ(cells.size(), 5u) << csv[i];
        const double value = std::stod(cells[4]);
        if (value > best) {
            best = value;
            bestX = std::stod(cells[3]);
        }
    }
    // Only the size of the lag is checked, not its sign; 48 / 48000 s is 1 ms.
    EXPECT_NEAR(std::fabs(bestX), 1.0, 1e-9) << "48 samples at 48 kHz";
}

TEST_F(Cli, AnUnwritableCsvFailsAndLeavesNoFile)
{
    const std::string wav = WriteWav("sine.wav", Sine(4096, 64.0, 1), 1, 48000);
    // A file where a folder is expected: nothing can be made inside it.
    const std::string blocker = WriteWav("blocker.wav", Sine(64, 64.0, 1), 1, 48000);
    // The path runs through a regular file, so the CSV cannot be created whatever the permissions.
    const Result r = Run("spectrum --csv '" + blocker + "/out.csv' '" + wav + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot write"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("out.csv"), std::string::npos) << r.err;
}

TEST_F(Cli, EightBitFilesAreRead)
{
    // Amplitude 127·256 keeps the tone near full scale once it is stored as 8-bit; period 32 at 8
    // kHz is 250 Hz, which with N = 2048 (3.90625 Hz a bin) is exactly bin 64.
    std::vector<short> s = Sine(4096, 32.0, 1, 127 * 256);
    const std::string wav = WriteWav("eight.wav", s, 1, 8000, SF_FORMAT_PCM_U8);
    const Result r = Run("spectrum --point 2048 '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(Values(Lines(r.out).at(0)).at(0), 250.0, 0.01);
}

TEST_F(Cli, NothingDrawnGivesStatusOne)
{
    // A constant 100 is DC only: there is no peak to report, so nothing is printed and the status
    // is 1.
    const std::string silent = WriteWav("silent.wav", std::vector<short>(4096, 100), 1, 8000);
    Result r = Run("spectrum '" + silent + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");

    // A start beyond the end leaves an empty block.
    const std::string wav = WriteWav("short.wav", Sine(1000, 20.0, 1), 1, 8000);
    // 1000 frames at 8 kHz last 0.125 s, so a start at 5 s is past the end.
    r = Run("spectrum --start 5 '" + wav + "'");
    EXPECT_EQ(r.status, 1);

    // IPR with a response whose spectrum vanishes: B = 8000 at the block start
    // and 4000 two samples later, A an impulse; r0 - 2 r1 = 0 at Nyquist.
    std::vector<short> st(2 * 2049, 0);
    st[0] = -6000;          // A before the block: the rising crossing is at 1
    st[2 * 101] = 6000;     // A
    st[2 * 1 + 1] = 8000;   // B[0]
    st[2 * 3 + 1] = 4000;   // B[2]
    const std::string ipr = WriteWav("ipr.wav", st, 2, 48000);
    r = Run("spectrum --type IPR --point 1024 '" + ipr + "'");
    EXPECT_EQ(r.status, 1);
    // This error is expected on standard output, and no channel readout is printed with it.
    EXPECT_NE(r.out.find("ERROR: Deconvolving at response zero in convlv"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("channel="), std::string::npos);
}

// A refused command line and the reason shown when it is accepted; "@" stands for the quoted path
// of a valid WAV.
struct BadArgs {
    const char* args;
    const char* reason;
};

class CliBad : public Cli, public testing::WithParamInterface<BadArgs> {};

TEST_P(CliBad, StatusTwoWithAOneLineMessage)
{
    const std::string wav = WriteWav("ok.wav", Sine(4096, 64.0, 1), 1, 48000);
    std::string args = GetParam().args;
    // Only the first "@" is replaced, so "spectrum @ @" keeps a literal "@" as a second input.
    const auto at = args.find("@");
    if (at != std::string::npos)
        args.replace(at, 1, "'" + wav + "'");
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << GetParam().reason << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << GetParam().reason;
    // A command-line error prints nothing on standard output.
    EXPECT_EQ(r.out, "") << GetParam().reason;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBad,
    testing::Values(BadArgs{"spectrum", "no input"},
                    BadArgs{"spectrum --type XYZ @", "unknown type"},
                    BadArgs{"spectrum --window Square @", "unknown window"},
                    BadArgs{"spectrum --point 1000 @", "not a power of two"},
                    BadArgs{"spectrum --point 64 @", "below the list"},
                    BadArgs{"spectrum --point 16777216 @", "above the list"},
                    BadArgs{"spectrum --point 12abc @", "not a number"},
                    BadArgs{"spectrum --coordinate 4 @", "coordinate out of range"},
                    BadArgs{"spectrum --start -1 @", "negative start"},
                    BadArgs{"spectrum --start @", "option without value eats the file"},
                    BadArgs{"spectrum --bogus 1 @", "unknown option"},
                    BadArgs{"spectrum @ @", "two inputs"},
                    BadArgs{"window Hann", "window without N"},
                    BadArgs{"window Nope 8", "unknown window"},
                    BadArgs{"window Hann 1", "N below 2"},
                    BadArgs{"spectrum --png x.png --size 10x10 @", "picture too small"},
                    BadArgs{"spectrum --png x.png --size 800 @", "size without height"},
                    BadArgs{"spectrum --png x.png --xzoom 0.5 @", "x zoom below 1"},
                    BadArgs{"spectrum --png x.png --yzoom abc @", "y zoom not a number"},
                    BadArgs{"spectrum --png x.png --yzoom inf @", "y zoom not finite"}));

TEST_F(Cli, NonPcmAndDamagedFilesAreRefused)
{
    // A-law is not among the sample formats read (8 to 32-bit PCM, 32-bit float).
    const std::string flt = WriteWav("alaw.wav", Sine(4096, 64.0, 1), 1, 48000, SF_FORMAT_ALAW);
    Result r = Run("spectrum '" + flt + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("PCM"), std::string::npos) << r.err;

    const std::string garbage = Path("garbage.wav");
    std::ofstream(garbage) << "RIFF\x10\0\0\0WAVEfmt nonsense that is no wave file at all";
    r = Run("spectrum '" + garbage + "'");
    EXPECT_EQ(r.status, 1);
    // However damaged the header, the refusal is a single line on standard error.
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;

    // A valid 16-bit PCM file with three channels: well formed, but it is still expected to be
    // refused with status 1.
    const std::string three = Path("three.wav");
    {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 3;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(three.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        std::vector<short> s(3 * 1000, 5);
        sf_writef_short(f, s.data(), 1000);
        sf_close(f);
    }
    r = Run("spectrum '" + three + "'");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Cli, WindowPrintsItsTable)
{
    Result r = Run("window Hamming 5");
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 5u);
    // 1.6 (0.53836 - 0.46164 cos(2 pi i / 4)): ends 1.6 * 0.07672, middle 1.6.
    EXPECT_NEAR(std::stod(lines[0]), 1.6 * 0.07672, 1e-15);
    EXPECT_NEAR(std::stod(lines[2]), 1.6, 1e-15);
    // The table is symmetric, so the two ends print identically.
    EXPECT_EQ(lines[0], lines[4]);
    r = Run("window RectWin 3");
    ASSERT_EQ(r.status, 0);
    // The rectangular window prints each 1.0 as a bare "1".
    EXPECT_EQ(r.out, "1\n1\n1\n");
}

} // namespace

namespace {

// The middle of the topmost pixels in a colour (the trace's peak), -1 if none.
double PeakColumn(const QImage& img, QRgb colour)
{
    // Scans rows downward from 12, below the readout strip, and columns 30 to width − 30, inside
    // the margins; the first row holding the colour (alpha ignored) gives the midpoint of its
    // leftmost and rightmost matching pixels.
    for (int y = 12; y < img.height(); ++y) {
        int first = -1, last = -1;
        for (int x = 30; x < img.width() - 30; ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        if (first >= 0)
            return (first + last) / 2.0;
    }
    return -1;
}

// One picture setting: the options added to the command, the expected image size, and the column
// where the 1000 Hz peak must land.
struct PngCase {
    const char* options;
    int width, height;
    double expectedColumn;   // where 1000 Hz lies
    const char* why;
};

class CliPng : public Cli, public testing::WithParamInterface<PngCase> {};

TEST_P(CliPng, PictureHasTheSizeAndThePeakInItsColumn)
{
    const PngCase c = GetParam();
    // Period 44.1 at 44.1 kHz is 1000 Hz, long enough at 20000 frames for the default block.
    const std::string wav = WriteWav("tone.wav", Sine(20000, 44.1, 1, 20000), 1, 44100);
    // A small vertical gain keeps the peak inside the plot.
    const Result r = Run(std::string("spectrum --png '") + Path("s.png") + "' --yzoom 0.05 "
                         + c.options + " '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    QImage img;
    ASSERT_TRUE(img.load(QString::fromStdString(Path("s.png"))));
    EXPECT_EQ(img.size(), QSize(c.width, c.height));
    // The trace is drawn in pure red; its peak must lie within 2 pixels of the expected column.
    EXPECT_NEAR(PeakColumn(img, qRgb(255, 0, 0)), c.expectedColumn, 2.0) << c.why;
    // The readout strip shows the peak frequency in the trace's colour.
    bool readout = false;
    // Looks for reddish text in rows 0 to 11 over the left half, where the readout strip is drawn.
    for (int y = 0; y < 12 && !readout; ++y)
        for (int x = 30; x < img.width() / 2 && !readout; ++x)
            readout = qRed(img.pixel(x, y)) > 200 && qGreen(img.pixel(x, y)) < 80;
    EXPECT_TRUE(readout) << "readout text in crLine1";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliPng,
    testing::Values(
        PngCase{"", 1024, 600, 30 + 964 * 1000.0 / 22050, "default size, linear axis"},
        PngCase{"--size 800x500", 800, 500, 30 + 740 * 1000.0 / 22050, "linear axis"},
        PngCase{"--size 800x500 --xzoom 10", 800, 500, 30 + 740 * 1000.0 / 2205, "zoomed tenfold"},
        PngCase{"--size 800x500 --coordinate 1", 800, 500,
                30 + 740 * 3.0 / std::log10(22050.0), "logarithmic axis"},
        PngCase{"--size 640x400 --coordinate 2 --yzoom 0.5", 640, 400, 30 + 580 * 1000.0 / 22050,
                "level scale"}));

TEST_F(Cli, EmptyWavSaysWhy)
{
    // A WAV with a header and no frames: the message names the reason and nothing reaches standard
    // output.
    const std::string wav = WriteWav("empty.wav", {}, 1, 44100);
    const Result r = Run("spectrum '" + wav + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("has no sample frames"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

} // namespace
