#include "CorvantaApp.h"

#include "HostText.h"
#include "HubAccess.h"
#include "MainFrame.h"
#include "ModuleHelper.h"
#include "SplashScreen.h"
#include "TextTable.h"
#include "WaveIn.h"

#include <QDir>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const QString kHostSection = QStringLiteral("Zentavia");
const QString kRunFlag = QStringLiteral("RunFlag");
constexpr int kFadeInMs = 500;
constexpr int kFadeOutMs = 200;
} // namespace

QString InstanceLockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/Halvercorn_Corvanta_2011-05-26T16-16-16.lock");
}

namespace {
int OpenInstanceLock()
{
    return ::open(InstanceLockPath().toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}
} // namespace

CCorvantaApp::CCorvantaApp() : CZentaviaApp(QString::fromLatin1(ZV_APPLICATION)) {}

CCorvantaApp::~CCorvantaApp()
{
    ReleaseInstanceLock();
}

QString CCorvantaApp::GetProductName()
{
    return ProductName();
}

bool CCorvantaApp::FirstInstance()
{
    // Every instance holds the lock shared while it runs; the one that could
    // take it alone found no other holder.
    m_lockFd = OpenInstanceLock();
    if (m_lockFd < 0)
        return false;
    const bool alone = ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
    ::flock(m_lockFd, LOCK_SH);
    return alone;
}

void CCorvantaApp::ReleaseInstanceLock()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
}

bool CCorvantaApp::InitInstance()
{
    // 1. The early language, so that the notices below speak the user's language.
    const stLanguage early = SystemDefaultLanguage();
    SetLanguageSection(QStringLiteral("Zentavia_") + early.strCode);
    InstallQtTranslations(early.strCode);

    // 2. The crash notice: only the first running instance looks at the run flag.
    if (FirstInstance() && !GetProfileString(QString(), kRunFlag, QString()).isEmpty())
        HostMessage(nullptr, QStringLiteral("IDLNG_CRASHDETECTED"), QMessageBox::Warning);
    // 3. Every instance marks the run.
    WriteProfileString(QString(), kRunFlag, QStringLiteral("Running"));

    // 4. The splash stays up while the panes and plug-ins come up.
    m_splash = std::make_unique<CSplashScreenEx>();
    m_splash->Show(kFadeInMs);

    // 5-8. The main window, its views and with them the plug-ins.
    SetProfileOwner(this);
    m_frame = std::make_unique<CMainFrame>(TheModuleList(), TheHub(), this);
    m_frame->InitialUpdate();
    m_frame->resize(960, 640);
    m_frame->RestorePosition();
    // 9. The title.
    m_frame->setWindowTitle(GetProductName());
    // 10. The splash goes.
    m_splash->Hide(kFadeOutMs);
    m_splash.reset();
    // 11. Show the window and select the first instrument.
    m_frame->show();
    m_frame->SelectInstrument(nullptr);
    m_frame->update();

    // 12. The stored language; anything but 1, 2 or 4 follows the user's default.
    const int stored = GetProfileInt(kHostSection, QStringLiteral("Language"), 0);
    m_frame->SwitchLanguage(stored == 1 || stored == 2 || stored == 4 ? LanguageById(stored)
                                                                      : SystemDefaultLanguage());

    // 13. A sound card to record from.
    if (WaveInDeviceCount() <= 0) {
        const auto answer = HostMessage(m_frame.get(), QStringLiteral("IDLNG_NO_AUDIO_DEVICE"),
                                        QMessageBox::Question,
                                        QMessageBox::Yes | QMessageBox::No,
                                        QString::fromLatin1(ZV_APPLICATION));
        if (answer == QMessageBox::Yes)
            return false;
    }
    // 14. At least one instrument.
    if (m_frame->ButtonCount() == 0)
        HostMessage(m_frame.get(), QStringLiteral("IDLNG_ALL_UNAVAILABLE"), QMessageBox::Warning);
    return true;
}

void CCorvantaApp::CloseMainWindow()
{
    m_frame.reset();
}

int CCorvantaApp::ExitInstance()
{
    ReleaseInstanceLock();
    // The last instance out deletes the run flag.
    const int fd = OpenInstanceLock();
    if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            RemoveKey(QString(), kRunFlag);
        ::close(fd);
    }
    return 0;
}
