/*
 * Keeps the spectrum display's layers as QImages sized in logical pixels and holding dpr device
 * pixels per logical one: a background with grid and labels, two transparent trace layers, a
 * readout strip and a figures image. The worker draws into its own m_work copies between
 * BeginAnalysis and Publish and marks what it touched with dirty flags. Publish swaps only the
 * dirty layers into the shown set under m_shownLock, and drops them when the display's size
 * changed meanwhile. Resize builds new shown layers outside the lock and swaps them in under it.
 * Compose paints background, shown traces, overlay, strip and figures in that order.
 */
#include "SARenderer.h"

#include "ReadoutFormats.h"
#include "SAGeometry.h"
#include "UnitFormat.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace zvsa;

namespace {
QColor ToQColor(COLORREF c)
{
    return QColor(static_cast<int>(ZvGetR(c)), static_cast<int>(ZvGetG(c)),
                  static_cast<int>(ZvGetB(c)));
}

// An image of w x h logical pixels at dpr device pixels each.
QImage DeviceImage(int w, int h, qreal dpr, QImage::Format format)
{
    // Each side is at least one logical and one device pixel: w = 300 at dpr 1.5 gives 450 device
    // pixels, and w = 0 is taken as 1.
    QImage img(std::max(qRound(std::max(w, 1) * dpr), 1), std::max(qRound(std::max(h, 1) * dpr), 1),
               format);
    img.setDevicePixelRatio(dpr);
    return img;
}

// The size an image is drawn in.
QSize LogicalSize(const QImage& img)
{
    // The device size divided by the ratio, so 450 device pixels at 1.5 read back as 300.
    return img.deviceIndependentSize().toSize();
}

QImage EmptyLayer(int w, int h, qreal dpr)
{
    QImage img = DeviceImage(w, h, dpr, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

QImage EmptyStrip(int w, COLORREF background, qreal dpr)
{
    // The strip is narrower than the window by kPlotLeft because Compose draws it starting at x =
    // kPlotLeft.
    QImage img = DeviceImage(w - kPlotLeft, kStripHeight, dpr, QImage::Format_RGB32);
    img.fill(ToQColor(background));
    return img;
}

QFont PixelFont(int pixels)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}
} // namespace

COLORREF LineColour(const stSpectrumPara& para, int index)
{
    // Any index other than 0 gives crLine2.
    return index == 0 ? para.crLine1 : para.crLine2;
}

CSARenderer::CSARenderer() = default;

void CSARenderer::Resize(int width, int height, COLORREF background, qreal dpr)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    dpr = UsableRatio(dpr);
    // The new images are built before the lock is taken so the lock covers only the swaps; these
    // locals are declared before the guard, so the old images they receive are released after it
    // is let go.
    QImage layers[2] = {EmptyLayer(width, height, dpr), EmptyLayer(width, height, dpr)};
    QImage strip = EmptyStrip(width, background, dpr);
    // The background is not under the lock: only the user-interface thread touches it.
    m_background = DeviceImage(width, height, dpr, QImage::Format_RGB32);
    m_background.fill(ToQColor(background));
    std::lock_guard guard(m_shownLock);
    m_width = width;
    m_height = height;
    m_dpr = dpr;
    std::swap(m_shown[0], layers[0]);
    std::swap(m_shown[1], layers[1]);
    std::swap(m_shownStrip, strip);
}

QSize CSARenderer::Size() const
{
    std::lock_guard guard(m_shownLock);
    return QSize(m_width, m_height);
}

qreal CSARenderer::UsableRatio(qreal dpr)
{
    // A value that is not finite or not positive gives 1; otherwise it is clamped, so 6 becomes 4
    // and 0.25 becomes 0.5.
    return std::isfinite(dpr) && dpr > 0.0 ? std::clamp(dpr, 0.5, 4.0) : 1.0;
}

qreal CSARenderer::DevicePixelRatio() const
{
    std::lock_guard guard(m_shownLock);
    return m_dpr;
}

void CSARenderer::DrawBackground(const stSpectrumPara& para, std::uint32_t rate,
                                 std::int32_t blockPoints)
{
    // A null image reads as 0 x 0 here; the null check just below stops the drawing.
    const int w = LogicalSize(m_background).width(), h = LogicalSize(m_background).height();
    if (m_background.isNull())
        return;
    m_background.fill(ToQColor(para.crBackg));
    const int pw = PlotWidth(w), ph = PlotHeight(h, para);
    if (pw <= 0 || ph <= 0)
        return;
    QPainter p(&m_background);
    p.setRenderHint(QPainter::Antialiasing, false);
    const std::vector<RowLabel> rows = VerticalAxis(para, ph);
    // The side labels live in the margins beside the plot: a long one is drawn
    // smaller rather than under the plot.
    int widest = 0;
    {
        const QFontMetrics fm(PixelFont(kLabelFontPixels));
        for (const RowLabel& r : rows)
            widest = std::max({widest, fm.horizontalAdvance(r.left), fm.horizontalAdvance(r.right)});
    }
    QFont sideFont = PixelFont(kLabelFontPixels);
    // Shrinks the side font one pixel at a time while the widest label is wider than kPlotLeft -
    // 1; from 9 pixels the loop stops at 6 even if labels still do not fit.
    for (int px = kLabelFontPixels; px > kSmallestLabelPixels && widest > kPlotLeft - 1; --px) {
        sideFont = PixelFont(px - 1);
        const QFontMetrics fm(sideFont);
        widest = 0;
        for (const RowLabel& r : rows)
            widest = std::max({widest, fm.horizontalAdvance(r.left), fm.horizontalAdvance(r.right)});
    }
    p.setFont(sideFont);
    QFontMetrics fm = p.fontMetrics();
    const QPen grid(ToQColor(para.crGrid), 1);
    for (const RowLabel& r : rows) {
        p.setPen(grid);
        p.drawLine(kPlotLeft, r.y, w - kPlotLeft, r.y);
        p.setPen(ToQColor(para.crLine1));
        // The baseline is set so the text is centred vertically on its grid row.
        p.drawText(0, r.y - fm.height() / 2 + fm.ascent(), r.left);
        if (!r.right.isEmpty()) {
            p.setPen(ToQColor(para.crLine2));
            // The right label ends at the window's right edge.
            p.drawText(w - fm.horizontalAdvance(r.right), r.y - fm.height() / 2 + fm.ascent(),
                       r.right);
        }
    }
    p.setFont(PixelFont(kLabelFontPixels));
    fm = p.fontMetrics();
    const QColor labelColour = ToQColor(ContrastColor(para.crBackg));
    for (const AxisLine& a : HorizontalAxis(para, rate, pw, blockPoints)) {
        p.setPen(grid);
        // Vertical grid lines stop 16 pixels above the bottom, leaving the row where the
        // horizontal axis labels are drawn.
        p.drawLine(a.x, PlotTop(para), a.x, h - 16);
        if (!a.label.isEmpty()) {
            p.setPen(labelColour);
            // Each label is centred on its line, with its baseline at the bottom of the image.
            p.drawText(a.x - fm.horizontalAdvance(a.label) / 2, h - fm.height() + fm.ascent(),
                       a.label);
        }
    }
}

void CSARenderer::ClearShown(int channel, COLORREF background)
{
    if (channel < 0 || channel > 1)
        return;
    std::lock_guard guard(m_shownLock);
    // Only the shown side is emptied; the worker's layers keep whatever it drew last.
    m_shown[channel].fill(Qt::transparent);
    if (channel == 0) {
        m_shownStrip.fill(ToQColor(background));
        m_shownFigures = QImage();   // the figures come back with the next update
    }
}

void CSARenderer::Compose(QPainter& painter, bool channel1Visible)
{
    // Drawn before the lock is taken because the background belongs to this thread alone.
    painter.drawImage(0, 0, m_background);
    std::lock_guard guard(m_shownLock);
    if (!m_liveHidden) {
        painter.drawImage(0, 0, m_shown[0]);
        // m_shownChannels comes from the last Publish, so a second layer stays hidden when the
        // last analysis had one channel.
        if (channel1Visible && m_shownChannels > 1)
            painter.drawImage(0, 0, m_shown[1]);
    }
    // An overlay of another size, left over from before a Resize, is skipped.
    if (!m_overlay.isNull() && LogicalSize(m_overlay) == LogicalSize(m_background))
        painter.drawImage(0, 0, m_overlay);
    painter.drawImage(kPlotLeft, 0, m_shownStrip);
    if (!m_shownFigures.isNull())
        painter.drawImage(kPlotLeft, kStripHeight, m_shownFigures);
}

void CSARenderer::BeginAnalysis(const stSpectrumPara* para, std::uint32_t rate, int channels)
{
    m_para = para;
    m_rate = rate;
    m_channels = channels;
    int w, h;
    qreal dpr;
    {
        std::lock_guard guard(m_shownLock);
        w = m_width;
        h = m_height;
        dpr = m_dpr;
    }
    // The worker's layers are remade only when the display's logical size or ratio changed;
    // otherwise they keep their contents until ClearLayer empties them.
    if (LogicalSize(m_work[0]) != QSize(std::max(w, 1), std::max(h, 1)) ||
        m_work[0].devicePixelRatio() != dpr) {
        m_work[0] = EmptyLayer(w, h, dpr);
        m_work[1] = EmptyLayer(w, h, dpr);
        m_workStrip = EmptyStrip(w, para->crBackg, dpr);
    }
    // m_figuresDirty is not reset here, so a figures change can still be published by a later
    // Publish.
    m_dirty[0] = m_dirty[1] = m_stripDirty = false;
}

bool CSARenderer::Publish()
{
    std::lock_guard guard(m_shownLock);
    // A Resize since BeginAnalysis makes the sizes differ: all drawing of this analysis is
    // dropped, the figures and channel count are left as they were, and false is returned.
    if (m_work[0].size() != m_shown[0].size()) {
        m_dirty[0] = m_dirty[1] = m_stripDirty = false;
        return false;
    }
    bool any = false;
    for (int c = 0; c < 2; ++c) {
        if (m_dirty[c]) {
            // After the swap the worker's layer holds the image that was shown before.
            std::swap(m_work[c], m_shown[c]);
            any = true;
        }
        m_dirty[c] = false;
    }
    if (m_stripDirty && m_workStrip.size() == m_shownStrip.size()) {
        std::swap(m_workStrip, m_shownStrip);
        any = true;
    }
    m_stripDirty = false;
    if (m_figuresDirty) {
        // The figures are copied, not swapped, because m_workFigures is kept and redrawn row by
        // row between updates.
        m_shownFigures = m_figuresOn[0] || m_figuresOn[1] ? m_workFigures.copy() : QImage();
        m_figuresDirty = false;
        any = true;
    }
    m_shownChannels = m_channels;
    return any;
}

void CSARenderer::ClearLayer(int channel)
{
    // m_para is null until the first BeginAnalysis.
    if (channel < 0 || channel > 1 || !m_para)
        return;
    m_work[channel].fill(Qt::transparent);
    m_dirty[channel] = true;
    if (channel == 0) {
        m_workStrip.fill(ToQColor(m_para->crBackg));
        m_stripDirty = true;
    }
}

void CSARenderer::PlotSeries(int channel, const double* series, int count, int modeBits,
                             int colourIndex)
{
    PlotWeighted(channel, series, nullptr, count, modeBits, colourIndex);
}

void CSARenderer::PlotWeighted(int channel, const double* series, const double* weights,
                               int count, int modeBits, int colourIndex)
{
    if (channel < 0 || channel > 1 || !m_para || !series || count <= 0)
        return;
    // -1 picks the channel's own colour; any other value must be 0 or 1.
    const int k = colourIndex == -1 ? channel : colourIndex;
    if (k != 0 && k != 1)
        return;
    // The top byte is masked off before comparing with 0, the transparent colour; the layer is
    // still marked dirty so a cleared layer is published.
    const COLORREF colour = LineColour(*m_para, k) & 0xFFFFFFu;
    m_dirty[channel] = true;
    if (colour == 0)
        return;   // the transparent colour: nothing shows
    DrawSeries(m_work[channel], *m_para, m_rate, series, count, modeBits, ToQColor(colour),
               weights);
}

void CSARenderer::DrawSeries(QImage& layer, const stSpectrumPara& para, std::uint32_t rate,
                             const double* series, int count, int modeBits, const QColor& colour,
                             const double* weights)
{
    const QSize size = LogicalSize(layer);
    const int pw = PlotWidth(size.width()), ph = PlotHeight(size.height(), para);
    if (pw <= 0 || ph <= 0)
        return;
    // weights != nullptr tells DrawingOf the series is a phase to be weighted by the magnitudes.
    const SeriesDrawing drawing = DrawingOf(para, rate, count, pw, ph, modeBits, weights != nullptr);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, false);
    // A value beyond the axis' range runs to the plot's edge, never over the
    // labels beside it.
    p.setClipRect(PlotRect(size.width(), size.height(), para));
    p.setPen(QPen(colour, 1));
    bool have = false;
    QPoint prev;
    // One value per plot column; a NaN column ends the current stroke.
    for (int l = 0; l < pw; ++l) {
        const double v = drawing.Value(series, count, l, weights);
        if (std::isnan(v)) {
            have = false;
            continue;
        }
        const QPoint pt(kPlotLeft + l, drawing.Row(v));
        if (have)
            p.drawLine(prev, pt);   // a stroke starts where the previous column had no value
        prev = pt;
        have = true;
    }
}

void CSARenderer::ShowReadout(int channel, int type, double a, double b, double c)
{
    if (channel < 0 || channel > 1 || !m_para)
        return;
    const QString text = FormatReadout(type, a, b, c);
    if (text.isEmpty())
        return;
    QPainter p(&m_workStrip);
    p.setFont(PixelFont(kReadoutFontPixels));
    p.setPen(ToQColor(LineColour(*m_para, channel)));
    // Channel 0 writes at the strip's left edge and channel 1 at its middle: a 600-pixel strip
    // puts it at 300.
    const int x = LogicalSize(m_workStrip).width() * channel / 2;
    // The baseline sits at the ascent so the text's top touches the strip's top.
    p.drawText(x, p.fontMetrics().ascent(), text);
    m_stripDirty = true;
}

QImage CSARenderer::ShownLayer(int channel) const
{
    std::lock_guard guard(m_shownLock);
    // channel & 1 maps any channel number to 0 or 1; the copy keeps the caller's image apart from
    // later swaps.
    return m_shown[channel & 1].copy();
}

QImage CSARenderer::ShownStrip() const
{
    std::lock_guard guard(m_shownLock);
    return m_shownStrip.copy();
}
