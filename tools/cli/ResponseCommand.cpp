/*
 * Measures each recorded channel's response to an exponential sweep. Both WAV files are read into
 * per-channel doubles. The sweep's shape comes from the sweep file's comment or is estimated from
 * its samples. Each measured channel goes through AnalyseResponse against either the sweep or
 * channel A of the recording. The optional CSV table and impulse WAV are written only after every
 * channel succeeds, and then one readout line per channel is printed.
 */
#include "ResponseCommand.h"

#include "ResponseAnalysis.h"
#include "ResponseExport.h"
#include "SweepFiles.h"

#include <sndfile.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Usage(const std::string& why)
{
    std::fprintf(stderr, "corvanta-cli response: %s\nusage: corvanta-cli %s\n", why.c_str(), ZV_RESPONSE_USAGE);
    return 2;
}

// rate and channels come from the file header. comment is the file's comment string, which may
// carry the sweep values.
struct stWavData {
    int rate = 0;
    int channels = 0;
    std::string comment;
    std::vector<std::vector<double>> channel;
};

// Every channel of a WAV file as doubles (full scale 1). Empty text on success.
std::string ReadWav(const char* path, stWavData& wav)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file)
        return std::string("cannot read ") + path + ": " + sf_strerror(nullptr);
    // Files with no frames or no channels are refused before anything is allocated.
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 1) {
        sf_close(file);
        return std::string(path) + " holds no samples";
    }
    // About 20 minutes at 192 kHz in stereo; longer is not a sweep recording.
    if (info.frames > (sf_count_t(1) << 28) / info.channels) {
        sf_close(file);
        return std::string(path) + " is too long for a sweep recording";
    }
    wav.rate = info.samplerate;
    wav.channels = info.channels;
    if (const char* c = sf_get_string(file, SF_STR_COMMENT))
        wav.comment = c;
    std::vector<double> frames(static_cast<std::size_t>(info.frames) * info.channels);
    // got can fall short of info.frames, and only the frames actually read are kept.
    const sf_count_t got = sf_readf_double(file, frames.data(), info.frames);
    sf_close(file);
    if (got < 1)
        return std::string("cannot read the samples of ") + path;
    // Splits the interleaved samples by channel: frame i of a stereo file sits at frames[2i] and
    // frames[2i+1].
    wav.channel.assign(info.channels, std::vector<double>(static_cast<std::size_t>(got)));
    for (sf_count_t i = 0; i < got; ++i)
        for (int c = 0; c < info.channels; ++c)
            wav.channel[c][i] = frames[static_cast<std::size_t>(i) * info.channels + c];
    return {};
}

// Every channel's impulse response from lag 0, as 32-bit float samples.
std::string WriteImpulses(const char* path, int rate, const std::vector<std::vector<float>>& ir)
{
    // Channels may differ in length. The file takes the longest, and shorter channels stay
    // zero-padded from the assign below.
    std::size_t length = 0;
    for (const auto& c : ir)
        length = std::max(length, c.size());
    stWavOut w;
    w.rate = rate;
    w.channels = static_cast<int>(ir.size());
    w.format = SF_FORMAT_FLOAT;
    w.interleaved.assign(length * ir.size(), 0.0);
    for (std::size_t c = 0; c < ir.size(); ++c)
        for (std::size_t i = 0; i < ir[c].size(); ++i)
            w.interleaved[i * ir.size() + c] = ir[c][i];
    return WriteWavFile(path, w);
}

} // namespace

int RunResponseCommand(int argc, char** argv)
{
    const char *pszSweep = nullptr, *pszCsv = nullptr, *pszIr = nullptr, *pszRec = nullptr;
    bool bReferenceA = false;
    // nChannel -1 means no --channel was given, so the channel list is chosen later. nSmoothing 0
    // means no smoothing.
    int nChannel = -1, nSmoothing = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool bValue = i + 1 < argc;
        if (arg == "--sweep" && bValue) {
            pszSweep = argv[++i];
        } else if (arg == "--csv" && bValue) {
            pszCsv = argv[++i];
        } else if (arg == "--ir" && bValue) {
            pszIr = argv[++i];
        } else if (arg == "--reference" && bValue) {
            const std::string v = argv[++i];
            if (v == "sweep")
                bReferenceA = false;
            else if (v == "A" || v == "a")
                bReferenceA = true;
            else
                return Usage("--reference takes sweep or A: " + v);
        } else if (arg == "--channel" && bValue) {
            const std::string v = argv[++i];
            if (v == "A" || v == "a")
                nChannel = 0;
            else if (v == "B" || v == "b")
                nChannel = 1;
            else
                return Usage("--channel takes A or B: " + v);
        } else if (arg == "--smoothing" && bValue) {
            const std::string v = argv[++i];
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(v.c_str(), &end, 10);
            // Zero is allowed and means no smoothing. "97" and "12x" fail.
            if (errno || end == v.c_str() || *end || n < 0 || n > 96)
                return Usage("--smoothing takes N for 1/N octave (1 to 96), or 0 for none: " + v);
            nSmoothing = static_cast<int>(n);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown or incomplete option " + arg);
        } else if (!pszRec) {
            pszRec = argv[i];
        } else {
            return Usage("one recording only");
        }
    }
    if (!pszSweep || !pszRec)
        return Usage("--sweep SWEEP.wav and REC.wav are needed");

    stWavData sweep, rec;
    // Each pair holds a pointer to its destination, so the loop fills sweep and rec through it.
    for (auto [path, wav] : {std::pair{pszSweep, &sweep}, std::pair{pszRec, &rec}}) {
        if (const std::string why = ReadWav(path, *wav); !why.empty()) {
            std::fprintf(stderr, "corvanta-cli response: %s\n", why.c_str());
            return 1;
        }
    }
    if (sweep.rate != rec.rate) {
        std::fprintf(stderr, "corvanta-cli response: the sweep is at %d Hz but the recording at %d Hz\n", sweep.rate,
                     rec.rate);
        return 1;
    }
    stSweepShape shape;
    shape.dwRate = static_cast<std::uint32_t>(sweep.rate);
    // The comment's values are used only when they parse and agree with the file's own rate.
    // Otherwise the shape is estimated from the sweep's first channel.
    if (!ParseSweepShapeText(sweep.comment, shape) || shape.dwRate != static_cast<std::uint32_t>(sweep.rate)) {
        // Reset because a failed or mismatched parse may have changed it.
        shape.dwRate = static_cast<std::uint32_t>(sweep.rate);
        if (!EstimateSweepShape(sweep.channel[0], shape.dwRate, shape)) {
            std::fprintf(stderr, "corvanta-cli response: %s does not hold an exponential sweep\n", pszSweep);
            return 1;
        }
        // Only a note: the run goes on with the estimated shape.
        std::fprintf(stderr, "corvanta-cli response: %s carries no sweep values; read from its samples: "
                             "%.1f Hz to %.1f Hz over %.3f s\n",
                     pszSweep, shape.dF1, shape.dF2, shape.dSeconds);
    }

    // Which channels to measure: the one asked for; otherwise every channel, or
    // B alone when A is the reference.
    std::vector<int> measured;
    if (nChannel >= 0)
        measured.push_back(nChannel);
    else if (bReferenceA)
        measured.push_back(1);
    else
        for (int c = 0; c < rec.channels; ++c)
            measured.push_back(c);
    // Checked before the per-channel loop, so a mono recording with --reference A gets this
    // message rather than "no channel B".
    if (bReferenceA && rec.channels < 2) {
        std::fprintf(stderr, "corvanta-cli response: a reference on channel A needs a recording of two channels\n");
        return 1;
    }
    for (int c : measured) {
        if (c >= rec.channels) {
            std::fprintf(stderr, "corvanta-cli response: %s has no channel %c\n", pszRec, 'A' + c);
            return 1;
        }
        // Reachable only with --channel A together with --reference A.
        if (bReferenceA && c == 0) {
            std::fprintf(stderr, "corvanta-cli response: channel A is the reference; measure channel B\n");
            return 1;
        }
    }

    // Every channel is measured before anything is written: a channel that
    // cannot be measured leaves no file behind.
    std::vector<std::vector<float>> impulses;
    std::vector<stResponseResult> results;
    for (int c : measured) {
        stResponseRequest q;
        q.shape = shape;
        // With reference A, channel A of the recording replaces the sweep as the signal compared
        // against.
        q.reference = bReferenceA ? &rec.channel[0] : &sweep.channel[0];
        q.recording = &rec.channel[c];
        q.cChannel = static_cast<char>('A' + c);
        q.nSmoothing = nSmoothing;
        // impulses and results grow in step with measured, so the same index in each belongs to
        // the same channel. The pointer to impulses.back() is used only in this iteration, before
        // the next emplace_back can move the elements.
        impulses.emplace_back();
        q.wholeImpulse = &impulses.back();
        results.emplace_back();
        const stResponseOutcome o = AnalyseResponse(q, results.back());
        if (o.outcome != eResponseOutcome::Ok) {
            std::fprintf(stderr, "corvanta-cli response: channel %c: %s\n", q.cChannel, o.message.c_str());
            return 1;
        }
    }
    if (pszCsv) {
        // Pointers into results stay valid because results no longer grows.
        std::vector<const stResponseResult*> table;
        for (const stResponseResult& r : results)
            table.push_back(&r);
        if (const QString why = WriteResponseTable(QString::fromLocal8Bit(pszCsv), table); !why.isEmpty()) {
            std::fprintf(stderr, "corvanta-cli response: %s\n", why.toLocal8Bit().constData());
            return 1;
        }
    }
    if (pszIr) {
        // The recording's rate is used, which equals the sweep's after the check above.
        if (const std::string why = WriteImpulses(pszIr, rec.rate, impulses); !why.empty()) {
            std::fprintf(stderr, "corvanta-cli response: cannot write %s: %s\n", pszIr, why.c_str());
            if (pszCsv)
                std::remove(pszCsv);   // all or nothing
            return 1;
        }
    }
    // The readouts once everything asked for is written: a failed run prints none.
    for (const stResponseResult& r : results)
        std::printf("%s\n", ReadoutLine(r).c_str());
    return 0;
}
