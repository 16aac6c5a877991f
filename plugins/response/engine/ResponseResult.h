// One measured channel's result: the readouts, the table over frequency and the
// impulse response around its peak. Plain values; the text form keeps the last
// result across restarts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One row of the table: an exciting frequency on the 1/48-octave grid.
struct stResponsePoint {
    double dFrequency = 0;
    double dMagnitudeDb = 0;   // against the reference (0 dB = unchanged)
    double dPhaseDeg = 0;      // after removing the delay, -180 to 180
    double dGroupDelayMs = 0;  // of that phase (the delay removed)
    double dThdDb = 0;         // H2..H5 together; NaN where no harmonic lies in the sweep
    double dHarmonicDb[4] = {0, 0, 0, 0};   // H2..H5 against the fundamental's output; NaN where out of reach
};

struct stResponseResult {
    char cChannel = 'A';
    std::uint32_t dwRate = 48000;
    double dF1 = 20, dF2 = 20000;
    int nSmoothing = 0;                    // 1/N octave, 0 = none
    long long llDelaySamples = 0;          // the impulse response's peak
    double dDelayMs = 0;
    // False when the delay is not the device's latency (measured live against
    // the sweep, where the output's and the input's streams are not tied together).
    bool bDelayIsLatency = true;
    double dSnrDb = 0;                     // the peak against the noise of the tail
    double dLevel1kDb = 0;                 // magnitude at 1 kHz (NaN when outside F1..F2)
    std::vector<stResponsePoint> points;
    // The linear impulse response from llImpulseStart (a lag in samples; the
    // peak lies at llDelaySamples) onwards.
    long long llImpulseStart = 0;
    std::vector<float> impulse;
};

// The readout line of the command-line tool: "channel=A delay_samples=... delay_ms=... ir_snr_db=...".
std::string ReadoutLine(const stResponseResult& r);

// Whole results as text and back (for the copy kept across restarts). Parsing
// refuses anything incomplete or garbled and leaves the result untouched.
std::string ResultText(const stResponseResult& r);
bool ParseResultText(const std::string& text, stResponseResult& r);

// Magnitude at a frequency by interpolation over the table (NaN outside it).
double MagnitudeAt(const stResponseResult& r, double frequency);
