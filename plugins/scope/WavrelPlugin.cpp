// Entry points of the Wavrel plug-in (module key "Oscilloscope").
#include "PluginBase.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

CPluginBase& Plugin()
{
    static CPluginBase plugin("Oscilloscope", "Wavrel", 0);
    return plugin;
}
[[maybe_unused]] CPluginBase& kLoaded = Plugin();   // created when the library loads

// The button's pictures, drawn for this project: a trace on a screen.
QPixmap ButtonPicture(bool pressed)
{
    QPixmap pix(40, 40);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 60, 90), 2));
    p.setBrush(pressed ? QColor(10, 40, 30) : QColor(20, 30, 45));
    p.drawRoundedRect(QRectF(2, 4, 36, 32), 4, 4);
    p.setPen(QPen(QColor(70, 100, 90), 1));
    p.drawLine(4, 20, 36, 20);
    p.drawLine(20, 6, 20, 34);
    QPainterPath wave;
    for (int i = 0; i <= 32; ++i) {
        const double x = 4 + i, y = 20 - 10 * std::sin(i * 3.14159265 / 8.0);
        i == 0 ? wave.moveTo(x, y) : wave.lineTo(x, y);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(pressed ? QColor(150, 255, 170) : QColor(90, 230, 120), 2));
    p.drawPath(wave);
    return pix;
}

} // namespace

ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget*, CAControl* pHub)
{
    return Plugin().GetPage(pHub);
}

ZV_PLUGIN_EXPORT CButtonST* MMGetButton(const QRect* pRect, QWidget* pParent, unsigned int nID)
{
    return Plugin().MakeButton(pRect, pParent, nID, ButtonPicture(false), ButtonPicture(true));
}

ZV_PLUGIN_EXPORT QWidget* MMGetTopPanel(QWidget*, CAControl*)
{
    return nullptr;
}

ZV_PLUGIN_EXPORT QWidget* MMGetCtlPanel(QWidget*, CAControl*)
{
    return nullptr;
}

ZV_PLUGIN_EXPORT int MMGetInfo(stMMInfo* pInfo)
{
    return Plugin().GetInfo(pInfo);
}

ZV_PLUGIN_EXPORT int MMSetInfo(stMMInfo* pInfo)
{
    return Plugin().SetInfo(pInfo);
}

ZV_PLUGIN_EXPORT int MMUninit()
{
    return Plugin().Uninit();
}
