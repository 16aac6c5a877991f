// A plug-in for the host tests: once the host has given it its language, it
// opens its own help window, asks the host for its help (F1 in the main window)
// and then chooses File > Exit, as a user would. Every step is appended to the
// file named by ZV_TEST_LOG.
#include "HelpLauncher.h"
#include "PluginApi.h"
#include "TextTable.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Log(const std::string& line)
{
    const char* path = std::getenv("ZV_TEST_LOG");
    if (!path || !*path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "helpexit %s\n", line.c_str());
        std::fclose(f);
    }
}

QWidget* MainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("CMainFrame"))
            return w;
    return nullptr;
}

int VisibleHelpWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<QTextBrowser*>(w) && w->isVisible() ? 1 : 0;
    return n;
}

QObject* g_context = nullptr;   // ends the pending steps when the plug-in goes

void ChooseExit()
{
    QWidget* frame = MainWindow();
    QAction* exit = frame ? frame->findChild<QAction*>(QStringLiteral("57665")) : nullptr;
    Log("help windows=" + std::to_string(VisibleHelpWindows()));
    Log(exit ? "exit" : "no exit item");
    if (exit)
        exit->trigger();
}

void OpenHelpWindows()
{
    Log(std::string("own help=") + (ShowHelpTopic(QString()) ? "shown" : "missing"));
    if (QWidget* frame = MainWindow()) {
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(frame, &f1);
    }
    QTimer::singleShot(300, g_context, &ChooseExit);
}

} // namespace

ZV_PLUGIN_EXPORT int MMSetInfo(stMMInfo* pInfo)
{
    // Its texts, the help document's name among them, from an instrument's section.
    SetLanguageSection(QStringLiteral("Oscilloscope_") + pInfo->strLanguage);
    if (!g_context && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        g_context = new QObject;
        QTimer::singleShot(300, g_context, &OpenHelpWindows);
    }
    return 0;
}

ZV_PLUGIN_EXPORT int MMUninit()
{
    Log(std::string("MMUninit help windows=") + std::to_string(VisibleHelpWindows()));
    delete g_context;
    g_context = nullptr;
    CloseHelpViewer();
    return 0;
}
