// A plug-in for the tests of the File menu's keeping items: a button, a page
// painted in one known colour, and MMExport. The environment steers it:
//   ZV_TEST_EXPORT_CAPS   the ZV_EXPORT_CAN_* bits QUERY answers (default both)
//   ZV_TEST_EXPORT_ERROR  PICTURE and DATA fail with this message
// Every MMExport call is appended to the file named by ZV_TEST_LOG.
#include "ButtonST.h"
#include "PluginApi.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Serves as a test plug-in that hands the host a button, a page filled with one fixed colour, and
// an export entry point whose answers are steered by environment variables. MMGetButton and
// MMGetPage keep their widgets in file-level pointers. MMExport reads the page pointer when it
// grabs the page, and MMUninit deletes both widgets and clears the pointers. MMExport logs each
// known command through Log before acting, so a test can read back the order of calls even when
// the command then fails.
const QColor kPageColour(10, 200, 30);

// Appends one line, prefixed with "export ", to the file named by ZV_TEST_LOG. The file is opened
// and closed on each call, so nothing stays open between calls. An unset or empty variable, or a
// file that cannot be opened, drops the line without any error.
void Log(const QString& line)
{
    const char* path = std::getenv("ZV_TEST_LOG");
    if (!path || !*path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "export %s\n", line.toUtf8().constData());
        std::fclose(f);
    }
}

QWidget* g_page = nullptr;
CButtonST* g_button = nullptr;

} // namespace

// Each call replaces the previous button: the old one is deleted before a new one is parented to
// pParent and placed at *pRect, so only the latest button remains. Its object name lets tests find
// it.
ZV_PLUGIN_EXPORT CButtonST* MMGetButton(const QRect* pRect, QWidget* pParent, unsigned int)
{
    delete g_button;
    g_button = new CButtonST(pParent);
    g_button->setGeometry(*pRect);
    g_button->setObjectName(QStringLiteral("export.button"));
    g_button->show();
    return g_button;
}

// Builds the page only once, with its background filled in kPageColour and hidden at first. Later
// calls only reparent it, so every caller gets the same widget.
ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget* pParent, CAControl*)
{
    if (!g_page) {
        g_page = new QWidget;
        g_page->setObjectName(QStringLiteral("export.page"));
        g_page->setAutoFillBackground(true);
        QPalette pal = g_page->palette();
        pal.setColor(QPalette::Window, kPageColour);
        g_page->setPalette(pal);
        g_page->hide();
    }
    g_page->setParent(pParent);
    return g_page;
}

ZV_PLUGIN_EXPORT int MMGetInfo(stMMInfo* pInfo)
{
    pInfo->dwInterface = ZV_INTERFACE_NUMBER;
    pInfo->strName = QStringLiteral("Export Test");
    return 0;
}

// Resets the pointers after deleting, so a later MMGetButton or MMGetPage builds fresh widgets
// instead of touching freed ones.
ZV_PLUGIN_EXPORT int MMUninit()
{
    delete g_button;
    delete g_page;
    g_button = nullptr;
    g_page = nullptr;
    return 0;
}

ZV_PLUGIN_EXPORT int MMExport(stMMExport* pExport)
{
    // Both variables are read on every call, so a test can change them between commands without
    // reloading the plug-in.
    const char* caps = std::getenv("ZV_TEST_EXPORT_CAPS");
    const char* error = std::getenv("ZV_TEST_EXPORT_ERROR");
    switch (pExport->dwCommand) {
    case ZV_EXPORT_QUERY:
        Log(QStringLiteral("query"));
        // An unset ZV_TEST_EXPORT_CAPS reports both capability bits. A set one is parsed with
        // atoi, so "1" answers 1 and a non-numeric value answers 0.
        pExport->dwCaps = caps ? static_cast<std::uint32_t>(std::atoi(caps))
                               : (ZV_EXPORT_CAN_PICTURE | ZV_EXPORT_CAN_DATA);
        pExport->dataFilters = {QStringLiteral("CSV (*.csv)"), QStringLiteral("FRD (*.frd)")};
        return 0;
    case ZV_EXPORT_PICTURE:
        Log(QStringLiteral("picture %1x%2").arg(pExport->size.width()).arg(pExport->size.height()));
        if (error) {
            pExport->strError = QString::fromUtf8(error);
            return 1;
        }
        // An empty size returns a grab of the page as it stands. Any other size returns a plain
        // RGB32 image of exactly that size in the page colour, so a test can check both the
        // dimensions and the pixels.
        if (pExport->size.isEmpty()) {
            pExport->image = g_page->grab().toImage();
        } else {
            pExport->image = QImage(pExport->size, QImage::Format_RGB32);
            pExport->image.fill(kPageColour);
        }
        return 0;
    // The braces give the QFile its own scope, so it is closed when this case returns.
    case ZV_EXPORT_DATA: {
        Log(QStringLiteral("data %1").arg(pExport->strPath));
        if (error) {
            pExport->strError = QString::fromUtf8(error);
            return 1;
        }
        // If the path cannot be opened, the case returns 1 with Qt's error text. Otherwise it
        // writes a fixed two-line CSV.
        QFile out(pExport->strPath);
        if (!out.open(QIODevice::WriteOnly)) {
            pExport->strError = out.errorString();
            return 1;
        }
        out.write("x,value\n1000,-3.5\n");
        return 0;
    }
    // Any other command fails with a fixed message and leaves no log line.
    default:
        pExport->strError = QStringLiteral("unknown command");
        return 1;
    }
}
