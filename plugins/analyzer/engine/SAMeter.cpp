/*
 * Implements CSAMeter, which sits between a channel's samples and its display. Configure and
 * CheckStream decide when to start afresh, and Reset clears every average, hold and figure. Each
 * block goes first through TakeBlock, which works on the samples: it refuses unmeasurable blocks,
 * runs complex averaging with rephasing and measures the figures. The same block then goes through
 * TakeMagnitudes, which works on the display's magnitudes: power averaging, then the holds. The
 * two calls share m_lastSkipped, so TakeMagnitudes must follow the TakeBlock of the same block.
 */
#include "SAMeter.h"

#include <algorithm>
#include <cmath>
#include <string>

void CSAMeter::Configure(const stAverageSettings& average, const stMeasureSettings& measure,
                         bool measureOn)
{
    // Settings that are unchanged return early, so a caller may call this on every block without
    // losing its averages. Only a real change reaches Reset.
    const bool same = m_configured && average == m_avg && measureOn == m_measureOn
        && measure.harmonics == m_measure.harmonics && measure.bandLo == m_measure.bandLo
        && measure.bandHi == m_measure.bandHi && measure.weighting == m_measure.weighting;
    if (same)
        return;
    m_avg = average;
    m_measure = measure;
    m_measureOn = measureOn;
    m_configured = true;
    const int mode = m_avg.mode;
    // Only the average of the selected kind runs; the other kind is configured off. With the
    // complex kind, m_powerAvg and m_figureAvg therefore never take a block.
    m_blockAvg.Configure(m_avg.kind == ZV_AVG_COMPLEX ? mode : ZV_AVG_OFF, m_avg.count, m_avg.tau);
    m_powerAvg.Configure(m_avg.kind == ZV_AVG_POWER ? mode : ZV_AVG_OFF, m_avg.count, m_avg.tau);
    m_figureAvg.Configure(m_avg.kind == ZV_AVG_POWER ? mode : ZV_AVG_OFF, m_avg.count, m_avg.tau);
    m_peak.Configure(true, m_avg.peakDecay);
    m_figurePeak.Configure(true, m_avg.peakDecay);
    m_min.Configure(false, m_avg.minDecay);
    m_figureMin.Configure(false, m_avg.minDecay);
    Reset();
}

void CSAMeter::Reset()
{
    m_blockAvg.Reset();
    m_powerAvg.Reset();
    m_figureAvg.Reset();
    m_peak.Reset();
    m_min.Reset();
    m_figurePeak.Reset();
    m_figureMin.Reset();
    m_peakMag.clear();
    m_minMag.clear();
    // The figures go back to their defaults: valid false and an empty problem.
    m_result = stMeasureResult();
    m_skipped = 0;
    m_lastSkipped = false;
}

void CSAMeter::CheckStream(const stMeterStream& stream)
{
    if (stream == m_stream)
        return;
    m_stream = stream;
    Reset();
}

bool CSAMeter::Active() const
{
    return m_avg.mode != ZV_AVG_OFF || m_avg.peakHold || m_avg.minHold || m_measureOn;
}

std::size_t CSAMeter::Blocks() const
{
    // With averaging off this reads 0, even if an average still holds blocks.
    if (m_avg.mode == ZV_AVG_OFF)
        return 0;
    return m_avg.kind == ZV_AVG_COMPLEX ? m_blockAvg.Blocks() : m_powerAvg.Blocks();
}

void CSAMeter::TakeBlock(double* block, std::size_t n, double rate, double seconds,
                         double fullScale, bool repeat)
{
    const bool complexAvg = m_avg.mode != ZV_AVG_OFF && m_avg.kind == ZV_AVG_COMPLEX;
    // A redraw adds nothing. With complex averaging, the present average replaces the block only
    // when its length matches and it holds at least one block; otherwise the block is left as
    // given.
    if (repeat) {
        if (complexAvg && m_blockAvg.Length() == n && m_blockAvg.Blocks() > 0)
            std::copy(m_blockAvg.Data(), m_blockAvg.Data() + n, block);
        return;
    }
    // Cleared first, so that TakeMagnitudes for this block can tell whether the block was refused.
    m_lastSkipped = false;
    if (const std::size_t bad = FirstUnmeasurableSample(block, n); bad < n) {
        // Never averaged or held: one such block would spoil every later one.
        m_lastSkipped = true;
        ++m_skipped;
        m_result = stMeasureResult();
        // A NaN at index 5 gives "sample 5 of the block is not finite"; a finite value beyond the
        // limit gives "out of range".
        m_result.problem = "sample " + std::to_string(bad) + " of the block is "
            + (std::isfinite(block[bad]) ? "out of range" : "not finite");
        return;
    }
    // A non-positive fullScale counts as 1, so the scaling below never divides by zero or flips
    // the sign.
    const double scale = fullScale > 0.0 ? fullScale : 1.0;
    const double* samples = block;
    // Gives the samples in full-scale-1 units. When scale is 1 it returns the block itself;
    // otherwise it returns a copy in m_scaled, so the block stays in the display's scale. Each
    // call rescales the block as it is at that moment.
    auto scaled = [&]() {
        if (scale == 1.0)
            return static_cast<const double*>(block);
        const double k = 1.0 / scale;
        m_scaled.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            m_scaled[i] = block[i] * k;
        return static_cast<const double*>(m_scaled.data());
    };
    if (complexAvg) {
        // The block's fundamental (and its harmonics) turned to the phase the
        // first block of the average had, so that a tone that is not locked to
        // the blocks adds up instead of cancelling; the rest of the block, the
        // noise, is averaged as it came.
        stMeasurePowers p;
        if (m_meter.Measure(scaled(), n, rate, m_measure, p).empty()) {
            const double phase = m_meter.Model().Phase();
            // The reference phase comes from the first block of each average, or from the first
            // block after a change of length. Later blocks are turned by the difference: a
            // reference of 0.3 rad and a block at 1.0 rad give a turn of -0.7 rad.
            if (m_blockAvg.Blocks() == 0 || m_blockAvg.Length() != n)
                m_phaseRef = phase;
            m_meter.Rephase(block, n, m_phaseRef - phase, scale);
        }
        // The block is added even when Measure failed; in that case it goes in unturned.
        const double* avg = m_blockAvg.Add(block, n, seconds);
        std::copy(avg, avg + n, block);
    }
    if (!m_measureOn)
        return;
    // With complex averaging, the block now holds the average, so the figures are measured from
    // the averaged block.
    samples = scaled();
    stMeasurePowers p;
    const std::string problem = m_meter.Measure(samples, n, rate, m_measure, p);
    // A failed measurement replaces the figures and adds nothing to the figure average or holds.
    if (!problem.empty()) {
        m_result = stMeasureResult();
        m_result.problem = problem;
        return;
    }
    double v[stMeasurePowers::kCount];
    p.ToArray(v);
    // With the power kind, all seven powers are averaged as one vector.
    if (m_avg.mode != ZV_AVG_OFF && m_avg.kind == ZV_AVG_POWER) {
        const double* a = m_figureAvg.Add(v, stMeasurePowers::kCount, seconds);
        std::copy(a, a + stMeasurePowers::kCount, v);
    } else if (m_avg.mode == ZV_AVG_OFF && (m_avg.peakHold || m_avg.minHold)) {
        // The frequency is the present one; the powers are held.
        CSAHold& hold = m_avg.peakHold ? m_figurePeak : m_figureMin;
        hold.Add(v + 1, stMeasurePowers::kCount - 1, seconds);
        std::copy(hold.Data(), hold.Data() + stMeasurePowers::kCount - 1, v + 1);
    }
    p.FromArray(v);
    m_result = FiguresFromPowers(p);
}

void CSAMeter::TakeMagnitudes(double* mag, std::size_t len, double seconds, bool repeat)
{
    const bool powerAvg = m_avg.mode != ZV_AVG_OFF && m_avg.kind == ZV_AVG_POWER;
    // With no power averaging and no hold, the magnitudes stay as given.
    if (!powerAvg && !m_avg.peakHold && !m_avg.minHold)
        return;
    // The magnitudes of a refused block stay out of the averages and holds.
    if (!repeat && m_lastSkipped)
        return;
    if (repeat) {
        if (powerAvg && m_powerAvg.Length() == len && m_powerAvg.Blocks() > 0) {
            for (std::size_t i = 0; i < len; ++i)
                mag[i] = std::sqrt(std::max(m_powerAvg.Data()[i], 0.0));
        }
        return;
    }
    // The holds work on powers. After power averaging they fold in the averaged powers, not the
    // block's own.
    m_power.resize(len);
    for (std::size_t i = 0; i < len; ++i)
        m_power[i] = mag[i] * mag[i];
    if (powerAvg) {
        const double* a = m_powerAvg.Add(m_power.data(), len, seconds);
        for (std::size_t i = 0; i < len; ++i) {
            m_power[i] = a[i];
            mag[i] = std::sqrt(std::max(a[i], 0.0));
        }
    }
    auto fold = [&](bool on, CSAHold& hold, std::vector<double>& out) {
        // A hold that is off empties its output, which makes PeakMagnitudes or MinMagnitudes
        // return null.
        if (!on) {
            out.clear();
            return;
        }
        hold.Add(m_power.data(), len, seconds);
        out.resize(len);
        for (std::size_t i = 0; i < len; ++i)
            out[i] = std::sqrt(std::max(hold.Data()[i], 0.0));
    };
    fold(m_avg.peakHold, m_peak, m_peakMag);
    fold(m_avg.minHold, m_min, m_minMag);
}

const double* CSAMeter::PeakMagnitudes() const
{
    // Null before the first block has been folded in, as well as when the hold is off.
    return m_avg.peakHold && !m_peakMag.empty() ? m_peakMag.data() : nullptr;
}

const double* CSAMeter::MinMagnitudes() const
{
    return m_avg.minHold && !m_minMag.empty() ? m_minMag.data() : nullptr;
}
