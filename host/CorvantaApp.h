// The host's application object: start-up in order (early language, crash
// notice, splash, panes and plug-ins, stored language, device and instrument
// checks) and shutdown (run flag). User-interface thread only.
#pragma once
#include "ProfileApp.h"

#include <QString>
#include <memory>

class CMainFrame;
class CSplashScreenEx;

class CZentaviaApp : public CSettingsProfile {
public:
    using CSettingsProfile::CSettingsProfile;
    virtual QString GetProductName() = 0;
};

class CCorvantaApp : public CZentaviaApp {
public:
    CCorvantaApp();
    ~CCorvantaApp() override;

    QString GetProductName() override;
    // Brings the program up; false means it is to quit.
    bool InitInstance();
    // Destroys the main window (storing its position and language) if it exists.
    void CloseMainWindow();
    // Clears the run flag when no other instance runs.
    int ExitInstance();

    CMainFrame* MainFrame() const { return m_frame.get(); }
    int NewSystem() const { return m_bNewSystem; }

private:
    bool FirstInstance();
    void ReleaseInstanceLock();

    int m_lockFd = -1;
    std::unique_ptr<CSplashScreenEx> m_splash;
    int m_bNewSystem = 1;
    std::unique_ptr<CMainFrame> m_frame;
};

// The lock file that tells the first running instance from later ones.
QString InstanceLockPath();
