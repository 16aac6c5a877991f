// Averaging, holds and measurement figures of one channel's amplitude spectrum,
// between the block and the display.
//
// Per block: TakeBlock with the samples before the window (complex averaging
// replaces them by the average of the blocks, which is the vector average of
// their spectra for one window; the figures are measured here), then, once the
// caller has formed the display's magnitudes, TakeMagnitudes (power averaging of
// |X|^2 in place, then the holds). Power averaging averages the figures' powers
// across blocks too, so the noise figure is steadied but not lowered; complex
// averaging measures the averaged block: each block's fundamental and
// harmonics are first turned to the phase the fundamental had in the first
// block of the average, so a steady tone keeps its level whether or not it is
// locked to the blocks, and the noise under it falls by 10 log10(N) dB.
//
// A block holding a non-finite sample is never averaged nor held: it is
// counted (Skipped) and the figures say where the sample was.
//
// With averaging off and a hold on, the figures' powers are held as well.
// Used by one thread at a time (the display's worker or a command-line run).
#pragma once
#include "SAAverage.h"
#include "SAMeasure.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What a change of resets the averages and holds on its own.
struct stMeterStream {
    std::size_t n = 0;
    int window = -1;
    double rate = 0.0;
    int bits = 0;
    int channels = 0;
    int source = -1;
    int type = -1;
    bool operator==(const stMeterStream&) const = default;
};

class CSAMeter {
public:
    // A change of the averaging or the measurement settings starts afresh.
    void Configure(const stAverageSettings& average, const stMeasureSettings& measure,
                   bool measureOn);
    // Clears averages, holds and figures.
    void Reset();
    // Resets when the stream differs from the last one seen.
    void CheckStream(const stMeterStream& stream);
    // Averaging, a hold or the figures are on.
    bool Active() const;

    // block: n samples before the window; fullScale: the amplitude of a
    // full-scale sine in their scale. seconds: the block's duration (or the
    // interval between blocks), for the exponential weight and the decays.
    // repeat: the same block once more (a redraw): nothing is added, complex
    // averaging puts the present average in place, the figures stay.
    void TakeBlock(double* block, std::size_t n, double rate, double seconds, double fullScale,
                   bool repeat = false);
    // mag: the display's magnitudes (len values); replaced by their power
    // average (power kind), then folded into the holds.
    void TakeMagnitudes(double* mag, std::size_t len, double seconds, bool repeat = false);

    // Held magnitudes (len values), null when that hold is off or empty.
    const double* PeakMagnitudes() const;
    const double* MinMagnitudes() const;
    // The figures after the last block (valid false with a reason otherwise).
    const stMeasureResult& Result() const { return m_result; }
    // Blocks in the display's average (0 with averaging off).
    std::size_t Blocks() const;
    // Blocks refused for a non-finite sample since the last reset.
    std::size_t Skipped() const { return m_skipped; }
    const stAverageSettings& Average() const { return m_avg; }
    const stMeasureSettings& MeasureSettings() const { return m_measure; }
    bool MeasureOn() const { return m_measureOn; }

private:
    stAverageSettings m_avg;
    stMeasureSettings m_measure;
    bool m_measureOn = false;
    bool m_configured = false;
    stMeterStream m_stream;

    CSAMeasure m_meter;
    std::vector<double> m_scaled;
    CSAVectorAverage m_blockAvg;     // complex kind: the samples
    CSAVectorAverage m_powerAvg;     // power kind: |X|^2
    CSAVectorAverage m_figureAvg;    // power kind: the figures' powers
    CSAHold m_peak, m_min, m_figurePeak, m_figureMin;
    std::vector<double> m_power, m_peakMag, m_minMag;
    stMeasureResult m_result;
    double m_phaseRef = 0.0;       // complex kind: the fundamental's phase in the first block
    std::size_t m_skipped = 0;
    bool m_lastSkipped = false;
};
