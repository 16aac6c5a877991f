// corvanta-cli spectrogram: the whole file through the spectrogram's engine,
// drawn as the instrument draws it (axes, colour bar) or, with --bare, as the
// plot area alone: column x shows the block whose centre lies nearest to time
// (x + 0.5) / W x the file's length, row y the frequency (H - 1 - y) / (H - 1) x
// rate / 2 on the linear axis.
#include "SpectrogramCommand.h"

#include "SgAxes.h"
#include "SgColourMaps.h"
#include "SgColumns.h"
#include "SgPara.h"
#include "SgPicture.h"
#include "WindowFunctions.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <sndfile.h>

#include "CliOutput.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Prints the complaint with the full usage in one write and returns 2; only option errors come
// here, while file and output problems print their own line and return 1.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "corvanta-cli: %s\nusage: corvanta-cli " ZV_SPECTROGRAM_USAGE "\n",
                 message.c_str());
    return 2;
}

// Parsed settings with their defaults; overlap, window and map hold codes from OverlapFromPercent,
// WindowFromName and ColourMapFromName, not percentages or names.
struct Options {
    const char* png = nullptr;
    const char* input = nullptr;
    int width = 1024;
    int height = 600;
    int channel = 0;
    int point = 2048;
    int overlap = 2;
    int window = 9;
    // Cleared by --range, which also sets low and high; all three reach SetStyle in every run.
    bool autoRange = true;
    double low = -120, high = 0;
    int map = 0;
    bool logarithmic = false;
    bool bare = false;
};

// The whole text must be one finite number; overflow sets errno, and "inf" or "nan" fail isfinite.
bool ParseNumber(const char* text, double& value)
{
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0' && std::isfinite(value);
}

std::string ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The two flags take no value and are checked before the general option handling, which
        // would otherwise demand one.
        if (arg == "--bare") {
            o.bare = true;
            continue;
        }
        if (arg == "--log-frequency") {
            o.logarithmic = true;
            continue;
        }
        // Any argument longer than one character that starts with '-' is an option, so a lone "-"
        // is taken as the input file; an unknown name is refused before a value is looked for.
        if (arg.size() > 1 && arg[0] == '-') {
            if (arg != "--png" && arg != "--size" && arg != "--channel" && arg != "--point"
                && arg != "--overlap" && arg != "--window" && arg != "--range" && arg != "--map")
                return "unknown option " + arg;
            if (i + 1 >= argc)
                return "option " + arg + " needs a value";
            const char* value = argv[++i];
            const std::string v = value;
            double x = 0;
            if (arg == "--png") {
                o.png = value;
            } else if (arg == "--size") {
                int w = 0, h = 0;
                char tail = 0;
                // sscanf returns 2 only when nothing follows the height: "800x600" gives 2, while
                // "800x600px" gives 3 and is refused.
                if (std::sscanf(value, "%dx%d%c", &w, &h, &tail) != 2 || w < 2 || h < 2 || w > 16384
                    || h > 16384)
                    return "--size must be WIDTHxHEIGHT from 2x2 to 16384x16384, not '" + v + "'";
                o.width = w;
                o.height = h;
            } else if (arg == "--channel") {
                if (v == "A" || v == "a")
                    o.channel = 0;
                else if (v == "B" || v == "b")
                    o.channel = 1;
                else
                    return "--channel must be A or B, not '" + v + "'";
            } else if (arg == "--point") {
                // Besides the bounds, x must be whole and a power of two: 4096 & 4095 is 0 and
                // passes, while 3000 & 2999 is not 0 and fails.
                if (!ParseNumber(value, x) || x < ZV_SG_POINT_MIN || x > ZV_SG_POINT_MAX || x != std::floor(x)
                    || (static_cast<int>(x) & (static_cast<int>(x) - 1)) != 0)
                    return "--point must be a power of two from 256 to 65536, not '" + v + "'";
                o.point = static_cast<int>(x);
            } else if (arg == "--overlap") {
                // Parsed as a number first, so "50" and "50.0" give the same code;
                // OverlapFromPercent answers with a negative code for an unsupported percentage.
                const int code = ParseNumber(value, x) ? OverlapFromPercent(x) : -1;
                if (code < 0)
                    return "--overlap must be 0, 50, 75 or 87.5, not '" + v + "'";
                o.overlap = code;
            } else if (arg == "--window") {
                o.window = WindowFromName(value);
                if (o.window < 0)
                    return "unknown window '" + v + "'";
            } else if (arg == "--range") {
                const std::size_t comma = v.find(',');
                double lo = 0, hi = 0;
                // Split at the first comma; "-100,0" passes with a 100 dB span, while "-3,-4"
                // fails because HIGH minus LOW is negative.
                if (comma == std::string::npos || !ParseNumber(v.substr(0, comma).c_str(), lo)
                    || !ParseNumber(v.substr(comma + 1).c_str(), hi) || lo < ZV_SG_DB_MIN
                    || hi > ZV_SG_DB_MAX || hi - lo < ZV_SG_DB_MIN_SPAN)
                    return "--range must be LOW,HIGH in dB (-240 to 60, LOW at least 1 dB under HIGH), "
                           "not '" + v + "'";
                o.autoRange = false;
                o.low = lo;
                o.high = hi;
            } else if (arg == "--map") {
                o.map = ColourMapFromName(value);
                if (o.map < 0)
                    return "unknown colour map '" + v + "'";
            }
        } else if (!o.input) {
            o.input = argv[i];
        } else {
            return "more than one input file";
        }
    }
    // Checked after the loop, so options may come in any order; the size rule applies only when
    // axes are drawn.
    if (!o.png)
        return "--png is required";
    if (!o.input)
        return "no input file";
    if (!o.bare && (o.width < 200 || o.height < 120))
        return "a picture with axes needs at least 200x120 (or use --bare)";
    return std::string();
}

} // namespace

// Reads the file once through libsndfile, filling each plot column from the block it wants, then
// draws and saves the picture and prints a summary line; returns 2 for option errors, 1 for file,
// data or output problems and 0 on success.
int RunSpectrogramCommand(int argc, char** argv)
{
    Options o;
    const std::string bad = ParseOptions(argc, argv, o);
    if (!bad.empty())
        return Fail(bad);

    SF_INFO info{};
    SNDFILE* f = sf_open(o.input, SFM_READ, &info);
    if (!f) {
        // With a null handle, sf_strerror reports why the last sf_open failed.
        std::fprintf(stderr, "corvanta-cli: cannot read '%s': %s\n", o.input, sf_strerror(nullptr));
        return 1;
    }
    // Only the major format is compared, so any encoding inside a WAV or WAVEX container that
    // libsndfile reads is accepted.
    const int major = info.format & SF_FORMAT_TYPEMASK;
    std::string problem;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX)
        problem = "is not a WAV file";
    else if (info.channels < 1 || info.samplerate < 1)
        problem = "has no usable channels or sample rate";
    else if (o.channel >= info.channels)
        problem = "has no channel B";
    if (!problem.empty()) {
        sf_close(f);
        std::fprintf(stderr, "corvanta-cli: '%s' %s\n", o.input, problem.c_str());
        return 1;
    }
    if (info.frames <= 0) {
        sf_close(f);
        std::fprintf(stderr, "corvanta-cli: '%s' has no sample frames\n", o.input);
        return 1;
    }

    std::unique_ptr<QGuiApplication> gui;
    if (!o.bare) {
        // Text on the picture needs a GUI application; no window is ever shown.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QGuiApplication keeps using argc and argv for its whole life, which
        // outlasts this block.
        static int guiArgc = 1;
        static char guiName[] = "corvanta-cli";
        static char* guiArgv[] = {guiName, nullptr};
        // QT_QPA_PLATFORM is read when the application is constructed, so it is set first.
        gui = std::make_unique<QGuiApplication>(guiArgc, guiArgv);
    }
    const QSize size(o.width, o.height);
    // A bare picture uses the whole image as the plot; otherwise the plot is the first pane of a
    // one-pane layout, leaving room for the axes and the colour bar.
    const QRect plot = o.bare ? QRect(QPoint(0, 0), size) : zvsg::MakeLayout(size, 1).panes[0];
    const int columns = plot.width();
    const std::int64_t samples = info.frames;
    // The number of samples between block starts, derived from the block size and the overlap
    // code.
    const int hop = HopSize(o.point, o.overlap);

    CSgPicture picture;
    // The file's length in seconds: 441000 frames at 44100 Hz gives 10 s.
    picture.SetTime(static_cast<double>(samples) / info.samplerate, info.samplerate);
    picture.Resize(1, columns, plot.height());
    picture.SetStyle({o.map, o.autoRange, o.low, o.high});

    // The block each column shows; they never decrease from left to right.
    std::vector<std::int64_t> wanted(static_cast<std::size_t>(columns));
    for (int x = 0; x < columns; ++x)
        wanted[static_cast<std::size_t>(x)] = BlockForColumn(x, columns, samples, o.point, hop);

    CSgStream stream;
    stream.Configure(o.point, hop);
    CSgLevels levels;
    levels.Configure(o.point, o.window);
    std::vector<float> bins(static_cast<std::size_t>(levels.Bins()));
    // Advances only through takeBlock; reading stops once it reaches columns.
    int next = 0;   // the first column still waiting for its block
    // Called by the stream with each finished block and its first sample index; with hop 512, a
    // first index of 10240 gives block 20. A block that no waiting column wants is skipped without
    // computing levels.
    auto takeBlock = [&](const double* block, std::int64_t first) {
        const std::int64_t k = first / hop;
        if (next >= columns || wanted[static_cast<std::size_t>(next)] != k)
            return;
        levels.Compute(block, bins.data());
        // Several columns can want the same block when there are more columns than blocks; the
        // levels are computed once and put into each of them.
        while (next < columns && wanted[static_cast<std::size_t>(next)] == k)
            picture.PutColumn(0, next++, bins.data(), o.point, o.logarithmic);
    };
    // The number of sample frames read per call.
    const sf_count_t piece = 65536;
    std::vector<double> interleaved(static_cast<std::size_t>(piece) * info.channels);
    std::vector<double> mono(static_cast<std::size_t>(piece));
    sf_count_t read = 0;
    // Stops as soon as every column has its block, so the rest of a long file is never read.
    while (next < columns) {
        const sf_count_t got = sf_readf_double(f, interleaved.data(), piece);
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got; ++i) {
            // Frames are interleaved: sample i of channel c sits at i * channels + c.
            const double v = interleaved[static_cast<std::size_t>(i * info.channels + o.channel)];
            if (!std::isfinite(v)) {
                // A block holding it could show nothing true: the run is refused.
                sf_close(f);
                std::fprintf(stderr, "corvanta-cli: '%s': sample frame %lld (%.6f s) is not finite\n",
                             o.input, static_cast<long long>(read + i),
                             static_cast<double>(read + i) / info.samplerate);
                return 1;
            }
            mono[static_cast<std::size_t>(i)] = v;
        }
        stream.Push(mono.data(), static_cast<std::size_t>(got), takeBlock);
        read += got;
    }
    // A short read counts as damage only when columns are still waiting and libsndfile reports an
    // error; stopping early after the last column is not damage.
    const bool damaged = read < samples && next < columns && sf_error(f) != SF_ERR_NO_ERROR;
    // Taken before sf_close, after which the handle can no longer be asked.
    const std::string why = damaged ? sf_strerror(f) : "";
    sf_close(f);
    if (damaged) {
        std::fprintf(stderr, "corvanta-cli: '%s' is damaged: %s\n", o.input, why.c_str());
        return 1;
    }
    if (next < columns && stream.Blocks() == 0) {
        // Shorter than one block: the block padded with zeros.
        std::fill(mono.begin(), mono.end(), 0.0);
        // Zeros are pushed, at most one block size per round, until the stream completes its first
        // block, which then fills the waiting columns through takeBlock.
        while (stream.Blocks() == 0)
            stream.Push(mono.data(), std::min<std::size_t>(mono.size(), static_cast<std::size_t>(o.point)), takeBlock);
    }
    // Runs once every column is in, so the automatic range sees the whole picture.
    picture.UpdateAutoRange();

    QImage out;
    if (o.bare) {
        out = picture.PaneImage(0);
    } else {
        out = QImage(size, QImage::Format_RGB32);
        // The painter lives only in this branch, so drawing has ended before the image is saved.
        QPainter painter(&out);
        zvsg::Decor decor;
        decor.rate = info.samplerate;
        // The same length that was handed to SetTime above.
        decor.span = static_cast<double>(samples) / info.samplerate;
        decor.fromStart = true;
        decor.logarithmic = o.logarithmic;
        decor.paneNames << QString::fromLatin1(o.channel == 0 ? "A" : "B");
        zvsg::DrawAll(painter, size, picture, decor);
    }
    if (const std::string failed = SavePngFile(out, o.png); !failed.empty()) {
        std::fprintf(stderr, "corvanta-cli: %s\n", failed.c_str());
        return 1;
    }
    // blocks is the count for the whole file from BlockCount, even if reading stopped early; low
    // and high are the range the picture used.
    std::printf("columns=%d rows=%d point=%d hop=%d blocks=%lld low=%.1f high=%.1f\n", columns,
                plot.height(), o.point, hop, static_cast<long long>(BlockCount(samples, o.point, hop)),
                picture.Low(), picture.High());
    return 0;
}
