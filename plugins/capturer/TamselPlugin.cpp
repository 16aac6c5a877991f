// Entry points of the Tamsel plug-in (module key "AudioCapturer").
#include "PluginBase.h"

namespace {

CPluginBase& Plugin()
{
    static CPluginBase plugin("AudioCapturer", "Tamsel", 2);
    return plugin;
}
[[maybe_unused]] CPluginBase& kLoaded = Plugin();   // created when the library loads

} // namespace

ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget*, CAControl* pHub)
{
    return Plugin().GetPage(pHub);
}

ZV_PLUGIN_EXPORT CButtonST* MMGetButton(const QRect*, QWidget*, unsigned int)
{
    return nullptr;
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
