// A plug-in for the tests: exports every entry point and appends each call it
// receives to the file named by ZV_TEST_LOG, one line per call, prefixed with
// its own name. Built several times under different file names.
#include "ButtonST.h"
#include "Observer.h"
#include "ParamMessages.h"
#include "PluginApi.h"
#include "ProfileApp.h"
#include "SystemCommand.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef ZV_TEST_NAME
#error "ZV_TEST_NAME must name the plug-in"
#endif

namespace {

// Opens and closes the log on every call, so each line is written out at once and calls from
// several copies of this plug-in land in one shared file in call order; nothing is logged when
// ZV_TEST_LOG is unset or empty.
void Log(const std::string& line)
{
    const char* path = std::getenv("ZV_TEST_LOG");
    if (!path || !*path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %s\n", ZV_TEST_NAME, line.c_str());
        std::fclose(f);
    }
}

struct RecordObserver : CAObserver {
    void Update(void* pMessage) override
    {
        const auto* h = static_cast<const stMsgHeader*>(pMessage);
        // Only the header is read first; the message is treated as a system command only when its
        // class and kind say so, and every other message is ignored.
        if (h->byClass == ZV_MSG_PARAMETER && h->byKind == ZV_KIND_SYSTEM) {
            const auto* cmd = static_cast<const stSystemCmd*>(pMessage);
            Log("system flags=" + std::to_string(cmd->dwFlags) +
                " command=" + std::to_string(cmd->byCommand) +
                " owner=" + (cmd->pOwner ? "set" : "null"));
            ApplySystemCommand(pMessage);
        }
    }
};

// One observer per built copy of this library; MMGetPage attaches it to the host's hub and
// MMUninit detaches it.
RecordObserver g_observer;
QWidget* g_page = nullptr;
QWidget* g_top = nullptr;
QWidget* g_ctl = nullptr;
CButtonST* g_button = nullptr;

// Whether this plug-in's name is in the comma-separated list of the variable.
bool Listed(const char* variable)
{
    const char* value = std::getenv(variable);
    if (!value)
        return false;
    // Commas around both the list and the name match whole entries only: for "alphax,beta",
    // ",alphax,beta," does not contain ",alpha,".
    const std::string list = std::string(",") + value + ",";
    return list.find(std::string(",") + ZV_TEST_NAME + ",") != std::string::npos;
}

bool HaveWidgets()
{
    // Under a plain QCoreApplication, as in the loader test, no widgets are made and the entry
    // points return null.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Creates the widget once, hidden, and reuses it on later calls, only moving it to the new parent;
// ZV_TEST_NO_<name> lists plug-ins that return null instead.
QWidget* Adopt(QWidget*& slot, QWidget* parent, const char* name)
{
    if (!HaveWidgets() || Listed((std::string("ZV_TEST_NO_") + name).c_str()))
        return nullptr;
    if (!slot) {
        slot = new QWidget;
        slot->setObjectName(QString::fromLatin1(ZV_TEST_NAME) + QLatin1Char('.') +
                            QString::fromLatin1(name));
        slot->hide();
    }
    slot->setParent(parent);
    return slot;
}

} // namespace

ZV_PLUGIN_EXPORT CButtonST* MMGetButton(const QRect* pRect, QWidget* pParent, unsigned int nID)
{
    // pRect must be non-null: it is read before any check.
    Log("MMGetButton id=" + std::to_string(nID) + " top=" + std::to_string(pRect->top()));
    if (!HaveWidgets() || Listed("ZV_TEST_NO_button"))
        return nullptr;
    // Each call replaces the button made by the previous one.
    delete g_button;
    g_button = new CButtonST(pParent);
    g_button->setGeometry(*pRect);
    g_button->setObjectName(QString::fromLatin1(ZV_TEST_NAME) + QStringLiteral(".button"));
    g_button->SetTooltipText(QString::fromLatin1(ZV_TEST_NAME));
    g_button->show();
    return g_button;
}

ZV_PLUGIN_EXPORT QWidget* MMGetTopPanel(QWidget* pParent, CAControl*)
{
    Log("MMGetTopPanel");
    return Adopt(g_top, pParent, "top");
}

ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget* pParent, CAControl* pHub)
{
    Log(std::string("MMGetPage hub=") + (pHub ? "set" : "null"));
    // The loader test calls this with a null hub afterward and expects the hub to hold no
    // observers.
    g_observer.AttachTo(pHub);
    return Adopt(g_page, pParent, "page");
}

ZV_PLUGIN_EXPORT QWidget* MMGetCtlPanel(QWidget* pParent, CAControl*)
{
    Log("MMGetCtlPanel");
    return Adopt(g_ctl, pParent, "ctl");
}

ZV_PLUGIN_EXPORT int MMGetInfo(stMMInfo* pInfo)
{
    Log("MMGetInfo");
    pInfo->dwInterface = ZV_INTERFACE_NUMBER;
    pInfo->strName = QString::fromLatin1(ZV_TEST_NAME);
    return 0;
}

ZV_PLUGIN_EXPORT int MMSetInfo(stMMInfo* pInfo)
{
    Log("MMSetInfo " + pInfo->strLanguage.toStdString());
    return 0;
}

ZV_PLUGIN_EXPORT int MMUninit()
{
    Log("MMUninit");
    // Detaching comes before deleting, and the pointers are reset so later calls create fresh
    // widgets.
    g_observer.AttachTo(nullptr);
    delete g_button;
    delete g_page;
    delete g_top;
    delete g_ctl;
    g_button = nullptr;
    g_page = g_top = g_ctl = nullptr;
    return 0;
}

// Probes of this library's own copy of the shared code's process-wide state.
extern "C" __attribute__((visibility("default"))) void* ZvProbeProfileOwner()
{
    // Returns the owner held by this library's own copy, which the loader test compares with the
    // host's.
    return ProfileOwner();
}
