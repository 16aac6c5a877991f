// Entry points of the Tamsel plug-in (module key "AudioCapturer"). Its one window
// is the top strip CTamselTopCtl, created hidden when the library loads; the
// strip's CDataCapture is the plug-in's observer on the host's hub.
#include "HelpLauncher.h"
#include "PluginBase.h"
#include "TamselTopCtl.h"

#include <QApplication>

namespace {

CPluginBase& Plugin()
{
    static CPluginBase plugin("AudioCapturer", "Tamsel", 2);
    return plugin;
}

CTamselTopCtl* g_pPanel = nullptr;
bool g_bStarted = false;

// The library's start: the strip, hidden and without a parent. It runs at the
// host's first call rather than among the library's static constructors, whose
// order across the linked code is not defined (the strip reads the language file
// and the store while it is built).
CTamselTopCtl* Panel()
{
    if (!g_bStarted) {
        g_bStarted = true;
        Plugin();
        // Widgets need the host's application object; without one (a tool that
        // only looks at the library) the plug-in answers without its strip.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            g_pPanel = new CTamselTopCtl(nullptr);
            g_pPanel->hide();
        }
    }
    return g_pPanel;
}

void DestroyPanel()
{
    // The strip's destruction stops capture, closes the device and leaves the hub.
    g_bStarted = true;   // not made again after MMUninit
    delete g_pPanel;
    g_pPanel = nullptr;
    CloseHelpViewer();
}

// Nothing of the strip is touched at the library's static clean-up: it runs
// after the application object is gone (the host unloads plug-ins late), when
// deleting a widget crashes. The host calls MMUninit while the application runs.
[[maybe_unused]] CPluginBase& kLoaded = Plugin();   // the plug-in's own store, named at load

} // namespace

ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget*, CAControl* pHub)
{
    if (CTamselTopCtl* pPanel = Panel())
        pPanel->Capture().AttachTo(pHub);
    return nullptr;
}

ZV_PLUGIN_EXPORT CButtonST* MMGetButton(const QRect*, QWidget*, unsigned int)
{
    return nullptr;
}

ZV_PLUGIN_EXPORT QWidget* MMGetTopPanel(QWidget* pParent, CAControl*)
{
    CTamselTopCtl* pPanel = Panel();
    if (!pPanel)
        return nullptr;
    pPanel->setParent(pParent);
    pPanel->move(0, 0);
    return pPanel;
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
    Plugin().SetInfo(pInfo);
    if (CTamselTopCtl* pPanel = Panel())
        pPanel->Retext();
    return 0;
}

ZV_PLUGIN_EXPORT int MMUninit()
{
    DestroyPanel();
    ReleaseTextKeys();
    return Plugin().Uninit();
}
