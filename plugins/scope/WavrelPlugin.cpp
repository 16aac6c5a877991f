// Entry points of the Wavrel plug-in (module key "Oscilloscope"): the button,
// the page with the display and the control panel, created hidden when the
// library loads and destroyed in MMUninit.
#include "ExportSupport.h"
#include "PluginBase.h"
#include "ScopeExport.h"
#include "WavrelCtl.h"
#include "WavrelPage.h"

#include "HelpLauncher.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

CPluginBase& Plugin()
{
    static CPluginBase plugin("Oscilloscope", "Wavrel", 0);
    return plugin;
}

// The page and the panel; null when they could not be made or after MMUninit.
struct Windows {
    CWavrelPage* pPage = nullptr;
    CWavrelCtl* pPanel = nullptr;

    Windows()
    {
        // Windows need a running widget application (the host's).
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        pPage = new CWavrelPage();
        pPage->hide();
        pPanel = new CWavrelCtl(pPage->Display());
        pPanel->hide();
    }
    // No widget is touched at static clean-up (the application may be gone by
    // then): the host calls MMUninit, which destroys them, while it runs.
    ~Windows() { ReleaseTextKeys(); }
    void Destroy()
    {
        delete pPage;   // the display stops its worker and leaves the hub
        pPage = nullptr;
        delete pPanel;  // stores the offsets
        pPanel = nullptr;
        CloseHelpViewer();
    }
};

// Made by the first entry point, which the host calls right after loading the
// library: while the library's static objects are still being made, the shared
// text table cannot find its file yet (its file name is one of them).
Windows& State()
{
    static Windows windows;
    return windows;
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

ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget* pParent, CAControl* pHub)
{
    CWavrelPage* pPage = State().pPage;
    if (!pPage)
        return nullptr;
    if (pPage->parentWidget() != pParent) {
        const bool visible = pPage->isVisible();
        pPage->setParent(pParent);
        pPage->setVisible(visible);
    }
    pPage->Display()->AttachTo(pHub);
    return pPage;
}

ZV_PLUGIN_EXPORT CButtonST* MMGetButton(const QRect* pRect, QWidget* pParent, unsigned int nID)
{
    return Plugin().MakeButton(pRect, pParent, nID, ButtonPicture(false), ButtonPicture(true));
}

ZV_PLUGIN_EXPORT QWidget* MMGetTopPanel(QWidget*, CAControl*)
{
    return nullptr;
}

ZV_PLUGIN_EXPORT QWidget* MMGetCtlPanel(QWidget* pParent, CAControl*)
{
    CWavrelCtl* pPanel = State().pPanel;
    if (pPanel && pPanel->parentWidget() != pParent) {
        const bool visible = pPanel->isVisible();
        pPanel->setParent(pParent);
        pPanel->setVisible(visible);
    }
    return pPanel;
}

ZV_PLUGIN_EXPORT int MMGetInfo(stMMInfo* pInfo)
{
    return Plugin().GetInfo(pInfo);
}

ZV_PLUGIN_EXPORT int MMSetInfo(stMMInfo* pInfo)
{
    Plugin().SetInfo(pInfo);
    if (State().pPanel)
        State().pPanel->RetextControls();
    return 0;
}

ZV_PLUGIN_EXPORT int MMUninit()
{
    Plugin().Uninit();
    State().Destroy();
    return 0;
}

ZV_PLUGIN_EXPORT int MMExport(stMMExport* pExport)
{
    if (!pExport)
        return 1;
    CWavrelPage* pPage = State().pPage;
    CShow* pShow = pPage ? pPage->Display() : nullptr;
    switch (pExport->dwCommand) {
    case ZV_EXPORT_QUERY: {
        const bool data = pShow && !pShow->Core().Shown().Empty();
        pExport->dwCaps = (pShow ? ZV_EXPORT_CAN_PICTURE : 0u) | (data ? ZV_EXPORT_CAN_DATA : 0u);
        pExport->dataFilters = QStringList{QStringLiteral("CSV (*.csv)")};
        pExport->strError.clear();
        return 0;
    }
    case ZV_EXPORT_PICTURE: {
        if (!pShow || ExportAsShown(pExport->size))
            return ExportGrab(pShow, pExport);
        const QString bad = ExportSizeProblem(pExport->size);
        if (!bad.isEmpty())
            return ExportAnswer(pExport, bad);
        // Drawn at the size asked for, not scaled.
        pExport->image = pShow->Core().RenderAt(pExport->size.width(), pExport->size.height());
        pExport->strError.clear();
        return pExport->image.isNull() ? ExportAnswer(pExport, ExportText("The display could not be drawn."))
                                       : 0;
    }
    case ZV_EXPORT_DATA:
        if (!pShow)
            return ExportAnswer(pExport, ExportText("The instrument has no display yet."));
        return ExportAnswer(pExport, WriteScopeCsv(pExport->strPath, pShow->Core().Shown()));
    default:
        return ExportUnknownCommand(pExport);
    }
}
