// corvanta-cli generate end to end: the built tool run as a process, its WAV
// file read back with libsndfile and through corvanta-cli spectrum.
#include <sndfile.h>

#include "../common/CliFixture.h"
#include "WaveSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Result = CliResult;

// Holds one WAV file as read back by Load: its libsndfile header, and every frame's channels
// stored one after another as 16-bit samples.
struct Wav {
    SF_INFO info{};
    int format = 0;
    std::vector<short> samples;   // interleaved
};

class GenerateCli : public CCliFixture {
protected:
    // Opens the file with libsndfile and reads every frame at once. EXPECT_NE is used here because
    // ASSERT cannot return a value. On a failed open it returns an empty Wav, so the caller's
    // checks on frames and samples fail instead of reading garbage.
    static Wav Load(const std::string& path)
    {
        Wav w;
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &w.info);
        EXPECT_NE(f, nullptr) << path;
        if (!f)
            return w;
        // One short per channel per frame, for example 24000 frames × 2 channels = 48000 values
        // for the two-tone file.
        w.samples.resize(static_cast<std::size_t>(w.info.frames * w.info.channels));
        // sf_readf_short counts in frames, not samples, and scales any stored depth to 16 bits;
        // this is why the 8-bit test sees byte 255 as 127 << 8.
        sf_readf_short(f, w.samples.data(), w.info.frames);
        sf_close(f);
        return w;
    }

    // The readout numbers of each channel's line from corvanta-cli spectrum.
    std::vector<double> Peaks(const std::string& wav) const
    {
        // Runs the tool's own spectrum command on the file, which gives a second check on the
        // generated tones.
        const Result r = Run("spectrum '" + wav + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<double> peaks;
        std::istringstream lines(r.out);
        // Each output line that carries "values=" adds one number, so the vector holds one entry
        // per channel line, in the order printed.
        for (std::string l; std::getline(lines, l);) {
            const auto at = l.find("values=");
            // The 7 skips the length of "values=". std::stod reads the leading number and stops at
            // the first character that is not part of it; it throws if no number follows.
            if (at != std::string::npos)
                peaks.push_back(std::stod(l.substr(at + 7)));
        }
        return peaks;
    }
};

// Checks a stereo file end to end: its header, two chosen samples, and each channel's peak as read
// back by spectrum.
TEST_F(GenerateCli, TwoTonesReadBackThroughTheSpectrum)
{
    // Bin-centred tones of the 4096-point block at 48 kHz (11.71875 Hz per bin):
    // 750 Hz is bin 64, 1500 Hz bin 128.
    const std::string wav = Path("two.wav");
    // At 0.5 s and 48000 Hz the file holds 24000 frames. The quoted path keeps the argument whole
    // even if the temporary folder's name has spaces.
    const Result r = Run("generate --type sine,sine --frequency 750,1500 --amplitude 0.8,0.4 --rate 48000 "
                         "--seconds 0.5 '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Wav w = Load(wav);
    EXPECT_EQ(w.info.samplerate, 48000);
    EXPECT_EQ(w.info.channels, 2);
    // 0.5 s × 48000 = 24000 frames, the number written for each channel.
    EXPECT_EQ(w.info.frames, 24000);
    EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Sample 16 of A: 0.8 sin(2 pi 750 16 / 48000) = 0.8 sin(pi/2).
    EXPECT_EQ(w.samples[2 * 16], std::lround(0.8 * 32767));
    // Channel B at 1500 Hz is half a period in at sample 16, so sin(pi) times the scale rounds to
    // 0. Channel A's 0.8 × 32767 = 26213.6 rounds to 26214.
    EXPECT_EQ(w.samples[2 * 16 + 1], std::lround(0.4 * 32767 * std::sin(std::numbers::pi)));
    const auto peaks = Peaks(wav);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0], 750.0, 0.01);
    EXPECT_NEAR(peaks[1], 1500.0, 0.01);
}

// Sends each wave type through the spectrum readout and checks that the peak lands on the
// fundamental. Every bin-centred case gets a tolerance of 0.01 Hz.
TEST_F(GenerateCli, EveryPeriodicTypeReadsItsFundamental)
{
    struct Case { const char* type; double freq; int rate; double tolerance; };
    // Bin widths are rate/4096: 48000 gives 11.71875 Hz, so 1000 Hz is bin 85.33 and half a bin is
    // 5.86 Hz, inside the tolerance of 6. For the numeric type, 96000/4096 = 23.4375 Hz, so 3000
    // Hz is bin 128.
    const Case cases[] = {
        {"sine", 1000, 48000, 6},        // between bins: within half a bin
        {"square", 375, 48000, 0.01},    // bin 32
        {"triangle", 250, 8000, 0.01},   // 8000/4096 per bin: bin 128
        {"sawtooth", 1500, 48000, 0.01},
        {"2", 3000, 96000, 0.01},        // a type by number
    };
    for (const Case& c : cases) {
        // Each case writes its own file, for example "tsine.wav" or "t2.wav", so no case reads
        // another's output.
        const std::string wav = Path(std::string("t") + c.type + ".wav");
        // std::to_string on a double gives six decimals, so the tool receives "1000.000000"; the
        // option must accept that form.
        const Result r = Run(std::string("generate --type ") + c.type + " --frequency " + std::to_string(c.freq) +
                             " --rate " + std::to_string(c.rate) + " --seconds 1 '" + wav + "'");
        ASSERT_EQ(r.status, 0) << c.type << r.err;
        const auto peaks = Peaks(wav);
        ASSERT_EQ(peaks.size(), 1u) << c.type;
        EXPECT_NEAR(peaks[0], c.freq, c.tolerance) << c.type;
    }
}

TEST_F(GenerateCli, EightBitMonoSquareWithDuty)
{
    const std::string wav = Path("sq.wav");
    // 8000 / 100 Hz = 80 samples per period, and a duty of 0.25 keeps the first 20 of them high.
    const Result r = Run("generate --type square --frequency 100 --duty 0.25 --bits 8 --rate 8000 --seconds 0.1 '" +
                         wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const Wav w = Load(wav);
    EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    // 0.1 s × 8000 = 800 frames. ASSERT stops the test early so that the loop below never indexes
    // past the end.
    ASSERT_EQ(w.info.frames, 800);
    // 80 samples per period, the first 20 high. libsndfile reads byte 255 as 127 << 8.
    for (int i = 0; i < 800; ++i)
        ASSERT_EQ(w.samples[i], (i % 80) < 20 ? 127 * 256 : -127 * 256) << i;
}

// 24 bits: a 24-bit WAV whose crest and trough are the full 24-bit peak, and
// whose samples are those the generator's synthesiser makes.
TEST_F(GenerateCli, TwentyFourBitSineIsA24BitWav)
{
    const std::string wav = Path("s24.wav");
    // The file holds 0.1 s × 48000 = 4800 frames. 1000 Hz gives 48 samples per period, so the
    // crest falls at 12 and the trough at 36.
    const Result r = Run("generate --type sine --frequency 1000 --bits 24 --rate 48000 --seconds 0.1 '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    std::vector<int> v(static_cast<std::size_t>(info.frames));
    // The read must return every frame, so a file that is short fails here and not while indexing
    // v.
    ASSERT_EQ(sf_readf_int(f, v.data(), info.frames), 4800);
    sf_close(f);
    // sf_readf_int puts the 24 bits at the top of the int.
    EXPECT_EQ(v[12] >> 8, 8388607) << "the crest, a quarter period in";
    EXPECT_EQ(v[36] >> 8, -8388607) << "the trough";
    // All low bytes are zero, which shows the file carries exactly 24 bits per sample, with no
    // fraction below them.
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ(v[i] & 0xFF, 0) << i;
    // A reference buffer comes from the synthesiser in-process with the same rate, depth, channel
    // count and tone, so the file can be compared sample for sample.
    stWaveSettings s;
    s.dwRate = 48000;
    s.wBits = 24;
    s.wChannels = 1;
    s.channel[0] = {ZV_WAVE_SINE, 1000.0, 1.0, 0.5, 0.0};
    std::vector<std::uint8_t> ref(4800 * 3);
    CWaveSynth(s).Generate(ref.data(), 4800);
    for (int i = 0; i < 4800; ++i) {
        // Joins the three little-endian bytes of frame i and shifts them into the top 24 bits of
        // an int. This matches what sf_readf_int returns, sign bit included.
        const std::int32_t want = static_cast<std::int32_t>((ref[3 * i] | (ref[3 * i + 1] << 8) | (ref[3 * i + 2] << 16)) << 8);
        ASSERT_EQ(v[i], want) << i;
    }
}

// Two separate runs of the tool must give identical noise. The first file's RMS must then match a
// uniform spread over ±0.5 of full scale, whose RMS is 0.5/√3 ≈ 0.289.
TEST_F(GenerateCli, NoiseIsTheSameEveryRun)
{
    const std::string a = Path("n1.wav"), b = Path("n2.wav");
    ASSERT_EQ(Run("generate --type noise --amplitude 0.5 --seconds 0.2 '" + a + "'").status, 0);
    ASSERT_EQ(Run("generate --type noise --amplitude 0.5 --seconds 0.2 '" + b + "'").status, 0);
    const Wav wa = Load(a), wb = Load(b);
    EXPECT_EQ(wa.samples, wb.samples);
    double sq = 0;
    for (short s : wa.samples)
        sq += double(s) * s;
    // The sample RMS is divided by 32767 to bring it back to a fraction of full scale before the
    // comparison.
    EXPECT_NEAR(std::sqrt(sq / wa.samples.size()) / 32767, 0.5 / std::sqrt(3.0), 0.01);
}

TEST_F(GenerateCli, BadValuesAreRefusedOrClampedWithAMessage)
{
    // status is the expected exit code: 0 means clamped with a warning, and 2 means refused. file
    // says whether the WAV must exist afterwards.
    struct Case { const char* args; int status; const char* message; bool file; };
    const Case cases[] = {
        {"--type sine --frequency 30000 --rate 48000", 0, "above half the sample rate; 24000 Hz is used", true},
        {"--type sine --frequency 440 --amplitude 2", 0, "above full scale", true},
        {"--type sine --frequency 440 --amplitude -1", 2, "negative amplitude", false},
        {"--type sine --frequency -440", 2, "negative frequency", false},
        {"--type wobble --frequency 440", 2, "--type takes", false},
        {"--type 7 --frequency 440", 2, "--type takes", false},
        {"--type sine,sine,sine --frequency 440", 2, "--type takes", false},
        {"--type sine --frequency 440 --rate 12345", 2, "is not offered", false},
        {"--type sine --frequency 440 --bits 12", 2, "only 8, 16 or 24", false},
        {"--type sine --frequency 440 --bits 32", 2, "only 8, 16 or 24", false},
        {"--type sine --frequency 440 --channels 3", 2, "only 1 or 2", false},
        // Beyond the 16-bit fields: refused, not wrapped round to 16 bits or 1 channel.
        {"--type sine --frequency 440 --bits 65552", 2, "--bits takes a whole number from 0 to 65535", false},
        {"--type sine --frequency 440 --channels 65537", 2, "--channels takes a whole number from 0 to 65535", false},
        {"--type sine --frequency nan", 2, "--frequency takes", false},
        {"--type sine", 2, "--frequency is needed", false},
        {"--type sine --frequency 440 --colour red", 2, "unknown or incomplete option --colour", false},
    };
    for (const Case& c : cases) {
        const std::string wav = Path("bad.wav");
        // Removing the file first means the exists check below only sees what this case wrote.
        fs::remove(wav);
        const Result r = Run(std::string("generate ") + c.args + " --seconds 0.1 '" + wav + "'");
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        // Refused arguments must leave no file behind, and clamped ones must still write one.
        EXPECT_EQ(fs::exists(wav), c.file) << c.args;
    }
    // The clamped tone is the tone at the limit: 24000 Hz at 48000 Hz samples 0, 0, ...
    const Result r = Run("generate --type sine --frequency 30000 --phase 90 --seconds 0.01 '" + Path("n.wav") + "'");
    ASSERT_EQ(r.status, 0);
    const Wav w = Load(Path("n.wav"));
    // With a phase of 90° and two samples per period at 24000 Hz, the samples alternate sin 90°
    // and sin 270°, giving +32767 and −32767. .at() throws on an empty read instead of reading
    // past the end.
    EXPECT_EQ(w.samples.at(0), 32767);
    EXPECT_EQ(w.samples.at(1), -32767);
}

// A path under folders that do not exist makes the write fail.
TEST_F(GenerateCli, UnwritableOutputFailsWithStatusOne)
{
    const Result r = Run("generate --type sine --frequency 440 --seconds 0.1 '" + Path("no/such/dir/x.wav") + "'");
    // Exit code 1 is kept apart from the 2 given for bad arguments, so a caller can tell an I/O
    // failure from a usage error.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

} // namespace
