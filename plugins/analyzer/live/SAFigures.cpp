// The renderer's averaging, hold and figure drawing: held traces in a lighter,
// thinner line under the trace, and one line of figures per channel in the band
// between the readout strip and the plot.
#include "SARenderer.h"

#include "SAGeometry.h"
#include "SAMeasure.h"
#include "TextTable.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

using namespace zvsa;

namespace {
constexpr int kFiguresFontPixels = 10;
constexpr int kSmallestFiguresPixels = 7;

QColor Colour(COLORREF c)
{
    return QColor(static_cast<int>(ZvGetR(c)), static_cast<int>(ZvGetG(c)),
                  static_cast<int>(ZvGetB(c)));
}

QString Text(const char* key, const char* english)
{
    return LookupFormat(QString::fromLatin1(key), QString::fromLatin1(english));
}
} // namespace

QString CSARenderer::FiguresText(int channel, const stMeasureResult& r, int weighting)
{
    const QString name = channel == 0 ? QStringLiteral("A") : QStringLiteral("B");
    if (!r.valid)
        return name + QStringLiteral(": ") + Text("IDLNG_MEASURE_NOTONE", "No tone to measure");
    // The format takes exactly eight doubles: f0, level, THD dB, THD %, THD+N dB,
    // SINAD, ENOB, SNR.
    const QByteArray f =
        Text("IDLNG_MEASURE_FIGURES",
             "f0 %.2f Hz  %.2f dBFS  THD %.1f dB (%.4f%%)  THD+N %.1f dB  SINAD %.1f dB  "
             "ENOB %.2f  SNR %.1f dB")
            .toUtf8();
    QString line = name + QStringLiteral(": ")
        + QString::asprintf(f.constData(), r.f0, r.level_dbfs, r.thd_db, r.thd_pct, r.thdn_db,
                            r.sinad_db, r.enob, r.snr_db);
    if (weighting == ZV_WEIGHT_A || weighting == ZV_WEIGHT_C)
        line += QStringLiteral("  (") + QString::fromLatin1(WeightingName(weighting))
            + QStringLiteral(")");
    return line;
}

void CSARenderer::PlotHold(int channel, const double* series, int count, int modeBits,
                           int colourIndex, bool minimum)
{
    if (channel < 0 || channel > 1 || !m_para || !series || count <= 0)
        return;
    const int k = colourIndex == -1 ? channel : colourIndex;
    if (k != 0 && k != 1)
        return;
    const COLORREF colour = LineColour(*m_para, k) & 0xFFFFFFu;
    m_dirty[channel] = true;
    if (colour == 0)
        return;
    QImage& layer = m_work[channel];
    const QSize size = layer.deviceIndependentSize().toSize();
    const int pw = PlotWidth(size.width()), ph = PlotHeight(size.height(), *m_para);
    if (pw <= 0 || ph <= 0)
        return;
    // A lighter tone of the line colour: half way to white for the peak, a
    // third of the way for the minimum, so the two can be told apart.
    QColor c = Colour(colour);
    const double mix = minimum ? 0.35 : 0.55;
    c = QColor(static_cast<int>(c.red() + (255 - c.red()) * mix),
               static_cast<int>(c.green() + (255 - c.green()) * mix),
               static_cast<int>(c.blue() + (255 - c.blue()) * mix));
    const SeriesDrawing drawing = DrawingOf(*m_para, m_rate, count, pw, ph, modeBits);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipRect(PlotRect(size.width(), size.height(), *m_para));
    QPen pen(c, 0.6);
    if (minimum)
        pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    bool have = false;
    QPointF prev;
    for (int l = 0; l < pw; ++l) {
        const double v = drawing.Value(series, count, l);
        if (std::isnan(v)) {
            have = false;
            continue;
        }
        const QPointF pt(kPlotLeft + l, drawing.Row(v));
        if (have)
            p.drawLine(prev, pt);
        prev = pt;
        have = true;
    }
}

void CSARenderer::ShowFigures(int channel, const stMeasureResult* figures)
{
    if (channel < 0 || channel > 1 || !m_para)
        return;
    DrawFiguresRow(channel, figures);
}

void CSARenderer::DrawFiguresRow(int channel, const stMeasureResult* figures)
{
    // The band from the plot's left edge to the display's right edge (the
    // amplitude spectrum has no labels on the right), in the layers' pixels.
    const qreal dpr = m_work[0].devicePixelRatio();
    const int width = std::max(m_work[0].deviceIndependentSize().toSize().width() - kPlotLeft, 1);
    const QSize device(std::max(qRound(width * dpr), 1), qRound(2 * kFiguresLine * dpr));
    if (m_workFigures.size() != device || m_workFigures.devicePixelRatio() != dpr) {
        m_workFigures = QImage(device, QImage::Format_ARGB32_Premultiplied);
        m_workFigures.setDevicePixelRatio(dpr);
        m_workFigures.fill(Qt::transparent);
    }
    m_figuresOn[channel] = figures != nullptr;
    QPainter p(&m_workFigures);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect row(0, channel * kFiguresLine, width, kFiguresLine);
    p.fillRect(row, figures ? Colour(m_para->crBackg) : QColor(Qt::transparent));
    if (figures) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QString text = FiguresText(channel, *figures, m_para->byWeighting);
        // A line wider than the band is drawn smaller rather than cut.
        QFont font(QStringLiteral("Arial"));
        for (int px = kFiguresFontPixels; px >= kSmallestFiguresPixels; --px) {
            font.setPixelSize(px);
            if (QFontMetrics(font).horizontalAdvance(text) <= width - 4)
                break;
        }
        p.setFont(font);
        p.setPen(Colour(LineColour(*m_para, channel)));
        const QFontMetrics fm(font);
        p.drawText(2, row.top() + (kFiguresLine - fm.height()) / 2 + fm.ascent(), text);
    }
    m_figuresDirty = true;
}

QImage CSARenderer::ShownFigures() const
{
    std::lock_guard guard(m_shownLock);
    return m_shownFigures.copy();
}
