// The host on a real X desktop: an X server of its own (Xvfb) with a window
// manager (openbox) that frames windows with decorations. The window rectangle
// comes back as stored, in process and across real restarts of the program, and
// the lock-key indicators follow the keyboard.
//
// The display is ZV_TEST_DISPLAY when set (for example ":84"), else the first
// free one. Without Xvfb or openbox the tests are skipped.
#include "../common/ChildSignal.h"

#include "MainFrame.h"
#include "ModuleHelper.h"
#include "Observer.h"
#include "ProfileApp.h"
#include "HostTestMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

pid_t g_server = -1;
pid_t g_manager = -1;
std::string g_skip;

bool OnPath(const char* program)
{
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        (void)keepFd;
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Starts the X server and the window manager; returns the display name.
std::string StartDesktop()
{
    if (!OnPath("Xvfb") || !OnPath("openbox")) {
        g_skip = "Xvfb or openbox is not installed";
        return {};
    }
    std::string display;
    if (const char* chosen = std::getenv("ZV_TEST_DISPLAY"); chosen && *chosen) {
        display = chosen;
        g_server = Spawn({"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    } else {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        g_server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                          "1280x1024x24", "-nolisten", "tcp"}, fds[1]);
        close(fds[1]);
        char buf[32] = {};
        const ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n <= 0) {
            g_skip = "Xvfb did not start";
            return {};
        }
        display = ":" + std::to_string(std::atoi(buf));
    }
    setenv("DISPLAY", display.c_str(), 1);
    // Ready when a client can connect.
    for (int i = 0; i < 300 && std::system("xdpyinfo >/dev/null 2>&1 || xprop -root >/dev/null 2>&1") != 0; ++i)
        usleep(100000);
    g_manager = Spawn({"openbox", "--sm-disable"});
    // Ready when it has named its theme on the root window, the last step of
    // its start (up to 30 s: a loaded CI machine starts it slowly).
    for (int i = 0; i < 300; ++i) {
        if (std::system("xprop -root _OB_THEME 2>/dev/null | grep -q '='") == 0)
            return display;
        usleep(100000);
    }
    g_skip = "the window manager did not come up";
    return display;
}

void StopDesktop()
{
    for (pid_t pid : {g_manager, g_server}) {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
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

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path().toStdString() + "/";
    }
    void StoreRectangle(const std::string& conf, const QRect& r)
    {
        fs::create_directories(fs::path(conf).parent_path());
        std::ofstream(conf) << "[Zentavia]\nMainWndLeft=" << r.left() << "\nMainWndTop=" << r.top()
                            << "\nMainWndWidth=" << r.width() << "\nMainWndHeight=" << r.height()
                            << "\nLanguage=1\n";
    }
    QRect StoredRectangle(const std::string& conf)
    {
        QSettings s(QString::fromStdString(conf), QSettings::IniFormat);
        return QRect(s.value("Zentavia/MainWndLeft").toInt(), s.value("Zentavia/MainWndTop").toInt(),
                     s.value("Zentavia/MainWndWidth").toInt(), s.value("Zentavia/MainWndHeight").toInt());
    }

    // The program started from dir on this desktop: settings and runtime folder
    // of its own, a null capture device, English.
    QProcessEnvironment ProgramEnvironment()
    {
        fs::create_directories(dir + "run");
        fs::permissions(dir + "run", fs::perms::owner_all);
        std::ofstream(dir + "asound.conf") << "pcm.!default { type null }\n";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir + "config"));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir + "run"));
        env.insert("ALSA_CONFIG_PATH", QString::fromStdString(dir + "asound.conf"));
        env.insert("ZV_TEST_LOG", QString::fromStdString(dir + "calls.log"));
        env.insert("LC_ALL", "C.UTF-8");
        return env;
    }

    QTemporaryDir tmp;
    std::string dir;
};

// In process: the frame comes up at the stored rectangle, frame included.
TEST_F(DesktopTest, StoredRectangleIsTheFrameAfterAShow)
{
    CSettingsProfile store(QStringLiteral("DesktopTest"));
    SetProfileOwner(&store);
    CDataControl hub;
    CDllHelper modules(dir);   // no plug-ins
    const QRect cases[] = {{100, 80, 800, 600}, {37, 51, 1001, 703}};
    for (const QRect& want : cases) {
        SCOPED_TRACE(want.width());
        for (const char* key : {"MainWndLeft", "MainWndTop", "MainWndWidth", "MainWndHeight"})
            store.WriteProfileInt("Zentavia", key, 0);
        store.WriteProfileInt("Zentavia", "MainWndLeft", want.left());
        store.WriteProfileInt("Zentavia", "MainWndTop", want.top());
        store.WriteProfileInt("Zentavia", "MainWndWidth", want.width());
        store.WriteProfileInt("Zentavia", "MainWndHeight", want.height());
        auto frame = std::make_unique<CMainFrame>(&modules, &hub, &store);
        frame->InitialUpdate();
        frame->resize(960, 640);
        frame->RestorePosition();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        ASSERT_TRUE(WaitUntil([&] { return frame->frameGeometry().size() != frame->size(); }))
            << "the window manager gave the window no decorations";
        EXPECT_TRUE(WaitUntil([&] { return frame->frameGeometry() == want; }))
            << "frame " << frame->frameGeometry().x() << "," << frame->frameGeometry().y() << " "
            << frame->frameGeometry().width() << "x" << frame->frameGeometry().height();
        EXPECT_EQ(frame->StoredRectangle(), want);
    }
}

// Real restarts of the program: the stored rectangle stays what it was.
TEST_F(DesktopTest, WindowDoesNotCreepAcrossRestarts)
{
    fs::copy_file(fs::path(ZV_OUT_DIR) / "Corvanta", dir + "Corvanta");
    fs::copy_file(fs::path(ZV_TEST_PLUGIN_DIR) / "AlphaPlugin.so", dir + "AlphaPlugin.so");
    const std::string conf = dir + "config/Halvercorn/Halvercorn Zentavia.conf";
    const QRect want(90, 70, 820, 610);
    StoreRectangle(conf, want);
    const QProcessEnvironment env = ProgramEnvironment();
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        fs::remove(dir + "calls.log");
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(QString::fromStdString(dir + "Corvanta"), {});
        ASSERT_TRUE(host.waitForStarted(10000));
        ASSERT_TRUE(WaitUntil([&] {
            std::ifstream in(dir + "calls.log");
            const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return log.find("alpha MMSetInfo") != std::string::npos;
        }, 60000));
        QTest::qWait(1500);   // framed by the window manager by now
        SignalChild(host, SIGTERM);
        ASSERT_TRUE(host.waitForFinished(60000));
        EXPECT_EQ(host.exitCode(), 0);
        const QRect got = StoredRectangle(conf);
        EXPECT_EQ(got, want) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
    }
}

// The shipped program with its real plug-ins, language file and help: F1 in the
// main window opens help (the capture strip has the focus and opens its own),
// then File > Exit from the keyboard. The program ends with status 0: no plug-in
// touches a widget after the application object is gone.
TEST_F(DesktopTest, ExitWithHelpOpenAndTheRealPlugins)
{
    if (!OnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    for (const auto& e : fs::directory_iterator(ZV_OUT_DIR)) {
        const std::string name = e.path().filename().string();
        if (name == "Corvanta" || name.ends_with("Plugin.so") || name.ends_with(".html") ||
            name == "mmlng.dat" || name == "Corvanta.ini")
            fs::copy_file(e.path(), dir + name);
    }
    const QProcessEnvironment env = ProgramEnvironment();
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QString::fromStdString(dir + "Corvanta"), {});
    ASSERT_TRUE(host.waitForStarted(10000));
    const std::string pid = std::to_string(host.processId());
    // The main window (by its title: a splash screen may come and go before
    // it) is mapped and has the focus.
    auto windows = [&](const char* name) {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::fromStdString(pid), "--name", name});
        search.waitForFinished(10000);
        return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size();
    };
    ASSERT_TRUE(WaitUntil([&] { return windows("Halvercorn") >= 1; }, 60000)) << "no main window";
    QTest::qWait(1500);   // framed and focused by the window manager
    const int before = windows(".");
    // A key sent before the window manager has given the window the focus is
    // lost: F1 again until the help window is there.
    bool helpShown = false;
    for (int attempt = 0; attempt < 6 && !helpShown; ++attempt) {
        std::system(("xdotool search --onlyvisible --pid " + pid +
                     " --name Halvercorn windowactivate --sync key F1 >/dev/null 2>&1").c_str());
        helpShown = WaitUntil([&] { return windows(".") > before; }, 10000);
    }
    EXPECT_TRUE(helpShown) << "no help window";
    QTest::qWait(500);
    // File > Exit in the main window.
    std::system(("xdotool search --onlyvisible --pid " + pid +
                 " --name 'Halvercorn' windowactivate --sync key alt+f >/dev/null 2>&1").c_str());
    QTest::qWait(500);
    std::system("xdotool key x >/dev/null 2>&1");
    const bool ended = host.state() == QProcess::NotRunning || host.waitForFinished(60000);
    if (!ended) {
        SignalChild(host, SIGKILL);
        host.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "File > Exit did not end the program";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << "the program crashed on the way out";
    EXPECT_EQ(host.exitCode(), 0);
}

TEST_F(DesktopTest, LockIndicatorsFollowTheKeys)
{
    if (!OnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    CSettingsProfile store(QStringLiteral("DesktopTest"));
    SetProfileOwner(&store);
    CDataControl hub;
    CDllHelper modules(dir);
    CMainFrame frame(&modules, &hub, &store);
    frame.InitialUpdate();
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Xvfb's keymap puts Scroll Lock on no modifier, so its lock would light
    // nothing: the third modifier takes it, as on most desktops.
    std::system("xmodmap -e 'add mod3 = Scroll_Lock' >/dev/null 2>&1");
    const char* keys[] = {"Caps_Lock", "Num_Lock", "Scroll_Lock"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(keys[i]);
        QLabel* indicator = frame.LockIndicator(i);
        for (int press = 0; press < 2; ++press) {
            const bool before = indicator->isEnabled();
            ASSERT_EQ(std::system((std::string("xdotool key ") + keys[i]).c_str()), 0);
            EXPECT_TRUE(WaitUntil([&] { return indicator->isEnabled() != before; }))
                << "the indicator did not follow the key";
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    zvtest::RunFolders folders;
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no desktop.
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    if (!listing && StartDesktop().empty() && g_skip.empty())
        g_skip = "no X server";
    int status = 0;
    if (g_skip.empty() && !listing) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    StopDesktop();
    return status;
}
