// An output seam that keeps what an analysis hands over: the command-line tool
// prints it, tests inspect it. Behaves like the layers: clearing a channel's
// layer drops its series, clearing channel 0 also empties the readout strip.
#pragma once
#include "SAOutput.h"

#include <vector>

class CSARecorder : public CSAOutput {
public:
    struct Series {
        int channel;
        int modeBits;
        int colourIndex;
        std::vector<double> values;
    };
    struct Readout {
        int channel;
        int type;
        double values[3];
    };

    void ClearLayer(int channel) override;
    void PlotSeries(int channel, const double* series, int count, int modeBits,
                    int colourIndex) override;
    void ShowReadout(int channel, int type, double a, double b, double c) override;

    // The series of a channel in plotting order.
    std::vector<const Series*> SeriesOf(int channel) const;
    // The readout of a channel, null when it has none.
    const Readout* ReadoutOf(int channel) const;

    std::vector<Series> series;
    std::vector<Readout> readouts;
    int clears = 0;
};
