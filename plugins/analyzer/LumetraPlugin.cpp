// Entry points of the Lumetra plug-in (module key "SpectrumAnalyzer").
#include "ButtonST.h"
#include "Observer.h"
#include "PluginApi.h"
#include "ProfileApp.h"
#include "SystemCommand.h"
#include "TextTable.h"

namespace {

const QString kModuleKey = QStringLiteral("SpectrumAnalyzer");

class CLumetraObserver : public CAObserver {
public:
    void Update(void* pMessage) override { ApplySystemCommand(pMessage); }
};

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
    return 0;
}
