// Entry points of the Lumetra plug-in (module key "SpectrumAnalyzer").
#include "ButtonST.h"
#include "InstrumentButton.h"
#include "Observer.h"
#include "PluginApi.h"
#include "ProfileApp.h"
#include "SystemCommand.h"
#include "TextTable.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

const QString kModuleKey = QStringLiteral("SpectrumAnalyzer");

class CLumetraObserver : public CAObserver {
public:
    void Update(void* pMessage) override { ApplySystemCommand(pMessage); }
};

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

CButtonST* g_pButton = nullptr;

CLumetraObserver& Observer()
{
    static CLumetraObserver observer;
    return observer;
}

// The plug-in's own settings store until the host names its owner.
[[maybe_unused]] const bool kOwnStore = (SetOwnProfileName(QStringLiteral("Lumetra")), true);

} // namespace

ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget*, CAControl* pHub)
{
    Observer().AttachTo(pHub);
    return nullptr;
}

ZV_PLUGIN_EXPORT CButtonST* MMGetButton(const QRect* pRect, QWidget* pParent, unsigned int nID)
{
    return MakeInstrumentButton(g_pButton, pRect, pParent, nID, ButtonPicture(false),
                                ButtonPicture(true), LookupText(kModuleKey));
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
    pInfo->dwInterface = ZV_INTERFACE_NUMBER;
    pInfo->strName = LookupText(kModuleKey);
    return 0;
}

ZV_PLUGIN_EXPORT int MMSetInfo(stMMInfo* pInfo)
{
    SetLanguageSection(kModuleKey + QLatin1Char('_') + pInfo->strLanguage);
    return 0;
}

ZV_PLUGIN_EXPORT int MMUninit()
{
    Observer().AttachTo(nullptr);
    delete g_pButton;
    g_pButton = nullptr;
    return 0;
}
