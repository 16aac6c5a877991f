// corvanta-cli sweep and response end to end: the built tool writes a sweep,
// the test plays it through a device built in software and writes the
// recording, the tool measures it; its readout lines, CSV and impulse file are
// checked against the construction.
#include "../common/CliFixture.h"
#include "ConstructedDevice.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The one header of the table, the workbench's and the tool's.
const std::string kHeader = "channel,frequency_hz,magnitude_db,phase_deg,group_delay_ms,thd_db,h2_db,h3_db,h4_db,h5_db";

// One decoded WAV file: libsndfile's format header, the file's comment string (empty when the file
// has none) and the samples, split into one vector per channel.
struct stWav {
    SF_INFO info{};
    std::string comment;
    std::vector<std::vector<double>> channel;
};

// Reads a whole file as doubles and splits the channels apart. A file that will not open records a
// test failure and returns with no channel vectors, so a later index into channel fails loudly
// instead of reading stale data.
stWav Load(const std::string& path)
{
    stWav w;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &w.info);
    EXPECT_NE(f, nullptr) << path;
    if (!f)
        return w;
    if (const char* c = sf_get_string(f, SF_STR_COMMENT))
        w.comment = c;
    // libsndfile reads interleaved frames: frame i of channel c sits at i × channels + c, so three
    // stereo frames arrive as L0 R0 L1 R1 L2 R2.
    std::vector<double> frames(static_cast<std::size_t>(w.info.frames * w.info.channels));
    sf_readf_double(f, frames.data(), w.info.frames);
    sf_close(f);
    w.channel.assign(w.info.channels, std::vector<double>(static_cast<std::size_t>(w.info.frames)));
    for (std::size_t i = 0; i < static_cast<std::size_t>(w.info.frames); ++i)
        for (int c = 0; c < w.info.channels; ++c)
            w.channel[c][i] = frames[i * w.info.channels + c];
    return w;
}

// Adds four things to the fixture's Run and Path: a way to run the tool with extra environment, a
// WAV writer, and parsers for the tool's readout lines and CSV table.
class ResponseCli : public CCliFixture {
protected:
    // As Run, with environment settings (shell text) ahead of the tool.
    CliResult RunWith(const std::string& env, const std::string& args) const
    {
        // The environment assignments sit in front of the quoted tool path, so the shell applies
        // them to this one command only. stdout and stderr go to out.txt and err.txt in the test
        // folder, and each call overwrites both.
        const std::string cmd = env + "'" + ZV_CLI_PATH + "' " + args + " >'" + Path("out.txt") + "' 2>'" +
                                Path("err.txt") + "'";
        const int raw = std::system(cmd.c_str());
        // A tool killed by a signal has no exit status, so it is reported as -1, which matches
        // none of the expected 0, 1 or 2.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read(Path("out.txt")), Read(Path("err.txt"))};
    }
    // Writes the channels as one WAV at the given rate and PCM or float subtype, with no comment
    // string. Channels shorter than the longest are padded with zeros to its length.
    std::string Save(const std::string& name, const std::vector<std::vector<double>>& channels, int rate,
                     int subtype) const
    {
        const std::string path = Path(name);
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = static_cast<int>(channels.size());
        info.format = SF_FORMAT_WAV | subtype;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr);
        std::size_t n = 0;
        for (const auto& c : channels)
            n = std::max(n, c.size());
        // Zero-filled up front, so the frames a short channel does not reach stay silent.
        std::vector<double> frames(n * channels.size(), 0.0);
        for (std::size_t c = 0; c < channels.size(); ++c)
            for (std::size_t i = 0; i < channels[c].size(); ++i)
                frames[i * channels.size() + c] = channels[c][i];
        sf_writef_double(f, frames.data(), static_cast<sf_count_t>(n));
        sf_close(f);
        return path;
    }

    // The numbers of one readout line "channel=C delay_samples=.. delay_ms=.. ir_snr_db=..".
    struct stReadout {
        char channel = '?';
        long long delay = -1;
        // These defaults never reach a caller, because Readouts keeps a line only when all four
        // fields parse.
        double ms = -1, snr = -1;
    };
    static std::vector<stReadout> Readouts(const std::string& out)
    {
        std::vector<stReadout> r;
        std::istringstream lines(out);
        for (std::string l; std::getline(lines, l);) {
            stReadout x;
            // sscanf returns how many fields it converted, and anything but 4 means the line is
            // other output and is skipped. %c takes exactly one character, so the channel must be
            // a single letter.
            if (std::sscanf(l.c_str(), "channel=%c delay_samples=%lld delay_ms=%lf ir_snr_db=%lf", &x.channel,
                            &x.delay, &x.ms, &x.snr) == 4)
                r.push_back(x);
        }
        return r;
    }
    // The table's rows: the channel letter, then the numbers (an empty cell is NaN).
    struct stRow {
        char channel = '?';
        std::vector<double> v;
    };
    // Reads the first line into header, then splits each further line at commas. std::stod throws
    // on a cell that is neither empty nor a number, which fails the test.
    static std::vector<stRow> Table(const std::string& text, std::string& header)
    {
        std::vector<stRow> rows;
        std::istringstream lines(text);
        std::getline(lines, header);
        for (std::string l; std::getline(lines, l);) {
            stRow row;
            std::istringstream cells(l);
            std::string c;
            std::getline(cells, c, ',');
            // A first cell of any length other than one becomes '?', so no channel filter ever
            // selects that row.
            row.channel = c.size() == 1 ? c[0] : '?';
            while (std::getline(cells, c, ','))
                row.v.push_back(c.empty() ? std::nan("") : std::stod(c));
            // getline yields no cell after a final comma, so a line ending in one would lose its
            // last empty column. For "A,1,2," the loop gives 1 and 2, and this adds the NaN that
            // makes three values.
            if (!l.empty() && l.back() == ',')
                row.v.push_back(std::nan(""));
            rows.push_back(row);
        }
        return rows;
    }
    // The rows of one channel as plain numbers (frequency first).
    static std::vector<std::vector<double>> Csv(const std::string& text, std::string& header, char channel = 'A')
    {
        std::vector<std::vector<double>> rows;
        for (const stRow& r : Table(text, header))
            if (r.channel == channel)
                rows.push_back(r.v);
        return rows;
    }
};

// The construction: a biquad, a gain, a whole-sample delay, a
// square-law term and a little noise, recorded as 24-bit PCM.
TEST_F(ResponseCli, ConstructedDeviceWithinTolerances)
{
    // A 3 s sweep at -12 dB, written as 24-bit PCM at 48 kHz; the asserts below confirm this
    // before the file is used.
    const CliResult s = Run("sweep --from 20 --to 20000 --seconds 3 --rate 48000 --level -12 --bits 24 '" +
                            Path("sweep.wav") + "'");
    ASSERT_EQ(s.status, 0) << s.err;
    const stWav sweep = Load(Path("sweep.wav"));
    ASSERT_EQ(sweep.info.samplerate, 48000);
    ASSERT_EQ(sweep.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
    EXPECT_EQ(sweep.info.frames, 4 * 48000);   // three seconds and one of silence
    // The fields follow the test's comment: a -6 dB peaking filter at 2.5 kHz, +2 dB gain, 333
    // samples of delay, a square-law term and noise. Every check below compares against this
    // device's known responses.
    const stDevice d{"device", stBiquad::Peaking(48000, 2500, 0.8, -6.0), 2.0, 333, 0.08, 2e-5};
    // The device plays the sweep's first channel, and the result is stored as a mono recording at
    // the same rate and depth.
    Save("rec.wav", {d.Play(sweep.channel[0])}, 48000, SF_FORMAT_PCM_24);
    const CliResult r = Run("response --sweep '" + Path("sweep.wav") + "' --csv '" + Path("out.csv") + "' --ir '" +
                            Path("ir.wav") + "' '" + Path("rec.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Readouts(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0].channel, 'A');
    // The readout may differ from the device's peak lag by one sample.
    EXPECT_NEAR(static_cast<double>(lines[0].delay), static_cast<double>(d.PeakLag()), 1.0);
    // delay_ms must be the sample delay over 48 kHz; 333 samples, for instance, would be 6.9375
    // ms. The 0.001 tolerance allows for printed rounding.
    EXPECT_NEAR(lines[0].ms, 1000.0 * lines[0].delay / 48000.0, 0.001);
    EXPECT_GT(lines[0].snr, 60.0);

    std::string header;
    const auto rows = Csv(Read(Path("out.csv")), header);
    EXPECT_EQ(header, kHeader);
    // One row per 1/48 octave from 20 Hz up to 20 kHz: 479 rows.
    ASSERT_EQ(rows.size(), 479u);
    // The sweep's peak amplitude at -12 dB, about 0.251. H2Db takes it to predict the square-law
    // harmonic's level.
    const double peak = std::pow(10.0, -12.0 / 20.0);
    for (const auto& row : rows) {
        // Nine numbers: the ten header columns less the channel letter.
        ASSERT_EQ(row.size(), 9u);
        const double f = row[0];
        // Magnitude is held to 0.1 dB only between 40 Hz and 10 kHz, away from the band's ends.
        if (f >= 40 && f <= 10000) {
            EXPECT_NEAR(row[1], d.MagnitudeDb(f, 48000), 0.1) << f;
        }
        // Phase is compared only when the measured delay equals the construction's lag. A
        // one-sample difference adds 360 × f / 48000 degrees, which is 75° at 10 kHz, far beyond
        // the 2° allowed.
        if (f >= 100 && f <= 10000 && lines[0].delay == d.PeakLag()) {
            double e = row[2] - d.PhaseDeg(f, 48000);
            // remainder folds the error into -180..180, so a match that is off by a whole turn
            // reads as zero.
            e = std::remainder(e, 360.0);
            EXPECT_NEAR(e, 0.0, 2.0) << f;
        }
        // Columns 5 and 4 are H2 and THD. H2 is checked only up to 5 kHz, so its second harmonic,
        // 10 kHz at most, stays inside the sweep's 20 kHz top.
        if (f >= 100 && f <= 5000) {
            EXPECT_NEAR(row[5], d.H2Db(f, 48000, peak), 1.0) << f;
            EXPECT_GE(row[4], row[5] - 0.01) << f;   // THD holds H2 and more
        }
    }
    // The impulse response as 32-bit float from lag 0: its peak at the delay.
    const stWav ir = Load(Path("ir.wav"));
    ASSERT_EQ(ir.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    ASSERT_EQ(ir.info.channels, 1);
    // Finds the sample with the largest absolute value, and ties keep the earlier index. The file
    // begins at lag 0, so that index must equal the readout's delay.
    std::size_t best = 0;
    for (std::size_t i = 0; i < ir.channel[0].size(); ++i)
        if (std::fabs(ir.channel[0][i]) > std::fabs(ir.channel[0][best]))
            best = i;
    EXPECT_EQ(static_cast<long long>(best), lines[0].delay);
    EXPECT_NEAR(std::fabs(ir.channel[0][best]), std::pow(10.0, 2.0 / 20.0) * 0.7, 0.5);
}

// A clean wire through a 16-bit file: the impulse response stands above 90 dB.
// Two channels with the reference on A: B's delay against A.
TEST_F(ResponseCli, WireSnrAndChannelAReference)
{
    // Two channels of the same sweep, made with no --rate or --bits; the asserts check that the
    // two channels are identical.
    ASSERT_EQ(Run("sweep --from 20 --to 20000 --seconds 2 --channels 2 '" + Path("sweep.wav") + "'").status, 0);
    const stWav sweep = Load(Path("sweep.wav"));
    ASSERT_EQ(sweep.info.channels, 2);
    ASSERT_EQ(sweep.channel[0], sweep.channel[1]);
    // Channel A is a plain wire, and channel B is 3 dB down and 17 samples late. Both are written
    // as 16-bit PCM.
    const stDevice wire{"wire", {}, 0, 0};
    const stDevice late{"late", {}, -3.0, 17};
    Save("rec.wav", {wire.Play(sweep.channel[0]), late.Play(sweep.channel[0])}, 48000, SF_FORMAT_PCM_16);
    // Without --reference each channel is measured against the sweep, giving one readout line per
    // channel in channel order.
    CliResult r = Run("response --sweep '" + Path("sweep.wav") + "' '" + Path("rec.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = Readouts(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].channel, 'A');
    EXPECT_EQ(lines[0].delay, 0);
    // Even through 16-bit quantisation, a wire's impulse must stand more than 90 dB above its
    // floor.
    EXPECT_GT(lines[0].snr, 90.0);
    EXPECT_EQ(lines[1].channel, 'B');
    EXPECT_EQ(lines[1].delay, 17);

    // With --reference A, channel A becomes the reference and only B is reported. B's delay is
    // still 17 because A adds none, and its smoothed magnitude is B's -3 dB gain over A.
    r = Run("response --sweep '" + Path("sweep.wav") + "' --reference A --smoothing 6 --csv '" + Path("b.csv") +
            "' '" + Path("rec.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    lines = Readouts(r.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, 'B');
    EXPECT_EQ(lines[0].delay, 17);
    std::string header;
    for (const auto& row : Csv(Read(Path("b.csv")), header)) {
        if (row[0] >= 40 && row[0] <= 10000) {
            ASSERT_NEAR(row[1], -3.0, 0.1) << row[0];
        }
    }
}

// A sweep file that lost its comment (re-written by another program): the
// sweep's values come from its samples and the measurement still holds.
TEST_F(ResponseCli, SweepWithoutItsCommentIsReadFromItsSamples)
{
    // A 32-bit float sweep from 30 Hz to 16 kHz. The next check shows that its comment carries the
    // sweep's values.
    ASSERT_EQ(Run("sweep --from 30 --to 16000 --seconds 2 --bits 32f '" + Path("sweep.wav") + "'").status, 0);
    const stWav sweep = Load(Path("sweep.wav"));
    EXPECT_NE(sweep.comment.find("ZentaviaSweep"), std::string::npos);
    // Save writes no comment, so bare.wav holds the same samples without the values, and the tool
    // has to estimate them.
    Save("bare.wav", sweep.channel, 48000, SF_FORMAT_FLOAT);
    // A 100 Hz high-pass with no gain change and 40 samples of delay.
    const stDevice d{"hp", stBiquad::HighPass(48000, 100, 0.7), 0, 40};
    Save("rec.wav", {d.Play(sweep.channel[0])}, 48000, SF_FORMAT_FLOAT);
    const CliResult r = Run("response --sweep '" + Path("bare.wav") + "' --csv '" + Path("out.csv") + "' '" +
                            Path("rec.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // The tool reports on stderr that it fell back to reading the sweep's values from its samples.
    EXPECT_NE(r.err.find("read from its samples"), std::string::npos) << r.err;
    const auto lines = Readouts(r.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].delay, d.PeakLag());
    std::string header;
    const auto rows = Csv(Read(Path("out.csv")), header);
    ASSERT_FALSE(rows.empty());
    // The estimated F1 sets the table's first row, which must land within 1.5 Hz (5%) of the true
    // 30 Hz.
    EXPECT_NEAR(rows.front()[0], 30.0, 1.5);
    for (const auto& row : rows) {
        // This band starts at 60 Hz, twice the sweep's 30 Hz start, rather than at the 40 Hz used
        // in the other tests.
        if (row[0] >= 60 && row[0] <= 10000) {
            ASSERT_NEAR(row[1], d.MagnitudeDb(row[0], 48000), 0.1) << row[0];
        }
    }
}

// Each failure ends with a non-zero status and a line that says what is wrong.
TEST_F(ResponseCli, FailuresAndUsage)
{
    ASSERT_EQ(Run("sweep --from 20 --to 20000 --seconds 1 '" + Path("sweep.wav") + "'").status, 0);
    const stWav sweep = Load(Path("sweep.wav"));
    // Every generated recording is half a second (24000 frames) longer than the 1 s sweep file, so
    // the whole sweep fits.
    const std::size_t n = sweep.channel[0].size() + 24000;
    Save("silent.wav", {std::vector<double>(n, 0.0)}, 48000, SF_FORMAT_PCM_16);
    std::vector<double> tone(n);
    for (std::size_t i = 0; i < n; ++i)
        tone[i] = 0.25 * std::sin(2 * M_PI * 440.0 * i / 48000);
    Save("tone.wav", {tone}, 48000, SF_FORMAT_PCM_16);
    // The same tone at 44100 Hz, a rate different from the sweep's; the message must name that
    // rate.
    Save("rate.wav", {tone}, 44100, SF_FORMAT_PCM_16);
    // Text that starts like a WAV but is not one. Both it and missing.wav, which is never created,
    // must give "cannot read".
    std::ofstream(Path("broken.wav")) << "RIFF not really";
    const std::string sw = "--sweep '" + Path("sweep.wav") + "' ";
    // Each case gives the command, the exit status it must end with, and words its stderr must
    // contain. In these cases, status 1 marks a file or signal that cannot be used and status 2
    // marks bad options or usage.
    struct stCase {
        std::string args;
        int status;
        const char* words;
    } cases[] = {
        {"response " + sw + "'" + Path("silent.wav") + "'", 1, "silent"},
        {"response " + sw + "'" + Path("tone.wav") + "'", 1, "not in the recording"},
        {"response " + sw + "'" + Path("rate.wav") + "'", 1, "44100"},
        {"response " + sw + "'" + Path("broken.wav") + "'", 1, "cannot read"},
        {"response " + sw + "'" + Path("missing.wav") + "'", 1, "cannot read"},
        {"response " + sw + "--channel B '" + Path("tone.wav") + "'", 1, "no channel B"},
        {"response " + sw + "--reference A '" + Path("tone.wav") + "'", 1, "two channels"},
        {"response --sweep '" + Path("tone.wav") + "' '" + Path("tone.wav") + "'", 1, "does not hold"},
        {"response " + sw + "--smoothing 200 '" + Path("tone.wav") + "'", 2, "--smoothing"},
        {"response " + sw + "--reference C '" + Path("tone.wav") + "'", 2, "--reference"},
        {"response '" + Path("tone.wav") + "'", 2, "--sweep"},
        {"sweep --from 20 --to 30000 --seconds 1 '" + Path("x.wav") + "'", 2, "half the rate"},
        {"sweep --from 20 --to 20000 --seconds 1 --bits 8 '" + Path("x.wav") + "'", 2, "--bits"},
        {"sweep --from 20 --to 20000 --seconds 1 --level 6 '" + Path("x.wav") + "'", 2, "level"},
        {"sweep --from 20 --to 20000 '" + Path("x.wav") + "'", 2, "--seconds"},
        {"sweep --from 20 --to 20000 --seconds 1 '/nonexistent-folder/x.wav'", 1, "cannot write"},
    };
    // Besides the status and message, a failing run must print no readout line on stdout.
    for (const stCase& c : cases) {
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_TRUE(Readouts(r.out).empty()) << c.args;
    }
    // None of the failing sweep commands may leave x.wav behind, whether it was refused over its
    // options or could not write.
    EXPECT_FALSE(std::filesystem::exists(Path("x.wav")));
}

// Recordings that do not hold a whole, finite sweep are refused with status 1
// and a message saying what is wrong; no table or impulse file is left.
TEST_F(ResponseCli, BadRecordingsAreRefusedAndLeaveNoFiles)
{
    // A 3 s float sweep. Its first channel, x, is cut and spoiled below to make each bad
    // recording.
    ASSERT_EQ(Run("sweep --from 20 --to 20000 --seconds 3 --bits 32f '" + Path("sweep.wav") + "'").status, 0);
    const stWav sweep = Load(Path("sweep.wav"));
    const std::vector<double>& x = sweep.channel[0];
    // Copies `seconds` of x starting `from` seconds in, with zeros wherever that window lies
    // outside x. cut(-1.0, 3.5) is 1 s of silence followed by the sweep's first 2.5 s, and
    // cut(0.4, 4.0) starts 0.4 s into the sweep.
    auto cut = [&](double from, double seconds) {
        std::vector<double> y;
        for (long long i = std::llround(from * 48000); i < std::llround((from + seconds) * 48000); ++i)
            y.push_back(i >= 0 && i < static_cast<long long>(x.size()) ? x[static_cast<std::size_t>(i)] : 0.0);
        return y;
    };
    // Copies of x with one non-finite sample each: a NaN at frame 60000, 1.25 s into the sweep,
    // and -inf at frame 100.
    std::vector<double> nan = x, inf = x;
    nan[60000] = std::nan("");
    inf[100] = -INFINITY;
    // In the stereo case the clean channel A must not hide the NaN on B, and the message must name
    // channel B.
    struct stCase {
        const char* name;
        std::vector<std::vector<double>> channels;
        const char* words;
    } cases[] = {
        {"first_20_ms", {cut(0, 0.02)}, "too short"},
        {"first_half_second", {cut(0, 0.5)}, "too short"},
        {"half_the_sweep", {cut(0, 1.5)}, "too short"},
        {"offset_and_cut", {cut(-1.0, 3.5)}, "ends too early"},
        {"began_late", {cut(0.4, 4.0)}, "start of the sweep is missing"},
        {"nan", {nan}, "NaN at sample frame 60000"},
        {"infinity", {inf}, "infinite value at sample frame 100"},
        {"stereo_nan_on_b", {x, nan}, "channel B: the recording holds a NaN at sample frame 60000"},
    };
    for (const stCase& c : cases) {
        // Saved as float so that NaN and infinity survive into the file; PCM cannot hold them.
        Save("rec.wav", c.channels, 48000, SF_FORMAT_FLOAT);
        const CliResult r = Run("response --sweep '" + Path("sweep.wav") + "' --csv '" + Path("out.csv") +
                                "' --ir '" + Path("ir.wav") + "' '" + Path("rec.wav") + "'");
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.name << ": " << r.err;
        EXPECT_TRUE(Readouts(r.out).empty()) << c.name << ": " << r.out;
        // Neither output may exist after a refusal. Every case writes to the same names, so a file
        // left by one case would also fail every later case.
        EXPECT_FALSE(std::filesystem::exists(Path("out.csv"))) << c.name;
        EXPECT_FALSE(std::filesystem::exists(Path("ir.wav"))) << c.name;
    }
}

// Narrow sweeps through a wire: no delay, no phase, no group delay, whatever
// the band the tool accepts; bands it cannot measure are refused up front.
TEST_F(ResponseCli, NarrowSweepsOfAWireReadNoDelay)
{
    // Each band comes with the status the sweep command must end with: 0 when the band is
    // accepted, 2 when it is refused as a usage error.
    struct stCase {
        const char* band;
        int status;
    } cases[] = {{"--from 20 --to 200", 0},   {"--from 100 --to 300", 0},  {"--from 1 --to 50", 0},
                 {"--from 100 --to 200", 2},  {"--from 1e-300 --to 200", 2}, {"--from 0.5 --to 200", 2},
                 {"--from 20 --to 50", 2}};
    for (const stCase& c : cases) {
        // Removing the previous case's file makes the existence check below apply to this run
        // alone.
        std::filesystem::remove(Path("s.wav"));
        // Every band gets a 10 s sweep, so even the narrow ones get a long sweep.
        const CliResult made = Run(std::string("sweep ") + c.band + " --seconds 10 --bits 32f '" + Path("s.wav") + "'");
        ASSERT_EQ(made.status, c.status) << c.band << "\n" << made.err;
        if (c.status != 0) {
            // A refused band must name F1 in its message and must write no file.
            EXPECT_NE(made.err.find("F1"), std::string::npos) << made.err;
            EXPECT_FALSE(std::filesystem::exists(Path("s.wav"))) << c.band;
            continue;
        }
        const CliResult r =
            Run("response --sweep '" + Path("s.wav") + "' --csv '" + Path("s.csv") + "' '" + Path("s.wav") + "'");
        ASSERT_EQ(r.status, 0) << c.band << "\n" << r.err;
        const auto lines = Readouts(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        EXPECT_EQ(lines[0].delay, 0) << c.band;
        std::string header;
        const auto rows = Csv(Read(Path("s.csv")), header);
        ASSERT_FALSE(rows.empty());
        for (const auto& row : rows) {
            EXPECT_NEAR(row[1], 0.0, 0.05) << c.band << " " << row[0];
            EXPECT_NEAR(row[2], 0.0, 1.0) << c.band << " " << row[0];
            // The group delay as a share of the period (its slope over 1/48 octave
            // magnifies small phase errors at low frequencies).
            EXPECT_LT(std::fabs(row[3]) * row[0] / 1000.0, 0.05) << c.band << " " << row[0];
        }
    }
}

// A stereo recording's table holds both channels, each row naming its
// channel; --channel writes the one asked for.
TEST_F(ResponseCli, StereoTableHoldsEveryMeasuredChannel)
{
    // One 2 s float sweep. In rec.wav, channel A is a wire and channel B is 6 dB down and 9
    // samples late; mono.wav holds B's signal alone.
    ASSERT_EQ(Run("sweep --from 20 --to 20000 --seconds 2 --bits 32f '" + Path("sweep.wav") + "'").status, 0);
    const stWav sweep = Load(Path("sweep.wav"));
    const stDevice a{"a", {}, 0, 0};
    const stDevice b{"b", {}, -6.0, 9};
    Save("rec.wav", {a.Play(sweep.channel[0]), b.Play(sweep.channel[0])}, 48000, SF_FORMAT_FLOAT);
    Save("mono.wav", {b.Play(sweep.channel[0])}, 48000, SF_FORMAT_FLOAT);
    struct stCase {
        const char* file;
        const char* options;
        std::string channels;   // in the table's order
    } cases[] = {{"rec.wav", "", "AB"}, {"rec.wav", "--channel B", "B"}, {"rec.wav", "--channel A", "A"},
                 {"mono.wav", "", "A"}, {"rec.wav", "--reference A", "B"}};
    for (const stCase& c : cases) {
        const CliResult r = Run("response --sweep '" + Path("sweep.wav") + "' " + c.options + " --csv '" +
                                Path("t.csv") + "' '" + Path(c.file) + "'");
        ASSERT_EQ(r.status, 0) << c.options << "\n" << r.err;
        std::string header;
        const auto rows = Table(Read(Path("t.csv")), header);
        EXPECT_EQ(header, kHeader);
        std::string order;
        // Collapses runs of one letter. Rows A,A,B,B give "AB", while rows alternating A and B
        // would give "ABAB", so the check also requires each channel's rows to sit together.
        for (const stRow& row : rows)
            if (order.empty() || order.back() != row.channel)
                order += row.channel;
        EXPECT_EQ(order, c.channels) << c.file << " " << c.options;
        for (const stRow& row : rows) {
            ASSERT_EQ(row.v.size(), 9u);
            // mono.wav carries B's signal on its only channel, which the table names A, so those
            // rows expect -6 dB as well.
            const bool isB = row.channel == 'B' || std::string(c.file) == "mono.wav";
            // Against channel A, B is B's gain over a wire: -6 dB; against the sweep the same.
            if (row.v[0] >= 40 && row.v[0] <= 10000) {
                ASSERT_NEAR(row.v[1], isB ? -6.0 : 0.0, 0.05) << c.options << " " << row.channel << " " << row.v[0];
            }
        }
    }
}

// A full disk: the message says so, the status is 1 and no file, not even a
// temporary one, is left in the folder.
TEST_F(ResponseCli, AFullDiskLeavesNoFileBehind)
{
    ASSERT_EQ(Run("sweep --from 20 --to 20000 --seconds 1 --bits 32f '" + Path("sweep.wav") + "'").status, 0);
    const stWav sweep = Load(Path("sweep.wav"));
    // The recording carries the sweep unchanged on both channels.
    Save("rec.wav", {sweep.channel[0], sweep.channel[0]}, 48000, SF_FORMAT_FLOAT);
    // The folder whose writes are meant to fail. It starts empty, so is_empty below catches any
    // file left in it, temporary or final.
    std::filesystem::create_directory(Path("full"));
    const std::string full = Path("full");
    // ZV_FULL_DISK_DIR names the folder to the library loaded through LD_PRELOAD.
    // verify_asan_link_order=0 keeps AddressSanitizer from refusing to start when a preloaded
    // library comes ahead of its runtime, and the ${...:+...} form keeps any options already set.
    const std::string env = std::string("ZV_FULL_DISK_DIR='") + full + "' LD_PRELOAD='" + ZV_FULL_DISK_SHIM +
                            "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" ";
    const std::string sw = "--sweep '" + Path("sweep.wav") + "' ";
    // Each command writes one file into the full folder. The last also writes t.csv to the
    // ordinary folder, and that file must be gone too once the impulse file fails.
    const std::string cases[] = {
        "sweep --from 20 --to 20000 --seconds 1 '" + full + "/s.wav'",
        "response " + sw + "--csv '" + full + "/t.csv' '" + Path("rec.wav") + "'",
        "response " + sw + "--ir '" + full + "/ir.wav' '" + Path("rec.wav") + "'",
        "response " + sw + "--csv '" + Path("t.csv") + "' --ir '" + full + "/ir.wav' '" + Path("rec.wav") + "'",
    };
    for (const std::string& c : cases) {
        const CliResult r = RunWith(env, c);
        EXPECT_EQ(r.status, 1) << c << "\n" << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << c << "\n" << r.err;
        EXPECT_TRUE(Readouts(r.out).empty()) << c << "\n" << r.out;
        EXPECT_TRUE(std::filesystem::is_empty(full)) << c;
        // Checked for every case, although only the fourth case names t.csv in the ordinary
        // folder.
        EXPECT_FALSE(std::filesystem::exists(Path("t.csv"))) << c;
    }
}

} // namespace
