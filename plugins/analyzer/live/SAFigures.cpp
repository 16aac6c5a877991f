// The renderer's averaging, hold and figure drawing: held traces in a lighter,
// thinner line under the trace, and one line of figures per channel just below
// the readout strip.
#include "SARenderer.h"

#include "SAGeometry.h"
#include "SAMeasure.h"
#include "TextTable.h"

#include <QFont>
#include <QPainter>

#include <cmath>

using namespace zvsa;

namespace {
constexpr int kFiguresRow = 12;   // pixels per channel's line
constexpr int kFiguresFontPixels = 10;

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
    const int pw = PlotWidth(layer.width()), ph = PlotHeight(layer.height());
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
    const int width = std::max(m_work[0].width() - 2 * kPlotLeft, 1);
    if (m_workFigures.width() != width || m_workFigures.height() != 2 * kFiguresRow) {
        m_workFigures = QImage(width, 2 * kFiguresRow, QImage::Format_ARGB32_Premultiplied);
        m_workFigures.fill(Qt::transparent);
    }
    m_figuresOn[channel] = figures != nullptr;
    QPainter p(&m_workFigures);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect row(0, channel * kFiguresRow, width, kFiguresRow);
    p.fillRect(row, figures ? Colour(m_para->crBackg) : QColor(Qt::transparent));
    if (figures) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(kFiguresFontPixels);
        p.setFont(font);
        p.setPen(Colour(LineColour(*m_para, channel)));
        p.drawText(2, row.top() + p.fontMetrics().ascent(),
                   FiguresText(channel, *figures, m_para->byWeighting));
    }
    m_figuresDirty = true;
}

QImage CSARenderer::ShownFigures() const
{
    std::lock_guard guard(m_shownLock);
    return m_shownFigures.copy();
}
