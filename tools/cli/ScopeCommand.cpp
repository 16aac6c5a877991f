// corvanta-cli scope: reads rate / 10 sample frames of an 8- or 16-bit WAV file
// from --start, hands them to the oscilloscope's display core as the capturer
// would (calibrated, mixed, triggered and drawn once, without persistence), and
// prints one line per drawn channel with its readout window and values in mV.
#include "ScopeCommand.h"

#include "CliOutput.h"

#include "ScopeCore.h"
#include "ScopeRecords.h"
#include "WavFrame.h"

#include "CliGui.h"

#include <QGuiApplication>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Prints the complaint under the scope command's prefix and returns 2; callers that report a file
// or output problem ignore that value and return 1 themselves.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "corvanta-cli scope: %s\n", message.c_str());
    return 2;
}

// Accepts only text that is wholly one finite number: "12abc" stops early, "inf" and "nan" fail
// isfinite, and an overflowing "1e999" sets errno to ERANGE.
bool ParseDouble(const char* text, double& v)
{
    errno = 0;
    char* end = nullptr;
    v = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0' && std::isfinite(v);
}

// Reads base ten and needs the whole text; a value beyond the range of long sets errno to ERANGE
// and is refused.
bool ParseLong(const char* text, long& v)
{
    errno = 0;
    char* end = nullptr;
    v = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

// "a,b" or "a" (both channels alike).
bool ParsePair(const char* text, double out[2])
{
    // With no comma the whole text feeds both channels, so "0.5" gives {0.5, 0.5}; otherwise the
    // text splits at the first comma, and "1,2,3" fails because "2,3" is not one number.
    const std::string s = text;
    const auto comma = s.find(',');
    if (comma == std::string::npos)
        return ParseDouble(text, out[0]) && ParseDouble(text, out[1]);
    return ParseDouble(s.substr(0, comma).c_str(), out[0])
        && ParseDouble(s.substr(comma + 1).c_str(), out[1]);
}

// Holds everything ParseOptions reads; RunScopeCommand later fills in the masks and hands the
// parts to the core.
struct Options {
    double start = 0.0;
    stShowPara show;
    stTriggerPara trig;
    // Index 0 is channel A and 1 is channel B, for this pair and the next two.
    double amplify[2] = {1.0, 1.0};
    double offset[2] = {0, 0};
    // False means RunScopeCommand chooses the offsets from the drawn layout instead of using
    // offset.
    bool offsetGiven = false;
    // Kept as doubles so the pair parser can fill them; ParseOptions refuses any value that is not
    // whole.
    double drawType[2] = {ZV_DRAW_LINE, ZV_DRAW_LINE};
    int width = 1280, height = 720;
    // Null means no picture is composed or written.
    const char* png = nullptr;
    const char* input = nullptr;
};

std::string ParseOptions(int argc, char** argv, Options& o)
{
    // Empty when lo <= v <= hi, with both bounds included; otherwise the complaint naming the
    // option.
    auto range = [](const std::string& name, double v, double lo, double hi) -> std::string {
        if (v < lo || v > hi)
            return name + " must lie in " + std::to_string(lo).substr(0, 8) + " .. " +
                   std::to_string(hi).substr(0, 8);
        return {};
    };
    // An argument longer than two characters that starts with "--" takes the next argument as its
    // value; anything else, even "--" alone, is the input file.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            if (i + 1 >= argc)
                return "option " + arg + " needs a value";
            // The value is taken as it stands, even when it begins with "--".
            const char* value = argv[++i];
            double d = 0;
            long n = 0;
            double pair[2];
            std::string bad;
            // Returns n even when it was refused, so the option's field is still assigned; the
            // non-empty bad then ends parsing before that value is used.
            auto integer = [&](long lo, long hi) {
                if (!ParseLong(value, n) || n < lo || n > hi)
                    bad = arg + " takes a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ", not '" + value + "'";
                return n;
            };
            // Parses, then checks the inclusive range; on failure bad holds the complaint and the
            // returned d is never used.
            auto number = [&](double lo, double hi) {
                if (!ParseDouble(value, d))
                    bad = arg + " takes a number, not '" + value + "'";
                else
                    bad = range(arg, d, lo, hi);
                return d;
            };
            // Writes out only when both numbers parse and lie in range; the assignments inside the
            // condition leave bad holding the first range complaint, and out stays untouched.
            auto twoNumbers = [&](double lo, double hi, double out[2]) {
                if (!ParsePair(value, pair))
                    bad = arg + " takes one or two numbers (A,B), not '" + value + "'";
                else if (!(bad = range(arg, pair[0], lo, hi)).empty() || !(bad = range(arg, pair[1], lo, hi)).empty())
                    return;
                else
                    out[0] = pair[0], out[1] = pair[1];
            };
            if (arg == "--start") {
                // Seconds into the file where ReadFrame starts its frame.
                o.start = number(0, 1e9);
            } else if (arg == "--mix") {
                o.show.byMixType = static_cast<std::uint8_t>(integer(0, 4));
            } else if (arg == "--trigger-channel") {
                o.trig.byTriggerChannel = static_cast<std::uint8_t>(integer(0, 2));
            } else if (arg == "--trigger-mode") {
                o.trig.byTriggerMode = static_cast<std::uint8_t>(integer(0, ZV_TRIGMODE_AUTO));
            } else if (arg == "--edge") {
                o.trig.byTriggerEdge = static_cast<std::uint8_t>(integer(0, 4));
            } else if (arg == "--level") {
                o.trig.dTrigValue = number(ScopeRange::TrigValueMin, ScopeRange::TrigValueMax);
            } else if (arg == "--delay") {
                // The long is narrowed to int32 only after the range check has passed.
                o.trig.nTrigDelay = static_cast<std::int32_t>(integer(ScopeRange::TrigDelayMin, ScopeRange::TrigDelayMax));
            } else if (arg == "--zoom") {
                o.show.dZoom = number(ScopeRange::ZoomMin, ScopeRange::ZoomMax);
            } else if (arg == "--amplify") {
                twoNumbers(ScopeRange::AmplifyMin, ScopeRange::AmplifyMax, o.amplify);
            } else if (arg == "--offset") {
                twoNumbers(ScopeRange::VOffsetMin, ScopeRange::VOffsetMax, o.offset);
                // Set even if the pair was refused; that case returns from ParseOptions below, so
                // the flag is never used.
                o.offsetGiven = true;
            } else if (arg == "--draw-type") {
                twoNumbers(0, 7, o.drawType);
                // Only whole numbers pass, so "3,2.5" is refused; this is checked only when the
                // pair itself was accepted.
                if (bad.empty() && (o.drawType[0] != std::floor(o.drawType[0]) || o.drawType[1] != std::floor(o.drawType[1])))
                    bad = "--draw-type takes whole numbers 0 to 7";
            } else if (arg == "--fluor") {
                o.show.byFluor = static_cast<std::uint8_t>(integer(0, 255));
            } else if (arg == "--calibration") {
                o.show.dCalibration = number(ScopeRange::CalibrationMin, ScopeRange::CalibrationMax);
            } else if (arg == "--size") {
                // Each side read whole, so a width beyond an int is refused rather
                // than wrapped round into the range (4294967376 read as 80).
                const char* x = std::strchr(value, 'x');
                long w = 0, h = 0;
                // Splits at the first 'x': "1280x720" gives 1280 and 720, while "12x34x5" fails
                // because "34x5" is not one number.
                if (!x || !ParseLong(std::string(value, x).c_str(), w) || !ParseLong(x + 1, h) || w < 80 ||
                    h < 40 || w > 8192 || h > 8192)
                    bad = std::string("--size takes WxH from 80x40 to 8192x8192, not '") + value + "'";
                else
                    o.width = static_cast<int>(w), o.height = static_cast<int>(h);
            } else if (arg == "--png") {
                o.png = value;
            } else {
                // Reported before bad is looked at, since no helper ran for an unknown option.
                return "unknown option " + arg;
            }
            if (!bad.empty())
                return bad;
        } else if (!o.input) {
            o.input = argv[i];
        } else {
            return "more than one input file";
        }
    }
    if (!o.input)
        return "no input file";
    return {};
}

// rate / 10 sample frames from `start` seconds on, as the capturer delivers them.
std::string ReadFrame(const Options& o, stDataFrame& frame)
{
    stWavRequest r;
    r.path = o.input;
    r.startSeconds = o.start;
    r.minRate = 10;   // a frame of rate / 10 sample frames needs at least one
    // Integer division: 48000 Hz gives 4800 sample frames, and 11025 Hz gives 1102.
    r.count = [](int rate) { return static_cast<long long>(rate / 10); };
    // An empty result means the frame was read; anything else is the message for the user.
    return ReadWavFrame(r, frame);
}

} // namespace

// Runs parsing, reading, core set-up, intake and drawing in that order, returning 2 for option
// errors, 1 when the file cannot be read, nothing is drawn or the picture cannot be written, and 0
// otherwise.
int RunScopeCommand(int argc, char** argv)
{
    Options o;
    const std::string complaint = ParseOptions(argc, argv, o);
    if (!complaint.empty()) {
        // Fail's return value is dropped; the usage line follows the complaint and the status
        // stays 2.
        Fail(complaint);
        std::fprintf(stderr, "usage: corvanta-cli %s\n", ZV_SCOPE_USAGE);
        return 2;
    }
    stDataFrame frame;
    const std::string problem = ReadFrame(o, frame);
    if (!problem.empty()) {
        // An unreadable file is not a command-line error.
        Fail(problem);
        return 1;
    }

    // Text on the picture needs the font machinery, not a display.
    const auto app = MakePictureApplication();

    CScopeCore core(false);
    // The show settings and then the trigger settings reach the core with every mask bit set,
    // before the layout and the channels are set.
    o.show.dwMask = 0xFFFFFFFFu;
    core.ApplyShow(o.show, false);
    o.trig.dwMask = TrigMask::All;
    core.ApplyTrigger(o.trig, false);
    // The drawn frame's layout as the live display would have settled on it; the
    // offsets are the live ones unless given.
    const bool mixed = MixOpFor(o.show.byMixType) >= 0;
    const int drawnChannels = mixed ? 1 : frame.wfx.nChannels;
    core.AssumeFrameLayout(drawnChannels, ZV_SOURCE_SOUNDCARD);
    // Both channel slots are configured, even when the file or the mix gives a single drawn
    // channel.
    for (int i = 0; i < 2; ++i) {
        stChannelPara c(i);
        c.dAmplify = o.amplify[i];
        c.byDrawType = static_cast<std::uint8_t>(o.drawType[i]);
        if (o.offsetGiven)
            c.dVOffset = o.offset[i];
        else
            c.dVOffset = (drawnChannels == 2 && o.show.byMixType == ZV_MIX_AB) ? (i == 0 ? 0.25 : -0.25) : 0.0;
        core.SetChannel(c, false);
    }
    core.Resize(o.width, o.height);
    core.SetEnabled(true);
    // When Intake refuses the frame, the run is reported with the start time and ends with status
    // 1.
    if (!core.Intake(frame)) {
        std::fprintf(stderr, "corvanta-cli scope: nothing drawn (no samples at %g s)\n", o.start);
        return 1;
    }
    // Returns whether a picture was drawn; the readouts are queried either way, and the decision
    // comes after them.
    const bool drawn = core.ProcessPending();
    int lines = 0;
    for (int i = 0; i < 2; ++i) {
        // Only channels the core marks valid get a line; the values are printed times 1000 as mV,
        // so 0.0123 prints as 12.3.
        const stReadout r = core.Readout(i);
        if (!r.valid)
            continue;
        std::printf("channel=%d start=%lld count=%lld max=%.10g min=%.10g mean=%.10g rms=%.10g\n", i,
                    static_cast<long long>(r.start), static_cast<long long>(r.count), r.max * 1000,
                    r.min * 1000, r.mean * 1000, r.rms * 1000);
        ++lines;
    }
    // Nothing drawn is a failed command: no picture comes out of it, and an
    // existing file of that name stays as it was.
    if (!drawn || lines == 0) {
        std::fprintf(stderr, "corvanta-cli scope: nothing drawn (%s)%s\n",
                     drawn ? "the window after the trigger is empty" : "no trigger in the frame",
                     o.png ? "; no picture written" : "");
        return 1;
    }
    if (o.png) {
        // Written whole or not at all.
        const QImage picture = core.Compose();
        // An empty string from SavePngFile means success; anything else is the complaint, and the
        // status is 1.
        if (const std::string failed = SavePngFile(picture, o.png); !failed.empty()) {
            Fail(failed);
            return 1;
        }
    }
    return 0;
}
