/*
 * Measures distortion and noise figures for each channel of a WAV file from the command line, and
 * can export the spectrum as CSV. ParseMeasureOption fills a stCliMeasure from the options, with
 * ParseAverage handling --average. RunSpectrumMeasure then reads the frames and splits each
 * channel into consecutive blocks of para.nPoint frames. It skips blocks that hold unmeasurable
 * samples and gives every other block to a CSAMeter twice: as raw samples and as windowed FFT
 * magnitudes. When neither averaging nor --blocks is given, SteadyStretch first measures each
 * block on its own to pick the span of blocks that are power-averaged. One result line per channel
 * goes to stdout, and complaints go to stderr.
 */
#include "SpectrumMeasure.h"

#include "DataExport.h"

#include "Fft.h"
#include "SAMeter.h"
#include "WavFrame.h"
#include "WindowFunctions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {
// Blocks read when the averaging does not say how many: what the file holds,
// up to this many sample frames.
constexpr long long kDefaultFrames = 1LL << 23;
// At most this many sample frames are read at all.
constexpr long long kMaxFrames = 1LL << 27;
// The upper bound for --blocks. Together with --point it is still limited by kMaxFrames.
constexpr long kMaxBlocks = 65536;

// True only when strtol consumes the whole text, does not overflow (errno set) and the result lies
// in [lo, hi]. `value` is written even when the text is rejected. errno is cleared first because
// strtol only sets it on error.
bool WholeLong(const char* text, long lo, long hi, long& value)
{
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= lo && value <= hi;
}

// Unlike WholeLong, this does not look at errno. A text that overflows comes back as an infinite
// value and is rejected by isfinite. `value` is written even on rejection.
bool FiniteDouble(const char* text, double lo, double hi, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value) && value >= lo && value <= hi;
}

// Wraps the user's text in single quotes for the complaint messages.
std::string Quoted(const char* value)
{
    return std::string("'") + value + "'";
}

// Returns an empty string on success or the complaint text. m.average is reset to its defaults
// before parsing. As a result, a later --average replaces an earlier one rather than combining
// with it, and a rejected text leaves the defaults in place.
std::string ParseAverage(const char* value, stCliMeasure& m)
{
    const std::string v = value;
    const std::string complaint = "--average must be power:N or complex:N (N 2 to 256), exp:TAU "
                                  "(TAU 0.1 to 60 s), peak or min, not "
        + Quoted(value);
    stAverageSettings& a = m.average;
    a = stAverageSettings();
    if (v == "peak") {
        a.peakHold = true;
        return {};
    }
    if (v == "min") {
        a.minHold = true;
        return {};
    }
    // Splits at the first colon only. For example, "complex:8" gives kind "complex" and number
    // "8", which becomes a FIFO complex average of 8. "power:4:2" leaves "4:2", which WholeLong
    // rejects because of the trailing text.
    const std::size_t colon = v.find(':');
    if (colon == std::string::npos)
        return complaint;
    const std::string kind = v.substr(0, colon);
    const std::string number = v.substr(colon + 1);
    if (kind == "power" || kind == "complex") {
        long n = 0;
        if (!WholeLong(number.c_str(), ZV_AVG_COUNT_MIN, ZV_AVG_COUNT_MAX, n))
            return complaint;
        a.mode = ZV_AVG_FIFO;
        a.kind = kind == "power" ? ZV_AVG_POWER : ZV_AVG_COMPLEX;
        a.count = static_cast<int>(n);
        return {};
    }
    if (kind == "exp") {
        double tau = 0;
        if (!FiniteDouble(number.c_str(), ZV_AVG_TAU_MIN, ZV_AVG_TAU_MAX, tau))
            return complaint;
        a.mode = ZV_AVG_EXP;
        a.tau = tau;
        return {};
    }
    return complaint;
}

// Level in dBFS of a tone whose magnitude is `mag` (2 |X| / sum w), floored at -300.
double LevelDb(double mag)
{
    // The floor keeps log10 away from zero, so an exactly silent bin writes -300 to the CSV
    // instead of -inf.
    return 20.0 * std::log10(std::max(mag, 1e-15));
}
} // namespace

// `value` is read for each recognised option, so it must point to a string for them. optionSeen is
// set only when a recognised option parses successfully.
std::string ParseMeasureOption(const std::string& arg, const char* value, stCliMeasure& m,
                               bool& handled)
{
    handled = true;
    if (arg == "--harmonics") {
        long h = 0;
        if (!WholeLong(value, ZV_HARMONICS_MIN, ZV_HARMONICS_MAX, h))
            return "--harmonics must be a whole number from 2 to 20, not " + Quoted(value);
        m.measure.harmonics = static_cast<int>(h);
    } else if (arg == "--band") {
        const std::string v = value;
        const std::size_t comma = v.find(',');
        double lo = 0, hi = 0;
        // Needs a comma, two finite numbers within 0 to 1e7, and HI strictly above LO. For
        // example, "20,20000" passes, while "100,100" and "20000" fail.
        if (comma == std::string::npos
            || !FiniteDouble(v.substr(0, comma).c_str(), 0.0, 1e7, lo)
            || !FiniteDouble(v.substr(comma + 1).c_str(), 0.0, 1e7, hi) || !(hi > lo))
            return "--band must be LO,HI in Hz with 0 <= LO < HI, not " + Quoted(value);
        m.measure.bandLo = lo;
        m.measure.bandHi = hi;
    } else if (arg == "--weighting") {
        // A negative result marks a name that WeightingFromName does not know.
        const int w = WeightingFromName(value);
        if (w < 0)
            return "--weighting must be Z, A or C, not " + Quoted(value);
        m.measure.weighting = w;
    } else if (arg == "--average") {
        const std::string bad = ParseAverage(value, m);
        if (!bad.empty())
            return bad;
    } else if (arg == "--blocks") {
        long n = 0;
        if (!WholeLong(value, 1, kMaxBlocks, n))
            return "--blocks must be a whole number from 1 to 65536, not " + Quoted(value);
        // A non-zero count here later sets how many frames are read, taking precedence over the
        // averaging's own count.
        m.blocks = n;
    } else {
        handled = false;
        return {};
    }
    m.optionSeen = true;
    return {};
}

namespace {
// Steady blocks of the whole file: a block is steady when it was measured, its
// THD+N is within kSteadyThdn dB of the best block's and its level within
// kSteadyLevel dB of that block's. The first and the last steady block bound
// the stretch that is averaged.
constexpr double kSteadyThdn = 3.0;
constexpr double kSteadyLevel = 0.5;

// The stretch [first, last) of steady blocks of one channel (first == last
// when there is none).
void SteadyStretch(const std::vector<double>& values, int channels, int c, long long blocks,
                   std::size_t n, long long point, double rate, const stMeasureSettings& s,
                   long long& first, long long& last)
{
    // A separate CSAMeasure measures each block on its own, without averaging, so that the blocks
    // can be compared with one another.
    CSAMeasure meter;
    std::vector<double> block(n);
    std::vector<stMeasureResult> results(static_cast<std::size_t>(blocks));
    long long best = -1;
    for (long long b = 0; b < blocks; ++b) {
        // Samples are interleaved. Block b of channel c starts at frame b*point, and consecutive
        // samples of the channel are `channels` values apart.
        const double* src = values.data() + static_cast<std::size_t>(b * point) * channels + c;
        for (std::size_t i = 0; i < n; ++i)
            block[i] = src[i * static_cast<std::size_t>(channels)];
        auto& r = results[static_cast<std::size_t>(b)];
        r = meter.MeasureFigures(block.data(), n, rate, s);
        // The best block is the valid one with the lowest THD+N. When two blocks tie, the earlier
        // one stays the best.
        if (r.valid && (best < 0 || r.thdn_db < results[static_cast<std::size_t>(best)].thdn_db))
            best = b;
    }
    first = last = 0;
    // With no valid block, first == last == 0, and the caller falls back to all blocks.
    if (best < 0)
        return;
    const stMeasureResult& ref = results[static_cast<std::size_t>(best)];
    auto steady = [&](long long b) {
        const stMeasureResult& r = results[static_cast<std::size_t>(b)];
        return r.valid && r.thdn_db <= ref.thdn_db + kSteadyThdn
            && std::fabs(r.level_dbfs - ref.level_dbfs) <= kSteadyLevel;
    };
    first = 0;
    // Both loops stop because the best block is always steady against itself, so first <= best <
    // last. Non-steady blocks between first and last stay in the stretch. Example with THD+N -80,
    // -90, -88, -70 dB at equal levels: block 1 is best, block 2 is within 3 dB, so first=1 and
    // last=3.
    while (!steady(first))
        ++first;
    last = blocks;
    while (!steady(last - 1))
        --last;
}
} // namespace

int RunSpectrumMeasure(const char* input, double start, const stSpectrumPara& para,
                       const stCliMeasure& m, const char* csv)
{
    const long long point = para.nPoint;
    stAverageSettings avg = m.average;
    const bool averaging = avg.mode != ZV_AVG_OFF || avg.peakHold || avg.minHold;
    // Without averaging and without --blocks, the steady part of the whole
    // file is measured (a power average of its blocks).
    const bool steadyPart = !averaging && m.blocks == 0;
    long long frames = 0;
    bool wholeFile = false;
    // The frames to read are always whole blocks. For example, with point 4096 the default is
    // 8388608/4096*4096 = 8388608 frames, or 2048 blocks. A point longer than kDefaultFrames still
    // reads one block.
    if (m.blocks > 0)
        frames = m.blocks * point;
    else if (avg.mode == ZV_AVG_FIFO)
        frames = avg.count * point;
    else {
        frames = std::max(point, kDefaultFrames / point * point);
        wholeFile = true;
    }
    // For example, 65536 blocks of 4096 points is 268435456 frames, above the 134217728 limit, so
    // the command ends with status 2.
    if (frames > kMaxFrames) {
        std::fprintf(stderr, "corvanta-cli: --blocks times --point must not exceed %lld sample "
                             "frames\n", kMaxFrames);
        return 2;
    }
    // A single requested block (--blocks 1) keeps the averaging off.
    if (!averaging && (m.blocks > 1 || steadyPart)) {
        // Several blocks without an averaging asked for: their power average.
        avg.mode = ZV_AVG_INFINITE;
        avg.kind = ZV_AVG_POWER;
    }
    stWavRequest r;
    r.path = input;
    r.startSeconds = start;
    r.requireFrames = true;
    r.count = [frames](int) { return frames; };
    stWavSamples w;
    const std::string unreadable = ReadWavSamples(r, w);
    if (!unreadable.empty()) {
        std::fprintf(stderr, "corvanta-cli: %s\n", unreadable.c_str());
        return 1;
    }
    // The number of frames read per channel. max avoids dividing by zero channels.
    const auto got = static_cast<long long>(w.values.size()) / std::max(w.channels, 1);
    long long blocks = got / point;
    std::size_t n = static_cast<std::size_t>(point);
    // For example, 3000 frames against a point of 4096 gives n = 2^11 = 2048 and one block. A
    // single frame gives n = 0, which is reported as an error below.
    if (blocks == 0) {
        // Less than one block: the largest power of two there is, as the
        // analyzer would take it.
        n = got >= 2 ? std::size_t(1) << static_cast<int>(std::floor(std::log2(static_cast<double>(got)))) : 0;
        blocks = n ? 1 : 0;
    }
    if (blocks == 0) {
        std::fprintf(stderr, "corvanta-cli: '%s' has no sample frames from %g s on\n", input, start);
        return 1;
    }
    const long long wanted = frames / point;
    // This is only a warning: the measurement goes on with the blocks there are. It is skipped in
    // whole-file mode, where a shorter file is expected.
    if (!wholeFile && blocks < wanted)
        std::fprintf(stderr, "corvanta-cli: '%s' holds %lld of the %lld blocks asked for from %g s "
                             "on; measuring those\n",
                     input, blocks, wanted, start);

    const double rate = w.rate;
    const double seconds = static_cast<double>(n) / rate;
    const std::size_t half = n / 2;
    const int window = para.byWindow;
    // The frame where reading began. It is used to report absolute positions of bad samples.
    const long long startFrame = static_cast<long long>(std::floor(start * rate));
    // The display's window and the sum of its entries (2 |X| / sum w is the
    // amplitude of a tone centred in its bin).
    const double* table = WindowTable(window, static_cast<int>(n));
    double windowSum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        windowSum += table ? table[i] : 1.0;

    // Per-channel state. The meter accumulates over the channel's blocks, and mag receives each
    // measured block's magnitudes before they are passed to TakeMagnitudes.
    struct Channel {
        CSAMeter meter;
        std::vector<double> block, mag;
        stMeasureResult result;
        long long used = 0, skipped = 0;
    };
    std::vector<Channel> channels(static_cast<std::size_t>(w.channels));
    std::vector<double> re(n), im(n), windowed(n);
    int measured = 0;
    try {
        for (int c = 0; c < w.channels; ++c) {
            Channel& ch = channels[static_cast<std::size_t>(c)];
            ch.meter.Configure(avg, m.measure, true);
            ch.block.resize(n);
            ch.mag.assign(half, 0.0);
            long long first = 0, last = blocks;
            // The steady search only runs when there is more than one block. A single block is
            // always measured.
            if (steadyPart && blocks > 1)
                SteadyStretch(w.values, w.channels, c, blocks, n, point, rate, m.measure, first, last);
            if (first == last) {
                // Nothing steady: every block, so that the reason is the block's own.
                first = 0;
                last = blocks;
            }
            std::string badSample;
            // Every block is looked at for unmeasurable samples (counted even
            // outside the steady stretch); those of the stretch are measured.
            for (long long b = 0; b < blocks; ++b) {
                const double* src = w.values.data() + static_cast<std::size_t>(b * point) * w.channels + c;
                for (std::size_t i = 0; i < n; ++i)
                    ch.block[i] = src[i * static_cast<std::size_t>(w.channels)];
                // A return value of n means every sample in the block can be measured.
                const std::size_t bad = FirstUnmeasurableSample(ch.block.data(), n);
                if (bad < n) {
                    // Never averaged: counted, and the first one named.
                    ++ch.skipped;
                    if (badSample.empty()) {
                        // For example, a start of 1.5 s at 48 kHz gives startFrame 72000. A bad
                        // sample at offset 10 of block 2 with point 4096 is then frame 72000 +
                        // 8192 + 10 = 80202.
                        const long long at = startFrame + b * point + static_cast<long long>(bad);
                        char text[160];
                        std::snprintf(text, sizeof text, "sample frame %lld (%.6f s) is %s", at,
                                      static_cast<double>(at) / rate,
                                      std::isfinite(ch.block[bad]) ? "out of range" : "not finite");
                        badSample = text;
                    }
                    continue;
                }
                // Blocks outside the stretch are counted neither as used nor as skipped.
                if (b < first || b >= last)
                    continue;
                ++ch.used;
                // The meter takes the raw block first. The window is then applied to a copy,
                // because ApplyWindow works in place.
                ch.meter.TakeBlock(ch.block.data(), n, rate, seconds, 1.0);
                std::copy(ch.block.begin(), ch.block.end(), windowed.begin());
                ApplyWindow(windowed.data(), static_cast<int>(n), window);
                fft_double(static_cast<unsigned>(n), 0, windowed.data(), nullptr, re.data(), im.data());
                for (std::size_t k = 0; k < half; ++k)
                    ch.mag[k] = 2.0 * std::hypot(re[k], im[k]) / windowSum;
                ch.meter.TakeMagnitudes(ch.mag.data(), half, seconds);
            }
            ch.result = ch.meter.Result();
            // No block was measured, so the result carries only the first bad sample's description
            // as its problem.
            if (ch.used == 0) {
                ch.result = stMeasureResult();
                ch.result.problem = badSample;
            } else if (ch.skipped > 0) {
                std::fprintf(stderr, "corvanta-cli: channel %d: %lld block%s skipped: %s\n", c,
                             ch.skipped, ch.skipped == 1 ? "" : "s", badSample.c_str());
            }
            std::printf("channel=%d", c);
            if (ch.result.valid) {
                const stMeasureResult& v = ch.result;
                std::printf(" f0=%.10g level_dbfs=%.10g thd_db=%.10g thd_pct=%.10g thdn_db=%.10g "
                            "thdn_pct=%.10g sinad_db=%.10g snr_db=%.10g enob=%.10g noise_dbfs=%.10g",
                            v.f0, v.level_dbfs, v.thd_db, v.thd_pct, v.thdn_db, v.thdn_pct,
                            v.sinad_db, v.snr_db, v.enob, v.noise_dbfs);
                ++measured;
            } else {
                // The same keys are printed with empty values, so every line has the same fields.
                std::printf(" f0= level_dbfs= thd_db= thd_pct= thdn_db= thdn_pct= sinad_db= "
                            "snr_db= enob= noise_dbfs=");
                std::fprintf(stderr, "corvanta-cli: channel %d: %s\n", c, ch.result.problem.c_str());
            }
            std::printf(" blocks=%lld skipped_blocks=%lld\n", ch.used, ch.skipped);
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "corvanta-cli: not enough memory for %lld blocks of %zu samples\n",
                     blocks, n);
        return 1;
    }
    // Flushed so that the result lines come out before any CSV complaint on stderr.
    std::fflush(stdout);
    if (measured == 0)
        return 1;   // no CSV of a failed measurement

    if (csv) {
        // The displayed series (averaged when averaging is on) and the holds,
        // each bin as the level in dBFS of a tone centred in it; the columns of
        // every analyzer CSV, x in Hz.
        CExportFile f(QString::fromLocal8Bit(csv));
        f.Line("channel,series,index,x,value");
        // Because avg may have been switched to an infinite power average above, steady-part and
        // multi-block runs label their series "average".
        const bool averaged = avg.mode != ZV_AVG_OFF;
        for (int c = 0; c < w.channels; ++c) {
            const Channel& ch = channels[static_cast<std::size_t>(c)];
            // Null series (no hold kept) are left out. The loop stops writing once the file
            // reports an error.
            auto write = [&](const char* name, const double* v) {
                if (!v)
                    return;
                for (std::size_t k = 0; k < half && f.Ok(); ++k) {
                    f.Integer(c).Text(name).Integer(static_cast<long long>(k));
                    // The bin's centre frequency. For example, bin 100 at 48000 Hz with n = 4096
                    // is 1171.875 Hz.
                    f.Frequency(static_cast<double>(k) * rate / static_cast<double>(n));
                    f.Value(LevelDb(v[k])).EndRow();
                }
            };
            write(averaged ? "average" : "block", ch.mag.data());
            write("peak", ch.meter.PeakMagnitudes());
            write("min", ch.meter.MinMagnitudes());
        }
        // Write errors surface here, and the exit status becomes 1.
        if (!f.Commit()) {
            std::fprintf(stderr, "corvanta-cli: %s\n", f.Error().toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
