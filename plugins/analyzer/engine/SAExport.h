// What the analyzer plots, kept for export, and its files: CSV
// "channel,series,index,x,value" (x in Hz, or in ms for "ACF", "CCF" and
// "IPR"; the last column "level_dbfs" for amplitudes against full scale) and, for "AMS" and "GAP", FRD text (frequency, dB, phase in degrees).
//
// The values are the analysis' series as plotted, except that an "AMS" series
// on the level scale of a logarithmic vertical axis is written as the linear
// magnitude again, so the file does not depend on the display's axes.
#pragma once
#include "SAMeasure.h"
#include "SAOutput.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct stSAPlot {
    struct Series {
        int channel = 0;
        std::string name;             // "live", "average", "peak", "min", "gain", ...
        int modeBits = 0;             // ZV_PLOT_* as plotted
        int colourIndex = 0;
        int hold = 0;                 // 0 a trace, 1 a peak hold, 2 a minimum hold
        std::vector<double> values;   // as plotted (see SAExportValue)
        std::vector<double> weights;  // a phase's magnitudes (PlotWeighted), else empty
    };
    struct Readout {
        int channel = 0;
        int type = 0;
        double values[3] = {0, 0, 0};
    };
    int type = 0;                     // ZV_STYPE_*
    std::uint32_t rate = 0;
    std::vector<Series> series;       // in plotting order
    std::vector<Readout> readouts;
    std::vector<std::pair<int, stMeasureResult>> figures;   // channel, the figures shown

    bool Empty() const { return series.empty(); }
};

// The name of the order-th series a channel plots for an analysis type.
std::string SASeriesName(int type, int order, bool averaged);
// Whether x is a lag or time in ms (otherwise a frequency in Hz).
bool SAExportInMs(int type);
// x of value i of a series of count values.
double SAExportX(int type, std::uint32_t rate, std::size_t count, std::size_t i);
// Value i of a series as written: an "AMS" series on the level scale of a
// logarithmic vertical axis becomes the linear magnitude again; one against
// full scale (ZV_PLOT_DBFS) is written in dBFS.
double SAExportValue(const stSAPlot::Series& s, std::size_t i);
// Whether the plot's amplitudes are against full scale (the files say so).
bool SAExportDbfs(const stSAPlot& plot);
// Plays the kept analysis into another output (a renderer at another size),
// as the analysis drew it.
void SAReplay(const stSAPlot& plot, CSAOutput& out);
// Whether an FRD file can be written for the type ("AMS", "GAP").
bool SAExportHasFrd(int type);

// Both return an empty text on success, else the message for the user; a
// failed write leaves no file behind.
QString WriteSpectrumCsv(const QString& path, const stSAPlot& plot);
// FRD of display channel 0 (or channel 1 when channel 0 plotted nothing):
// "AMS" as 20 log10 of the magnitude with phase 0 (the amplitude spectrum has
// none); "GAP" as 20 log10 of the gain with the phase difference of B against
// A in degrees (the plot shows half of it). Bin 0 and values whose
// level is not finite are left out (FRD readers expect positive frequencies).
QString WriteSpectrumFrd(const QString& path, const stSAPlot& plot);

// An output seam that keeps the series of each analysis and hands them on to
// another output (the renderer). Begin and Publish run on the analysing
// thread around one analysis; Shown() may be called from any thread and copies
// what the last published analysis plotted.
class CSAPlotKeeper : public CSAOutput {
public:
    explicit CSAPlotKeeper(CSAOutput* next = nullptr) : m_next(next) {}

    void Begin(int type, std::uint32_t rate, bool averaged);
    void Publish();
    stSAPlot Shown() const;
    bool HasShown() const;
    // Calls fn with the last published analysis, under the lock the analysing
    // thread takes only to swap a new one in: for a reader that copies part of it.
    template <class Fn>
    void ReadShown(Fn&& fn) const
    {
        std::lock_guard guard(m_lock);
        fn(static_cast<const stSAPlot&>(m_shown));
    }

    void ClearLayer(int channel) override;
    void PlotSeries(int channel, const double* series, int count, int modeBits,
                    int colourIndex) override;
    void PlotWeighted(int channel, const double* series, const double* weights, int count,
                      int modeBits, int colourIndex) override;
    void ShowReadout(int channel, int type, double a, double b, double c) override;
    void PlotHold(int channel, const double* series, int count, int modeBits, int colourIndex,
                  bool minimum) override;
    void ShowFigures(int channel, const stMeasureResult* figures) override;

private:
    stSAPlot::Series& Keep(int channel, const std::string& name, const double* series, int count,
                           int modeBits, int colourIndex);

    CSAOutput* m_next;
    // The analysing thread's.
    stSAPlot m_work;
    std::size_t m_workCount = 0;   // series of m_work in use
    bool m_averaged = false;
    int m_order[2] = {0, 0};
    // The last published analysis (swapped in, not copied).
    mutable std::mutex m_lock;
    stSAPlot m_shown;
    std::vector<std::pair<int, stMeasureResult>> m_figures;   // guarded by m_lock
};
