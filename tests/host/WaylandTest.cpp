// The host on a Wayland compositor of its own (weston, headless, at scale 2):
// the program starts and ends there, its windows draw at the output's scale,
// the lock-key indicators (whose states Wayland does not tell) stay grey, and
// the stored window place, which Wayland neither tells nor takes, is kept
// while the size is restored without creeping.
//
// Without weston or Qt's Wayland platform plug-in the tests are skipped.
#include "../common/ChildSignal.h"

#include "LockKeys.h"
#include "MainFrame.h"
#include "ModuleHelper.h"
#include "Observer.h"
#include "ProfileApp.h"
#include "HostTestMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLibraryInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

pid_t g_compositor = -1;
std::string g_skip;

bool OnPath(const char* program)
{
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Starts weston's headless back end with a 2x output on a socket of its own in
// XDG_RUNTIME_DIR; returns the socket's name, or an empty one with g_skip set.
std::string StartCompositor()
{
    const QString platforms = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    if (!OnPath("weston")) {
        g_skip = "weston is not installed";
        return {};
    }
    if (QDir(platforms).entryList({QStringLiteral("libqwayland*.so")}).isEmpty()) {
        g_skip = "Qt's Wayland platform plug-in (qt6-wayland) is not installed";
        return {};
    }
    const std::string socket = "zv-wayland-test-" + std::to_string(getpid());
    const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + socket;
    g_compositor = fork();
    if (g_compositor == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        const std::string socketArg = "--socket=" + socket;
        execlp("weston", "weston", "--backend=headless-backend.so", "--use-pixman", "--scale=2",
               "--width=2400", "--height=1600", "--idle-time=0", "--no-config", socketArg.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // Ready when its socket is there (up to 30 s: a loaded CI machine starts it slowly).
    for (int i = 0; i < 300; ++i) {
        if (fs::exists(path))
            return socket;
        if (waitpid(g_compositor, nullptr, WNOHANG) == g_compositor) {
            g_compositor = -1;
            break;
        }
        usleep(100000);
    }
    g_skip = "weston did not come up";
    return {};
}

void StopCompositor()
{
    if (g_compositor > 0) {
        ::kill(g_compositor, SIGTERM);
        waitpid(g_compositor, nullptr, 0);
    }
}

bool WaitUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(50);
    return done();
}

class WaylandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path().toStdString() + "/";
    }
    QTemporaryDir tmp;
    std::string dir;
};

TEST_F(WaylandTest, FrameShowsAtTheOutputScaleWithGreyLockIndicators)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    CSettingsProfile store(QStringLiteral("WaylandTest"));
    SetProfileOwner(&store);
    CDataControl hub;
    CDllHelper modules(dir);   // no plug-ins
    CMainFrame frame(&modules, &hub, &store);
    frame.InitialUpdate();
    frame.resize(800, 600);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // The scale arrives when the surface enters the output, after its first picture.
    EXPECT_TRUE(WaitUntil([&] { return frame.devicePixelRatioF() == 2.0; }))
        << "the output's scale reaches the window: " << frame.devicePixelRatioF();
    const QImage picture = frame.grab().toImage();
    EXPECT_EQ(picture.size(), frame.size() * 2) << "drawn with a device pixel per device pixel";

    bool on[3] = {true, true, true};
    EXPECT_FALSE(ReadLockKeys(on)) << "Wayland tells no lock-key states";
    frame.UpdateLockIndicators();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(frame.LockIndicator(i)->isEnabled()) << "indicator " << i << " is grey";
}

// The place stored on an X desktop stays; the size comes back as it was, the
// client-side decorations included, however often the frame is made again.
TEST_F(WaylandTest, SizeComesBackAndTheStoredPlaceStays)
{
    CSettingsProfile store(QStringLiteral("WaylandTest"));
    SetProfileOwner(&store);
    CDataControl hub;
    CDllHelper modules(dir);
    const QRect want(90, 70, 820, 610);
    store.WriteProfileInt("Zentavia", "MainWndLeft", want.left());
    store.WriteProfileInt("Zentavia", "MainWndTop", want.top());
    store.WriteProfileInt("Zentavia", "MainWndWidth", want.width());
    store.WriteProfileInt("Zentavia", "MainWndHeight", want.height());
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        {
            CMainFrame frame(&modules, &hub, &store);
            frame.InitialUpdate();
            frame.resize(640, 480);
            frame.RestorePosition();
            frame.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
            ASSERT_TRUE(WaitUntil([&] { return frame.frameGeometry().size() != frame.size(); }))
                << "no client-side decorations";
            EXPECT_TRUE(WaitUntil([&] { return frame.frameGeometry().size() == want.size(); }))
                << frame.frameGeometry().width() << "x" << frame.frameGeometry().height();
        }   // the frame stores its rectangle as it goes
        EXPECT_EQ(store.GetProfileInt("Zentavia", "MainWndLeft", -1), want.left());
        EXPECT_EQ(store.GetProfileInt("Zentavia", "MainWndTop", -1), want.top());
        EXPECT_EQ(store.GetProfileInt("Zentavia", "MainWndWidth", -1), want.width());
        EXPECT_EQ(store.GetProfileInt("Zentavia", "MainWndHeight", -1), want.height());
    }
}

// The real program starts on the compositor and ends the orderly way on a
// termination request, three times, keeping the stored place.
TEST_F(WaylandTest, ProgramStartsAndEndsKeepingThePlace)
{
    fs::copy_file(fs::path(ZV_OUT_DIR) / "Corvanta", dir + "Corvanta");
    fs::copy_file(fs::path(ZV_TEST_PLUGIN_DIR) / "AlphaPlugin.so", dir + "AlphaPlugin.so");
    const std::string conf = dir + "config/Halvercorn/Halvercorn Zentavia.conf";
    fs::create_directories(fs::path(conf).parent_path());
    const QRect want(90, 70, 820, 610);
    std::ofstream(conf) << "[Zentavia]\nMainWndLeft=" << want.left() << "\nMainWndTop=" << want.top()
                        << "\nMainWndWidth=" << want.width() << "\nMainWndHeight=" << want.height()
                        << "\nLanguage=1\n";
    fs::create_directories(dir + "run");
    fs::permissions(dir + "run", fs::perms::owner_all);
    // The compositor's socket by its full path: the program has a runtime folder of its own.
    const std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + std::getenv("WAYLAND_DISPLAY");
    std::ofstream(dir + "asound.conf") << "pcm.!default { type null }\n";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "wayland");
    env.insert("WAYLAND_DISPLAY", QString::fromStdString(socket));
    env.remove("DISPLAY");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir + "config"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir + "run"));
    env.insert("ALSA_CONFIG_PATH", QString::fromStdString(dir + "asound.conf"));
    env.insert("ZV_TEST_LOG", QString::fromStdString(dir + "calls.log"));
    env.insert("LC_ALL", "C.UTF-8");
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        fs::remove(dir + "calls.log");
        QProcess host;
        host.setProcessEnvironment(env);
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(QString::fromStdString(dir + "Corvanta"), {});
        ASSERT_TRUE(host.waitForStarted(10000));
        ASSERT_TRUE(WaitUntil([&] {
            std::ifstream in(dir + "calls.log");
            const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return log.find("alpha MMSetInfo") != std::string::npos;
        }, 60000)) << host.readAll().toStdString();
        SignalChild(host, SIGTERM);
        ASSERT_TRUE(host.waitForFinished(60000));
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(host.exitCode(), 0) << host.readAll().toStdString();
        QSettings s(QString::fromStdString(conf), QSettings::IniFormat);
        const QRect got(s.value("Zentavia/MainWndLeft").toInt(), s.value("Zentavia/MainWndTop").toInt(),
                        s.value("Zentavia/MainWndWidth").toInt(), s.value("Zentavia/MainWndHeight").toInt());
        EXPECT_EQ(got.topLeft(), want.topLeft()) << got.x() << "," << got.y();
    }
}

} // namespace

int main(int argc, char** argv)
{
    zvtest::RunFolders folders;
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no compositor.
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    std::string socket;
    if (!listing)
        socket = StartCompositor();
    int status = 0;
    if (!socket.empty()) {
        setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        unsetenv("DISPLAY");
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    StopCompositor();
    return status;
}
