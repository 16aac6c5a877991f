/*
 * Lays out and paints the spectrogram view: one or two picture panes stacked with a gap, a colour
 * bar on their right, a readout strip above, frequency ticks left of each pane and time ticks
 * under the last one. The tick builders pick round steps through NiceStep and place frequency
 * ticks with FrequencyRow, so the marks follow the picture's frequency axis. DrawAll computes the
 * layout from the size and pane count, has the picture paint each pane, then adds frames, ticks,
 * the colour bar for the current map and range, the readout and the crosshair.
 */
#include "SgAxes.h"

#include "UnitFormat.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace zvsg {

namespace {
const QColor kBackground(38, 38, 44);
const QColor kText(215, 215, 220);
const QColor kFrame(120, 120, 130);
const QColor kCrosshair(255, 255, 255, 170);
} // namespace

Layout MakeLayout(QSize size, int panes)
{
    Layout l;
    panes = std::clamp(panes, 1, 2);
    const int w = std::max(size.width() - kLeftMargin - kRightMargin, 1);
    // The height left after the margins and gaps is shared evenly between the panes, and every
    // size is held to at least one pixel.
    const int total = std::max(size.height() - kTopMargin - kBottomMargin - (panes - 1) * kPaneGap, panes);
    const int h = std::max(total / panes, 1);
    for (int i = 0; i < panes; ++i)
        l.panes.emplace_back(kLeftMargin, kTopMargin + i * (h + kPaneGap), w, h);
    const int barTop = kTopMargin;
    const int barBottom = l.panes.back().bottom();
    // The bar runs from the first pane's top to the last pane's bottom, 10 pixels right of the
    // panes.
    l.bar = QRect(kLeftMargin + w + 10, barTop, 12, std::max(barBottom - barTop + 1, 1));
    l.readout = QRect(kLeftMargin, 0, w, kTopMargin - 2);
    return l;
}

double NiceStep(double rough)
{
    if (!(rough > 0) || !std::isfinite(rough))
        return 1;
    // Non-positive or non-finite steps return 1.
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    // Example: rough 37 has decade 10; 10 and 20 are too small, so 50 is chosen. The tiny slack
    // keeps an exact 20 from being pushed up to 50 by rounding.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * decade >= rough * (1 - 1e-12))
            return m * decade;
    return 10 * decade;
}

std::vector<Tick> FrequencyTicks(int rows, double rate, bool logarithmic)
{
    std::vector<Tick> ticks;
    if (rows < 2 || !(rate > 0))
        return ticks;
    const double top = rate / 2;
    if (!logarithmic) {
        // This aims for a tick roughly every 36 rows: 24 kHz over 360 rows gives rough 2400, so
        // the step is 5000 Hz.
        const double step = NiceStep(top * 36.0 / rows);
        for (int i = 0; i * step <= top * (1 + 1e-12); ++i) {
            const double f = i * step;
            const int y = static_cast<int>(std::lround(FrequencyRow(f, rows, rate, false)));
            ticks.push_back({y, FormatEngineering(f, "Hz")});
        }
        return ticks;
    }
    const double bottom = LogAxisBottom(rate);
    // Starting far below every row means the first labelled candidate is always accepted.
    double lastLabelled = 1e9;
    for (double decade = std::pow(10.0, std::floor(std::log10(bottom))); decade <= top; decade *= 10) {
        for (int digit = 1; digit <= 9; ++digit) {
            const double f = digit * decade;
            if (f < bottom * (1 - 1e-9) || f > top * (1 + 1e-9))
                continue;
            const double y = FrequencyRow(f, rows, rate, true);
            Tick t{static_cast<int>(std::lround(y)), QString()};
            // Frequency rises as y falls, so a new label needs at least 14 rows of space above the
            // previous one.
            if ((digit == 1 || digit == 2 || digit == 5) && lastLabelled - y >= 14) {
                t.label = FormatEngineering(f, "Hz");
                lastLabelled = y;
            }
            ticks.push_back(t);
        }
    }
    return ticks;
}

std::vector<Tick> TimeTicks(int columns, double span, bool fromStart)
{
    std::vector<Tick> ticks;
    if (columns < 2 || !(span > 0))
        return ticks;
    // This aims for a tick roughly every 70 columns.
    const double step = NiceStep(span * 70.0 / columns);
    for (int i = 0; i * step <= span * (1 + 1e-12); ++i) {
        const double t = i * step;
        if (fromStart) {
            ticks.push_back({static_cast<int>(std::lround((columns - 1) * t / span)),
                             FormatEngineering(t, "s")});
            continue;
        }
        // Without fromStart, the right edge is 0 s and the labels count back as negative times
        // toward the left.
        const int x = static_cast<int>(std::lround((columns - 1) * (1 - t / span)));
        ticks.push_back({x, FormatEngineering(-t, "s")});
    }
    return ticks;
}

std::vector<Tick> LevelTicks(int rows, double low, double high)
{
    std::vector<Tick> ticks;
    if (rows < 2 || !(high > low))
        return ticks;
    const double step = NiceStep((high - low) * 40.0 / rows);
    // Ticks start at the first multiple of the step at or above low; the 1e-9 slack lets high
    // itself get a tick despite summed rounding.
    for (double v = std::ceil(low / step) * step; v <= high + 1e-9; v += step) {
        const int y = static_cast<int>(std::lround((high - v) / (high - low) * (rows - 1)));
        ticks.push_back({y, QString::number(v, 'g', 4) + QStringLiteral("dB")});
    }
    return ticks;
}

void DrawAll(QPainter& p, QSize size, const CSgPicture& picture, const Decor& decor)
{
    const Layout l = MakeLayout(size, picture.Panes());
    p.fillRect(QRect(QPoint(0, 0), size), kBackground);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    const QFontMetrics fm(font);
    // Half the ascent centres each label vertically on its tick.
    const int half = fm.ascent() / 2;

    for (int i = 0; i < static_cast<int>(l.panes.size()); ++i) {
        const QRect r = l.panes[static_cast<std::size_t>(i)];
        picture.Draw(p, i, r.topLeft());
        p.setPen(kFrame);
        p.drawRect(r.adjusted(-1, -1, 0, 0));
        p.setPen(kText);
        for (const Tick& t : FrequencyTicks(r.height(), decor.rate, decor.logarithmic)) {
            const int y = r.top() + t.pos;
            p.drawLine(r.left() - (t.label.isEmpty() ? 3 : 5), y, r.left() - 1, y);
            if (!t.label.isEmpty()) {
                // The clamp keeps the labels at the top and bottom ends from spilling far past the
                // pane.
                const int ty = std::clamp(y + half, r.top() + fm.ascent() - 2, r.bottom() + 4);
                p.drawText(r.left() - 7 - fm.horizontalAdvance(t.label), ty, t.label);
            }
        }
        if (i < decor.paneNames.size()) {
            const QString name = decor.paneNames[i];
            const QRect box(r.left() + 3, r.top() + 3, fm.horizontalAdvance(name) + 8, fm.height() + 2);
            p.fillRect(box, QColor(0, 0, 0, 150));
            p.drawText(box, Qt::AlignCenter, name);
        }
    }
    const QRect last = l.panes.back();
    for (const Tick& t : TimeTicks(last.width(), decor.span, decor.fromStart)) {
        const int x = last.left() + t.pos;
        p.drawLine(x, last.bottom() + 1, x, last.bottom() + 4);
        const int w = fm.horizontalAdvance(t.label);
        // Each label is centred on its tick but may overhang the pane by at most 20 pixels.
        const int tx = std::clamp(x - w / 2, last.left() - 20, last.right() - w + 20);
        p.drawText(tx, last.bottom() + 5 + fm.ascent(), t.label);
    }

    // The colour bar: the map from the low end (bottom) to the high end (top).
    const QRect bar = l.bar;
    const SgColourTable& table = ColourMapTable(picture.Style().map);
    for (int y = 0; y < bar.height(); ++y) {
        // The top row shows entry 255 and the bottom row entry 0, matching LevelTicks, which puts
        // the high end at the top. A bar one pixel high shows entry 255.
        const int index = bar.height() > 1 ? 255 - static_cast<int>(std::lround(255.0 * y / (bar.height() - 1))) : 255;
        p.setPen(QColor::fromRgb(table[static_cast<std::size_t>(index)]));
        p.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
    }
    p.setPen(kFrame);
    p.drawRect(bar.adjusted(-1, -1, 0, 0));
    p.setPen(kText);
    // The ticks use the picture's own low and high, so they match the colours it drew.
    for (const Tick& t : LevelTicks(bar.height(), picture.Low(), picture.High())) {
        const int y = bar.top() + t.pos;
        p.drawLine(bar.right() + 1, y, bar.right() + 4, y);
        p.drawText(bar.right() + 6, std::clamp(y + half, bar.top() + fm.ascent() - 2, bar.bottom() + 4), t.label);
    }

    if (!decor.readout.isEmpty())
        p.drawText(l.readout, Qt::AlignLeft | Qt::AlignVCenter, decor.readout);
    // The crosshair lines are drawn only inside the pane that contains the point.
    for (const QRect& r : l.panes) {
        if (!r.contains(decor.crosshair))
            continue;
        p.setPen(kCrosshair);
        p.drawLine(r.left(), decor.crosshair.y(), r.right(), decor.crosshair.y());
        p.drawLine(decor.crosshair.x(), r.top(), decor.crosshair.x(), r.bottom());
    }
}

} // namespace zvsg
