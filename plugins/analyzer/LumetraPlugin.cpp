// Entry points of the Lumetra plug-in (module key "SpectrumAnalyzer").
#include "HelpLauncher.h"
#include "LumetraApp.h"
#include "SAChannel.h"
#include "TextTable.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

CLumetraApp& App()
{
    static CLumetraApp app;
    return app;
}
[[maybe_unused]] CLumetraApp& kLoaded = App();   // created when the library loads

// The button's pictures, drawn for this project: spectral lines.
QPixmap ButtonPicture(bool pressed)
{
    QPixmap pix(40, 40);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 60, 90), 2));
    p.setBrush(pressed ? QColor(45, 35, 10) : QColor(20, 30, 45));
    p.drawRoundedRect(QRectF(2, 4, 36, 32), 4, 4);
    static const int heights[] = {4, 22, 9, 14, 6, 18, 5, 8, 3, 10, 4};
    p.setPen(QPen(pressed ? QColor(255, 220, 120) : QColor(250, 190, 60), 2));
    for (int i = 0; i < 11; ++i)
        p.drawLine(QPointF(7 + i * 2.6, 32), QPointF(7 + i * 2.6, 32 - heights[i]));
    return pix;
}

} // namespace

ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget* pParent, CAControl* pHub)
{
    return App().GetPage(pParent, pHub);
}

ZV_PLUGIN_EXPORT CButtonST* MMGetButton(const QRect* pRect, QWidget* pParent, unsigned int nID)
{
    return App().GetButton(pRect, pParent, nID, ButtonPicture(false), ButtonPicture(true));
}

ZV_PLUGIN_EXPORT QWidget* MMGetTopPanel(QWidget*, CAControl*)
{
    return nullptr;
}

ZV_PLUGIN_EXPORT QWidget* MMGetCtlPanel(QWidget* pParent, CAControl*)
{
    return App().GetCtlPanel(pParent);
}

ZV_PLUGIN_EXPORT int MMGetInfo(stMMInfo* pInfo)
{
    return App().GetInfo(pInfo);
}

ZV_PLUGIN_EXPORT int MMSetInfo(stMMInfo* pInfo)
{
    return App().SetInfo(pInfo);
}

ZV_PLUGIN_EXPORT int MMUninit()
{
    CloseHelpViewer();
    const int result = App().Uninit();
    // The worker has stopped with the page: its transform area and the text
    // table's key schedule go now, not at an unknown point of static clean-up.
    ReleaseFftWorkArea();
    ReleaseTextKeys();
    return result;
}
