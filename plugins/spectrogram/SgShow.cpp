/*
 * Paints the spectrogram and keeps the intake informed of the plot size and settings. The intake's
 * draw callback only posts a queued call to this widget, which acknowledges it with DrawHandled
 * and schedules a repaint. Painting copies the settings first, then draws the intake's picture
 * under its picture lock; mouse moves store a position and repaint, and the readout for that
 * position is built during painting. Settings changes and resizes go through Relayout so the
 * intake learns the new pane size.
 */
#include "SgShow.h"

#include "SgAxes.h"
#include "TextTable.h"
#include "UnitFormat.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

CSgShow::CSgShow(CSgSettings& settings, QWidget* pParent)
    : QWidget(pParent),
      m_settings(settings),
      m_intake(settings, CSgIntake::Callbacks{[this] {
                   // Queued, so whichever thread the intake calls back on, DrawHandled and update
                   // run later on this widget's thread.
                   QMetaObject::invokeMethod(
                       this,
                       [this] {
                           m_intake.DrawHandled();
                           update();
                       },
                       Qt::QueuedConnection);
               }})
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_pNote = new CWaitingNote(this);
    {
        std::lock_guard guard(m_settings.Lock());
        // The waiting note starts by following the configured source, read under the settings
        // lock.
        m_pNote->SetSource(m_settings.Para().bySource);
    }
    Relayout();
}

CSgShow::~CSgShow()
{
    // Stops and joins the worker while the widget, the target of its callback, still exists.
    m_intake.Stop();
}

int CSgShow::PanesWanted()
{
    std::lock_guard guard(m_settings.Lock());
    return m_settings.Para().byChannel == ZV_SG_CHANNEL_BOTH ? 2 : 1;
}

void CSgShow::Relayout()
{
    // The intake is told the first pane's size; with both channels shown that is one of two panes.
    const zvsg::Layout l = zvsg::MakeLayout(size(), PanesWanted());
    m_intake.SetPlotSize(l.panes[0].width(), l.panes[0].height());
}

void CSgShow::SettingsChanged()
{
    {
        std::lock_guard guard(m_settings.Lock());
        m_pNote->SetSource(m_settings.Para().bySource);
    }
    m_intake.SettingsChanged();
    Relayout();
    update();
}

void CSgShow::resizeEvent(QResizeEvent*)
{
    Relayout();
    update();
}

QString CSgShow::ReadoutAt(QPoint at)
{
    const stSpectrogramPara para = m_settings.Snapshot();
    std::lock_guard guard(m_intake.PictureLock());
    const CSgPicture& picture = m_intake.Picture();
    // Laid out by the picture's own pane count, so the readout matches what is drawn even before
    // the picture follows a channel change.
    const zvsg::Layout l = zvsg::MakeLayout(size(), picture.Panes());
    for (int i = 0; i < static_cast<int>(l.panes.size()); ++i) {
        const QRect r = l.panes[static_cast<std::size_t>(i)];
        if (!r.contains(at))
            continue;
        const int x = at.x() - r.left(), y = at.y() - r.top();
        const double rate = m_intake.Rate();
        // The rightmost column is the newest, so time counts back from it: with 500 columns, x =
        // 399, 480 samples per column and 48000 Hz, (500 − 1 − 399) × 480 / 48000 = 1 s, shown as
        // −1 s.
        const double seconds = (picture.Width() - 1 - x) * picture.SamplesPerColumn() / rate;
        const double frequency = RowFrequency(y, picture.Height(), rate, para.byLogFrequency != 0);
        const float level = picture.LevelAt(i, x, y);
        const char* channel = para.byChannel == ZV_SG_CHANNEL_BOTH ? (i == 0 ? "A" : "B")
                              : para.byChannel == ZV_SG_CHANNEL_B  ? "B"
                                                                   : "A";
        QString text = QStringLiteral("%1   %2 %3   %4 %5   ")
                           .arg(QString::fromLatin1(channel), LookupText(QStringLiteral("Time")),
                                FormatEngineering(-seconds, "s", "%.3g"),
                                LookupText(QStringLiteral("Frequency")),
                                FormatEngineering(frequency, "Hz", "%.4g"));
        text += LookupText(QStringLiteral("Level")) + QLatin1Char(' ')
            + (std::isnan(level) ? QStringLiteral("--")
                                 : QString::number(static_cast<double>(level), 'f', 1) + QStringLiteral("dB"));
        return text;
    }
    return QString();
}

void CSgShow::paintEvent(QPaintEvent*)
{
    const stSpectrogramPara para = m_settings.Snapshot();
    zvsg::Decor decor;
    decor.rate = m_intake.Rate();
    decor.span = para.fSpan;
    decor.logarithmic = para.byLogFrequency != 0;
    if (para.byChannel == ZV_SG_CHANNEL_BOTH)
        decor.paneNames << QStringLiteral("A") << QStringLiteral("B");
    else
        decor.paneNames << QString::fromLatin1(para.byChannel == ZV_SG_CHANNEL_B ? "B" : "A");
    decor.crosshair = m_mouse;
    // ReadoutAt takes the picture lock itself, so the readout is built before the guard below is
    // taken.
    decor.readout = m_mouse.x() >= 0 ? ReadoutAt(m_mouse) : QString();
    if (m_intake.Paused())
        decor.readout = LookupText(QStringLiteral("Paused"))
            + (decor.readout.isEmpty() ? QString() : QStringLiteral("   ") + decor.readout);
    QPainter p(this);
    std::lock_guard guard(m_intake.PictureLock());
    zvsg::DrawAll(p, size(), m_intake.Picture(), decor);
}

void CSgShow::mouseMoveEvent(QMouseEvent* pEvent)
{
    m_mouse = pEvent->position().toPoint();
    update();
}

void CSgShow::leaveEvent(QEvent*)
{
    // An x of −1 marks no mouse, and paintEvent then builds no readout.
    m_mouse = QPoint(-1, -1);
    update();
}
