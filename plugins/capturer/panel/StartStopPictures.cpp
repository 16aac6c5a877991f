/*
 * Draws the Start and Stop button pictures. Both begin from the same 44 by 22 rounded screen, the
 * button's fixed size, and add a green triangle or a red square on top.
 */
#include "StartStopPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap Screen(const QColor& face)
{
    QPixmap pix(44, 22);
    // Outside the rounded rectangle the picture stays transparent, so the button's background
    // shows at the corners.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 60, 90), 1.5));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(1, 1, 42, 20), 4, 4);
    return pix;
}

} // namespace

QPixmap StartPicture()
{
    QPixmap pix = Screen(QColor(20, 30, 45));
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    tri.moveTo(17, 5);
    tri.lineTo(30, 11);
    tri.lineTo(17, 17);
    tri.closeSubpath();
    p.setPen(QPen(QColor(150, 255, 170), 1));
    p.setBrush(QColor(90, 230, 120));
    p.drawPath(tri);
    return pix;
}

QPixmap StopPicture()
{
    QPixmap pix = Screen(QColor(45, 22, 22));
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 170, 160), 1));
    p.setBrush(QColor(230, 70, 60));
    p.drawRoundedRect(QRectF(16, 5, 12, 12), 1.5, 1.5);
    return pix;
}
