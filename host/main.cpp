// Corvanta: the host program. Creates the hub and the module list, places the
// plug-ins' windows in the main window and releases everything in order.
#include "CorvantaApp.h"
#include "HelpLauncher.h"
#include "HubAccess.h"
#include "MainFrame.h"
#include "ModuleHelper.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A termination request (logout, kill) closes the program the orderly way, also
// while a start-up message box is up.
int g_signalPipe[2] = {-1, -1};
bool g_terminate = false;

void OnTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &byte, 1);
}

void InstallTerminationHandler(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &byte, 1);
        g_terminate = true;
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = &OnTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(ZV_ORGANISATION));
    QApplication::setApplicationName(QString::fromLatin1(ZV_APPLICATION));
    // The desktop matches the window with the installed desktop entry by this
    // name (the Wayland app id), and shows the same icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(ZV_APP_ID));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/appicon/zentavia-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    InstallTerminationHandler(app);

    int status = 0;
    auto theApp = std::make_unique<CCorvantaApp>();
    if (theApp->InitInstance() && !g_terminate)
        status = QApplication::exec();
    theApp->CloseMainWindow();
    CloseHelpViewer();
    theApp->ExitInstance();
    // The plug-ins go first (MMUninit, then the library), then the application
    // object, last the hub.
    ReleaseModuleList();
    theApp.reset();
    ReleaseHub();
    return status;
}
