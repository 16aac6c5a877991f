#include "SAGeometry.h"

#include "UnitFormat.h"

#include <algorithm>
#include <cmath>

namespace zvsa {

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
    if (floorLo < lo) {
        const double w = 1 - (lo - floorLo);
        sum += w * s[static_cast<int>(floorLo)];
        weight += w;
    }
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

double VerticalDivisor(int modeBits)
{
    if (modeBits & ZV_PLOT_LEVEL)
        return 20.0 / 7.0;
    if (modeBits & ZV_PLOT_BIPOLAR)
        return 2.0;
    return 1.0;
}

int RowOf(double v, int plotHeight, double divisor, double yZoom)
{
    const double y = std::trunc(plotHeight / divisor - v * yZoom * plotHeight);
    // Rows far outside the plot only need to stay outside it.
    const double band = 4.0 * std::max(plotHeight, 1);
    return static_cast<int>(std::clamp(y, -band, 2 * band)) + kPlotTop;
}

double ColumnMapping::Position(int l) const
{
    if (logarithmic)
        return std::pow(10.0, l * logStep) * binsPerHz;
    return l * valuesPerPixel + offset;
}

ColumnMapping MapColumns(int count, int plotWidth, int modeBits, std::uint32_t rate,
                         double xZoom, std::uint8_t coordinate)
{
    ColumnMapping m;
    m.valuesPerPixel = static_cast<double>(count) / plotWidth / xZoom;
    m.binsPerHz = count / (rate / 2.0);
    m.offset = (modeBits & ZV_PLOT_CENTRED) ? count / 2.0 * (1 - 1 / xZoom) : 0.0;
    m.logarithmic = (modeBits & ZV_PLOT_LOGFREQ) && (coordinate & ZV_COORD_HLOG);
    if (m.logarithmic)
        m.logStep = std::log10(rate / 2.0 / xZoom) / plotWidth;
    return m;
}

double NiceValue(double x)
{
    if (x == 0 || !std::isfinite(x))
        return 0;
    const double a = std::pow(10.0, std::floor(std::log10(std::fabs(x))));
    return a * std::floor(x / a + 0.5);
}

namespace {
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
        const double step = NiceValue(60 / pw * span);
        const double pps = pw * step / span;
        if (!(step > 0) || !(pps >= 1))
            return lines;
        const double centreSteps = correlation ? pw / pps / 2 : 0.0;
        for (double o = centreSteps - std::floor(centreSteps); o * pps <= pw; o += 1)
            lines.push_back({static_cast<int>(std::trunc(o * pps + kPlotLeft)),
                             FormatEngineering((o - centreSteps) * step, "s")});
        return lines;
    }
    if (type != ZV_STYPE_AMS && type != ZV_STYPE_PHS && type != ZV_STYPE_CHF
        && type != ZV_STYPE_GAP)
        return lines;
    if (para.byCoordinate & ZV_COORD_HLOG) {
        const double fmax = (rate / 2) / zoom;
        if (!(fmax >= 2))
            return lines;
        const double ppd = pw / std::log10(fmax);
        long j = static_cast<long>(LeadingDigitTrunc(fmax));
        bool first = true;
        while (j > 0) {
            AxisLine line{static_cast<int>(std::trunc(std::log10(static_cast<double>(j)) * ppd
                                                      + kPlotLeft)),
                          QString()};
            if (first || IsPowerOfTen(j))
                line.label = FormatEngineering(static_cast<double>(j), "Hz");
            lines.push_back(line);
            first = false;
            j -= static_cast<long>(std::pow(10.0, std::trunc(std::log10(j - 0.5))));
        }
        return lines;
    }
    const double step = NiceValue(60 / pw * rate / 2 / zoom);
    const double pps = pw * step / rate * 2 * zoom;
    if (!(step > 0) || !(pps >= 1))
        return lines;
    for (int l = 0; l * pps <= pw; ++l)
        lines.push_back({static_cast<int>(std::trunc(l * pps + kPlotLeft)),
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
    const double base = (type == ZV_STYPE_PHS || type == ZV_STYPE_ACF || type == ZV_STYPE_CCF
                         || type == ZV_STYPE_IPR)
        ? 0.5
        : 1.0;
    for (int w = 0; w <= 20; ++w) {
        RowLabel r;
        r.y = w * plotHeight / 20 + kPlotTop;
        // The level scale: the analysis plots v = log10(a) / 2 + 0.17 for an
        // amplitude a, so a line at v reads 20 log10(a) = 40 (v - 0.17) dB
        // (0 dB where the linear scale reads 1), to a tenth of a decibel.
        if (level)
            r.left = AxisLabel(40 * ((0.35 - w / 20.0) * uLeft * 20 - 0.17), 0.1, "dB");
        else
            r.left = AxisLabel((base - w / 20.0) * uLeft * 20, uLeft);
        if (type == ZV_STYPE_GAP)
            r.right = AxisLabel((0.5 - w / 20.0) * uRight * 20, uRight);
        rows.push_back(r);
    }
    return rows;
}

} // namespace zvsa
