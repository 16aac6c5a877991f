// corvanta-cli spectrum --measure end to end: float, 24 and 32-bit WAV files of
// known tones, harmonics and noise written here, the figures read back.
#include <sndfile.h>

#include "../common/CliFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sample rate of every file written here. The bin numbers in the tests depend on it: 750 Hz is bin
// 64 of 4096, since 48000 / 4096 = 11.71875 Hz per bin.
constexpr int kRate = 48000;

// Turns dB into an amplitude ratio: -6 dB gives about 0.501, and -70 dB gives about 3.16e-4.
double FromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

// Peak amplitude with full scale at 1, and phase in radians, for one sine added by Build.
struct Tone {
    double freq, amplitude, phase;
};

// Sums the sines sample by sample and adds Gaussian noise of RMS noiseRms. The fixed seed makes
// every run write the same file. Nothing limits the sum, so callers keep the peaks within full
// scale.
std::vector<double> Build(std::size_t frames, const std::vector<Tone>& tones, double noiseRms,
                          unsigned seed = 5)
{
    std::vector<double> x(frames);
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        for (const Tone& tone : tones)
            v += tone.amplitude * std::sin(2 * std::numbers::pi * tone.freq * t + tone.phase);
        // Noise is drawn only when noiseRms is above zero. With zero, the output is the pure sum
        // of sines.
        x[i] = v + (noiseRms > 0 ? noiseRms * normal(gen) : 0.0);
    }
    return x;
}

// 997 Hz at -1 dBFS with H2 at -70 dB and H3 at -80 dB below it.
std::vector<Tone> DistortedTone()
{
    // -1 dBFS, so a is about 0.891.
    const double a = FromDb(-1.0);
    // The harmonic powers relative to the fundamental are 1e-7 and 1e-8. Their sum of 1.1e-7 is
    // the THD the tests expect, about -69.59 dB.
    return {{997, a, 0.3}, {1994, a * FromDb(-70), 1.1}, {2991, a * FromDb(-80), -0.4}};
}

// The key=value pairs of one output line.
std::map<std::string, std::string> Fields(const std::string& line)
{
    // Splits on whitespace and keeps only words that hold '='. A repeated key keeps its last
    // value, and an empty value such as "f0=" is stored as "".
    std::map<std::string, std::string> f;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        const auto eq = word.find('=');
        if (eq != std::string::npos)
            f[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return f;
}

double Num(const std::map<std::string, std::string>& f, const char* key)
{
    // A missing key fails the test and returns NAN, so the following comparison fails too instead
    // of reading past the end. std::stod throws on an empty value, so blank figures must be read
    // with at() instead.
    const auto it = f.find(key);
    EXPECT_NE(it, f.end()) << key;
    return it == f.end() ? NAN : std::stod(it->second);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A trailing newline adds no empty last line, so lines.size() counts the printed lines.
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Run, Path and Read come from CCliFixture. This class adds only the writing of test WAV files
// into that fixture's paths.
class MeasureCli : public CCliFixture {
protected:
    // Mono or stereo samples (full scale 1) as a WAV file of `subtype`.
    std::string WriteDoubles(const std::string& name, const std::vector<double>& interleaved,
                             int channels, int subtype) const
    {
        const std::string path = Path(name);
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = channels;
        // The container is always WAV. The subtype picks float, 24-bit or 32-bit integer samples.
        info.format = SF_FORMAT_WAV | subtype;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        // On a failed open the handle is null. sf_strerror(nullptr) then gives the reason
        // libsndfile recorded for that open.
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        if (f) {
            // The count is in frames, not samples. Stereo data of 32768 doubles is 16384 frames.
            sf_writef_double(f, interleaved.data(),
                             static_cast<sf_count_t>(interleaved.size() / channels));
            sf_close(f);
        }
        // The path is returned even when writing failed, so the command run next reports the
        // missing or empty file.
        return path;
    }
};

// The same file is measured under four windows. The figures and the order of the keys must not
// change with the window.
TEST_F(MeasureCli, PrintsEveryFigureInOrderWhateverTheWindow)
{
    const std::string wav =
        WriteDoubles("thd.wav", Build(65536, DistortedTone(), FromDb(-110)), 1, SF_FORMAT_FLOAT);
    // About -69.59 dB.
    const double thd = 10 * std::log10(1.1e-7);   // (1e-7 + 1e-8) of the fundamental's power
    for (const char* window : {"Hann", "BlackmanHarris", "FlatTopWin", "RectWin"}) {
        const CliResult r =
            Run(std::string("spectrum --measure --point 65536 --window ") + window + " '" + wav + "'");
        ASSERT_EQ(r.status, 0) << window << ": " << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        // rfind with position 0 only matches at the start, so this checks that the line begins
        // with the channel and f0.
        EXPECT_EQ(lines[0].rfind("channel=0 f0=", 0), 0u) << lines[0];
        // The keys in the order given to users.
        std::string keys;
        std::istringstream in(lines[0]);
        for (std::string w; in >> w;)
            keys += w.substr(0, w.find('=')) + " ";
        EXPECT_EQ(keys, "channel f0 level_dbfs thd_db thd_pct thdn_db thdn_pct sinad_db snr_db "
                        "enob noise_dbfs blocks skipped_blocks ");
        const auto f = Fields(lines[0]);
        EXPECT_NEAR(Num(f, "f0"), 997.0, 0.01) << window;
        EXPECT_NEAR(Num(f, "level_dbfs"), -1.0, 0.02) << window;
        EXPECT_NEAR(Num(f, "thd_db"), thd, 0.1) << window;
    }
}

TEST_F(MeasureCli, WideIntegerFilesShowHarmonicsBelowMinus96Db)
{
    // H3 at -100 dB: below what 16 bits resolve, within what 24 and 32 do.
    const double a = FromDb(-1.0);
    // H3 at -100 dB re -1 dBFS lies near -101 dBFS, under the 16-bit quantisation noise but above
    // that of 24 and 32 bits.
    const auto x = Build(65536, {{997, a, 0.2}, {2991, a * FromDb(-100), 0.7}}, 0.0);
    for (int subtype : {SF_FORMAT_PCM_24, SF_FORMAT_PCM_32}) {
        // Each subtype overwrites the same file before it is measured.
        const std::string wav = WriteDoubles("wide.wav", x, 1, subtype);
        const CliResult r = Run("spectrum --measure --point 65536 '" + wav + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto f = Fields(r.out);
        EXPECT_NEAR(Num(f, "thd_db"), -100.0, 0.3) << subtype;
        EXPECT_NEAR(Num(f, "level_dbfs"), -1.0, 0.02) << subtype;
    }
}

TEST_F(MeasureCli, StereoFilesGiveALinePerChannel)
{
    // Channel 1 carries the tone 6 dB lower and without harmonics.
    const auto a = Build(16384, DistortedTone(), 1e-6);
    // Seed 9 gives channel 1 noise that is independent of channel 0's default seed 5.
    const auto b = Build(16384, {{997, FromDb(-7), 0.0}}, 1e-6, 9);
    std::vector<double> st;
    // Interleaves frame by frame (left, right, left, right), the layout sf_writef_double expects
    // for two channels.
    for (std::size_t i = 0; i < a.size(); ++i) {
        st.push_back(a[i]);
        st.push_back(b[i]);
    }
    const std::string wav = WriteDoubles("st.wav", st, 2, SF_FORMAT_FLOAT);
    const CliResult r = Run("spectrum --measure --point 16384 '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(Num(Fields(lines[1]), "channel"), 1.0);
    EXPECT_NEAR(Num(Fields(lines[0]), "level_dbfs"), -1.0, 0.02);
    EXPECT_NEAR(Num(Fields(lines[1]), "level_dbfs"), -7.0, 0.02);
    // Channel 1 has only noise of RMS 1e-6 at the harmonic frequencies, so its THD must fall far
    // below channel 0's -69.6 dB.
    EXPECT_LT(Num(Fields(lines[1]), "thd_db"), -120.0);
}

TEST_F(MeasureCli, ComplexAveragingLowersTheNoiseUnderASynchronousTone)
{
    // 1361 cycles in each block of 65536: every block starts at the same phase.
    const double f = 1361.0 * kRate / 65536;
    const std::string wav = WriteDoubles(
        "sync.wav", Build(16 * 65536, {{f, FromDb(-1), 0.1}}, FromDb(-80)), 1, SF_FORMAT_FLOAT);
    // Power averaging keeps the noise power. Complex averaging of 16 blocks keeps the locked tone
    // but cuts uncorrelated noise power by 16, about 12.04 dB.
    const CliResult power = Run("spectrum --measure --point 65536 --average power:16 '" + wav + "'");
    const CliResult vec =
        Run("spectrum --measure --point 65536 --average complex:16 --blocks 16 '" + wav + "'");
    ASSERT_EQ(power.status, 0) << power.err;
    ASSERT_EQ(vec.status, 0) << vec.err;
    const auto p = Fields(power.out), c = Fields(vec.out);
    // Averaging 16 noises of equal power as vectors divides their power by 16.
    EXPECT_NEAR(Num(p, "noise_dbfs") - Num(c, "noise_dbfs"), 10 * std::log10(16.0), 1.5);
    EXPECT_NEAR(Num(p, "level_dbfs"), Num(c, "level_dbfs"), 0.05);
    EXPECT_NEAR(Num(c, "level_dbfs"), -1.0, 0.02);
    // White noise of RMS 1e-4 over 20 Hz .. 20 kHz of 24 kHz, power averaged.
    EXPECT_NEAR(Num(p, "noise_dbfs"), 10 * std::log10(1e-8 * 19980 / 24000 / 0.5), 0.2);
}

TEST_F(MeasureCli, CsvHoldsTheAveragedAndHeldSeries)
{
    // The tone steps up by 6 dB half way: the peak hold keeps the louder block,
    // the minimum hold the softer, the average lies between.
    auto x = Build(4 * 4096, {{750, 0.25, 0}}, 0.0);
    // The last two blocks get amplitude 0.5, 6 dB above the first two at 0.25.
    for (std::size_t i = 2 * 4096; i < x.size(); ++i)
        x[i] *= 2.0;
    const std::string wav = WriteDoubles("step.wav", x, 1, SF_FORMAT_FLOAT);
    struct Case {
        const char* average;
        const char* series;
        double levelAt750;   // dBFS of the 750 Hz bin (a whole number of cycles)
    };
    const Case cases[] = {
        {"power:4", "average", 10 * std::log10((0.0625 + 0.25) / 2)},
        {"peak", "peak", 20 * std::log10(0.5)},
        {"min", "min", 20 * std::log10(0.25)},
    };
    for (const Case& c : cases) {
        const std::string csv = Path(std::string(c.series) + ".csv");
        const CliResult r = Run(std::string("spectrum --measure --blocks 4 --average ") + c.average
                                + " --csv '" + csv + "' '" + wav + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = Lines(Read(csv));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], "channel,series,index,x,value");
        // 750 Hz is bin 64 of 4096 at 48 kHz.
        bool found = false;
        for (const auto& row : rows) {
            // Only the channel 0 row of this series at bin 64 (750.000 Hz) is checked. Other
            // series and bins are skipped.
            if (row.rfind(std::string("0,") + c.series + ",64,750.000,", 0) != 0)
                continue;
            found = true;
            // The level is the text after the row's last comma.
            const double level = std::stod(row.substr(row.rfind(',') + 1));
            EXPECT_NEAR(level, c.levelAt750, 0.01) << c.average;
        }
        // Fails if the series never printed a row for bin 64. The row count helps show what was
        // written.
        EXPECT_TRUE(found) << c.average << "\n" << rows.size();
    }
}

TEST_F(MeasureCli, SilenceGivesEmptyFiguresAndAReason)
{
    // All-zero samples: no tone can be found.
    const std::string wav = WriteDoubles("quiet.wav", std::vector<double>(8192, 0.0), 1, SF_FORMAT_FLOAT);
    const CliResult r = Run("spectrum --measure '" + wav + "'");
    // Status 1 means the command ran but produced no figures. The line still lists the keys with
    // empty values and no "nan", and the reason goes to the error output.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind("channel=0 f0= level_dbfs=", 0), 0u) << r.out;
    EXPECT_NE(r.err.find("silence"), std::string::npos) << r.err;
}

// args holds '@' where the file path goes. reason only labels a failing case.
struct BadMeasure {
    const char* args;
    const char* reason;
};

class MeasureCliBad : public MeasureCli, public testing::WithParamInterface<BadMeasure> {};

TEST_P(MeasureCliBad, StatusTwoWithAMessage)
{
    const std::string wav = WriteDoubles("ok.wav", Build(4096, DistortedTone(), 0), 1, SF_FORMAT_FLOAT);
    std::string args = GetParam().args;
    // Replaces the first '@' with the quoted path. find returning npos would make replace throw,
    // so every case must hold '@'.
    args.replace(args.find('@'), 1, "'" + wav + "'");
    const CliResult r = Run(args);
    // Status 2 marks a refused command line: an error message and nothing on standard output.
    EXPECT_EQ(r.status, 2) << GetParam().reason << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << GetParam().reason;
    EXPECT_EQ(r.out, "") << GetParam().reason;
}

// The limits these cases probe are: harmonics a whole number from 2 to 20, band as LO,HI with 0 ≤
// LO < HI, N from 2 to 256, and tau from 0.1 to 60 s. A hold takes no count, at least one block is
// needed, and the options conflict with --png or lack --measure.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeasureCliBad,
    testing::Values(BadMeasure{"spectrum --measure --harmonics 1 @", "H below 2"},
                    BadMeasure{"spectrum --measure --harmonics 21 @", "H above 20"},
                    BadMeasure{"spectrum --measure --harmonics 3.5 @", "H not whole"},
                    BadMeasure{"spectrum --measure --band 20 @", "band without HI"},
                    BadMeasure{"spectrum --measure --band 2000,1000 @", "band upside down"},
                    BadMeasure{"spectrum --measure --band -5,1000 @", "negative LO"},
                    BadMeasure{"spectrum --measure --weighting B @", "unknown weighting"},
                    BadMeasure{"spectrum --measure --average power:1 @", "N below 2"},
                    BadMeasure{"spectrum --measure --average complex:257 @", "N above 256"},
                    BadMeasure{"spectrum --measure --average exp:0.05 @", "tau below 0.1 s"},
                    BadMeasure{"spectrum --measure --average exp:61 @", "tau above 60 s"},
                    BadMeasure{"spectrum --measure --average rms:4 @", "unknown kind"},
                    BadMeasure{"spectrum --measure --average peak:3 @", "hold with a count"},
                    BadMeasure{"spectrum --measure --blocks 0 @", "no blocks"},
                    BadMeasure{"spectrum --measure --blocks x @", "blocks not a number"},
                    BadMeasure{"spectrum --harmonics 5 @", "measurement option without --measure"},
                    BadMeasure{"spectrum --measure --png p.png @", "picture with figures"}));

TEST_F(MeasureCli, TheAnalysisReadsWideAndFloatFilesToo)
{
    // 64 whole periods of 64 samples in the 4096-point block: 750 Hz.
    const auto x = Build(8192, {{750, 0.5, 0}}, 0.0);
    // The same samples in each subtype must give the same reading.
    for (int subtype : {SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT}) {
        const std::string wav = WriteDoubles("w.wav", x, 1, subtype);
        const CliResult r = Run("spectrum '" + wav + "'");
        ASSERT_EQ(r.status, 0) << subtype << ": " << r.err;
        const auto at = r.out.find("values=");
        ASSERT_NE(at, std::string::npos) << r.out;
        // The number right after the first "values=" must be 750 within 1e-3 for each subtype.
        EXPECT_NEAR(std::stod(r.out.substr(at + 7)), 750.0, 1e-3) << subtype;
    }
}

TEST_F(MeasureCli, ByDefaultTheSteadyPartOfTheWholeFileIsMeasured)
{
    // A -6.02 dBFS tone at 997 Hz with H2 at -60 dB in white noise of RMS
    // 1e-5, after a silent start or a fade-in, before a silent end. Truth:
    // level -6.02 dBFS, THD -60 dB, noise 10 log10(1e-10 x 19980 / 24000 / 0.5).
    struct Case {
        const char* name;
        double silentStart, fadeIn, silentEnd;   // seconds
        double total;                            // seconds
        const char* args;
        long long blocksAtMost;                  // of the blocks averaged
    };
    // blocksAtMost counts the whole blocks lying only in the steady part. For example, 3 s is
    // 144000 frames, which holds eight 16384-point blocks. The first holds the 1008 silent frames,
    // which leaves 7.
    const Case cases[] = {
        {"21 ms silent start, 3 s, Point 65536", 0.021, 0, 0, 3.0, "--point 65536", 1},
        {"21 ms silent start, 3 s, Point 16384", 0.021, 0, 0, 3.0, "--point 16384", 7},
        {"0.5 s fade-in, 0.4 s silent end", 0, 0.5, 0.4, 3.0, "--point 8192", 14},
        {"steady throughout", 0, 0, 0, 2.0, "--point 8192", 11},
    };
    // About -97.8 dBFS.
    const double noise = 10 * std::log10(1e-10 * 19980.0 / 24000.0 / 0.5);
    for (const Case& c : cases) {
        const auto frames = static_cast<std::size_t>(c.total * kRate);
        // A peak amplitude of 0.5, that is -6.02 dBFS.
        const double a = FromDb(20 * std::log10(0.5));
        auto x = Build(frames, {{997, a, 0.3}, {1994, a * 1e-3, 0.9}}, 1e-5);
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // The silent spans are zeroed. The fade-in ramps the gain linearly from 0 to 1 over
            // fadeIn seconds.
            if (t < c.silentStart || t >= c.total - c.silentEnd)
                x[i] = 0.0;
            else if (t < c.fadeIn)
                x[i] *= t / c.fadeIn;
        }
        const std::string wav = WriteDoubles("steady.wav", x, 1, SF_FORMAT_FLOAT);
        const CliResult r = Run(std::string("spectrum --measure ") + c.args + " '" + wav + "'");
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const auto f = Fields(r.out);
        EXPECT_NEAR(Num(f, "level_dbfs"), 20 * std::log10(0.5), 0.02) << c.name;
        EXPECT_NEAR(Num(f, "thd_db"), -60.0, 0.05) << c.name;
        EXPECT_NEAR(Num(f, "noise_dbfs"), noise, 0.3) << c.name;
        EXPECT_GE(Num(f, "blocks"), 1) << c.name;
        EXPECT_LE(Num(f, "blocks"), c.blocksAtMost) << c.name;
        // Silence and fades are left out of the average, not counted as skipped blocks.
        EXPECT_EQ(Num(f, "skipped_blocks"), 0) << c.name;
    }
    // --start and --blocks still choose: the first block alone holds the step.
    const auto frames = static_cast<std::size_t>(3.0 * kRate);
    auto x = Build(frames, {{997, 0.5, 0.3}}, 1e-5);
    // 1008 frames, 21 ms, of silence at the start.
    std::fill(x.begin(), x.begin() + 1008, 0.0);
    const std::string wav = WriteDoubles("step.wav", x, 1, SF_FORMAT_FLOAT);
    const CliResult first = Run("spectrum --measure --point 65536 --blocks 1 '" + wav + "'");
    ASSERT_EQ(first.status, 0) << first.err;
    // With one 65536-point block from the start, the step sits in the measured block and THD+N
    // rises above -60 dB.
    EXPECT_GT(Num(Fields(first.out), "thdn_db"), -60.0);
    EXPECT_EQ(Num(Fields(first.out), "blocks"), 1);
    // 0.1 s is 4800 frames, past the step, so this block measures the steady tone.
    const CliResult later = Run("spectrum --measure --point 65536 --blocks 1 --start 0.1 '" + wav + "'");
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_NEAR(Num(Fields(later.out), "level_dbfs"), 20 * std::log10(0.5), 0.02);
}

TEST_F(MeasureCli, BlocksWithAnUnmeasurableSampleAreRefusedOrSkippedAndCounted)
{
    // Four blocks of 4096 frames of a -6.02 dBFS tone; bad samples put in.
    struct Bad {
        std::size_t frame;
        double value;
    };
    struct Case {
        const char* name;
        std::vector<Bad> bad;
        const char* args;
        int status;
        // Status 1 leaves the figures empty and counts the bad block as skipped.
        long long blocks, skipped;   // -1: no figures
        const char* message;         // in the error output
    };
    const Case cases[] = {
        {"NaN, one block", {{100, NAN}}, "--blocks 1", 1, 0, 1, "sample frame 100 (0.002083 s) is not finite"},
        {"1e30, one block", {{77, 1e30}}, "--blocks 1", 1, 0, 1, "sample frame 77 (0.001604 s) is out of range"},
        {"Inf in block 2, power averaging", {{2 * 4096 + 5, INFINITY}}, "--average power:4", 0, 3, 1,
         "sample frame 8197"},
        {"NaN in block 1, complex averaging", {{4096, NAN}}, "--average complex:4", 0, 3, 1, "sample frame 4096"},
        {"NaN in block 3, the whole file", {{3 * 4096 + 1, NAN}}, "", 0, 3, 1, "sample frame 12289"},
        {"1e30 in block 0, --blocks 4", {{3, 1e30}}, "--blocks 4", 0, 3, 1, "sample frame 3"},
        {"every block, exp averaging", {{1, NAN}, {4097, NAN}, {8193, NAN}, {12289, NAN}},
         "--average exp:1", 1, 0, 4, "sample frame 1 "},
        {"NaN in block 2, start at block 1", {{2 * 4096, NAN}}, "--start 0.08533333333 --blocks 2", 0, 1, 1,
         "sample frame 8192"},
    };
    for (const Case& c : cases) {
        auto x = Build(4 * 4096, {{997, 0.5, 0.3}}, 1e-5);
        // Float WAV samples can carry NaN, infinity and 1e30 through to the command unchanged.
        for (const Bad& b : c.bad)
            x[b.frame] = b.value;
        const std::string wav = WriteDoubles("bad.wav", x, 1, SF_FORMAT_FLOAT);
        const CliResult r =
            Run(std::string("spectrum --measure --point 4096 ") + c.args + " '" + wav + "'");
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_EQ(r.out.find("nan"), std::string::npos) << c.name << ": " << r.out;
        EXPECT_EQ(r.out.find("inf"), std::string::npos) << c.name << ": " << r.out;
        // The trailing space in "sample frame 1 " keeps it from matching frames 12289 or 4097 in
        // the message.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        const auto f = Fields(r.out);
        EXPECT_EQ(Num(f, "blocks"), c.blocks) << c.name;
        EXPECT_EQ(Num(f, "skipped_blocks"), c.skipped) << c.name;
        // With figures, the bad blocks leave the level of the tone unchanged. Without them, the
        // empty level is read with at(), since Num would throw on "".
        if (c.status == 0)
            EXPECT_NEAR(Num(f, "level_dbfs"), 20 * std::log10(0.5), 0.02) << c.name;
        else
            EXPECT_EQ(f.at("level_dbfs"), "") << c.name;
    }
}

TEST_F(MeasureCli, ComplexAveragingKeepsAToneNotLockedToTheBlocks)
{
    // 997 Hz is no whole number of cycles in 16384 points: the blocks' phases
    // differ. The level stays -6.02 dBFS; the noise falls by 10 log10(8).
    const std::string wav = WriteDoubles(
        "free.wav", Build(8 * 16384, {{997, 0.5, 0.1}}, 1e-5), 1, SF_FORMAT_FLOAT);
    const CliResult power = Run("spectrum --measure --point 16384 --average power:8 '" + wav + "'");
    const CliResult vec = Run("spectrum --measure --point 16384 --average complex:8 '" + wav + "'");
    ASSERT_EQ(power.status, 0) << power.err;
    ASSERT_EQ(vec.status, 0) << vec.err;
    const auto p = Fields(power.out), c = Fields(vec.out);
    EXPECT_NEAR(Num(c, "level_dbfs"), 20 * std::log10(0.5), 0.02);
    // Eight blocks averaged as vectors cut the noise power by 8, about 9.03 dB, against power
    // averaging.
    EXPECT_NEAR(Num(p, "noise_dbfs") - Num(c, "noise_dbfs"), 10 * std::log10(8.0), 1.5);
    EXPECT_EQ(Num(c, "blocks"), 8);
}

} // namespace
