/*
 * Keeps what the analyzer plots and writes it as CSV or FRD files, or replays it into another
 * output. CSAPlotKeeper sits between the analysis and the renderer. Begin resets a work plot. Each
 * plot or readout call records a series through Keep and forwards the call to m_next. Publish
 * swaps the work plot into the shown one under the lock. Figures are kept apart under that lock
 * and merged in by Shown. The writers take such a plot and get each point's x from SAExportX and
 * each value from SAExportValue.
 */
#include "SAExport.h"

#include "DataExport.h"
#include "SpectrumPara.h"

#include <algorithm>
#include <cmath>

// Names follow the per-channel order: for GAP the first series is "gain" and every later one
// "phase"; an unknown type gives "series" plus the order, such as "series2".
std::string SASeriesName(int type, int order, bool averaged)
{
    switch (type) {
    case ZV_STYPE_AMS: return averaged ? "average" : "live";
    case ZV_STYPE_PHS: return "phase";
    case ZV_STYPE_ACF:
    case ZV_STYPE_CCF: return "correlation";
    case ZV_STYPE_CHF: return "coherence";
    case ZV_STYPE_GAP: return order == 0 ? "gain" : "phase";
    case ZV_STYPE_IPR: return "response";
    default: return "series" + std::to_string(order);
    }
}

bool SAExportInMs(int type)
{
    return type == ZV_STYPE_ACF || type == ZV_STYPE_CCF || type == ZV_STYPE_IPR;
}

bool SAExportHasFrd(int type)
{
    return type == ZV_STYPE_AMS || type == ZV_STYPE_GAP;
}

double SAExportX(int type, std::uint32_t rate, std::size_t count, std::size_t i)
{
    // A zero rate is taken as 1, so x stays finite.
    const double r = rate > 0 ? static_cast<double>(rate) : 1.0;
    const double k = static_cast<double>(i);
    switch (type) {
    case ZV_STYPE_ACF:
    case ZV_STYPE_CCF:
        // 2N lags, centred: value N is lag 0.
        return (k - static_cast<double>(count / 2)) * 1000.0 / r;
    case ZV_STYPE_IPR:
        return k * 1000.0 / r;
    default:
        // N/2 bins of an N-point transform: bin k is k rate / N.
        return k * r / (2.0 * static_cast<double>(count));
    }
}

QString WriteSpectrumCsv(const QString& path, const stSAPlot& plot)
{
    CExportFile f(path);
    // One header covers every series: the last column says dBFS when any series is against full
    // scale.
    f.Line(SAExportDbfs(plot) ? "channel,series,index,x,level_dbfs" : "channel,series,index,x,value");
    const bool ms = SAExportInMs(plot.type);
    for (const stSAPlot::Series& s : plot.series) {
        const std::size_t n = s.values.size();
        // Writing stops at the first failed write, and Commit then returns the error.
        for (std::size_t i = 0; i < n && f.Ok(); ++i) {
            f.Integer(s.channel).Text(s.name).Integer(static_cast<long long>(i));
            const double x = SAExportX(plot.type, plot.rate, n, i);
            ms ? f.Value(x) : f.Frequency(x);
            f.Value(SAExportValue(s, i)).EndRow();
        }
    }
    return f.Commit() ? QString() : f.Error();
}

QString WriteSpectrumFrd(const QString& path, const stSAPlot& plot)
{
    if (!SAExportHasFrd(plot.type))
        return ExportText("FRD files hold a frequency response: choose the AMS or GAP "
                              "analysis, or write CSV.");
    // Picks the lowest channel that plotted anything; it stays -1 with no series, which leaves
    // level null.
    int channel = -1;
    for (const stSAPlot::Series& s : plot.series) {
        if (channel < 0 || s.channel < channel)
            channel = s.channel;
    }
    const stSAPlot::Series* level = nullptr;
    const stSAPlot::Series* phase = nullptr;
    const char* levelName = plot.type == ZV_STYPE_GAP ? "gain" : nullptr;
    for (const stSAPlot::Series& s : plot.series) {
        if (s.channel != channel)
            continue;
        if (plot.type == ZV_STYPE_GAP) {
            if (s.name == levelName && !s.hold)
                level = &s;
            else if (s.name == "phase" && !s.hold)
                phase = &s;
        } else if (s.name == "live" || s.name == "average") {
            level = &s;
        }
    }
    if (!level)
        return ExportText("Nothing is plotted to write yet.");
    CExportFile f(path, ' ');
    f.Line(plot.type == ZV_STYPE_GAP ? "* Zentavia analyzer GAP: gain of B over A"
                                     : "* Zentavia analyzer AMS: amplitude spectrum, phase 0");
    f.Line("* Channel " + std::to_string(channel) + ", " + std::to_string(plot.rate) + " Hz");
    const bool dbfs = (level->modeBits & ZV_PLOT_DBFS) != 0;
    f.Line(dbfs ? "* frequency_hz level_dbfs phase_deg" : "* frequency_hz level_db phase_deg");
    const std::size_t n = level->values.size();
    // Starts at 1, so bin 0 is left out.
    for (std::size_t i = 1; i < n && f.Ok(); ++i) {
        // A linear magnitude of zero gives minus infinity here, and that row is skipped.
        const double db = dbfs ? SAExportValue(*level, i) : 20.0 * std::log10(SAExportValue(*level, i));
        if (!std::isfinite(db))
            continue;
        // The GAP phase series is half the phase difference in cycles (the
        // plot's scale): the difference itself is 720 degrees per unit,
        // brought into -180 to 180.
        double deg = 0.0;
        if (phase && i < phase->values.size()) {
            // Example: 0.3 gives 216 degrees, which remainder brings to -144. Exactly -0.25 gives
            // -180, which is reported as 180.
            deg = std::remainder(phase->values[i] * 720.0, 360.0);
            if (deg == -180.0)
                deg = 180.0;
        }
        f.Frequency(SAExportX(plot.type, plot.rate, n, i)).Value(db).Value(deg).EndRow();
    }
    return f.Commit() ? QString() : f.Error();
}

// The level scale inverts as m = 10^(2 (v - 0.17)), and dBFS from it is 40 (v - 0.17). Example: v
// = 0.67 gives m = 10, or 20 dBFS. A zero stays 0 on the linear scale and becomes minus infinity
// in dBFS.
double SAExportValue(const stSAPlot::Series& s, std::size_t i)
{
    const double v = s.values[i];
    if (s.modeBits & ZV_PLOT_DBFS) {
        // 20 log10 of the amplitude against full scale, from either scale.
        if (s.modeBits & ZV_PLOT_LEVEL)
            return v != 0.0 ? 40.0 * (v - 0.17) : -HUGE_VAL;
        return v > 0.0 ? 20.0 * std::log10(v) : -HUGE_VAL;
    }
    // The level scale is log10(m) / 2 + 0.17; a zero magnitude stays zero.
    if ((s.modeBits & ZV_PLOT_LEVEL) && v != 0.0)
        return std::pow(10.0, 2.0 * (v - 0.17));
    return v;
}

bool SAExportDbfs(const stSAPlot& plot)
{
    return std::any_of(plot.series.begin(), plot.series.end(),
                       [](const stSAPlot::Series& s) { return (s.modeBits & ZV_PLOT_DBFS) != 0; });
}

// Each channel's layer is cleared once, before its first series. The channel is clamped to 0 or 1
// for that flag, so channels above 1 share one flag. Weights are used only when they match the
// values in count and the series is not empty. Readouts and figures follow all series.
void SAReplay(const stSAPlot& plot, CSAOutput& out)
{
    bool cleared[2] = {false, false};
    for (const stSAPlot::Series& s : plot.series) {
        const int c = std::clamp(s.channel, 0, 1);
        if (!cleared[c]) {
            out.ClearLayer(s.channel);
            cleared[c] = true;
        }
        const int n = static_cast<int>(s.values.size());
        if (s.hold)
            out.PlotHold(s.channel, s.values.data(), n, s.modeBits, s.colourIndex, s.hold == 2);
        else if (s.weights.size() == s.values.size() && n > 0)
            out.PlotWeighted(s.channel, s.values.data(), s.weights.data(), n, s.modeBits,
                             s.colourIndex);
        else
            out.PlotSeries(s.channel, s.values.data(), n, s.modeBits, s.colourIndex);
    }
    for (const stSAPlot::Readout& r : plot.readouts)
        out.ShowReadout(r.channel, r.type, r.values[0], r.values[1], r.values[2]);
    for (const auto& f : plot.figures)
        out.ShowFigures(f.first, &f.second);
}

// Resetting the order counters makes the series names start again at order 0.
void CSAPlotKeeper::Begin(int type, std::uint32_t rate, bool averaged)
{
    m_work.type = type;
    m_work.rate = rate;
    m_averaged = averaged;
    m_order[0] = m_order[1] = 0;
    // Vectors are kept for their memory; Keep reuses them in order.
    for (auto& s : m_work.series)
        s.values.clear();
    m_workCount = 0;
    m_work.readouts.clear();
}

void CSAPlotKeeper::Publish()
{
    // Trims entries left from a larger earlier analysis. This is done outside the lock, since
    // m_work belongs to the analysing thread alone.
    m_work.series.resize(m_workCount);
    std::lock_guard guard(m_lock);
    if (m_workCount == 0)
        return;   // nothing analysed: the last picture's data stays
    // Afterwards m_work holds the previously shown plot, whose vectors Begin and Keep reuse.
    std::swap(m_work, m_shown);
}

stSAPlot CSAPlotKeeper::Shown() const
{
    std::lock_guard guard(m_lock);
    // Figures come from m_figures, because Publish does not swap them.
    stSAPlot plot = m_shown;
    plot.figures = m_figures;
    return plot;
}

bool CSAPlotKeeper::HasShown() const
{
    std::lock_guard guard(m_lock);
    return !m_shown.Empty();
}

stSAPlot::Series& CSAPlotKeeper::Keep(int channel, const std::string& name, const double* series,
                                      int count, int modeBits, int colourIndex)
{
    // Grows the vector only past the reused entries. Every field is then reset, because a reused
    // entry still holds an older series.
    if (m_workCount >= m_work.series.size())
        m_work.series.emplace_back();
    stSAPlot::Series& s = m_work.series[m_workCount++];
    s.channel = channel;
    s.name = name;
    // A negative count gives an empty series.
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    s.values.assign(series, series + n);
    s.modeBits = modeBits;
    s.colourIndex = colourIndex;
    s.hold = 0;
    s.weights.clear();
    return s;
}

void CSAPlotKeeper::ClearLayer(int channel)
{
    if (m_next)
        m_next->ClearLayer(channel);
}

void CSAPlotKeeper::PlotSeries(int channel, const double* series, int count, int modeBits,
                               int colourIndex)
{
    // The order is counted per clamped channel. Example: for GAP on channel 0, the first call is
    // named "gain" and the second "phase".
    const int c = std::clamp(channel, 0, 1);
    Keep(channel, SASeriesName(m_work.type, m_order[c]++, m_averaged), series, count, modeBits,
         colourIndex);
    if (m_next)
        m_next->PlotSeries(channel, series, count, modeBits, colourIndex);
}

void CSAPlotKeeper::PlotWeighted(int channel, const double* series, const double* weights,
                                 int count, int modeBits, int colourIndex)
{
    const int c = std::clamp(channel, 0, 1);
    stSAPlot::Series& s = Keep(channel, SASeriesName(m_work.type, m_order[c]++, m_averaged), series,
                               count, modeBits, colourIndex);
    // Copies values.size() weights, so the caller's array must hold at least count values.
    if (weights)
        s.weights.assign(weights, weights + s.values.size());
    if (m_next)
        m_next->PlotWeighted(channel, series, weights, count, modeBits, colourIndex);
}

void CSAPlotKeeper::ShowReadout(int channel, int type, double a, double b, double c)
{
    // Keeps one readout per channel: the newest one replaces any earlier one.
    std::erase_if(m_work.readouts, [channel](const stSAPlot::Readout& r) { return r.channel == channel; });
    m_work.readouts.push_back({channel, type, {a, b, c}});
    if (m_next)
        m_next->ShowReadout(channel, type, a, b, c);
}

void CSAPlotKeeper::PlotHold(int channel, const double* series, int count, int modeBits,
                             int colourIndex, bool minimum)
{
    // Holds take fixed names and do not advance the per-channel order.
    Keep(channel, minimum ? "min" : "peak", series, count, modeBits, colourIndex).hold = minimum ? 2 : 1;
    if (m_next)
        m_next->PlotHold(channel, series, count, modeBits, colourIndex, minimum);
}

void CSAPlotKeeper::ShowFigures(int channel, const stMeasureResult* figures)
{
    // Figures come a few times a second, not with every analysis: they stay
    // until hidden.
    {
        std::lock_guard guard(m_lock);
        std::erase_if(m_figures, [channel](const auto& f) { return f.first == channel; });
        if (figures)
            m_figures.emplace_back(channel, *figures);
    }
    if (m_next)
        m_next->ShowFigures(channel, figures);
}
