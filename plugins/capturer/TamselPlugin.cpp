// Entry points of the Tamsel plug-in (module key "AudioCapturer").
#include "ButtonST.h"
#include "Observer.h"
#include "PluginApi.h"
#include "ProfileApp.h"
#include "SystemCommand.h"
#include "TextTable.h"

namespace {

const QString kModuleKey = QStringLiteral("AudioCapturer");

class CTamselObserver : public CAObserver {
public:
    void Update(void* pMessage) override { ApplySystemCommand(pMessage); }
};

CTamselObserver& Observer()
{
    static CTamselObserver observer;
    return observer;
}

// The plug-in's own settings store until the host names its owner.
[[maybe_unused]] const bool kOwnStore = (SetOwnProfileName(QStringLiteral("Tamsel")), true);

} // namespace

ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget*, CAControl* pHub)
{
    Observer().AttachTo(pHub);
    return nullptr;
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
    pInfo->dwInterface = ZV_INTERFACE_NUMBER;
    pInfo->strName = LookupText(kModuleKey);
    return 2;
}

ZV_PLUGIN_EXPORT int MMSetInfo(stMMInfo* pInfo)
{
    SetLanguageSection(kModuleKey + QLatin1Char('_') + pInfo->strLanguage);
    return 0;
}

ZV_PLUGIN_EXPORT int MMUninit()
{
    Observer().AttachTo(nullptr);
    return 0;
}
