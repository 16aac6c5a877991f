/*
 * Keeps what the analysis hands to CSAOutput in plain lists: a count of clears, each plotted
 * series and each readout. A command-line run can look these up by channel afterwards. Each series
 * is copied because the interface makes it valid only during the call.
 */
#include "SARecorder.h"

#include <algorithm>

void CSARecorder::ClearLayer(int channel)
{
    ++clears;
    std::erase_if(series, [channel](const Series& s) { return s.channel == channel; });
    // Channel 0 clears every readout, matching the readout strip that belongs to channel 0.
    if (channel == 0)
        readouts.clear();
    else
        std::erase_if(readouts, [channel](const Readout& r) { return r.channel == channel; });
}

void CSARecorder::PlotSeries(int channel, const double* values, int count, int modeBits,
                             int colourIndex)
{
    // A negative count records an empty series.
    series.push_back({channel, modeBits, colourIndex,
                      std::vector<double>(values, values + std::max(count, 0))});
}

void CSARecorder::ShowReadout(int channel, int type, double a, double b, double c)
{
    // Each channel keeps at most one readout: a new one replaces the old.
    std::erase_if(readouts, [channel](const Readout& r) { return r.channel == channel; });
    readouts.push_back({channel, type, {a, b, c}});
}

std::vector<const CSARecorder::Series*> CSARecorder::SeriesOf(int channel) const
{
    std::vector<const Series*> out;
    for (const Series& s : series) {
        if (s.channel == channel)
            out.push_back(&s);
    }
    return out;
}

const CSARecorder::Readout* CSARecorder::ReadoutOf(int channel) const
{
    for (const Readout& r : readouts) {
        if (r.channel == channel)
            return &r;
    }
    return nullptr;
}
