// The analysis' output seam. CSAChannel::AnalyseFrame hands its results here, on
// the display's worker thread and under the channel's lock; the renderer draws
// them into the channel's layer, the command-line tool records them.
#pragma once

struct stMeasureResult;

// Plotting mode bits of PlotSeries.
enum : int {
    ZV_PLOT_CENTRED = 1,    // the horizontal zoom keeps the middle in the middle
    ZV_PLOT_BIPOLAR = 2,    // zero in the middle of the plot height
    ZV_PLOT_LOGFREQ = 4,    // a logarithmic frequency axis is allowed
    ZV_PLOT_LEVEL = 8,      // the level scale of the vertical-logarithmic "AMS"
    ZV_PLOT_DBFS = 16,      // "AMS" magnitudes against full scale (1: a full-scale sine)
};

class CSAOutput {
public:
    virtual ~CSAOutput() = default;
    // Empties the channel's layer; for channel 0 also the readout strip.
    virtual void ClearLayer(int channel) = 0;
    // One series of count values. colourIndex 0 or 1 picks "crLine1" or
    // "crLine2"; the series is valid only during the call.
    virtual void PlotSeries(int channel, const double* series, int count, int modeBits,
                            int colourIndex) = 0;
    // A series with a weight for each value (a phase with its bins' magnitudes):
    // where a pixel column covers several values it may show the one of largest
    // weight. Outputs that keep or draw nothing of the weights take the series alone.
    virtual void PlotWeighted(int channel, const double* series, const double* weights, int count,
                              int modeBits, int colourIndex)
    {
        PlotSeries(channel, series, count, modeBits, colourIndex);
    }
    // The readout of an analysis type with its numbers (one for "AMS", two for
    // "CCF", "CHF" and "IPR", three for "GAP"; unused ones are 0).
    virtual void ShowReadout(int channel, int type, double a, double b, double c) = 0;

    // Averaging, holds and figures ("AMS"); outputs that do not show them keep
    // these empty defaults.
    // A held series (peak, or minimum when `minimum`), drawn before the trace.
    virtual void PlotHold(int channel, const double* series, int count, int modeBits,
                          int colourIndex, bool minimum)
    {
    }
    // The channel's line of figures: null hides it; a result that is not valid
    // shows its reason. Called at most a few times a second, not every block.
    virtual void ShowFigures(int channel, const stMeasureResult* figures) {}
};
