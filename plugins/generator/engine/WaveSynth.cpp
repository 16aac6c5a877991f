/*
 * Checks generator settings and turns them into sample streams. CheckWaveSettings clamps or
 * replaces each value. CWaveSynth derives per-channel integer positions, steps, amplitudes, noise
 * states and sine vectors from the checked settings. The constructor and Reset build that state
 * from scratch, while SetSettings rescales positions to a new rate and restarts only channels
 * whose phase or type changed. ChannelValues computes one channel's normalised values,
 * GenerateValues interleaves the channels, and Generate quantises them block by block to
 * little-endian bytes.
 */
#include "WaveSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Starting states of the channel A and B noise generators; Reset copies them back, so each reset
// repeats the same noise.
constexpr std::uint64_t kNoiseSeed[2] = {0x5A17C0DE2011ULL, 0x0B0E5EED2026ULL};

// Formats up to two doubles into a 200-character buffer, and snprintf truncates a longer message
// rather than overrunning it. Integer fields are passed in as double and printed with %.0f.
std::string Format(const char* fmt, double a, double b = 0.0)
{
    char text[200];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// Uniform value in [-1, 1) from the top 53 bits of a 64-bit congruential step.
double NoiseStep(std::uint64_t& state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // state >> 11 leaves 0 to 2^53 - 1, which a double holds exactly; times 2 / 2^53 gives 0 to
    // just under 2, and subtracting 1 gives the half-open range.
    return static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

// fmod keeps the sign, so -90 gives -90 and then 270. The last test catches a tiny negative such
// as -1e-20, where adding 360 rounds to exactly 360.0.
double Wrap360(double deg)
{
    double d = std::fmod(deg, 360.0);
    if (d < 0)
        d += 360.0;
    return d >= 360.0 ? 0.0 : d;
}

} // namespace

// Built once, on first call, as a function-local static. The rate message in CheckWaveSettings
// lists the same values in the same order.
const std::vector<std::uint32_t>& GeneratorRates()
{
    static const std::vector<std::uint32_t> rates = {192000, 96000, 88200, 64000, 48000, 44100,
                                                     32000, 22050, 16000, 11025, 8000, 6000};
    return rates;
}

// Works on a copy, so the caller's settings stay untouched. Refused values are appended to
// check.errors and replaced by the default of a freshly constructed stWaveSettings; clamped values
// go to check.notes. The rate is settled first because the Nyquist limit below depends on it.
stWaveSettings CheckWaveSettings(const stWaveSettings& in, stWaveCheck& check)
{
    const stWaveSettings def;
    stWaveSettings s = in;
    const auto& rates = GeneratorRates();
    if (std::find(rates.begin(), rates.end(), s.dwRate) == rates.end()) {
        check.errors.push_back(Format("sample rate %.0f Hz is not offered (192000, 96000, 88200, 64000, 48000, "
                                      "44100, 32000, 22050, 16000, 11025, 8000 or 6000)", s.dwRate));
        s.dwRate = def.dwRate;
    }
    if (s.wBits != 8 && s.wBits != 16 && s.wBits != 24) {
        check.errors.push_back(Format("%.0f bits per sample: only 8, 16 or 24", s.wBits));
        s.wBits = def.wBits;
    }
    if (s.wChannels != 1 && s.wChannels != 2) {
        check.errors.push_back(Format("%.0f channels: only 1 or 2", s.wChannels));
        s.wChannels = def.wChannels;
    }
    if (!std::isfinite(s.dCalibration)) {
        check.errors.push_back("the calibration is not a number");
        s.dCalibration = def.dCalibration;
    }
    // Uses the rate after any replacement; for example, 48000 Hz gives a limit of 24000 Hz.
    const double nyquist = s.dwRate / 2.0;
    for (int c = 0; c < 2; ++c) {
        stWaveChannel& ch = s.channel[c];
        const char name = static_cast<char>('A' + c);
        // Channel B's values are brought into range too, but spoken of only when it plays.
        const bool bUsed = c < s.wChannels;
        auto err = [&](const std::string& what) {
            if (bUsed)
                check.errors.push_back(std::string("channel ") + name + ": " + what);
        };
        auto note = [&](const std::string& what) {
            if (bUsed)
                check.notes.push_back(std::string("channel ") + name + ": " + what);
        };
        // wType is unsigned, so this single test catches every unknown value.
        if (ch.wType > ZV_WAVE_NOISE) {
            err(Format("unknown wave type %.0f (0 off, 1 sine, 2 square, 3 triangle, 4 sawtooth, 5 noise)", ch.wType));
            ch.wType = ZV_WAVE_OFF;
        }
        // The refusal runs before the Nyquist clamp, so the clamp always sees a finite,
        // non-negative value.
        if (!std::isfinite(ch.dFrequency) || ch.dFrequency < 0) {
            err(std::isfinite(ch.dFrequency) ? Format("negative frequency %g Hz", ch.dFrequency)
                                             : std::string("the frequency is not a number"));
            ch.dFrequency = def.channel[c].dFrequency;
        }
        if (ch.dFrequency > nyquist) {
            note(Format("frequency %g Hz is above half the sample rate; %g Hz is used", ch.dFrequency, nyquist));
            ch.dFrequency = nyquist;
        }
        // A refused amplitude becomes 0, which silences the channel instead of restoring the
        // default of 1.
        if (!std::isfinite(ch.dAmplitude) || ch.dAmplitude < 0) {
            err(std::isfinite(ch.dAmplitude) ? Format("negative amplitude %g", ch.dAmplitude)
                                             : std::string("the amplitude is not a number"));
            ch.dAmplitude = 0.0;
        }
        if (ch.dAmplitude > 1.0) {
            note(Format("amplitude %g is above full scale; 1 is used", ch.dAmplitude));
            ch.dAmplitude = 1.0;
        }
        // The finiteness test must come first because a NaN fails both range comparisons. For
        // example, 1.3 is clamped to 1 with a note.
        if (!std::isfinite(ch.dDuty)) {
            err("the duty cycle is not a number");
            ch.dDuty = def.channel[c].dDuty;
        } else if (ch.dDuty < 0.0 || ch.dDuty > 1.0) {
            const double d = std::clamp(ch.dDuty, 0.0, 1.0);
            note(Format("duty cycle %g is outside 0 to 1; %g is used", ch.dDuty, d));
            ch.dDuty = d;
        }
        if (!std::isfinite(ch.dPhase)) {
            err("the phase is not a number");
            ch.dPhase = 0.0;
        }
        // Every phase is wrapped silently, so 450 becomes 90 and -90 becomes 270 without a note.
        ch.dPhase = Wrap360(ch.dPhase);
    }
    return s;
}

// channel must be 0 or 1. For example, -6 dB scales by about 0.501, so amplitude 1 becomes 0.501;
// +6 dB with amplitude 0.8 gives about 1.596, which is cut to 1.
double EffectiveAmplitude(const stWaveSettings& s, int channel)
{
    const double a = s.channel[channel].dAmplitude * std::pow(10.0, s.dCalibration / 20.0);
    return std::min(a, 1.0);
}

// The check is discarded here. Reset must follow the assignment because it derives all stream
// state from m_settings.
CWaveSynth::CWaveSynth(const stWaveSettings& settings)
{
    stWaveCheck check;
    m_settings = CheckWaveSettings(settings, check);
    Reset();
}

// For example, 90 degrees at 44100 Hz gives 0.25 of 44,100,000, which is 11,025,000. The modulo
// maps a phase that rounds up to a full period back to 0. Zeroing the count makes the sine retake
// its vector at the next sample.
void CWaveSynth::Restart(int c)
{
    const double phase = m_settings.channel[c].dPhase / 360.0;
    m_pos[c] = static_cast<std::uint64_t>(std::llround(phase * static_cast<double>(m_period))) % m_period;
    m_count[c] = 0;
}

void CWaveSynth::Reset()
{
    // m_period is set first because Restart reads it. At 44100 Hz the period is 44,100,000 units.
    // A 1000 Hz step is 1,000,000 units, so one cycle lasts 44.1 samples.
    m_period = std::uint64_t(m_settings.dwRate) * 1000;
    for (int c = 0; c < 2; ++c) {
        Restart(c);
        m_step[c] = static_cast<std::uint64_t>(std::llround(m_settings.channel[c].dFrequency * 1000.0));
        m_amp[c] = EffectiveAmplitude(m_settings, c);
        m_noise[c] = kNoiseSeed[c];
    }
}

// The old settings are kept so that the second loop can tell which channels changed phase or type.
stWaveCheck CWaveSynth::SetSettings(const stWaveSettings& settings)
{
    stWaveCheck check;
    const stWaveSettings old = m_settings;
    m_settings = CheckWaveSettings(settings, check);
    const std::uint64_t period = std::uint64_t(m_settings.dwRate) * 1000;
    for (int c = 0; c < 2; ++c) {
        const stWaveChannel& b = m_settings.channel[c];
        // This runs while m_period still holds the old period; it is updated only after the loop.
        if (period != m_period) {
            // Same place in the period at the new rate.
            const double p = static_cast<double>(m_pos[c]) / static_cast<double>(m_period);
            // For example, halfway through 44,100,000 at 44100 Hz, a switch to 48000 Hz gives
            // 24,000,000. The fraction is truncated, and the modulo keeps the result below the
            // period.
            m_pos[c] = static_cast<std::uint64_t>(p * static_cast<double>(period)) % period;
        }
        m_step[c] = static_cast<std::uint64_t>(std::llround(b.dFrequency * 1000.0));
        m_amp[c] = EffectiveAmplitude(m_settings, c);
        // Needed because the step and position may have changed, and the stored vector belongs to
        // the old ones.
        m_count[c] = 0;   // the sine takes its vector afresh
    }
    m_period = period;
    for (int c = 0; c < 2; ++c) {
        const stWaveChannel &a = old.channel[c], &b = m_settings.channel[c];
        // Restart runs after m_period is updated, so the phase lands in the new period. A channel
        // whose only change is frequency keeps its rescaled position.
        if (a.dPhase != b.dPhase || a.wType != b.wType)
            Restart(c);
    }
    return check;
}

// One channel's next n values, written every stride doubles. The sine turns a
// unit vector by the step angle and takes it afresh from the exact position at
// every 64th sample since the channel's start, so the values depend only on the
// sample's place in the stream, never on how the stream is cut into blocks.
void CWaveSynth::ChannelValues(int c, double* pOut, std::size_t stride, std::size_t n)
{
    const stWaveChannel& ch = m_settings.channel[c];
    const double a = m_amp[c], inv = 1.0 / static_cast<double>(m_period);
    const std::uint64_t period = m_period, step = m_step[c];
    std::uint64_t pos = m_pos[c];
    auto advance = [&] {
        pos += step;
        if (pos >= period)
            pos -= period;   // the step is at most half a period
    };
    switch (ch.wType) {
    case ZV_WAVE_SINE: {
        // The angle turned per sample, 2 pi step / period; for example, 1000 Hz at 44100 Hz gives
        // 2 pi / 44.1 radians.
        const double turn = 2.0 * std::numbers::pi * static_cast<double>(step) * inv;
        const double cd = std::cos(turn), sd = std::sin(turn);
        double sv = m_sin[c], cv = m_cos[c];
        std::uint64_t count = m_count[c];
        for (std::size_t i = 0; i < n; ++i, pOut += stride, ++count) {
            // count runs from the channel's restart, not from this call, so retakes fall on the
            // same samples for any block size. The retake also stops rounding error in the
            // rotation from accumulating.
            if (count % 64 == 0) {
                const double angle = 2.0 * std::numbers::pi * static_cast<double>(pos) * inv;
                sv = std::sin(angle);
                cv = std::cos(angle);
            }
            *pOut = a * sv;
            // Angle-addition step: sin(x + d) = sin x cos d + cos x sin d, and cos(x + d) = cos x
            // cos d - sin x sin d.
            const double s2 = sv * cd + cv * sd;
            cv = cv * cd - sv * sd;
            sv = s2;
            advance();
        }
        // The vector and count are saved so the next block continues the same rotation.
        m_sin[c] = sv;
        m_cos[c] = cv;
        m_count[c] = count;
        break;
    }
    case ZV_WAVE_SQUARE: {
        // Duty 0.5 at 44100 Hz puts the edge at 22,050,000. Duty 0 gives an edge of 0, so the
        // output is always -A. Duty 1 gives an edge equal to the period, so pos is always below it
        // and the output is always +A.
        const auto edge = static_cast<std::uint64_t>(std::llround(ch.dDuty * static_cast<double>(period)));
        for (std::size_t i = 0; i < n; ++i, pOut += stride) {
            *pOut = pos < edge ? a : -a;
            advance();
        }
        break;
    }
    case ZV_WAVE_TRIANGLE:
        for (std::size_t i = 0; i < n; ++i, pOut += stride) {
            const double p = static_cast<double>(pos) * inv;
            *pOut = a * (p < 0.25 ? 4.0 * p : (p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0));
            advance();
        }
        break;
    case ZV_WAVE_SAWTOOTH:
        for (std::size_t i = 0; i < n; ++i, pOut += stride) {
            const double p = static_cast<double>(pos) * inv;
            *pOut = a * (p < 0.5 ? 2.0 * p : 2.0 * p - 2.0);
            advance();
        }
        break;
    case ZV_WAVE_NOISE:
        // The noise ignores the frequency. pos is not advanced here, while the noise state moves
        // one step per sample.
        for (std::size_t i = 0; i < n; ++i, pOut += stride)
            *pOut = a * NoiseStep(m_noise[c]);
        break;
    default:
        // Covers ZV_WAVE_OFF; pos stays where it is.
        for (std::size_t i = 0; i < n; ++i, pOut += stride)
            *pOut = 0.0;
        break;
    }
    m_pos[c] = pos;
}

void CWaveSynth::GenerateValues(double* pOut, std::size_t nFrames)
{
    // wChannels is 1 or 2 after checking. In stereo, channel A fills indices 0, 2, 4 and so on,
    // and B fills 1, 3, 5.
    const int nc = m_settings.wChannels;
    for (int c = 0; c < nc; ++c)
        ChannelValues(c, pOut + c, static_cast<std::size_t>(nc), nFrames);
}

namespace {
// Rounds half away from zero, like lround, without the library call.
inline long RoundHalfAway(double x)
{
    // For example, 2.5 gives 3, -2.5 gives -3 and 2.4 gives 2. Adding 0.5 and then truncating
    // toward zero does the rounding.
    return x >= 0.0 ? static_cast<long>(x + 0.5) : -static_cast<long>(0.5 - x);
}
} // namespace

void CWaveSynth::Generate(std::uint8_t* pOut, std::size_t nFrames)
{
    const std::size_t nc = m_settings.wChannels;
    double values[512];
    // Mono takes 512 frames per pass and stereo 256, so the 512-value buffer is filled exactly.
    // When nFrames is 0, nothing is written.
    const std::size_t chunk = 512 / nc;
    const bool b8 = m_settings.wBits == 8;
    const bool b24 = m_settings.wBits == 24;
    for (std::size_t done = 0; done < nFrames;) {
        const std::size_t n = std::min(chunk, nFrames - done);
        GenerateValues(values, n);
        const std::size_t count = n * nc;
        // The 8-bit mapping sends +1 to 255, 0 to 128 and -1 to 1.
        if (b8) {
            for (std::size_t i = 0; i < count; ++i)
                *pOut++ = static_cast<std::uint8_t>(std::clamp(128L + RoundHalfAway(values[i] * 127.0), 0L, 255L));
        } else if (b24) {
            // Packed in three bytes, low byte first.
            for (std::size_t i = 0; i < count; ++i) {
                // +1 becomes 8388607, and -1 becomes -8388607. The int32 cast keeps two's
                // complement, so -1 is written as bytes FF FF FF.
                const long v = std::clamp(RoundHalfAway(values[i] * 8388607.0), -8388608L, 8388607L);
                const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
                *pOut++ = static_cast<std::uint8_t>(u & 0xFF);
                *pOut++ = static_cast<std::uint8_t>((u >> 8) & 0xFF);
                *pOut++ = static_cast<std::uint8_t>((u >> 16) & 0xFF);
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                // +1 becomes 32767, written as FF then 7F; -1 becomes -32767.
                const long v = std::clamp(RoundHalfAway(values[i] * 32767.0), -32768L, 32767L);
                const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
                *pOut++ = static_cast<std::uint8_t>(u & 0xFF);
                *pOut++ = static_cast<std::uint8_t>(u >> 8);
            }
        }
        done += n;
    }
}

std::size_t CWaveSynth::FramesInTenth(std::uint32_t dwRate, std::uint64_t k)
{
    // For example, at 11025 Hz block 0 gives 1102 - 0 = 1102 and block 1 gives 2205 - 1102 = 1103.
    // Blocks 0 to 9 telescope to 11025 - 0. The products are computed in 64 bits.
    return static_cast<std::size_t>((k + 1) * dwRate / 10 - k * dwRate / 10);
}
