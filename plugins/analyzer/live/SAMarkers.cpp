/*
 * Turns clicks and markers on an analyzer trace set into trace positions, pixels and readout text,
 * and builds the live-minus-reference difference set. PickMarker and MarkerPixel share the Drawing
 * helper, so a marker is placed and drawn through the same column mapping and row function its
 * trace is painted with. MarkerX and MarkerValue convert a placed marker through TraceX and the
 * display's units, and MarkerText and DeltaText format those numbers. DifferenceTraces fits each
 * reference trace onto the live grid with UnitFactor and FitTrace, and stores the result on the
 * level scale.
 */
#include "SAMarkers.h"

#include "SAGeometry.h"
#include "UnitFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zvsa {

namespace {
// Null for a marker not placed, for a trace index outside the set, or for a position outside that
// trace. Callers turn null into not a number or the off-plot pixel (-1, -1).
const stSATrace* TraceOf(const stSATraceSet& set, const stMarker& m)
{
    if (!m.placed || m.trace < 0 || m.trace >= static_cast<int>(set.traces.size()))
        return nullptr;
    const stSATrace& t = set.traces[static_cast<std::size_t>(m.trace)];
    return m.index >= 0 && m.index < static_cast<int>(t.values.size()) ? &t : nullptr;
}

// The types whose x is in seconds, not hertz; XText picks its unit by this.
bool TimeType(int type)
{
    return type == ZV_STYPE_ACF || type == ZV_STYPE_CCF || type == ZV_STYPE_IPR;
}

// A trace's drawing geometry in a display of width x height.
struct Drawing {
    int pw = 0, ph = 0;
    SeriesDrawing series;
    ColumnMapping map;
    // Built for each trace, because the column mapping depends on the trace's own value count and
    // mode bits: two traces of different lengths map the same column to different positions.
    Drawing(const stSATrace& t, const stSpectrumPara& para, std::uint32_t rate, int width, int height)
        : pw(PlotWidth(width)), ph(PlotHeight(height, para)),
          series(DrawingOf(para, rate, static_cast<int>(t.values.size()), pw, ph, t.modeBits)),
          map(series.map)
    {
    }
    double Value(const stSATrace& t, int l) const
    {
        return series.Value(t.values.data(), static_cast<int>(t.values.size()), l);
    }
    int Row(double v) const { return series.Row(v); }
};
} // namespace

stMarker PickMarker(const stSATraceSet& set, const stSpectrumPara& para, int width, int height,
                    int cx, int cy)
{
    stMarker none;
    if (set.Empty() || PlotWidth(width) <= 0 || PlotHeight(height, para) <= 0)
        return none;
    // l0 is the plot column under the click; the margin left of kPlotLeft is not part of the plot.
    const int l0 = cx - kPlotLeft;
    if (l0 < 0 || l0 >= PlotWidth(width))
        return none;
    // The trace drawn nearest the click in its column.
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    // A trace with no value in this column (NaN) cannot be picked. The nearest by vertical pixel
    // distance wins, and a tie goes to the earlier trace.
    for (std::size_t k = 0; k < set.traces.size(); ++k) {
        const stSATrace& t = set.traces[k];
        if (t.values.empty())
            continue;
        const Drawing d(t, para, set.rate, width, height);
        const double v = d.Value(t, l0);
        if (std::isnan(v))
            continue;
        const double distance = std::fabs(d.Row(v) - cy);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(k);
        }
    }
    if (best < 0)
        return none;
    const stSATrace& t = set.traces[static_cast<std::size_t>(best)];
    const Drawing d(t, para, set.rate, width, height);
    // The highest local maximum of the drawn columns near the click.
    int column = l0;
    double peak = -std::numeric_limits<double>::infinity();
    // The window is clipped to the plot: a click at column 2 scans columns 0 to 7.
    for (int l = std::max(l0 - kSnapColumns, 0); l <= std::min(l0 + kSnapColumns, d.pw - 1); ++l) {
        const double v = d.Value(t, l);
        if (std::isnan(v))
            continue;
        const double left = l > 0 ? d.Value(t, l - 1) : std::nan("");
        const double right = l + 1 < d.pw ? d.Value(t, l + 1) : std::nan("");
        // Rounding in the columns' weighting is not a peak.
        const double eps = 1e-9 * std::fabs(v);
        // A column counts when neither neighbour is higher and at least one is lower. A NaN
        // neighbour is neither, so left 3, v 5, right 5 counts, but left 5, v 5, right 5 does not,
        // and neither does a value whose neighbours are both NaN.
        const bool local = !(left > v + eps) && !(right > v + eps) && (left < v - eps || right < v - eps);
        if (local && v > peak) {
            peak = v;
            column = l;
        }
    }
    // peak stays -infinity only when no column in the window was a local maximum; the marker then
    // takes the clicked column's own position.
    const bool snapped = std::isfinite(peak);
    const int n = static_cast<int>(t.values.size());
    const double centre = d.map.Position(column);
    stMarker m;
    m.placed = true;
    m.trace = best;
    if (snapped) {
        // The largest value in the snapped column's span.
        const double half = std::max(d.map.Width(column), 1.0) / 2;
        const int lo = std::clamp(static_cast<int>(std::floor(centre - half)), 0, n - 1);
        const int hi = std::clamp(static_cast<int>(std::ceil(centre + half)), 0, n - 1);
        m.index = lo;
        for (int i = lo; i <= hi; ++i)
            if (t.values[static_cast<std::size_t>(i)] > t.values[static_cast<std::size_t>(m.index)])
                m.index = i;
    } else {
        // Without a peak, the marker takes the position nearest the column's centre, clamped into
        // the trace.
        m.index = std::clamp(static_cast<int>(std::lround(centre)), 0, n - 1);
    }
    return m;
}

double MarkerX(const stSATraceSet& set, const stMarker& m)
{
    const stSATrace* t = TraceOf(set, m);
    return t ? TraceX(set.type, static_cast<int>(t->values.size()), set.rate, m.index) : std::nan("");
}

double MarkerValue(const stSATraceSet& set, const stMarker& m)
{
    const stSATrace* t = TraceOf(set, m);
    if (!t)
        return std::nan("");
    const double v = t->values[static_cast<std::size_t>(m.index)];
    // On the level scale v is log10(m) / 2 + 0.17, so (v - 0.17) * 40 is 20 log10(m). Example: m
    // 0.5 is stored as 0.0195 and reads -6.02 dB. Zero on the level scale, and a non-positive
    // amplitude on the linear scale, read as -infinity.
    if (set.type == ZV_STYPE_AMS) {
        if (t->modeBits & ZV_PLOT_LEVEL)
            return v > 0.0 || v < 0.0 ? (v - 0.17) * 40.0 : -std::numeric_limits<double>::infinity();
        return v > 0.0 ? 20.0 * std::log10(v) : -std::numeric_limits<double>::infinity();
    }
    // The stored phase value times 360 is the number of degrees the readout shows.
    if (set.type == ZV_STYPE_PHS)
        return v * 360.0;
    return v;
}

QPoint MarkerPixel(const stSATraceSet& set, const stSpectrumPara& para, int width, int height,
                   const stMarker& m)
{
    const stSATrace* t = TraceOf(set, m);
    if (!t)
        return QPoint(-1, -1);
    const Drawing d(*t, para, set.rate, width, height);
    if (d.pw <= 0)
        return QPoint(-1, -1);
    // The column whose span holds the marker's position.
    int column = 0;
    // On a logarithmic axis the position is turned into hertz through binsPerHz, then placed by
    // logStart and logStep. Position 0 is taken as 1, because log10(0) is not finite.
    if (d.map.logarithmic) {
        const double p = std::max(m.index, 1) / d.map.binsPerHz;
        column = d.map.logStep > 0
            ? static_cast<int>(std::lround((std::log10(p) - d.map.logStart) / d.map.logStep))
            : 0;
    } else if (d.map.valuesPerPixel > 0) {
        column = static_cast<int>(std::lround((m.index - d.map.offset) / d.map.valuesPerPixel));
    }
    const double v = t->values[static_cast<std::size_t>(m.index)];
    // A NaN value is drawn at the row of 0, so the marker still has a pixel.
    return QPoint(kPlotLeft + column, d.Row(std::isnan(v) ? 0.0 : v));
}

namespace {
// The unit of the "AMS" values of a set: dBFS when its traces are against full scale.
const char* LevelUnit(const stSATraceSet& set)
{
    // One trace in dBFS makes the unit of the whole set dBFS.
    for (const stSATrace& t : set.traces)
        if (t.modeBits & ZV_PLOT_DBFS)
            return "dBFS";
    return "dB";
}

QString ValueText(int type, double v, const char* unit = "dB")
{
    // -infinity reads as "-inf" with its unit. "AMS" values get two decimals and the unit, "PHS"
    // values one decimal and a degree sign, and the rest four significant digits.
    if (std::isinf(v))
        return QStringLiteral("-inf %1").arg(QLatin1String(unit));
    if (type == ZV_STYPE_AMS)
        return QString::asprintf("%.2f %s", v, unit);
    if (type == ZV_STYPE_PHS)
        return QString::asprintf("%.1f\u00b0", v);
    return QString::asprintf("%.4g", v);
}

QString XText(int type, double x)
{
    return FormatEngineering(x, TimeType(type) ? "s" : "Hz", "%.4g");
}
} // namespace

QString MarkerText(const stSATraceSet& set, int number, const stMarker& m)
{
    const double x = MarkerX(set, m), v = MarkerValue(set, m);
    // Only x decides whether a marker reads: a marker off its trace gives an empty text, which
    // DrawOverlay skips.
    if (std::isnan(x))
        return QString();
    return QStringLiteral("M%1 %2 %3").arg(number).arg(XText(set.type, x),
                                                      ValueText(set.type, v, LevelUnit(set)));
}

QString DeltaText(const stSATraceSet& set, const stMarker& m1, const stMarker& m2)
{
    const double x1 = MarkerX(set, m1), x2 = MarkerX(set, m2);
    if (std::isnan(x1) || std::isnan(x2))
        return QString();
    // ValueText gets no LevelUnit here, so the value delta is always labelled dB. A NaN delta
    // shows as "-".
    const double dv = MarkerValue(set, m2) - MarkerValue(set, m1);
    return QStringLiteral("\u0394 %1 %2").arg(XText(set.type, x2 - x1),
                                             std::isnan(dv) ? QStringLiteral("-") : ValueText(set.type, dv));
}

stSATraceSet DifferenceTraces(const stSATraceSet& live, const stSAReference& ref)
{
    stSATraceSet out;
    // Only a pair of "AMS" sets makes a difference; any other pair returns the default set of type
    // -1, which Empty() reports.
    if (live.type != ZV_STYPE_AMS || ref.set.type != ZV_STYPE_AMS)
        return out;
    out.type = ZV_STYPE_AMS;
    out.rate = live.rate;
    std::vector<double> fitted;
    for (const stSATrace& t : live.traces) {
        // The reference's trace of the same channel, else its first.
        const stSATrace* r = &ref.set.traces.front();
        for (const stSATrace& c : ref.set.traces)
            if (c.channel == t.channel) {
                r = &c;
                break;
            }
        const int count = static_cast<int>(t.values.size());
        // A factor of 0 means the units differ and the reference's window is not known. That trace
        // is skipped, and so is a trace for which FitTrace finds no overlap.
        const double unit = UnitFactor(ref.set, *r, t.modeBits);
        if (!(unit > 0.0)
            || FitTrace(ZV_STYPE_AMS, *r, ref.set.rate, count, live.rate, t.modeBits, fitted, unit)
                != RefFit::Fits)
            continue;
        stSATrace d;
        d.channel = t.channel;
        // Stored as level values so that the level-scale labels read dB: 0.17 + dB / 40 inverts
        // MarkerValue's (v - 0.17) * 40. Example: live 6.02 dB below the reference gives 0.17 -
        // 0.1505 = 0.0195, and NaN differences stay NaN.
        d.modeBits = (t.modeBits | ZV_PLOT_LEVEL);
        d.values.resize(t.values.size());
        for (std::size_t i = 0; i < t.values.size(); ++i)
            d.values[i] = 0.17 + DifferenceDb(t.values[i], fitted[i], t.modeBits) / 40.0;
        out.traces.push_back(std::move(d));
    }
    // With no trace fitted, type -1 makes the set Empty().
    if (out.traces.empty())
        out.type = -1;
    return out;
}

} // namespace zvsa
