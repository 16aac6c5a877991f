/*
 * Sets up the display. The intake analyses frames into the renderer's layers and reports back
 * through two callbacks, and each callback posts its work to the widget's thread with a queued
 * invocation. The background layer, holding the axes and the kept references, is redrawn when the
 * block length, size, screen scale or settings change. Painting only composes the layers. Resizes
 * and scale changes remake the layers and ask the intake to analyse again.
 */
#include "SAShow.h"

#include "TextTable.h"

#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

CSAShow::CSAShow(CSASettings& settings, QWidget* pParent)
    : QWidget(pParent),
      m_settings(settings),
      m_intake(settings, m_renderer,
               CSAIntake::Callbacks{
                   [this] { QMetaObject::invokeMethod(this, [this] { AnalysisDrawn(); }, Qt::QueuedConnection); },
                   [this](std::uint32_t) {
                       QMetaObject::invokeMethod(
                           this,
                           [this] {
                               DrawBackground();
                               update();
                           },
                           Qt::QueuedConnection);
                   }})
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);   // Escape removes the markers
    LoadReferences();
    // A widget that is not yet laid out may have zero size, so the layers are made at least 1 by
    // 1.
    RemakeLayers(std::max(width(), 1), std::max(height(), 1));
}

CSAShow::~CSAShow()
{
    // The callbacks capture this, so the worker is stopped before any member is destroyed.
    m_intake.Stop();
}

void CSAShow::RemakeLayers(int width, int height)
{
    m_renderer.Resize(width, height, m_settings.Para().crBackg, devicePixelRatioF());
    DrawBackground();
}

void CSAShow::DrawBackground()
{
    // The block length is recorded so that AnalysisDrawn can tell when the axes span another
    // block.
    m_backgroundPoints = m_intake.BlockPoints();
    // The difference reads in dB on the level scale.
    stSpectrumPara para = m_settings.Para();
    // Only a copy of the parameters gets the logarithmic level bit. The settings themselves stay
    // as they are.
    if (DifferenceShown())
        para.byCoordinate |= ZV_COORD_VLOG;
    m_renderer.DrawBackground(para, m_intake.Rate(), m_backgroundPoints);
    // The difference shows the reference in itself: the kept traces are not
    // drawn behind it as well.
    static const std::vector<stSAReference> none;
    int otherUnit = 0;
    const int refused = m_renderer.DrawReferences(m_settings.Para(), m_intake.Rate(), m_backgroundPoints,
                                                  DifferenceShown() ? none : m_refs.Items(),
                                                  m_intake.Channel1Visible(), &otherUnit);
    // A message is given only when the refused count changes to a nonzero value. A count of 2,
    // then 2 again, tells the user once; a count of 2, then 0, then 2 tells the user twice.
    if (refused != m_refused && refused > 0)
        ShowMessage(LookupText(QStringLiteral("IDLNG_REF_OTHERTYPE"))
                        .replace(QStringLiteral("%d"), QString::number(refused)));
    m_refused = refused;
    // A chosen difference reference in a unit that cannot be converted counts too.
    if (const stSAReference* r = ChosenReferenceItem();
        m_diffOn && r && r->set.type == ZV_STYPE_AMS && m_settings.Para().bySType == ZV_STYPE_AMS
        && !zvsa::ShowableInUnit(r->set, m_settings.Para()))
        otherUnit = std::max(otherUnit, 1);
    if (otherUnit != m_refusedUnit && otherUnit > 0)
        ShowMessage(LookupText(QStringLiteral("IDLNG_REF_OTHERUNIT"))
                        .replace(QStringLiteral("%d"), QString::number(otherUnit)));
    m_refusedUnit = otherUnit;
}

void CSAShow::AnalysisDrawn()
{
    // The background is redrawn only when the analysed block length differs from the one its axes
    // span.
    if (m_intake.BlockPoints() != m_backgroundPoints)
        DrawBackground();
    UpdateOverlay();
    update();
}

void CSAShow::Refresh()
{
    DrawBackground();
    // Channel 0's old traces are emptied so that nothing drawn under the old settings stays until
    // the new analysis arrives.
    m_renderer.ClearShown(0, m_settings.Para().crBackg);
    m_intake.Reanalyse();
    update();
}

void CSAShow::ClearLayers()
{
    m_renderer.ClearShown(0, m_settings.Para().crBackg);
    m_renderer.ClearShown(1, m_settings.Para().crBackg);
}

void CSAShow::InitLayers()
{
    RemakeLayers(std::max(width(), 1), std::max(height(), 1));
    update();
}

void CSAShow::paintEvent(QPaintEvent*)
{
    // Moved to a screen of another scale: the layers follow its pixels.
    if (m_renderer.DevicePixelRatio() != CSARenderer::UsableRatio(devicePixelRatioF())) {
        RemakeLayers(std::max(width(), 1), std::max(height(), 1));
        m_intake.Reanalyse();
    }
    QPainter p(this);
    m_renderer.Compose(p, m_intake.Channel1Visible());
}

void CSAShow::resizeEvent(QResizeEvent* pEvent)
{
    RemakeLayers(std::max(pEvent->size().width(), 1), std::max(pEvent->size().height(), 1));
    m_intake.Reanalyse();
    update();
}
