// corvanta-cli spectrum: one assembled block from a WAV file through the
// analyzer's engine, as the live analyzer would analyse it, with the readout's
// numbers on standard output, every plotted series optionally as CSV, and
// optionally the picture the analyzer shows, drawn by its own renderer.
// corvanta-cli window: the entries of a window table.
#include "SpectrumCommand.h"

#include "DataFrame.h"
#include "ReadoutFormats.h"
#include "SAChannel.h"
#include "SAExport.h"
#include "SARecorder.h"
#include "SARenderer.h"
#include "SpectrumMeasure.h"
#include "SpectrumPara.h"
#include "WavFrame.h"
#include "WindowFunctions.h"

#include "CliGui.h"
#include "CliOutput.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Prints the complaint and returns 2, the status of every command-line error in both commands
// here.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "corvanta-cli: %s\n", message.c_str());
    return 2;
}

// Reads base ten and needs the whole text; a value outside long sets errno to ERANGE and is
// refused.
bool ParseLong(const char* text, long& value)
{
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

// ParseOptions fills para with its defaults before any option changes it; measure collects the
// options that ParseMeasureOption claims.
struct Options {
    stSpectrumPara para;
    double start = 0.0;
    const char* csv = nullptr;
    const char* png = nullptr;
    int width = 1024;
    int height = 600;
    const char* input = nullptr;
    stCliMeasure measure;
};

// A finite number within [lo, hi], the whole text being the number.
bool ParseDouble(const char* text, double lo, double hi, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value) && value >= lo && value <= hi;
}

// Hands every call to both outputs: the recorder for the numbers, the renderer
// for the picture.
class CTeeOutput : public CSAOutput {
public:
    CTeeOutput(CSAOutput& a, CSAOutput* b) : m_a(a), m_b(b) {}
    void ClearLayer(int channel) override
    {
        m_a.ClearLayer(channel);
        if (m_b)
            m_b->ClearLayer(channel);
    }
    void PlotSeries(int channel, const double* series, int count, int modeBits,
                    int colourIndex) override
    {
        m_a.PlotSeries(channel, series, count, modeBits, colourIndex);
        if (m_b)
            m_b->PlotSeries(channel, series, count, modeBits, colourIndex);
    }
    void PlotWeighted(int channel, const double* series, const double* weights, int count,
                      int modeBits, int colourIndex) override
    {
        // The first output receives the series without its weights, as a plain PlotSeries call,
        // while the second gets the weighted call as made.
        m_a.PlotSeries(channel, series, count, modeBits, colourIndex);
        if (m_b)
            m_b->PlotWeighted(channel, series, weights, count, modeBits, colourIndex);
    }
    void ShowReadout(int channel, int type, double a, double b, double c) override
    {
        m_a.ShowReadout(channel, type, a, b, c);
        if (m_b)
            m_b->ShowReadout(channel, type, a, b, c);
    }

private:
    // A reference, so the recorder must outlive the tee; RunSpectrumCommand declares both outputs
    // before it.
    CSAOutput& m_a;
    CSAOutput* m_b;
};

// Returns an empty string on success, else the complaint.
std::string ParseOptions(int argc, char** argv, Options& o)
{
    // Defaults come first, so every option overrides them whatever its position.
    o.para.SetDefaults();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The only option without a value; the options that depend on it are checked after the
        // loop.
        if (arg == "--measure") {
            o.measure.on = true;
            continue;
        }
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            if (i + 1 >= argc)
                return "option " + arg + " needs a value";
            const char* value = argv[++i];
            long n = 0;
            bool measureOption = false;
            // Every valued option goes to the measurement parser first; a complaint ends parsing,
            // and a claimed option skips the checks below.
            const std::string badMeasure = ParseMeasureOption(arg, value, o.measure, measureOption);
            if (!badMeasure.empty())
                return badMeasure;
            if (measureOption) {
                continue;
            } else if (arg == "--type") {
                const int t = STypeFromName(value);
                if (t < 0)
                    return std::string("unknown type '") + value + "'";
                o.para.bySType = static_cast<std::uint8_t>(t);
            } else if (arg == "--window") {
                const int w = WindowFromName(value);
                if (w < 0)
                    return std::string("unknown window '") + value + "'";
                o.para.byWindow = static_cast<std::uint8_t>(w);
            } else if (arg == "--point") {
                // Besides the bounds, n must be a power of two: 4096 & 4095 is 0 and passes, while
                // 3000 & 2999 is not.
                if (!ParseLong(value, n) || n < ZV_POINT_MIN || n > ZV_POINT_MAX || (n & (n - 1)) != 0)
                    return std::string("--point must be a power of two from 128 to 8388608, not '")
                        + value + "'";
                o.para.nPoint = static_cast<std::int32_t>(n);
            } else if (arg == "--coordinate") {
                if (!ParseLong(value, n) || n < 0 || n > 3)
                    return std::string("--coordinate must be 0 to 3, not '") + value + "'";
                o.para.byCoordinate = static_cast<std::uint8_t>(n);
            } else if (arg == "--start") {
                char* end = nullptr;
                const double s = std::strtod(value, &end);
                // There is no errno check, but an overflowing "1e999" is infinite and refused;
                // negative starts are refused too, and there is no upper bound here.
                if (end == value || *end != '\0' || !std::isfinite(s) || s < 0)
                    return std::string("--start must be a number of seconds, not '") + value + "'";
                o.start = s;
            } else if (arg == "--csv") {
                o.csv = value;
            } else if (arg == "--png") {
                o.png = value;
            } else if (arg == "--size") {
                int w = 0, h = 0;
                char tail = 0;
                // sscanf returns 2 only when nothing follows the height, so "800x600px" gives 3
                // and is refused.
                if (std::sscanf(value, "%dx%d%c", &w, &h, &tail) != 2 || w < 100 || h < 60
                    || w > 8192 || h > 8192)
                    return std::string("--size must be WIDTHxHEIGHT from 100x60 to 8192x8192, not '")
                        + value + "'";
                o.width = w;
                o.height = h;
            } else if (arg == "--xzoom") {
                if (!ParseDouble(value, 1, 100, o.para.fXZoom))
                    return std::string("--xzoom must be a number from 1 to 100, not '") + value + "'";
            } else if (arg == "--unit") {
                // The amplitude spectrum's unit, for --csv and --png.
                if (std::strcmp(value, "native") == 0)
                    o.para.byUnit = ZV_UNIT_NATIVE;
                else if (std::strcmp(value, "dbfs") == 0)
                    o.para.byUnit = ZV_UNIT_DBFS;
                else
                    return std::string("--unit must be native or dbfs, not '") + value + "'";
            } else if (arg == "--yzoom") {
                if (!ParseDouble(value, 0.01, 1000, o.para.fYZoom))
                    return std::string("--yzoom must be a number from 0.01 to 1000, not '") + value
                        + "'";
            } else {
                return "unknown option " + arg;
            }
        } else if (!o.input) {
            o.input = argv[i];
        } else {
            return "more than one input file";
        }
    }
    if (!o.input)
        return "no input file";
    // Checked after the loop, so measurement options may come before --measure.
    if (o.measure.optionSeen && !o.measure.on)
        return "--harmonics, --band, --weighting, --average and --blocks need --measure";
    if (o.measure.on && o.png)
        return "--png cannot be combined with --measure";
    return std::string();
}

// Reads 2 x Point sample frames from `start` on (or what there is), as the
// capturer would have delivered them.
std::string ReadFrame(const Options& o, stDataFrame& frame)
{
    stWavRequest r;
    r.path = o.input;
    r.startSeconds = o.start;
    r.requireFrames = true;
    // The count ignores the sample rate: --point 4096 asks for 8192 sample frames at any rate.
    r.count = [&o](int) { return 2 * static_cast<long long>(o.para.nPoint); };
    return ReadWavFrame(r, frame);
}

} // namespace

// Parses the options, hands --measure runs to RunSpectrumMeasure, and otherwise reads one frame
// and analyses each channel through the tee, then writes the picture, the readout lines and the
// CSV in that order; returns 2 for option errors and 1 when the file cannot be read, an output
// fails or no channel drew.
int RunSpectrumCommand(int argc, char** argv)
{
    Options o;
    const std::string bad = ParseOptions(argc, argv, o);
    if (!bad.empty())
        return Fail(bad + "\nusage: corvanta-cli " ZV_SPECTRUM_USAGE);
    if (o.measure.on)
        return RunSpectrumMeasure(o.input, o.start, o.para, o.measure, o.csv);
    stDataFrame frame;
    const std::string unreadable = ReadFrame(o, frame);
    if (!unreadable.empty()) {
        std::fprintf(stderr, "corvanta-cli: %s\n", unreadable.c_str());
        // An unreadable file, or one without samples, is not a command-line error.
        return 1;
    }
    // A frame with no recorded bytes has nothing to analyse; this is reported as a file problem
    // with status 1.
    if (frame.hdr.dwBytesRecorded == 0) {
        std::fprintf(stderr, "corvanta-cli: '%s' has no sample frames from %g s on\n", o.input,
                     o.start);
        return 1;
    }

    // Text on the picture needs a GUI application; no window is ever shown.
    std::unique_ptr<QGuiApplication> gui;
    std::unique_ptr<CSARenderer> renderer;
    // The renderer exists only with --png; it is sized and told the rate and channel count before
    // any analysis reaches it.
    if (o.png) {
        gui = MakePictureApplication();
        renderer = std::make_unique<CSARenderer>();
        renderer->Resize(o.width, o.height, o.para.crBackg);
        renderer->BeginAnalysis(&o.para, frame.wfx.nSamplesPerSec, frame.wfx.nChannels);
    }

    CSARecorder out;
    // renderer.get() is null without --png, so the tee then feeds the recorder alone.
    CTeeOutput tee(out, renderer.get());
    CSAChannel ch0(0, &o.para, &tee);
    CSAChannel ch1(1, &o.para, &tee);
    // Holds AnalyseFrame's results; only the value 1 counts as a drawn channel below.
    int drew[2] = {0, 0};
    drew[0] = ch0.AnalyseFrame(frame, frame.hdr.lpData);
    if (frame.wfx.nChannels == 2)
        drew[1] = ch1.AnalyseFrame(frame, frame.hdr.lpData + frame.wfx.wBitsPerSample / 8);

    if (renderer) {
        renderer->Publish();
        // A negative BlockSize is passed on as 0.
        renderer->DrawBackground(o.para, frame.wfx.nSamplesPerSec, std::max(ch0.BlockSize(), 0));
        QImage picture(o.width, o.height, QImage::Format_RGB32);
        {
            // The painter's scope ends before saving, so the drawing is finished when the image is
            // written.
            QPainter painter(&picture);
            renderer->Compose(painter, ch1.Visible() != 0);
        }
        // A failed save returns before any readout line is printed.
        if (const std::string failed = SavePngFile(picture, o.png); !failed.empty()) {
            std::fprintf(stderr, "corvanta-cli: %s\n", failed.c_str());
            return 1;
        }
    }

    const char* typeName = STypeName(o.para.bySType);
    // The number of readout values for the type; each drawn channel prints exactly that many, or
    // none when it has no readout.
    const int numbers = ReadoutArgumentCount(o.para.bySType);
    for (int c = 0; c < 2; ++c) {
        if (drew[c] != 1)
            continue;
        std::printf("channel=%d type=%s values=", c, typeName);
        if (const CSARecorder::Readout* r = out.ReadoutOf(c)) {
            for (int k = 0; k < numbers; ++k)
                std::printf(k ? " %.10g" : "%.10g", r->values[k]);
        }
        std::printf("\n");
    }
    // Flushed so the readout lines are out before any CSV error goes to standard error.
    std::fflush(stdout);

    if (o.csv) {
        // The same file the analyzer's Export Data writes.
        stSAPlot plot;
        plot.type = o.para.bySType;
        plot.rate = frame.wfx.nSamplesPerSec;
        for (int c = 0; c < 2; ++c) {
            if (drew[c] != 1)
                continue;
            // Restarts for each channel, so both channels' series carry the same names in the same
            // order.
            int order = 0;
            for (const CSARecorder::Series* s : out.SeriesOf(c)) {
                stSAPlot::Series kept;
                kept.channel = c;
                kept.name = SASeriesName(plot.type, order++, false);
                kept.modeBits = s->modeBits;
                kept.colourIndex = s->colourIndex;
                kept.values = s->values;
                plot.series.push_back(std::move(kept));
            }
        }
        const QString error = WriteSpectrumCsv(QString::fromLocal8Bit(o.csv), plot);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "corvanta-cli: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    // Status 1 when neither channel drew; the CSV, if asked for, has still been written first,
    // holding no series.
    return drew[0] == 1 || drew[1] == 1 ? 0 : 1;
}

// Takes argv[1] as the window name and argv[2] as N, so argc must be exactly 3; prints N factors,
// one per line.
int RunWindowCommand(int argc, char** argv)
{
    if (argc != 3)
        return Fail("usage: corvanta-cli " ZV_WINDOW_USAGE);
    const int code = WindowFromName(argv[1]);
    if (code < 0)
        return Fail(std::string("unknown window '") + argv[1] + "'");
    long n = 0;
    // The upper bound is the largest point count the spectrum command accepts.
    if (!ParseLong(argv[2], n) || n < 2 || n > ZV_POINT_MAX)
        return Fail(std::string("N must be 2 to 8388608, not '") + argv[2] + "'");
    // "RectWin" has no table: every sample keeps its value, a factor of 1.
    const double* table = WindowTable(code, static_cast<int>(n));
    for (long i = 0; i < n; ++i)
        std::printf("%.17g\n", table ? table[i] : 1.0);
    return 0;
}
