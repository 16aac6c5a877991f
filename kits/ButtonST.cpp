/*
 * Implements a button that paints itself: first a remembered snapshot of the parent beneath it,
 * then a shaded, framed face when selected or held down or an outline on hover, and finally a
 * scaled picture or, if there is none, a wrapped caption. Left-button releases over the button and
 * space-key releases end in Clicked, which calls the plain function pointer m_pfnClick after Qt's
 * own handling has run.
 */
#include "ButtonST.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

CButtonST::CButtonST(QWidget* pParent) : QPushButton(pParent)
{
    // With no focus policy the button never takes keyboard focus from a click or from tabbing.
    setFocusPolicy(Qt::NoFocus);
}

void CButtonST::SetTooltipText(const QString& text, bool bActivate)
{
    // Deactivating clears the tooltip; the text is not kept for a later activation.
    setToolTip(bActivate ? text : QString());
}

void CButtonST::SetCaption(const QString& text)
{
    m_caption = text;
    setAccessibleName(text);
    update();
}

void CButtonST::CaptureBackground()
{
    QWidget* parent = parentWidget();
    if (!parent || !isVisible())
        return;
    // The parent alone: with its children the button would keep its own face
    // (pressed, for the selected one) as the background.
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels: a 40x30 button at ratio 2 gives an 80x60 image, and the
    // stored ratio lets paintEvent draw it back onto the 40x30 rect.
    QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // geometry() is in the parent's coordinates, so it picks out the parent's area beneath the
    // button.
    parent->render(&image, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    m_background = image;
}

void CButtonST::SetBitmaps(const QPixmap& normal, const QPixmap& pressed)
{
    m_normal = normal;
    m_pressed = pressed;
    update();
}

void CButtonST::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    if (!m_background.isNull())
        p.drawImage(r, m_background);
    // Being selected and being physically held both draw the pressed face.
    const bool down = m_nSelected != 0 || isDown();
    // Without a pressed picture, the normal one is drawn in the pressed state as well.
    const QPixmap& pix = (down && !m_pressed.isNull()) ? m_pressed : m_normal;
    if (down) {
        p.fillRect(r.adjusted(1, 1, -1, -1), QColor(200, 210, 230));
        p.setPen(QColor(90, 90, 110));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    } else if (underMouse()) {
        p.setPen(QColor(160, 160, 170));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    if (!pix.isNull()) {
        // The picture is fitted inside a 3-pixel margin, keeping its aspect: a 64x32 picture in a
        // 40x30 button fits 34x24 and becomes 34x17.
        const QSize s = pix.size().scaled(r.size() - QSize(6, 6), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), s);
        // Shifted one pixel down and right while down, so the picture looks pushed in.
        target.moveCenter(r.center() + (down ? QPoint(1, 1) : QPoint(0, 0)));
        p.drawPixmap(target, pix);
    } else if (!m_caption.isEmpty()) {
        p.setPen(palette().buttonText().color());
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, m_caption);
    }
}

void CButtonST::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release over the button counts; releasing after dragging off it gives no
    // call.
    const bool inside = event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    QPushButton::mouseReleaseEvent(event);
    if (inside)
        Clicked();
}

void CButtonST::keyReleaseEvent(QKeyEvent* event)
{
    QPushButton::keyReleaseEvent(event);
    // Auto-repeat releases from a held key are skipped, so holding space calls the routine once.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        Clicked();
}

void CButtonST::Clicked()
{
    // With no routine set, a click has no effect beyond Qt's own; the routine's return value is
    // ignored.
    if (m_pfnClick)
        m_pfnClick(this);
}
