/*
 * Creates the GUI application object used for pictures, with no display, after routing Qt messages
 * so that only critical and fatal ones reach standard error.
 */
#include "CliGui.h"

#include <cstdio>

namespace {
void ToolMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "corvanta-cli: %s\n", text.toLocal8Bit().constData());
}
} // namespace

std::unique_ptr<QGuiApplication> MakePictureApplication()
{
    qInstallMessageHandler(&ToolMessages);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, so they are static and outlive the
    // returned object.
    static int argc = 1;
    static char name[] = "corvanta-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}
