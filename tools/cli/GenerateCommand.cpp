/*
 * Parses the generate options into wave settings, checks them with CheckWaveSettings, and then
 * streams the synthesizer's output into a WAV file in blocks of 4096 sample frames. Each
 * per-channel option takes one value, or two separated by a comma, and a single value goes to both
 * channels. The channel count defaults to the number of types given. Exit status is 2 for bad
 * usage or rejected settings and 1 for file errors.
 */
#include "GenerateCommand.h"

#include "CliOutput.h"
#include "WaveSynth.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Prints the reason and the usage line. The value 2 is the exit status for every usage error.
int Usage(const std::string& why)
{
    std::fprintf(stderr, "corvanta-cli generate: %s\nusage: corvanta-cli %s\n", why.c_str(), ZV_GENERATE_USAGE);
    return 2;
}

// Splits "a,b" into one or two fields; false for more than two or an empty one.
bool SplitPair(const std::string& text, std::vector<std::string>& out)
{
    out.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // With no comma, the rest of the text is taken. "440," yields "440" then an empty field,
        // so it fails at once. "a,b,c" yields three non-empty fields and fails at the size check.
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (out.back().empty())
            return false;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out.size() <= 2;
}

bool ParseDouble(const std::string& text, double& value)
{
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // Rejects out-of-range values (errno set), text with no digits, trailing text such as "440Hz",
    // and inf or nan, all of which strtod would otherwise return.
    if (errno || end == text.c_str() || *end || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool ParseType(const std::string& text, std::uint16_t& type)
{
    static const char* const names[] = {"off", "sine", "square", "triangle", "sawtooth", "noise"};
    for (std::uint16_t i = 0; i < 6; ++i) {
        // Accepts the name or its index written as text, so "square" and "2" both give 2.
        if (text == names[i] || text == std::to_string(i)) {
            type = i;
            return true;
        }
    }
    return false;
}

} // namespace

int RunGenerateCommand(int argc, char** argv)
{
    // The rate defaults to 48000. The other fields keep stWaveSettings' defaults until an option
    // sets them.
    stWaveSettings s;
    s.dwRate = 48000;
    // nTypes counts the types given (1 or 2) and becomes the default channel count. Zero means
    // --type never appeared.
    int nTypes = 0;
    bool bFrequency = false, bChannels = false;
    // -1 marks --seconds as not given, since any accepted value is above 0.
    double dSeconds = -1.0;
    const char* pszOut = nullptr;
    // f is shared with pairOf, so the caller can read how many fields were given after pairOf
    // returns.
    std::vector<std::string> f;
    // Fills both channels from one or two values; B takes A's when only one is given.
    auto pairOf = [&](const std::string& option, const std::string& text, auto&& take) -> bool {
        if (!SplitPair(text, f))
            return false;
        // Clamping the index to f.size()-1 makes "sine" fill both channels from f[0], while
        // "sine,square" gives channel B f[1].
        for (int c = 0; c < 2; ++c)
            if (!take(c, f[std::min<std::size_t>(c, f.size() - 1)]))
                return false;
        (void)option;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option at the end of argv with no value following it falls through to the
        // unknown-or-incomplete branch. Repeated options overwrite earlier ones.
        const bool bHasValue = i + 1 < argc;
        const std::string value = bHasValue ? argv[i + 1] : std::string();
        if (arg == "--type" && bHasValue) {
            ++i;
            if (!pairOf(arg, value, [&](int c, const std::string& t) { return ParseType(t, s.channel[c].wType); }))
                return Usage("--type takes one or two of off, sine, square, triangle, sawtooth, noise (or 0 to 5): " + value);
            // Counted from the last --type only, so "--type sine,square --type noise" leaves one
            // type for channel A and square on B.
            nTypes = static_cast<int>(f.size());
        } else if (arg == "--frequency" && bHasValue) {
            ++i;
            if (!pairOf(arg, value, [&](int c, const std::string& t) { return ParseDouble(t, s.channel[c].dFrequency); }))
                return Usage("--frequency takes one or two numbers in Hz: " + value);
            bFrequency = true;
        } else if (arg == "--amplitude" && bHasValue) {
            ++i;
            if (!pairOf(arg, value, [&](int c, const std::string& t) { return ParseDouble(t, s.channel[c].dAmplitude); }))
                return Usage("--amplitude takes one or two peak values (1 = full scale): " + value);
        } else if (arg == "--duty" && bHasValue) {
            ++i;
            if (!pairOf(arg, value, [&](int c, const std::string& t) { return ParseDouble(t, s.channel[c].dDuty); }))
                return Usage("--duty takes one or two shares of the period (0 to 1): " + value);
        } else if (arg == "--phase" && bHasValue) {
            ++i;
            if (!pairOf(arg, value, [&](int c, const std::string& t) { return ParseDouble(t, s.channel[c].dPhase); }))
                return Usage("--phase takes one or two angles in degrees: " + value);
        } else if ((arg == "--rate" || arg == "--bits" || arg == "--channels") && bHasValue) {
            ++i;
            double v = 0;
            // Bits and channels are 16-bit fields: a larger value must not wrap
            // round to an accepted one (65552 bits read as 16).
            const double dMax = arg == "--rate" ? 1e7 : 65535.0;
            // Fractions, negatives and values over the limit are rejected before the cast. Zero
            // passes this check and goes on to CheckWaveSettings.
            if (!ParseDouble(value, v) || v != std::floor(v) || v < 0 || v > dMax)
                return Usage(arg + " takes a whole number from 0 to " + std::to_string(std::lround(dMax)) + ": " + value);
            if (arg == "--rate")
                s.dwRate = static_cast<std::uint32_t>(v);
            else if (arg == "--bits")
                s.wBits = static_cast<std::uint16_t>(v);
            else {
                s.wChannels = static_cast<std::uint16_t>(v);
                bChannels = true;
            }
        } else if (arg == "--seconds" && bHasValue) {
            ++i;
            // !(dSeconds > 0.0) rejects zero and negatives as well as anything ParseDouble let
            // through.
            if (!ParseDouble(value, dSeconds) || !(dSeconds > 0.0) || dSeconds > 86400.0)
                return Usage("--seconds takes a duration above 0, at most a day: " + value);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown or incomplete option " + arg);
        } else if (!pszOut) {
            pszOut = argv[i];
        } else {
            return Usage("one output file only");
        }
    }
    if (!nTypes || dSeconds < 0 || !pszOut)
        return Usage("--type, --seconds and OUT.wav are needed");
    bool bNeedsFrequency = false;
    // Only types from ZV_WAVE_SINE to ZV_WAVE_SAWTOOTH need a frequency. If either channel has
    // one, --frequency becomes required.
    for (int c = 0; c < 2; ++c)
        bNeedsFrequency |= s.channel[c].wType >= ZV_WAVE_SINE && s.channel[c].wType <= ZV_WAVE_SAWTOOTH;
    if (bNeedsFrequency && !bFrequency)
        return Usage("--frequency is needed for a periodic wave");
    // Without --channels, one type gives mono and two types give stereo.
    if (!bChannels)
        s.wChannels = static_cast<std::uint16_t>(nTypes);

    stWaveCheck check;
    // Notes are printed even when the settings pass; errors are printed only when they fail.
    CheckWaveSettings(s, check);
    for (const std::string& note : check.notes)
        std::fprintf(stderr, "corvanta-cli generate: %s\n", note.c_str());
    if (!check.Ok()) {
        for (const std::string& error : check.errors)
            std::fprintf(stderr, "corvanta-cli generate: %s\n", error.c_str());
        return 2;
    }
    CWaveSynth synth(s);

    SF_INFO info{};
    info.samplerate = static_cast<int>(s.dwRate);
    info.channels = s.wChannels;
    // Any depth other than 8 or 16 maps to 24-bit PCM. 8-bit WAV uses libsndfile's unsigned
    // PCM_U8.
    info.format = SF_FORMAT_WAV | (s.wBits == 8    ? SF_FORMAT_PCM_U8
                                   : s.wBits == 16 ? SF_FORMAT_PCM_16
                                                   : SF_FORMAT_PCM_24);
    CWavOutput file(pszOut);
    if (!file.Open(info)) {
        std::fprintf(stderr, "corvanta-cli generate: %s\n", file.Error().c_str());
        return 1;
    }
    // The total is rounded to the nearest frame: 1.5 s at 44100 Hz gives 66150 frames.
    const auto nTotal = static_cast<std::uint64_t>(std::llround(dSeconds * s.dwRate));
    // Reused for every block. Only the final block may be shorter than 4096 frames.
    std::vector<std::uint8_t> block(4096 * synth.BytesPerFrame());
    bool bOk = true;
    for (std::uint64_t done = 0; done < nTotal && bOk;) {
        // The last block takes only what remains: 66150 frames are 16 full blocks and one of 614.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(4096, nTotal - done));
        synth.Generate(block.data(), n);
        const auto nBytes = static_cast<sf_count_t>(n * synth.BytesPerFrame());
        // A failed write ends the loop early and falls through to Commit, which reports the
        // failure.
        bOk = file.WriteRaw(block.data(), nBytes);
        done += n;
    }
    // A failed file is removed; the target is left as it was.
    if (!file.Commit()) {
        std::fprintf(stderr, "corvanta-cli generate: %s\n", file.Error().c_str());
        return 1;
    }
    std::printf("wrote %llu sample frame(s), %u Hz, %u bits, %u channel(s) to %s\n",
                static_cast<unsigned long long>(nTotal), s.dwRate, unsigned(s.wBits), unsigned(s.wChannels), pszOut);
    return 0;
}
