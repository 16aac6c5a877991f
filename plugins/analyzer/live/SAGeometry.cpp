/*
 * Maps series values to plot pixels and builds the axis grid for the spectrum display; nothing
 * here paints. MapColumns and VerticalScale decide which series positions a pixel column covers
 * and which row a value lands on. DrawingOf bundles both into a SeriesDrawing: its Value picks a
 * column's value through ColumnValue or PixelValue, and its Row goes through RowOf. FrequencyAt
 * and PanFor read the zoomed, panned frequency axis in both directions. HorizontalAxis and
 * VerticalAxis place grid lines with the same scale formulas, so labels agree with the traces
 * drawn.
 */
#include "SAGeometry.h"

#include "UnitFormat.h"

#include <algorithm>
#include <cmath>

namespace zvsa {

// Example: lo = 2.3 and hi = 4.6 give 0.7 s[2] + s[3] + s[4] + 0.6 s[5] over a weight of 3.3. When
// both edges fall between the same two values (lo = 2.3, hi = 2.6), only the two edge terms
// remain: 0.7 s[2] + 0.6 s[3] over 1.3, a blend of the neighbours.
double PixelValue(const double* s, int n, double b, double c)
{
    if (!s || n <= 0 || !std::isfinite(b) || !std::isfinite(c))
        return std::nan("");
    const double last = n - 1;
    double lo = c - b / 2, hi = c + b / 2;
    if (hi < 0 || lo > last)
        return std::nan("");   // the column lies beside the series
    lo = std::max(lo, 0.0);
    hi = std::min(hi, last);
    const double floorLo = std::floor(lo), ceilLo = std::ceil(lo);
    const double floorHi = std::floor(hi), ceilHi = std::ceil(hi);
    double sum = 0, weight = 0;
    // An edge between two values weights the outer one by the share of that gap lying inside the
    // column. An edge on a whole position adds nothing here, because the loop below counts that
    // position fully.
    if (floorLo < lo) {
        const double w = 1 - (lo - floorLo);
        sum += w * s[static_cast<int>(floorLo)];
        weight += w;
    }
    // hi is already clamped to last, which is whole, so a fractional hi never lets ceilHi pass the
    // series' end.
    if (hi < ceilHi) {
        const double w = 1 - (ceilHi - hi);
        sum += w * s[static_cast<int>(ceilHi)];
        weight += w;
    }
    for (int i = static_cast<int>(ceilLo); i <= static_cast<int>(floorHi); ++i) {
        sum += s[i];
        weight += 1;
    }
    if (weight <= 0)
        return std::nan("");
    return sum / weight;
}

// The average setting wins over everything; weights only choose between the non-averaging rules.
int ColumnRuleOf(std::uint8_t columns, int modeBits, bool weighted)
{
    if (columns == ZV_COLUMNS_AVERAGE)
        return kColumnAverage;
    if (weighted)
        return kColumnStrongest;
    return (modeBits & ZV_PLOT_BIPOLAR) ? kColumnExtreme : kColumnLargest;
}

double ColumnValue(const double* s, int n, double b, double c, int rule, const double* weights)
{
    if (rule == kColumnAverage || (rule == kColumnStrongest && !weights) || !s || n <= 0
        || !std::isfinite(c) || !std::isfinite(b))
        return PixelValue(s, n, b, c);
    const double last = n - 1;
    const double lo = c - b / 2, hi = c + b / 2;
    if (hi < 0 || lo > last)
        return std::nan("");
    // Example: b = 0.5 and c = 3.1 cover 2.85 .. 3.35, which holds position 3, so the result is
    // s[3]. c = 3.5 covers 3.25 .. 3.75, which holds no position, so the column interpolates.
    if (!(b > 1.0)) {
        // Narrower than a value: the column holding a value's position shows
        // it, those between values interpolate.
        const double i = std::ceil(lo);
        return i < hi && i >= 0 && i <= last ? s[static_cast<int>(i)] : PixelValue(s, n, b, c);
    }
    // The values whose positions lie in the column (lo <= i < hi): each value
    // belongs to exactly one of two neighbouring columns.
    int first = static_cast<int>(std::max(std::ceil(lo), 0.0));
    // ceil(hi) leaves a value sitting exactly on hi to the next column.
    int end = static_cast<int>(std::min(std::ceil(hi), last + 1));
    // With b above 1 this is empty only when hi is exactly 0; the value nearest the centre,
    // clamped into the series, then stands in.
    if (end <= first) {
        first = static_cast<int>(std::clamp(std::round(c), 0.0, last));
        end = first + 1;
    }
    // The first value starts as both candidate and key and is replaced only by a strictly larger
    // key, so ties keep the lowest position. A NaN starting key, from a NaN weight, gives way to
    // the next value. Example: largest over 1, 5, 3 gives 5; extreme over -7, 5 gives -7 with its
    // sign.
    double best = s[first];
    double key = rule == kColumnStrongest ? weights[first]
        : rule == kColumnExtreme           ? std::fabs(best)
                                           : best;
    for (int i = first; i < end; ++i) {
        const double v = s[i];
        // One NaN among the column's values makes the whole column NaN, which leaves a gap in the
        // trace.
        if (std::isnan(v))
            return std::nan("");
        const double k = rule == kColumnStrongest ? weights[i]
            : rule == kColumnExtreme              ? std::fabs(v)
                                                  : v;
        if (k > key || std::isnan(key)) {
            key = k;
            best = v;
        }
    }
    return best;
}

// With RowOf's PH / d - v zoom PH, this places v = 0 at the bottom (1), the middle (2, bipolar) or
// 0.35 PH below the top (20/7, level), the 0.35 that VerticalAxis uses.
double VerticalDivisor(int modeBits)
{
    if (modeBits & ZV_PLOT_LEVEL)
        return 20.0 / 7.0;
    if (modeBits & ZV_PLOT_BIPOLAR)
        return 2.0;
    return 1.0;
}

int FiguresBand(const stSpectrumPara& para)
{
    return para.bySType == ZV_STYPE_AMS && para.byMeasure != 0 ? 2 * kFiguresLine : 0;
}

QRect PlotRect(int w, int h, const stSpectrumPara& para)
{
    return QRect(kPlotLeft, PlotTop(para), std::max(PlotWidth(w), 0),
                 std::max(PlotHeight(h, para) + 1, 0));
}

// Example: PH = 400, d = 1, zoom 1 and v = 0.25 give 400 - 100 = 300, so row 312 with top 12. The
// clamp to -4 PH .. 8 PH keeps huge or infinite values from overflowing the int while their rows
// stay off the plot.
int RowOf(double v, int plotHeight, double divisor, double yZoom, int top)
{
    const double y = std::trunc(plotHeight / divisor - v * yZoom * plotHeight);
    // Rows far outside the plot only need to stay outside it.
    const double band = 4.0 * std::max(plotHeight, 1);
    return static_cast<int>(std::clamp(y, -band, 2 * band)) + top;
}

// Log axis: column l's frequency, 10^(logStart + l logStep) Hz, times bins per Hz gives the series
// position. Linear axis: valuesPerPixel per column, counted from offset.
double ColumnMapping::Position(int l) const
{
    if (logarithmic)
        return std::pow(10.0, logStart + l * logStep) * binsPerHz;
    return l * valuesPerPixel + offset;
}

// On a log axis a column spans a frequency ratio, so its width grows with its position and
// neighbouring columns' edges meet exactly.
double ColumnMapping::Width(int l) const
{
    if (!logarithmic)
        return valuesPerPixel;
    // Half a column either side of the centre.
    return std::pow(10.0, logStart + l * logStep) * binsPerHz * (std::pow(10.0, logStep / 2)
                                                      - std::pow(10.0, -logStep / 2));
}

// Example: top 0 dB and range 120 give divisor 120 / 6.8 ≈ 17.6 and zoom 1/3. v = 0.17 (0 dB) then
// lands at PH 6.8/120 - 0.17 PH/3 = 0, the top row, and -120 dB lands at row PH. Non-finite
// settings fall back to the lowest top and a 120 dB range.
void VerticalScale(const stSpectrumPara& para, int modeBits, double& divisor, double& yZoom)
{
    if ((modeBits & ZV_PLOT_LEVEL) && (modeBits & ZV_PLOT_DBFS)) {
        // Row of v: PH (top - dB) / range with dB = 40 (v - 0.17), written as RowOf's
        // PH / d - v zoom PH.
        const double top = std::isfinite(para.fDbTop)
            ? std::clamp(para.fDbTop, ZV_DB_TOP_MIN, ZV_DB_TOP_MAX) : ZV_DB_TOP_MIN;
        const double range = std::isfinite(para.fDbRange)
            ? std::clamp(para.fDbRange, ZV_DB_RANGE_MIN, ZV_DB_RANGE_MAX) : 120.0;
        divisor = range / (top + 40 * 0.17);
        yZoom = 40 / range;
        return;
    }
    divisor = VerticalDivisor(modeBits);
    yZoom = para.fYZoom;
}

SeriesDrawing DrawingOf(const stSpectrumPara& para, std::uint32_t rate, int count, int pw, int ph,
                        int modeBits, bool weighted)
{
    SeriesDrawing d;
    d.ph = ph;
    d.top = PlotTop(para);
    // MapColumns divides by the width, so it runs only for a positive width; otherwise the map
    // keeps its zero defaults.
    if (pw > 0)
        d.map = MapColumns(count, pw, modeBits, rate, para.fXZoom, para.byCoordinate, para.fXPan);
    d.rule = ColumnRuleOf(para.byColumns, modeBits, weighted);
    VerticalScale(para, modeBits, d.divisor, d.yZoom);
    return d;
}

double SeriesDrawing::Value(const double* s, int n, int l, const double* weights) const
{
    // Averaging keeps its even width on either axis.
    if (rule == kColumnAverage)
        return PixelValue(s, n, map.valuesPerPixel, map.Position(l));
    // The other rules take the column's own width, which grows to the right on a log axis, so each
    // series value still falls in one column.
    return ColumnValue(s, n, map.Width(l), map.Position(l), rule, weights);
}

// plotWidth and xZoom divide here and must be nonzero. Example with count 1000 and zoom 2:
// centred, the offset is 250 and positions 250 .. 750 show; a frequency series panned to 1 gets
// offset 500 and shows 500 .. 1000. On the log axis the plot spans the ratio nyquist / zoom from
// 10^logStart Hz: 1 Hz unpanned, zoom Hz fully panned, where the right edge reaches nyquist.
ColumnMapping MapColumns(int count, int plotWidth, int modeBits, std::uint32_t rate,
                         double xZoom, std::uint8_t coordinate, double pan)
{
    ColumnMapping m;
    m.valuesPerPixel = static_cast<double>(count) / plotWidth / xZoom;
    m.binsPerHz = count / (rate / 2.0);
    m.offset = (modeBits & ZV_PLOT_CENTRED) ? count / 2.0 * (1 - 1 / xZoom) : 0.0;
    const bool frequency = (modeBits & ZV_PLOT_LOGFREQ) != 0;
    // Pan applies only to frequency series; it is clamped to 0 .. 1, and a non-finite pan counts
    // as 0.
    pan = frequency && std::isfinite(pan) ? std::clamp(pan, 0.0, 1.0) : 0.0;
    m.logarithmic = frequency && (coordinate & ZV_COORD_HLOG);
    if (m.logarithmic) {
        m.logStep = std::log10(rate / 2.0 / xZoom) / plotWidth;
        m.logStart = pan * std::log10(std::max(xZoom, 1.0));
    } else if (frequency) {
        m.offset = pan * count * (1 - 1 / xZoom);
    }
    return m;
}

bool FrequencyAxisLogarithmic(const stSpectrumPara& para)
{
    return (para.byCoordinate & ZV_COORD_HLOG) != 0;
}

namespace {
double UsablePan(double pan)
{
    return std::isfinite(pan) ? std::clamp(pan, 0.0, 1.0) : 0.0;
}
double UsableZoom(double zoom)
{
    return std::isfinite(zoom) && zoom >= 1.0 ? zoom : 1.0;
}
} // namespace

// Computes the frequency at a column in hertz, with a zoom below 1 or non-finite read as 1.
// Example: rate 48000, pw 800, zoom 2, pan 0.5 and column 400 give 24000 × (400/800/2 + 0.5 × 0.5)
// = 12000 Hz.
double FrequencyAt(const stSpectrumPara& para, std::uint32_t rate, int plotWidth, double column)
{
    const double nyquist = rate / 2.0, zoom = UsableZoom(para.fXZoom), pan = UsablePan(para.fXPan);
    if (plotWidth <= 0 || rate == 0)
        return 0.0;
    if (FrequencyAxisLogarithmic(para))
        return std::pow(10.0, pan * std::log10(zoom) + column * std::log10(nyquist / zoom) / plotWidth);
    return nyquist * (column / plotWidth / zoom + pan * (1 - 1 / zoom));
}

// Solves FrequencyAt's formula for pan, given the frequency to keep under the column. Example:
// nyquist 24000, pw 800, zoom 4, column 400 and f 12000 give start 12000 - 0.5 × 6000 = 9000 and
// pan 9000 / 18000 = 0.5; FrequencyAt then returns 12000 at column 400.
double PanFor(const stSpectrumPara& para, std::uint32_t rate, int plotWidth, double zoom,
              double column, double frequency)
{
    const double nyquist = rate / 2.0;
    zoom = UsableZoom(zoom);
    // At zoom 1 there is no room to pan, and the divisors below would be zero. The result is
    // clamped, so a frequency near either end cannot always stay under the column.
    if (plotWidth <= 0 || rate == 0 || !(zoom > 1.0) || !std::isfinite(frequency))
        return 0.0;
    if (FrequencyAxisLogarithmic(para)) {
        if (!(frequency > 0.0))
            return 0.0;
        const double start = std::log10(frequency) - column * std::log10(nyquist / zoom) / plotWidth;
        return UsablePan(start / std::log10(zoom));
    }
    const double start = frequency - column / plotWidth * nyquist / zoom;
    return UsablePan(start / (nyquist * (1 - 1 / zoom)));
}

// Rounds with floor(x/a + 0.5), so halves round up towards +infinity. Examples: 96 gives 100,
// 0.0137 gives 0.01, 2400 gives 2000, 25 gives 30 but -25 gives -20.
double NiceValue(double x)
{
    if (x == 0 || !std::isfinite(x))
        return 0;
    const double a = std::pow(10.0, std::floor(std::log10(std::fabs(x))));
    return a * std::floor(x / a + 0.5);
}

// Examples: 137 gives 200, 600 gives 1000, and 200 stays 200. The slack keeps an exact 2 or 5 from
// being pushed to the next step by rounding.
double RoundStep(double x)
{
    if (!(x > 0) || !std::isfinite(x))
        return 0;
    const double a = std::pow(10.0, std::floor(std::log10(x)));
    // The smallest of 1, 2, 5 and 10 times a that is not below x (with a
    // little slack for rounding): labels never closer than x asks.
    const double m = x / a * (1 - 1e-9);
    const double f = m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10;
    return f * a;
}

namespace {
// Strips trailing zeros: 1000 leaves 1 (true), 2000 leaves 2 (false) and 0 stays 0 (false).
bool IsPowerOfTen(long j)
{
    while (j >= 10 && j % 10 == 0)
        j /= 10;
    return j == 1;
}
} // namespace

std::vector<AxisLine> HorizontalAxis(const stSpectrumPara& para, std::uint32_t rate,
                                     int plotWidth, std::int32_t blockPoints)
{
    std::vector<AxisLine> lines;
    const double pw = plotWidth, zoom = para.fXZoom;
    if (plotWidth <= 0 || rate == 0 || !(zoom > 0))
        return lines;
    const int type = para.bySType;
    if (type == ZV_STYPE_ACF || type == ZV_STYPE_CCF || type == ZV_STYPE_IPR) {
        // The seconds the plot width shows: the correlations plot 2 x Point lags
        // (-Point .. Point), the impulse response its first Point / 2 samples.
        const bool correlation = type != ZV_STYPE_IPR;
        const double points = blockPoints > 0 ? blockPoints : para.nPoint;
        const double span = points * (correlation ? 2.0 : 0.5) / rate / zoom;
        // The step aims at about one line per 60 pixels; pps is the pixels between lines.
        const double step = NiceValue(60 / pw * span);
        const double pps = pw * step / span;
        // A zero step, or under one pixel per step, gives no lines instead of a loop over far too
        // many.
        if (!(step > 0) || !(pps >= 1))
            return lines;
        // Correlations put lag 0 in the middle. centreSteps counts the steps from the left edge to
        // the centre, so starting o at its fraction puts a line on the centre, labelled 0.
        // Example: rate 48000, 4096 points, zoom 1 and pw 600 give a span of about 0.171 s, a step
        // of NiceValue(0.0171) = 0.02 s and pps of about 70.3.
        const double centreSteps = correlation ? pw / pps / 2 : 0.0;
        for (double o = centreSteps - std::floor(centreSteps); o * pps <= pw; o += 1)
            lines.push_back({static_cast<int>(std::trunc(o * pps + kPlotLeft)),
                             FormatEngineering((o - centreSteps) * step, "s")});
        return lines;
    }
    if (type != ZV_STYPE_AMS && type != ZV_STYPE_PHS && type != ZV_STYPE_CHF
        && type != ZV_STYPE_GAP)
        return lines;
    const double pan = UsablePan(para.fXPan);
    if (para.byCoordinate & ZV_COORD_HLOG) {
        // rate / 2 is integer division here. Spans under 2 get no lines.
        const double span = (rate / 2) / zoom;   // the ratio of the right to the left edge
        if (!(span >= 2))
            return lines;
        // ppd is the pixels per decade.
        const double ppd = pw / std::log10(span);
        // Panned: the axis starts at 10^start instead of 1 Hz.
        const double start = pan * std::log10(std::max(zoom, 1.0));
        const double fLeft = std::pow(10.0, start);
        long j = static_cast<long>(LeadingDigitTrunc(span * fLeft));
        bool first = true;
        while (j > 0 && j >= fLeft * (1 - 1e-9)) {
            AxisLine line{static_cast<int>(std::trunc((std::log10(static_cast<double>(j)) - start) * ppd
                                                      + kPlotLeft)),
                          QString()};
            if (first || IsPowerOfTen(j))
                line.label = FormatEngineering(static_cast<double>(j), "Hz");
            lines.push_back(line);
            first = false;
            // Steps down by the power of ten below j: 3000, 2000, 1000, then 900, 800 … 100, 90 …
            // (the 0.5 drops a power of ten to the decade below). This gives each decade's 1 .. 9
            // grid until j passes the left edge.
            j -= static_cast<long>(std::pow(10.0, std::trunc(std::log10(j - 0.5))));
        }
        return lines;
    }
    // Zoomed, the axis starts anywhere: a step of 1, 2 or 5 times a power of
    // ten keeps every label a round frequency (1.9k, 2k, 2.1k rather than
    // 1.89k, 1.98k).
    const double raw = 60 / pw * rate / 2 / zoom;
    const double step = zoom > 1.0 ? RoundStep(raw) : NiceValue(raw);
    const double pps = pw * step / rate * 2 * zoom;
    if (!(step > 0) || !(pps >= 1))
        return lines;
    // Panned: the first line at or right of the left edge's frequency.
    const double fLeft = rate / 2.0 * pan * (1 - 1 / zoom);
    // The 1e-9 keeps a line that sits exactly on the left edge despite rounding.
    const double first = std::ceil(fLeft / step - 1e-9);
    for (double l = first; (l * step - fLeft) / step * pps <= pw; l += 1)
        lines.push_back({static_cast<int>(std::trunc((l * step - fLeft) / step * pps + kPlotLeft)),
                         FormatEngineering(l * step, "Hz")});
    return lines;
}

std::vector<RowLabel> VerticalAxis(const stSpectrumPara& para, int plotHeight)
{
    std::vector<RowLabel> rows;
    const int type = para.bySType;
    const double zoom = para.fYZoom;
    const double leftB = type == ZV_STYPE_PHS ? 360.0 : 1.0;
    const double rightB = (type == ZV_STYPE_PHS || type == ZV_STYPE_GAP) ? 360.0 : 1.0;
    const double uLeft = leftB / zoom / 20, uRight = rightB / zoom / 20;
    const bool level = type == ZV_STYPE_AMS && (para.byCoordinate & ZV_COORD_VLOG);
    const bool dbfs = level && para.byUnit == ZV_UNIT_DBFS;
    // The dBFS level axis: the rows of VerticalScale.
    double top = 0, range = 0;
    if (dbfs) {
        double d = 1, z = 1;
        VerticalScale(para, ZV_PLOT_LEVEL | ZV_PLOT_DBFS, d, z);
        range = 40 / z;
        top = range / d - 40 * 0.17;
    }
    // Bipolar types have v = 0 in the middle, so their top line reads half the full scale: phase
    // at zoom 1 runs from 180 to -180, the others from 1 down to 0.
    const double base = (type == ZV_STYPE_PHS || type == ZV_STYPE_ACF || type == ZV_STYPE_CCF
                         || type == ZV_STYPE_IPR)
        ? 0.5
        : 1.0;
    for (int w = 0; w <= 20; ++w) {
        RowLabel r;
        r.y = w * plotHeight / 20 + PlotTop(para);
        // The level scale: the analysis plots v = log10(a) / 2 + 0.17 for an
        // amplitude a, so a line at v reads 20 log10(a) = 40 (v - 0.17) dB
        // (0 dB where the linear scale reads 1), to a tenth of a decibel.
        if (dbfs)
            r.left = AxisLabel(top - w * range / 20, range / 20, "dBFS");
        else if (level)
            r.left = AxisLabel(40 * ((0.35 - w / 20.0) * uLeft * 20 - 0.17), 0.1, "dB");
        else
            r.left = AxisLabel((base - w / 20.0) * uLeft * 20, uLeft);
        // The GAP right scale spans 360 over the height, centred on 0: 180 to -180 at zoom 1.
        if (type == ZV_STYPE_GAP)
            r.right = AxisLabel((0.5 - w / 20.0) * uRight * 20, uRight);
        rows.push_back(r);
    }
    return rows;
}

} // namespace zvsa
