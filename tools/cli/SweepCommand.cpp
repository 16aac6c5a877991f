/*
 * Writes a swept-sine test signal to a WAV file from command-line options. RunSweepCommand parses
 * the options into a stSweepShape plus a sample format and a channel count, then checks the shape
 * with CheckSweepShape. It generates the sweep with MakeSweep, copies the single sweep into every
 * channel, and writes the file with WriteWavFile together with a text description of the shape.
 * The exit status is 2 for usage or shape errors, 1 when the file cannot be written, and 0 on
 * success.
 */
#include "SweepCommand.h"

#include "SweepFiles.h"
#include "SweepSignal.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Prints the reason and the usage line, and returns the exit status 2.
int Usage(const std::string& why)
{
    std::fprintf(stderr, "corvanta-cli sweep: %s\nusage: corvanta-cli %s\n", why.c_str(), ZV_SWEEP_USAGE);
    return 2;
}

// Rejects trailing text, range errors (errno), and non-finite results such as "inf" or "nan".
// `value` is left unchanged when the text is rejected.
bool ParseNumber(const char* text, double& value)
{
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno || end == text || *end || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

} // namespace

int RunSweepCommand(int argc, char** argv)
{
    stSweepShape s;
    bool bFrom = false, bTo = false, bSeconds = false;
    int format = SF_FORMAT_PCM_16, channels = 1;
    const char* pszOut = nullptr;
    // An option given as the last argument has no value and falls through to the "unknown or
    // incomplete option" branch. Otherwise, the next argument is always taken as the value, even
    // when it begins with a dash.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        double v = 0;
        if (arg == "--from" && value) {
            if (!ParseNumber(argv[++i], s.dF1))
                return Usage("--from takes a frequency in Hz: " + std::string(value));
            bFrom = true;
        } else if (arg == "--to" && value) {
            if (!ParseNumber(argv[++i], s.dF2))
                return Usage("--to takes a frequency in Hz: " + std::string(value));
            bTo = true;
        } else if (arg == "--seconds" && value) {
            if (!ParseNumber(argv[++i], s.dSeconds))
                return Usage("--seconds takes a length in seconds: " + std::string(value));
            bSeconds = true;
        } else if (arg == "--rate" && value) {
            // The rate must be a whole number. For example, "44100.5" fails the floor comparison.
            if (!ParseNumber(argv[++i], v) || v != std::floor(v) || v < 8000 || v > 768000)
                return Usage("--rate takes a whole number of Hz from 8000 to 768000: " + std::string(value));
            s.dwRate = static_cast<std::uint32_t>(v);
        } else if (arg == "--level" && value) {
            if (!ParseNumber(argv[++i], s.dLevelDb))
                return Usage("--level takes a peak level in dBFS: " + std::string(value));
        } else if (arg == "--bits" && value) {
            const std::string b = argv[++i];
            if (b == "16")
                format = SF_FORMAT_PCM_16;
            else if (b == "24")
                format = SF_FORMAT_PCM_24;
            else if (b == "32f")
                format = SF_FORMAT_FLOAT;
            else
                return Usage("--bits takes 16, 24 or 32f: " + b);
        } else if (arg == "--channels" && value) {
            const std::string c = argv[++i];
            if (c != "1" && c != "2")
                return Usage("--channels takes 1 or 2: " + c);
            channels = c == "1" ? 1 : 2;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown or incomplete option " + arg);
        } else if (!pszOut) {
            pszOut = argv[i];
        } else {
            return Usage("one output file only");
        }
    }
    // Only the two frequencies, the length and the output file are required. The rate and level
    // keep the stSweepShape defaults, and the format and channels default to 16-bit PCM mono.
    if (!bFrom || !bTo || !bSeconds || !pszOut)
        return Usage("--from, --to, --seconds and OUT.wav are needed");
    if (const std::string why = CheckSweepShape(s); !why.empty()) {
        std::fprintf(stderr, "corvanta-cli sweep: %s\n", why.c_str());
        return 2;
    }
    const std::vector<double> sweep = MakeSweep(s);
    // The frames are interleaved, with frame i of channel c at i*channels+c. Both channels carry
    // the same sweep.
    std::vector<double> frames(sweep.size() * channels);
    for (std::size_t i = 0; i < sweep.size(); ++i)
        for (int c = 0; c < channels; ++c)
            frames[i * channels + c] = sweep[i];

    stWavOut w;
    w.rate = static_cast<int>(s.dwRate);
    w.channels = channels;
    w.format = format;
    // The sweep's values travel in the file, so that `response` needs only the file.
    w.comment = SweepShapeText(s);
    w.interleaved = std::move(frames);
    if (const std::string why = WriteWavFile(pszOut, w); !why.empty()) {
        std::fprintf(stderr, "corvanta-cli sweep: cannot write %s: %s\n", pszOut, why.c_str());
        return 1;
    }
    std::printf("wrote a sweep from %g Hz to %g Hz over %g s at %g dBFS, %u Hz, %d channel(s), %zu sample frames "
                "with %g s of silence after it to %s\n",
                s.dF1, s.dF2, s.dSeconds, s.dLevelDb, s.dwRate, channels, sweep.size(), s.dTailSeconds, pszOut);
    return 0;
}
