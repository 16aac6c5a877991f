// The layer over the traces: the difference traces (which then stand in for
// the live ones) and the markers with their readout line at the foot of the
// plot.
#include "SARenderer.h"

#include "SAGeometry.h"
#include "UnitFormat.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

using namespace zvsa;

namespace {
QColor Colour(COLORREF c)
{
    return QColor(static_cast<int>(ZvGetR(c)), static_cast<int>(ZvGetG(c)), static_cast<int>(ZvGetB(c)));
}
} // namespace

void CSARenderer::ClearOverlay()
{
    m_overlay = QImage();
    m_liveHidden = false;
}

void CSARenderer::DrawOverlay(const stSpectrumPara& para, const stSATraceSet* difference,
                              const stSATraceSet& markerSet, const zvsa::stMarker markers[2])
{
    m_liveHidden = difference && !difference->Empty();
    const bool anyMarker = markers[0].placed || markers[1].placed;
    if (!m_liveHidden && !anyMarker) {
        m_overlay = QImage();
        return;
    }
    if (m_background.isNull())
        return;
    const QSize size = m_background.deviceIndependentSize().toSize();
    const qreal dpr = m_background.devicePixelRatio();
    if (m_overlay.isNull() || m_overlay.size() != m_background.size()
        || m_overlay.devicePixelRatio() != dpr) {
        m_overlay = QImage(m_background.size(), QImage::Format_ARGB32_Premultiplied);
        m_overlay.setDevicePixelRatio(dpr);
    }
    m_overlay.fill(Qt::transparent);
    if (m_liveHidden)
        for (const stSATrace& t : difference->traces)
            DrawSeries(m_overlay, para, difference->rate, t.values.data(),
                       static_cast<int>(t.values.size()), t.modeBits, Colour(LineColour(para, t.channel)));
    if (!anyMarker)
        return;
    QPainter p(&m_overlay);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = Colour(ContrastColor(para.crBackg));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    p.setFont(font);
    const QFontMetrics fm(font);
    QStringList parts;
    for (int k = 0; k < 2; ++k) {
        if (!markers[k].placed)
            continue;
        QPoint at = MarkerPixel(markerSet, para, size.width(), size.height(), markers[k]);
        const QString text = MarkerText(markerSet, k + 1, markers[k]);
        if (text.isEmpty() || at.x() < 0)
            continue;
        // A point above or below the plot (zoomed) is marked at its edge.
        at.setY(std::clamp(at.y(), PlotTop(para) + 18, PlotTop(para) + std::max(PlotHeight(size.height(), para), 18)));
        parts.push_back(text);
        // A small triangle pointing down at the point, its number above.
        const QPolygon arrow({at, at + QPoint(-4, -7), at + QPoint(4, -7)});
        p.setPen(QPen(ink, 1));
        p.setBrush(ink);
        p.drawPolygon(arrow);
        const QString number = QString::number(k + 1);
        p.drawText(at.x() - fm.horizontalAdvance(number) / 2, at.y() - 9, number);
    }
    if (markers[0].placed && markers[1].placed) {
        const QString delta = DeltaText(markerSet, markers[0], markers[1]);
        if (!delta.isEmpty())
            parts.push_back(delta);
    }
    if (parts.isEmpty())
        return;
    // The readout over the foot of the plot, on a box of the background colour.
    const QString line = parts.join(QStringLiteral("    "));
    const int x = kPlotLeft + 4, y = size.height() - 16 - fm.height() - 4;
    QRect box(x - 2, y - 1, fm.horizontalAdvance(line) + 4, fm.height() + 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Colour(para.crBackg));
    p.drawRect(box);
    p.setPen(ink);
    p.drawText(x, y + fm.ascent(), line);
}
