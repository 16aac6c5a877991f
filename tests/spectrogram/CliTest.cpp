// `corvanta-cli spectrogram` run as a program: the geometry of --bare pictures
// against chirps whose frequency at every moment is known, the gray map's ends,
// and the refusals of bad options and files.
#include "CliFixture.h"

#include <QImage>

#include <cmath>
#include <vector>

namespace {

// Adds signal makers and a pixel reader to the command-line fixture. The tests write their WAV
// input with the fixture's WriteWav, name outputs with Path, and run the program through Run,
// whose result carries the exit status and the error text.
class SpectrogramCli : public CCliFixture {
protected:
    // A linear chirp from f0 to f1 over `seconds`, amplitude 0.5.
    static std::vector<short> Chirp(int rate, double f0, double f1, double seconds)
    {
        // The count is truncated, so 10 s at 44100 Hz gives 441000 samples.
        const long long n = static_cast<long long>(seconds * rate);
        std::vector<short> v(static_cast<std::size_t>(n));
        for (long long i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / rate;
            // The phase is the integral of the frequency f0 + (f1 - f0) t / seconds, so the
            // quadratic term carries half the slope. For 200 to 18000 Hz over 10 s the slope is
            // 1780 Hz/s and the coefficient is 890.
            const double phase = 2 * M_PI * (f0 * t + (f1 - f0) / (2 * seconds) * t * t);
            // lround rounds to the nearest integer, so samples stay within ±16383 and fit a short.
            v[static_cast<std::size_t>(i)] = static_cast<short>(std::lround(16383 * std::sin(phase)));
        }
        return v;
    }
    // Makes n samples of a sine at f Hz that starts at phase zero. The amplitudes used here stay
    // at or below 1, so 32767 times the amplitude fits a short.
    static std::vector<short> Tone(int rate, double f, double amplitude, long long n)
    {
        std::vector<short> v(static_cast<std::size_t>(n));
        for (long long i = 0; i < n; ++i)
            v[static_cast<std::size_t>(i)] =
                static_cast<short>(std::lround(32767 * amplitude * std::sin(2 * M_PI * f * i / rate)));
        return v;
    }
    // qGray weighs red, green and blue into 0..255; on the gray map all three are equal, so this
    // is the grey level itself.
    static int Gray(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)); }
};

// One run of the chirp test. point is the block length the tolerance assumes, so it must agree
// with --point in options; the cases that give no --point assume 2048.
struct ChirpCase {
    int rate;
    double f0, f1, seconds;
    int width, height;
    int point;
    const char* options;
};

// In at least 95 % of the columns the brightest row lies within two rows plus
// one bin of the chirp's frequency at the column's time.
TEST_F(SpectrogramCli, BarePictureFollowsTheChirp)
{
    // The cases cover several rates, a falling chirp (15000 to 500 Hz), and heights both below and
    // above the 1025 bins of a 2048-point block.
    const ChirpCase cases[] = {
        {44100, 200, 18000, 10, 800, 400, 2048, ""},
        {44100, 200, 18000, 10, 1500, 1100, 2048, "--map inferno"},
        {48000, 100, 20000, 4, 1000, 300, 1024, "--point 1024 --overlap 50"},
        {22050, 50, 10000, 6, 500, 700, 4096, "--point 4096 --overlap 87.5 --window Blackman"},
        {44100, 15000, 500, 3, 300, 200, 512, "--point 512 --window RectWin --overlap 0"},
    };
    for (const ChirpCase& c : cases) {
        // Every case overwrites the same chirp.wav and chirp.png.
        const std::string in = WriteWav("chirp.wav", Chirp(c.rate, c.f0, c.f1, c.seconds), 1, c.rate);
        const std::string out = Path("chirp.png");
        const CliResult r = Run("spectrogram --bare --map gray --size " + std::to_string(c.width) + "x"
                                + std::to_string(c.height) + " " + c.options + " --png '" + out + "' '" + in + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        QImage img(QString::fromStdString(out));
        ASSERT_EQ(img.width(), c.width);
        ASSERT_EQ(img.height(), c.height);
        // The top row is rate/2 and the bottom row is 0 Hz, so there are H - 1 steps between them.
        // At 44100 Hz and 400 rows that is about 55.26 Hz per row.
        const double rowHz = c.rate / 2.0 / (c.height - 1);
        // One bin is rate/point Hz, here converted to rows. At 44100 Hz, 2048 points and 400 rows
        // a bin is about 0.39 rows, so the tolerance is about 2.39 rows; at 1100 rows it grows to
        // about 3.07 rows.
        const double tolerance = 2 + (static_cast<double>(c.rate) / c.point) / rowHz;
        int good = 0;
        for (int x = 0; x < c.width; ++x) {
            // best moves only on a strictly brighter pixel, so a tie keeps the topmost row.
            int best = 0;
            for (int y = 1; y < c.height; ++y)
                if (Gray(img, x, y) > Gray(img, x, best))
                    best = y;
            // The time of the column's centre: column 0 of 800 over 10 s lies at 0.00625 s.
            const double t = (x + 0.5) / c.width * c.seconds;
            const double f = c.f0 + (c.f1 - c.f0) * t / c.seconds;
            // Rows count down from the top. For example, 9100 Hz at 44100 Hz and 400 rows lands at
            // 399 - 9100/55.26, about row 234.3.
            const double row = (c.height - 1) - f / rowHz;
            if (std::fabs(best - row) <= tolerance)
                ++good;
        }
        // At 800 columns, at least 760 must pass.
        EXPECT_GE(good, 0.95 * c.width) << c.rate << " Hz, " << c.f0 << " to " << c.f1 << " Hz: " << good
                                        << " of " << c.width << " columns";
    }
}

// Channel A carries a steady 3000 Hz tone and channel B the chirp. Showing A instead would put the
// peak near row 130 rather than near row 95.
TEST_F(SpectrogramCli, ChannelBOfAStereoFile)
{
    const int rate = 32000;
    const auto chirp = Chirp(rate, 1000, 12000, 2);
    const auto tone = Tone(rate, 3000, 0.5, static_cast<long long>(chirp.size()));
    std::vector<short> stereo(2 * chirp.size());
    // Interleaved: even indexes hold channel A, odd indexes hold channel B.
    for (std::size_t i = 0; i < chirp.size(); ++i) {
        stereo[2 * i] = tone[i];
        stereo[2 * i + 1] = chirp[i];
    }
    const std::string in = WriteWav("stereo.wav", stereo, 2, rate);
    const std::string out = Path("b.png");
    // 161 rows at 32000 Hz give 16000/160 = 100 Hz per row.
    ASSERT_EQ(Run("spectrogram --bare --map gray --size 200x161 --channel B --png '" + out + "' '" + in + "'").status, 0);
    QImage img(QString::fromStdString(out));
    ASSERT_FALSE(img.isNull());
    // Column 100 lies at 1.005 s: the chirp is near 6527 Hz, row 160 - 6527 / 100.
    int best = 0;
    for (int y = 1; y < img.height(); ++y)
        if (Gray(img, 100, y) > Gray(img, 100, best))
            best = y;
    // This works out to about row 94.7, with 2.5 rows of slack.
    EXPECT_NEAR(best, 160 - (1000 + 11000 * 1.005 / 2) / 100.0, 2.5);
}

// Black is the low end of the range, white the high end, linear in dB between.
TEST_F(SpectrogramCli, GrayMapEndsAndMiddle)
{
    const int rate = 48000, point = 4096;
    // 200 * 48000/4096 = 2343.75 Hz, which is exactly the centre of bin 200.
    const double bin = 200.0 * rate / point;   // a frequency on a bin
    struct Case {
        double amplitude;
        const char* range;
        int gray;
    };
    // Amplitude 1 reads 0 dB, above -20, so white. 0.1 is -20 dB, the middle of -40..0 (127.5,
    // rounded to 128). 0.01 is -40 dB, below -20, so black. 0.5 is -6.02 dB; 100/106.02 × 255 is
    // about 240.5, so 241.
    const Case cases[] = {{1.0, "-100,-20", 255}, {0.1, "-40,0", 128}, {0.01, "-20,0", 0}, {0.5, "-106.02,0", 241}};
    for (const Case& c : cases) {
        // One second of tone: rate samples.
        const std::string in = WriteWav("tone.wav", Tone(rate, bin, c.amplitude, rate), 1, rate);
        const std::string out = Path("tone.png");
        // A height of point/2 + 1 = 2049 rows matches the 2049 bins of a 4096-point block.
        const CliResult r = Run(std::string("spectrogram --bare --map gray --window BlackmanHarris --size 50x")
                                + std::to_string(point / 2 + 1) + " --range " + c.range + " --png '" + out + "' '"
                                + in + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        QImage img(QString::fromStdString(out));
        ASSERT_EQ(img.height(), point / 2 + 1);
        // One row per bin: the tone's row is row (H - 1 - 200).
        const int toneRow = point / 2 - 200;
        EXPECT_NEAR(Gray(img, 25, toneRow), c.gray, 1) << c.amplitude << " in " << c.range;
        // Row 10 is bin 2038, near 23.9 kHz.
        EXPECT_EQ(Gray(img, 25, 10), 0) << "far from the tone: below the range, black";
    }
}

// Without --bare the picture has axes, but it must still be exactly the size asked for, with the
// logarithmic frequency axis and every map.
TEST_F(SpectrogramCli, PictureWithAxesHasTheAskedSize)
{
    const std::string in = WriteWav("chirp.wav", Chirp(44100, 200, 18000, 2), 1, 44100);
    const std::string out = Path("axes.png");
    // Each map overwrites the same axes.png.
    for (const char* map : {"inferno", "viridis", "gray", "rainbow", "cividis"}) {
        const CliResult r = Run(std::string("spectrogram --log-frequency --map ") + map + " --size 640x360 --png '"
                                + out + "' '" + in + "'");
        ASSERT_EQ(r.status, 0) << map << ": " << r.err;
        QImage img(QString::fromStdString(out));
        EXPECT_EQ(img.size(), QSize(640, 360)) << map;
    }
}

TEST_F(SpectrogramCli, BadOptionsAndFilesAreRefusedWithStatus2)
{
    const std::string mono = WriteWav("mono.wav", Tone(8000, 1000, 0.5, 8000), 1, 8000);
    // A file with a .wav name that holds text.
    const std::string text = Path("text.wav");
    {
        // The inner scope closes the stream, so the text is on disk before the program reads it.
        std::ofstream f(text);
        f << "this is not a sound file\n";
    }
    const std::string png = " --png '" + Path("x.png") + "' ";
    struct Case {
        std::string args;
        const char* complaint;
    };
    // Each case gives the text expected in the error output. Blocks of 1000, 128 and 131072 points
    // are refused here, while 512 to 4096 points run in the other tests. An overlap of 60 is
    // refused while 0, 50 and 87.5 are accepted. The ranges that are refused are reversed, single,
    // non-numeric or reaching -300.
    const Case cases[] = {
        {"'" + mono + "'", "--png is required"},
        {png, "no input file"},
        {png + "--size 0x5 '" + mono + "'", "--size"},
        {png + "--size 640 '" + mono + "'", "--size"},
        {png + "--size 100x50 '" + mono + "'", "at least 200x120"},
        {png + "--point 1000 '" + mono + "'", "--point"},
        {png + "--point 128 '" + mono + "'", "--point"},
        {png + "--point 131072 '" + mono + "'", "--point"},
        {png + "--overlap 60 '" + mono + "'", "--overlap"},
        {png + "--window Nonesuch '" + mono + "'", "unknown window"},
        {png + "--range 0,-10 '" + mono + "'", "--range"},
        {png + "--range -50 '" + mono + "'", "--range"},
        {png + "--range a,b '" + mono + "'", "--range"},
        {png + "--range -300,0 '" + mono + "'", "--range"},
        {png + "--map jet '" + mono + "'", "unknown colour map"},
        {png + "--channel C '" + mono + "'", "--channel"},
        {png + "--frobnicate '" + mono + "'", "unknown option"},
        {png + "'" + mono + "' '" + mono + "'", "more than one input"},
        {png + "'" + mono + "' --point", "needs a value"},
        // Unreadable input: status 1.
        {png + "'" + Path("missing.wav") + "'", "cannot read"},
        {png + "'" + text + "'", "cannot read"},
        {png + "--channel B '" + mono + "'", "no channel B"},
    };
    for (const Case& c : cases) {
        const CliResult r = Run("spectrogram " + c.args);
        // Comparing against std::string compares the text; comparing the two char pointers would
        // compare addresses.
        const bool input = c.complaint == std::string("cannot read") || c.complaint == std::string("no channel B");
        // Status 1 is for input the program cannot use, status 2 for bad usage.
        EXPECT_EQ(r.status, input ? 1 : 2) << c.args;
        EXPECT_NE(r.err.find(c.complaint), std::string::npos) << c.args << "\n" << r.err;
        // No case may leave x.png behind. Since every case here is refused, a file left by an
        // earlier case would also fail each later case.
        EXPECT_FALSE(std::filesystem::exists(Path("x.png"))) << c.args;
    }
}

TEST_F(SpectrogramCli, EmptyAndShortFiles)
{
    // A WAV file with zero frames.
    const std::string empty = WriteWav("empty.wav", {}, 1, 44100);
    const CliResult r = Run("spectrogram --bare --png '" + Path("e.png") + "' '" + empty + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no sample frames"), std::string::npos) << r.err;
    // Shorter than one block: one block padded with zeros shows the tone everywhere.
    const std::string tiny = WriteWav("tiny.wav", Tone(8000, 2000, 0.5, 300), 1, 8000);
    const std::string out = Path("t.png");
    // 101 rows at 8000 Hz give 4000/100 = 40 Hz per row, so 2000 Hz lands at 100 - 50 = 50.
    ASSERT_EQ(Run("spectrogram --bare --map gray --size 20x101 --png '" + out + "' '" + tiny + "'").status, 0);
    QImage img(QString::fromStdString(out));
    ASSERT_FALSE(img.isNull());
    // The first and the last column.
    for (int x : {0, 19}) {
        int best = 0;
        for (int y = 1; y < img.height(); ++y)
            if (Gray(img, x, y) > Gray(img, x, best))
                best = y;
        EXPECT_NEAR(best, 50, 1) << "2 kHz of 4 kHz is the middle row";
    }
}

} // namespace
