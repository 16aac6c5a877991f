// The signal generator's arithmetic: per channel a wave type, frequency, peak
// amplitude, duty cycle and starting phase; the stream's rate, resolution and
// channel count; a calibration in dB. Produces interleaved PCM in the frame
// layout (channel A first; 8-bit unsigned with 128 as zero, 16-bit signed).
//
// Every periodic wave is a function of the position p within its period
// (0 <= p < 1); phase 0 puts p = 0 at the first sample:
//   sine      A sin(2 pi p)
//   square    +A while p < duty, -A after
//   triangle  rises from 0 through +A at p = 1/4 and -A at p = 3/4 (in step with the sine)
//   sawtooth  rises from 0 at p = 0 to +A just before p = 1/2, jumps to -A, rises to 0
//   noise     uniform in [-A, A) from a per-channel generator with a fixed seed
// The position is counted exactly, in thousandths of a hertz-sample (frequency
// resolution 0.001 Hz): one period is rate * 1000 units and each sample steps
// by frequency * 1000, so the phase never drifts however long the stream runs.
// It is carried from one block to the next, so consecutive blocks join without
// a click; Reset starts the stream anew (same noise again).
//
// Not thread-safe: one owner thread per object.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : std::uint16_t {
    ZV_WAVE_OFF = 0,
    ZV_WAVE_SINE = 1,
    ZV_WAVE_SQUARE = 2,
    ZV_WAVE_TRIANGLE = 3,
    ZV_WAVE_SAWTOOTH = 4,
    ZV_WAVE_NOISE = 5,
};

struct stWaveChannel {
    std::uint16_t wType = ZV_WAVE_SINE;
    double dFrequency = 1000.0;   // Hz, 0 to rate / 2
    double dAmplitude = 1.0;      // peak, full-scale units (1.0 = full scale)
    double dDuty = 0.5;           // square only: share of the period at +A, 0 to 1
    double dPhase = 0.0;          // degrees
};

struct stWaveSettings {
    std::uint32_t dwRate = 44100;
    std::uint16_t wBits = 16;
    std::uint16_t wChannels = 2;
    double dCalibration = 0.0;    // dB; amplitude factor 10^(dB/20)
    stWaveChannel channel[2];
};

// The sample rates the capturer offers, highest first.
const std::vector<std::uint32_t>& GeneratorRates();

// What checking settings found: refusals make the settings unusable, notes
// tell what was clamped into range. Messages are plain English sentences.
struct stWaveCheck {
    std::vector<std::string> errors;
    std::vector<std::string> notes;
    bool Ok() const { return errors.empty(); }
};

// Returns the settings brought into range (frequency above rate/2 down to
// rate/2, amplitude above full scale down to 1, duty into 0..1, phase into
// 0..360), and fills check. Refused: an unknown wave type, a rate not in
// GeneratorRates(), bits other than 8/16, channels other than 1/2, a negative
// frequency or amplitude, a value that is not a finite number. A refused value
// is replaced by its default in the result, so the result is always usable.
// Channel B's values are checked alike but reported only with two channels.
stWaveSettings CheckWaveSettings(const stWaveSettings& in, stWaveCheck& check);

// The amplitude a channel is generated with: its own times the calibration
// factor, at most full scale.
double EffectiveAmplitude(const stWaveSettings& s, int channel);

class CWaveSynth {
public:
    // Takes the settings through CheckWaveSettings; the stream starts at its beginning.
    explicit CWaveSynth(const stWaveSettings& settings = {});

    // New settings. Positions carry on where they are unless the phase or the
    // type of a channel changed (that channel restarts at its phase); the
    // noise stream is kept. Returns what the check found.
    stWaveCheck SetSettings(const stWaveSettings& settings);
    const stWaveSettings& Settings() const { return m_settings; }
    // Back to the start of the stream: positions at the phases, noise reseeded.
    void Reset();

    std::size_t BytesPerFrame() const { return std::size_t(m_settings.wChannels) * m_settings.wBits / 8; }
    // Writes nFrames sample frames (one sample per channel each) to pOut, which
    // holds nFrames * BytesPerFrame() bytes.
    void Generate(std::uint8_t* pOut, std::size_t nFrames);
    // The same as normalised values (-1 to 1, before quantising), interleaved.
    void GenerateValues(double* pOut, std::size_t nFrames);

    // Sample frames in block k of a stream cut into tenths of a second: the
    // blocks of one second add up to the rate exactly (11025 Hz gives 1102 and
    // 1103 in turn), so the stream never drifts from the clock.
    static std::size_t FramesInTenth(std::uint32_t dwRate, std::uint64_t k);

private:
    void ChannelValues(int c, double* pOut, std::size_t stride, std::size_t n);

    stWaveSettings m_settings;
    void Restart(int c);

    std::uint64_t m_period = 1;       // units per period: rate * 1000
    std::uint64_t m_pos[2] = {0, 0};  // position within the period, 0 <= pos < m_period
    std::uint64_t m_step[2] = {0, 0}; // frequency * 1000
    double m_amp[2] = {0.0, 0.0};
    std::uint64_t m_noise[2] = {0, 0};
    double m_sin[2] = {0.0, 0.0};     // sine: the turning unit vector
    double m_cos[2] = {1.0, 1.0};
    std::uint64_t m_count[2] = {0, 0};   // sine: samples since the channel's start
};
