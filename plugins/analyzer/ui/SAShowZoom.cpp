// The spectrum display's frequency zoom and pan with the mouse: the wheel
// zooms the frequency axis around the pointer, a left drag pans it. Both go
// through the panel, which stores them and shows the zoom.
#include "SAShow.h"

#include "LumetraCtl.h"
#include "SAGeometry.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace zvsa;

namespace {
// Pixels a press must move before it becomes a drag.
constexpr double kDragStart = 4.0;
// The zoom of one wheel notch.
constexpr double kNotchFactor = 1.25;
} // namespace

bool CSAShow::FrequencyZoomable() const
{
    const int type = m_settings.Para().bySType;
    return type == ZV_STYPE_AMS || type == ZV_STYPE_PHS || type == ZV_STYPE_GAP || type == ZV_STYPE_CHF;
}

void CSAShow::ZoomAt(double x, double factor)
{
    const int pw = PlotWidth(m_renderer.Size().width());
    if (pw <= 0 || !m_pCtl)
        return;
    const stSpectrumPara para = m_settings.Para();
    const double column = std::clamp(x - kPlotLeft, 0.0, static_cast<double>(pw));
    const double f = FrequencyAt(para, m_intake.Rate(), pw, column);
    const double zoom = std::clamp(para.fXZoom * factor, 1.0, 100.0);
    m_pCtl->SetFrequencyView(zoom, PanFor(para, m_intake.Rate(), pw, zoom, column, f));
}

void CSAShow::StartDrag(double x)
{
    m_pressed = FrequencyZoomable();
    m_dragging = false;
    m_dragX = x;
    m_beforePress = m_markers[0];
    const int pw = PlotWidth(m_renderer.Size().width());
    m_dragFrequency = pw > 0 ? FrequencyAt(m_settings.Para(), m_intake.Rate(), pw, x - kPlotLeft) : 0.0;
}

void CSAShow::mouseMoveEvent(QMouseEvent* pEvent)
{
    if (!m_pressed || !(pEvent->buttons() & Qt::LeftButton) || !m_pCtl) {
        QWidget::mouseMoveEvent(pEvent);
        return;
    }
    const double x = pEvent->position().x();
    if (!m_dragging && std::fabs(x - m_dragX) < kDragStart)
        return;
    if (!m_dragging) {
        // A drag, not a click: the marker the press placed goes back.
        m_dragging = true;
        m_markers[0] = m_beforePress;
        UpdateOverlay();
        setCursor(Qt::ClosedHandCursor);
    }
    const int pw = PlotWidth(m_renderer.Size().width());
    if (pw <= 0)
        return;
    // The frequency grabbed stays under the pointer.
    const stSpectrumPara para = m_settings.Para();
    m_pCtl->SetFrequencyView(para.fXZoom,
                             PanFor(para, m_intake.Rate(), pw, para.fXZoom, x - kPlotLeft, m_dragFrequency));
    pEvent->accept();
}

void CSAShow::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::LeftButton && m_dragging)
        unsetCursor();
    m_pressed = m_dragging = false;
    QWidget::mouseReleaseEvent(pEvent);
}

void CSAShow::wheelEvent(QWheelEvent* pEvent)
{
    const int notches = pEvent->angleDelta().y();
    if (!FrequencyZoomable() || notches == 0 || !m_pCtl) {
        QWidget::wheelEvent(pEvent);
        return;
    }
    ZoomAt(pEvent->position().x(), std::pow(kNotchFactor, notches / 120.0));
    pEvent->accept();
}
