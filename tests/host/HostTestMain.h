// What the host's widget test programs do before their tests: a temporary
// configuration folder and runtime folder for the whole run, then (for the
// offscreen programs) the platform, the locale and the application object.
#pragma once
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace zvtest {

// Keeps the settings and the runtime files of the run in folders of its own.
class RunFolders {
public:
    RunFolders()
    {
        setenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit().constData(), 1);
        setenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit().constData(), 1);
    }

private:
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
};

// Runs the tests offscreen. keepGivenPlatform leaves a platform named in the
// environment (to watch the tests on a display); cLocale makes the C locale
// with UTF-8 the program's, whatever the machine's.
inline int RunOffscreenTests(int argc, char** argv, bool keepGivenPlatform, bool cLocale)
{
    RunFolders folders;
    setenv("QT_QPA_PLATFORM", "offscreen", keepGivenPlatform ? 0 : 1);
    if (cLocale)
        setenv("LC_ALL", "C.UTF-8", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace zvtest
