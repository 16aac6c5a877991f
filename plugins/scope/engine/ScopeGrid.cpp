#include "ScopeGrid.h"

#include "ScopeSignal.h"

#include "Channel.h"
#include "UnitFormat.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <initializer_list>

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

// A channel's volt labels: the value on each of the 21 lines in mV, top first,
// and the unit they are written in. The unit follows the largest label (volts
// from 1 V on, microvolts below 1 mV), so every label stays short.
struct stVoltScale {
    double mv[21];
    double stepMv;     // between neighbouring lines
    double factor;     // mV to the shown unit
    const char* unit;
};

stVoltScale VoltScale(double first, double stepMv)
{
    stVoltScale v{};
    double largest = 0;
    for (int i = 0; i <= 20; ++i) {
        v.mv[i] = first + i * stepMv;
        largest = std::max(largest, std::fabs(v.mv[i]));
    }
    v.stepMv = std::fabs(stepMv);
    if (largest >= 1000) {
        v.factor = 0.001;
        v.unit = kVoltUnits[2];
    } else if (largest < 1) {
        v.factor = 1000.0;
        v.unit = kVoltUnits[0];
    } else {
        v.factor = 1.0;
        v.unit = kVoltUnits[1];
    }
    return v;
}

// Labels along the bottom edge, centred on their grid lines.
struct stBottomLabel {
    QString text;
    double x;
};

// The smallest stride (from the given ones) at which every kept label clears
// its neighbour by a space: labels i = 0, s, 2s, ... stay evenly spaced.
int EvenStride(const std::vector<stBottomLabel>& labels, const QFontMetrics& fm,
               std::initializer_list<int> strides)
{
    const int gap = fm.horizontalAdvance(QLatin1Char(' '));
    for (int s : strides) {
        bool fits = true;
        for (std::size_t i = s; i < labels.size() && fits; i += s) {
            const double rightOfPrev = labels[i - s].x + fm.horizontalAdvance(labels[i - s].text) * 0.5;
            const double leftOfThis = labels[i].x - fm.horizontalAdvance(labels[i].text) * 0.5;
            fits = leftOfThis >= rightOfPrev + gap;
        }
        if (fits)
            return s;
    }
    return static_cast<int>(std::max<std::size_t>(labels.size(), 1));
}
} // namespace

QString GridLabelText(double value, double step, const char* unit)
{
    return AxisLabel(value, step, unit);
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

    const double m = in.show.byMixType == ZV_MIX_AB ? in.curChannels : 1;
    // B's scale on the right only where B is drawn beside A.
    const bool rightScale = c1.bValid && in.show.byMixType == ZV_MIX_AB && in.curChannels == 2;
    // The calibration scales the volts a division stands for (the trace is
    // drawn as captured).
    const double k = std::isfinite(CalibrationFactor(in.show.dCalibration))
        ? CalibrationFactor(in.show.dCalibration) : 1.0;
    const double perDiv0 = 1000.0 * k / c0.dAmplify / 20.0, perDiv1 = 1000.0 * k / c1.dAmplify / 20.0;
    const stVoltScale v0 = VoltScale((0.5 - c0.dVOffset) * perDiv0 * 20 * m, -perDiv0 * m);
    const stVoltScale v1 = liss ? VoltScale((-0.5 - c1.dVOffset) * perDiv1 * 20, perDiv1)
                                : VoltScale((0.5 - c1.dVOffset) * perDiv1 * 20 * in.curChannels,
                                            -perDiv1 * in.curChannels);
    QString left[21], right[21];
    for (int i = 0; i <= 20; ++i) {
        left[i] = GridLabelText(v0.mv[i] * v0.factor, v0.stepMv * v0.factor, v0.unit);
        right[i] = GridLabelText(v1.mv[i] * v1.factor, v1.stepMv * v1.factor, v1.unit);
    }

    QPainter p(&layer);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(6.8);
    // The side scales live in the margins beside the plot: labels too long for
    // them are drawn smaller rather than under the plot.
    auto widest = [&](const QFont& f) {
        const QFontMetrics fm(f, &layer);
        int most = 0;
        for (int i = 0; i <= 20; ++i) {
            if (c0.bValid)
                most = std::max(most, fm.horizontalAdvance(left[i]));
            if (rightScale)
                most = std::max(most, fm.horizontalAdvance(right[i]));
        }
        return most;
    };
    QFont sideFont = font;
    while (sideFont.pointSizeF() > 4.5 && widest(sideFont) > Left - 1)
        sideFont.setPointSizeF(sideFont.pointSizeF() - 0.4);
    const QFontMetrics fm(font, &layer);
    const QFontMetrics sideFm(sideFont, &layer);
    const int th = fm.height();
    auto draw = [&](const QString& text, int x, int y, COLORREF colour, const QFont& f) {
        const QFontMetrics metrics(f, &layer);
        const int tw = metrics.horizontalAdvance(text);
        stGridLabel l;
        l.text = text;
        l.x = x < 0 ? w - tw : x;
        l.y = y;
        l.colour = colour;
        p.setFont(f);
        p.setPen(ToQColor(colour));
        p.drawText(QRect(l.x, l.y, tw + 2, metrics.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, l.text);
        result.labels.push_back(l);
    };
    // Bottom labels at an even stride, so their steps stay even when a narrow
    // window has no room for all of them.
    auto drawBottom = [&](std::vector<stBottomLabel> labels, COLORREF colour,
                          std::initializer_list<int> strides) {
        // A label at an edge is moved in so that its unit is not cut off; the
        // stride is chosen for the places the labels then take.
        for (stBottomLabel& l : labels) {
            const double half = fm.horizontalAdvance(l.text) * 0.5;
            l.x = std::clamp(l.x, half, std::max(half, w - half - 2));
        }
        const int stride = EvenStride(labels, fm, strides);
        for (std::size_t i = 0; i < labels.size(); i += stride)
            draw(labels[i].text, static_cast<int>(labels[i].x - fm.horizontalAdvance(labels[i].text) * 0.5),
                 h - th, colour, font);
    };
    std::vector<stBottomLabel> xyLabels;
    for (int i = 0; i <= 20; ++i) {
        const int y = static_cast<int>(static_cast<long long>(i) * plotH / 20) + Top;
        p.setPen(ThinPen(in.show.crGrid));
        GridLine(p, Left, y, liss ? w : w - Left, y);
        const int sideY = y - sideFm.height() / 2;
        if (c0.bValid)
            draw(left[i], 0, sideY, c0.crLine, sideFont);
        if (liss) {
            const int x = static_cast<int>(static_cast<long long>(i) * plotW / 20) + Left;
            p.setPen(ThinPen(in.show.crGrid));
            GridLine(p, x, Top, x, h - Bottom);
            xyLabels.push_back({right[i], static_cast<double>(x)});
        } else if (rightScale) {
            draw(right[i], -1, sideY, c1.crLine, sideFont);
        }
    }
    if (liss)
        drawBottom(xyLabels, c1.crLine, {1, 2, 4, 5, 10, 20});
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
            std::vector<stBottomLabel> timeLabels;
            for (int k = 0; k * t.pxPerDiv <= plotW; ++k) {
                const int x = static_cast<int>(k * t.pxPerDiv + Left);
                p.setPen(ThinPen(in.show.crGrid));
                GridLine(p, x, Top, x, h - Bottom);
                const double value = (k * t.msPerDiv + t.delayMs) * t.unitScale;
                timeLabels.push_back({GridLabelText(value, t.msPerDiv * t.unitScale, unit),
                                      k * t.pxPerDiv + Left});
            }
            drawBottom(timeLabels, contrast, {1, 2, 5, 10, 20, 50, 100});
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
