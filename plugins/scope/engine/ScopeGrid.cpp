#include "ScopeGrid.h"

#include "Channel.h"
#include "UnitFormat.h"

#include <QFontMetrics>
#include <QPainter>

#include <limits>
#include <cmath>

using namespace ScopeGeometry;

namespace {
const char* const kVoltUnits[] = {"\u03bcV", "mV", "V"};
const char* const kTimeUnits[] = {"\u03bcs", "ms", "s"};

// A 1-pixel line that leaves out its end point.
void GridLine(QPainter& p, int x0, int y0, int x1, int y1)
{
    p.drawLine(x0, y0, x1, y1);
}

QPen ThinPen(COLORREF c)
{
    QPen pen(ToQColor(c));
    pen.setWidth(1);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

struct stVoltScale {
    double perDiv;    // mV per division
    double factor;    // mV to the shown unit
    const char* unit;
};

stVoltScale VoltScale(double amplify)
{
    const double perDiv = 1000.0 / amplify / 20.0;
    if (perDiv <= 0.01)
        return {perDiv, 1000.0, kVoltUnits[0]};
    // Volts from one volt per division: 50 mV per division (gain 1) reads in mV.
    if (perDiv >= 1000)
        return {perDiv, 0.001, kVoltUnits[2]};
    return {perDiv, 1.0, kVoltUnits[1]};
}
} // namespace

QString GridLabelText(double value, const char* unit)
{
    return QString::asprintf("%.2f", value) + QString::fromUtf8(unit);
}

stTimeScale ComputeTimeScale(double rate, double zoom, std::int32_t trigDelay)
{
    stTimeScale t;
    double ms = 60.0 * 1000.0 / rate / zoom;
    t.delayMs = trigDelay * 1000.0 / rate;
    double r = 0.01;
    if (ms < 0.01) r = 1000;
    else if (ms < 0.1) r = 100;
    else if (ms < 1) r = 10;
    else if (ms < 10) r = 1;
    else if (ms < 100) r = 0.1;
    const double snapped = std::trunc(ms * r + 0.5);
    t.msPerDiv = std::isfinite(snapped) ? snapped / r : 0.0;
    t.pxPerDiv = t.msPerDiv / 1000.0 * rate * zoom;
    const double sum = std::fabs(t.msPerDiv) + std::fabs(t.delayMs);
    if (sum <= 0.05) {
        t.unit = 0;
        t.unitScale = 1000.0;
    } else if (sum >= 100) {
        t.unit = 2;
        t.unitScale = 0.001;
    }
    return t;
}

stGridResult DrawGrid(QImage& layer, const stGridInput& in)
{
    stGridResult result;
    if (layer.isNull())
        return result;
    // Logical pixels: a HiDPI layer is drawn in the same coordinates.
    const QSize logical = layer.deviceIndependentSize().toSize();
    const int w = logical.width(), h = logical.height();
    const bool liss = in.show.byMixType == ZV_MIX_LISSAJOUS;
    const int plotW = PlotWidth(w, liss), plotH = PlotHeight(h);
    const stChannelPara& c0 = in.channel[0];
    const stChannelPara& c1 = in.channel[1];
    layer.fill(ToQColor(in.show.crBackground));

    QPainter p(&layer);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(6.8);
    p.setFont(font);
    const QFontMetrics fm(font, &layer);
    const int th = fm.height();
    // Labels along the bottom edge are centred on their grid line; one that would run
    // into its left neighbour (a narrow window, long "mV" texts) is left out.
    int bottomRight = std::numeric_limits<int>::min();
    auto label = [&](double value, const char* unit, double x, int y, COLORREF colour, bool centred) {
        stGridLabel l;
        l.text = GridLabelText(value, unit);
        const int tw = fm.horizontalAdvance(l.text);
        l.x = centred ? static_cast<int>(x - tw * 0.5) : (x < 0 ? w - tw : static_cast<int>(x));
        if (centred) {
            if (l.x < bottomRight)
                return;
            bottomRight = l.x + tw + fm.horizontalAdvance(QLatin1Char(' '));
        }
        l.y = y;
        l.colour = colour;
        p.setPen(ToQColor(colour));
        p.drawText(QRect(l.x, l.y, tw + 2, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, l.text);
        result.labels.push_back(l);
    };
    const stVoltScale v0 = VoltScale(c0.dAmplify), v1 = VoltScale(c1.dAmplify);
    const double m = in.show.byMixType == ZV_MIX_AB ? in.curChannels : 1;
    for (int i = 0; i <= 20; ++i) {
        const int y = static_cast<int>(static_cast<long long>(i) * plotH / 20) + Top;
        p.setPen(ThinPen(in.show.crGrid));
        GridLine(p, Left, y, liss ? w : w - Left, y);
        if (c0.bValid) {
            const double value = ((0.5 - c0.dVOffset) - i / 20.0) * v0.perDiv * 20 * m * v0.factor;
            label(value, v0.unit, 0, y - th / 2, c0.crLine, false);
        }
        if (liss) {
            const int x = static_cast<int>(static_cast<long long>(i) * plotW / 20) + Left;
            p.setPen(ThinPen(in.show.crGrid));
            GridLine(p, x, Top, x, h - Bottom);
            const double value = ((i / 20.0 - 0.5) - c1.dVOffset) * v1.perDiv * 20 * v1.factor;
            label(value, v1.unit, x, h - th, c1.crLine, true);
        } else if (c1.bValid && in.show.byMixType == ZV_MIX_AB) {
            const double value =
                ((0.5 - c1.dVOffset) - i / 20.0) * v1.perDiv * 20 * in.curChannels * v1.factor;
            label(value, v1.unit, -1, y - th / 2, c1.crLine, false);
        }
    }
    if (c0.bValid) {
        p.setPen(ThinPen(c0.crLine));
        const int y = ToPixel((0.5 - c0.dVOffset) * plotH) + Top;
        GridLine(p, Left, y, liss ? w : w - Left, y);
    }
    if (liss) {
        p.setPen(ThinPen(c1.crLine));
        const int x = ToPixel((0.5 + c1.dVOffset) * plotW) + Left;
        GridLine(p, x, Top, x, h - Bottom);
    } else {
        if (c1.bValid && in.show.byMixType == ZV_MIX_AB && in.curChannels == 2) {
            p.setPen(ThinPen(c1.crLine));
            const int y = ToPixel((0.5 - c1.dVOffset) * plotH) + Top;
            GridLine(p, Left, y, w - Left, y);
        }
        const stTimeScale t = ComputeTimeScale(in.sampleRate, in.show.dZoom, in.trigDelay);
        const COLORREF contrast = ContrastColor(in.show.crBackground);
        // A division narrower than a pixel (a rate far beyond any sound card) gets
        // no time scale rather than an endless loop.
        if (std::isfinite(t.pxPerDiv) && t.pxPerDiv >= 1.0) {
            const char* unit = kTimeUnits[t.unit];
            for (int k = 0; k * t.pxPerDiv <= plotW; ++k) {
                const int x = static_cast<int>(k * t.pxPerDiv + Left);
                p.setPen(ThinPen(in.show.crGrid));
                GridLine(p, x, Top, x, h - Bottom);
                const double value = (k * t.msPerDiv + t.delayMs) * t.unitScale;
                label(value, unit, k * t.pxPerDiv + Left, h - th, contrast, true);
            }
            const double pos = -(t.delayMs / t.msPerDiv) * t.pxPerDiv;
            if (pos >= 0 && pos <= w - Left) {
                result.markerX = static_cast<int>(pos) + Left;
                result.markerColour = contrast;
                p.setPen(ThinPen(contrast));
                GridLine(p, result.markerX, Top, result.markerX, h - Bottom);
            }
        }
    }
    return result;
}
