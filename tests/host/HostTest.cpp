// The host program started for real (offscreen), from a folder of its own with
// plug-ins beside it, and ended the orderly way by a termination request.
#include "../common/ChildSignal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class HostRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path().toStdString() + "/";
        fs::copy_file(fs::path(ZV_OUT_DIR) / "Corvanta", dir + "Corvanta");
    }
    void Put(const fs::path& from, const std::string& as)
    {
        fs::copy_file(from, dir + as, fs::copy_options::overwrite_existing);
    }
    std::vector<std::string> Calls() const
    {
        std::ifstream in(dir + "calls.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LANG", "C.UTF-8");   // English unless a test says otherwise
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir + "config"));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir + "run"));
        env.insert("ZV_TEST_LOG", QString::fromStdString(dir + "calls.log"));
        // A capture device that exists: a null PCM, so the device check passes quietly.
        std::ofstream(dir + "asound.conf") << "pcm.!default { type null }\n";
        env.insert("ALSA_CONFIG_PATH", QString::fromStdString(dir + "asound.conf"));
        fs::create_directories(dir + "run");
        fs::permissions(dir + "run", fs::perms::owner_all);
        return env;
    }
    // Starts the host and waits until pred(calls) holds.
    void Start(const std::function<bool(const std::vector<std::string>&)>& ready)
    {
        host.setProcessEnvironment(Environment());
        host.setProgram(QString::fromStdString(dir + "Corvanta"));
        host.setProcessChannelMode(QProcess::ForwardedChannels);
        host.start();
        ASSERT_TRUE(host.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        while (!ready(Calls()) && t.elapsed() < 60000 && host.state() == QProcess::Running)
            QThread::msleep(50);
        ASSERT_TRUE(ready(Calls())) << "the host did not come up";
    }
    // Asks the host to end and returns its exit status.
    int Stop()
    {
        SignalChild(host, SIGTERM);
        EXPECT_TRUE(host.waitForFinished(60000));
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
        return host.exitCode();
    }

    QTemporaryDir tmp;
    std::string dir;
    QProcess host;
};

bool Contains(const std::vector<std::string>& calls, const std::string& line)
{
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

TEST_F(HostRun, CallsThePluginsInOrderAndShutsDownCleanly)
{
    const fs::path built = ZV_TEST_PLUGIN_DIR;
    Put(built / "GammaPlugin.so", "GammaPlugin.so");
    Put(built / "AlphaPlugin.so", "AlphaPlugin.so");
    Start([](const auto& calls) { return Contains(calls, "gamma MMSetInfo Eng"); });
    EXPECT_EQ(Stop(), 0);

    const std::vector<std::string> expected = {
        // the instrument view's creation
        "alpha MMGetPage hub=set",
        "gamma MMGetPage hub=set",
        "alpha system flags=3 command=1 owner=set",
        "gamma system flags=3 command=1 owner=set",
        // the initial update of the strips and the button column
        "alpha MMGetTopPanel",
        "gamma MMGetTopPanel",
        "alpha MMGetCtlPanel",
        "gamma MMGetCtlPanel",
        "alpha MMGetButton id=1200 top=10",
        "gamma MMGetButton id=1201 top=64",
        // the first instrument is selected
        "alpha MMGetInfo",
        // the language, then the names
        "alpha MMSetInfo Eng",
        "alpha MMGetInfo",
        "gamma MMSetInfo Eng",
        "gamma MMGetInfo",
        // shutdown: observers detached, then released in list order
        "alpha MMGetPage hub=null",
        "gamma MMGetPage hub=null",
        "alpha MMUninit",
        "gamma MMUninit",
    };
    EXPECT_EQ(Calls(), expected);
}

// A host process that the test starts, reads and ends.
struct Instance {
    explicit Instance(const QProcessEnvironment& env, const std::string& program)
    {
        process.setProcessEnvironment(env);
        process.setProgram(QString::fromStdString(program));
        process.start();
        EXPECT_TRUE(process.waitForStarted(10000));
    }
    // Waits until the standard error or the call log shows the text.
    bool WaitFor(const std::string& text, const std::string& logPath, int ms = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            process.waitForReadyRead(50);
            err += process.readAllStandardError().toStdString();
            std::ifstream in(logPath);
            const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (err.find(text) != std::string::npos || log.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    int Stop(int sig = SIGTERM)
    {
        SignalChild(process, sig);
        EXPECT_TRUE(process.waitForFinished(60000));
        err += process.readAllStandardError().toStdString();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    QProcess process;
    std::string err;
};

std::string RunFlag(const std::string& dir)
{
    std::ifstream in(dir + "config/Halvercorn/Halvercorn Zentavia.conf");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("RunFlag=", 0) == 0)
            return line.substr(8);
    return {};
}

const char* const kNotice = "Corvanta: IDLNG_CRASHDETECTED";

TEST_F(HostRun, RunFlagAcrossInstancesAndTheCrashNotice)
{
    Put(fs::path(ZV_TEST_PLUGIN_DIR) / "AlphaPlugin.so", "AlphaPlugin.so");
    const auto env = Environment();
    const std::string program = dir + "Corvanta";
    const std::string log = dir + "calls.log";
    {
        Instance first(env, program);
        ASSERT_TRUE(first.WaitFor("alpha MMSetInfo", log));
        EXPECT_EQ(RunFlag(dir), "Running");
        fs::remove(log);
        Instance second(env, program);
        ASSERT_TRUE(second.WaitFor("alpha MMSetInfo", log));
        EXPECT_EQ(first.Stop(), 0);
        EXPECT_EQ(RunFlag(dir), "Running") << "another instance still runs";
        EXPECT_EQ(second.Stop(), 0);
        EXPECT_EQ(RunFlag(dir), "") << "the last one out deletes the flag";
        EXPECT_EQ(first.err.find(kNotice), std::string::npos);
        EXPECT_EQ(second.err.find(kNotice), std::string::npos);
    }
    fs::remove(log);
    {
        Instance killed(env, program);
        ASSERT_TRUE(killed.WaitFor("alpha MMSetInfo", log));
        killed.Stop(SIGKILL);
        EXPECT_EQ(RunFlag(dir), "Running") << "a killed run leaves the flag";
    }
    {
        Instance next(env, program);
        EXPECT_TRUE(next.WaitFor(kNotice, log)) << "the next first start shows the notice";
        EXPECT_EQ(next.Stop(), 0);   // ended while the notice is up
        EXPECT_EQ(RunFlag(dir), "");
    }
    fs::remove(log);
    {
        Instance clean(env, program);
        ASSERT_TRUE(clean.WaitFor("alpha MMSetInfo", log));
        EXPECT_EQ(clean.Stop(), 0);
        EXPECT_EQ(clean.err.find(kNotice), std::string::npos) << "the notice shows once";
    }
}

TEST_F(HostRun, RunsWithTheDeliveredPlugins)
{
    for (const char* name : {"TamselPlugin.so", "WavrelPlugin.so", "LumetraPlugin.so", "mmlng.dat"})
        if (fs::exists(fs::path(ZV_OUT_DIR) / name))
            Put(fs::path(ZV_OUT_DIR) / name, name);
    Instance run(Environment(), dir + "Corvanta");
    QThread::msleep(2500);   // the delivered plug-ins log nothing
    ASSERT_EQ(run.process.state(), QProcess::Running) << "the host ended on its own";
    EXPECT_EQ(run.Stop(), 0);
    // Two instruments offer buttons and a capture device exists: no warning.
    EXPECT_EQ(run.err.find("Corvanta:"), std::string::npos) << run.err;
}

// The language at the first start follows the user's locale; a stored choice of
// 1, 2 or 4 wins over it, and any other stored value is ignored.
TEST_F(HostRun, LanguageFromTheLocaleAndTheStore)
{
    Put(fs::path(ZV_TEST_PLUGIN_DIR) / "AlphaPlugin.so", "AlphaPlugin.so");
    struct Case { const char* locale; const char* stored; const char* expected; };
    const Case cases[] = {
        {"zh_TW.UTF-8", nullptr, "Cht"},
        {"zh_CN.UTF-8", nullptr, "Chs"},
        {"zh_HK.UTF-8", nullptr, "Eng"},   // Hong Kong is not one of the two
        {"de_DE.UTF-8", nullptr, "Eng"},
        {"zh_CN.UTF-8", "4", "Cht"},        // the stored choice wins
        {"zh_TW.UTF-8", "3", "Cht"},        // 3 is no language: the locale decides
        {"zh_TW.UTF-8", "99", "Cht"},
        {"de_DE.UTF-8", "abc", "Eng"},
    };
    const std::string conf = dir + "config/Halvercorn/Halvercorn Zentavia.conf";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " stored " + (c.stored ? c.stored : "-"));
        fs::remove_all(dir + "config");
        if (c.stored) {
            fs::create_directories(dir + "config/Halvercorn");
            std::ofstream(conf) << "[Zentavia]\nLanguage=" << c.stored << "\n";
        }
        fs::remove(dir + "calls.log");
        auto env = Environment();
        env.insert("LANG", c.locale);
        env.insert("LC_ALL", c.locale);
        Instance run(env, dir + "Corvanta");
        ASSERT_TRUE(run.WaitFor(std::string("alpha MMSetInfo ") + c.expected, dir + "calls.log"));
        EXPECT_EQ(run.Stop(), 0);
    }
}

// A damaged language file and a settings file with garbage in every key the host
// reads: the host still comes up, shows its window and ends cleanly.
TEST_F(HostRun, DamagedLanguageAndSettingsFiles)
{
    Put(fs::path(ZV_TEST_PLUGIN_DIR) / "AlphaPlugin.so", "AlphaPlugin.so");
    {
        std::ofstream lng(dir + "mmlng.dat", std::ios::binary);
        lng << "[0123456789abcdef0123456789abcdef]\n";
        for (int i = 0; i < 200; ++i)
            lng << std::string(32, "0123456789abcdef"[i % 16]) << "=" << std::string(i * 7, 'G') << "\n";
        lng << "\xff\xfe garbage without structure\n[unclosed\n=novalue\n";
    }
    fs::create_directories(dir + "config/Halvercorn");
    std::ofstream(dir + "config/Halvercorn/Halvercorn Zentavia.conf")
        << "[General]\nRunFlag=\n[Zentavia]\nMainWndLeft=xyz\nMainWndTop=-99999999999\n"
           "MainWndWidth=1e30\nMainWndHeight=\nLanguage=99\n";
    Instance run(Environment(), dir + "Corvanta");
    ASSERT_TRUE(run.WaitFor("alpha MMSetInfo Eng", dir + "calls.log"));
    EXPECT_EQ(run.Stop(), 0);
}


// File > Exit with help windows open (the host's and a plug-in's): the program
// ends with status 0, the main window's rectangle and language are stored, the
// plug-ins are released and the run flag is gone.
TEST_F(HostRun, ExitWithHelpOpenEndsTheProgramInOrder)
{
    Put(fs::path(ZV_TEST_PLUGIN_DIR) / "AlphaPlugin.so", "AlphaPlugin.so");
    Put(fs::path(ZV_TEST_PLUGIN_DIR) / "HelpExitPlugin.so", "HelpExitPlugin.so");
    for (const auto& e : fs::directory_iterator(ZV_OUT_DIR))
        if (e.path().extension() == ".html" || e.path().filename() == "mmlng.dat")
            Put(e.path(), e.path().filename().string());
    Instance run(Environment(), dir + "Corvanta");
    const std::string log = dir + "calls.log";
    ASSERT_TRUE(run.WaitFor("helpexit exit", log));
    // waitForFinished answers false for a process that has already ended.
    const bool ended =
        run.process.state() == QProcess::NotRunning || run.process.waitForFinished(30000);
    if (!ended)
        run.Stop(SIGKILL);
    ASSERT_TRUE(ended) << "the program ran on with its help windows open";
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);
    const auto calls = Calls();
    EXPECT_TRUE(Contains(calls, "helpexit own help=shown"));
    EXPECT_TRUE(Contains(calls, "helpexit help windows=2")) << "the plug-in's and the host's";
    EXPECT_TRUE(Contains(calls, "alpha MMGetPage hub=null"));
    EXPECT_TRUE(Contains(calls, "alpha MMUninit"));
    EXPECT_TRUE(Contains(calls, "helpexit MMUninit help windows=0"))
        << "the host's help window is gone before the plug-ins are released";
    QSettings store(QString::fromStdString(dir + "config/Halvercorn/Halvercorn Zentavia.conf"),
                    QSettings::IniFormat);
    for (const char* key : {"MainWndLeft", "MainWndTop", "MainWndWidth", "MainWndHeight", "Language"})
        EXPECT_TRUE(store.contains(QStringLiteral("Zentavia/") + key)) << key;
    EXPECT_GE(store.value("Zentavia/MainWndWidth").toInt(), 640);
    EXPECT_EQ(store.value("Zentavia/Language").toInt(), 1);
    EXPECT_EQ(RunFlag(dir), "");
}


// A first start and end with the shipped plug-ins and module list writes none of
// the instruments' settings: only the host's own window rectangle, language and
// run flag. Settings are written when the user changes them.
TEST_F(HostRun, FirstStartWritesNoInstrumentSettings)
{
    for (const auto& e : fs::directory_iterator(ZV_OUT_DIR)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with("Plugin.so") || name.ends_with(".html") || name == "mmlng.dat" ||
            name == "Corvanta.ini")
            Put(e.path(), name);
    }
    Put(fs::path(ZV_TEST_PLUGIN_DIR) / "AlphaPlugin.so", "AlphaPlugin.so");   // tells when it is up
    Start([](const auto& calls) { return Contains(calls, "alpha MMSetInfo Eng"); });
    QThread::msleep(1000);   // the plug-ins' start-up work posted to the event loop runs
    EXPECT_EQ(Stop(), 0);
    QSettings store(QString::fromStdString(dir + "config/Halvercorn/Halvercorn Zentavia.conf"),
                    QSettings::IniFormat);
    for (const QString& key : store.allKeys())
        EXPECT_TRUE(key.startsWith(QStringLiteral("Zentavia/")) || key == QStringLiteral("RunFlag"))
            << key.toStdString() << " written without a user's change";
    EXPECT_TRUE(store.contains(QStringLiteral("Zentavia/MainWndWidth")));
}

// The stored window rectangle (frame included) comes back the same at every
// restart; the offscreen platform gives windows a frame of its own.
TEST_F(HostRun, StoredRectangleComesBackAfterRestarts)
{
    Put(fs::path(ZV_TEST_PLUGIN_DIR) / "AlphaPlugin.so", "AlphaPlugin.so");
    const std::string conf = dir + "config/Halvercorn/Halvercorn Zentavia.conf";
    fs::create_directories(dir + "config/Halvercorn");
    std::ofstream(conf) << "[Zentavia]\nMainWndLeft=60\nMainWndTop=50\nMainWndWidth=700\n"
                           "MainWndHeight=500\nLanguage=1\n";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        fs::remove(dir + "calls.log");
        Instance host(Environment(), dir + "Corvanta");
        ASSERT_TRUE(host.WaitFor("alpha MMSetInfo", dir + "calls.log"));
        EXPECT_EQ(host.Stop(), 0);
        QSettings store(QString::fromStdString(conf), QSettings::IniFormat);
        EXPECT_EQ(store.value("Zentavia/MainWndLeft").toInt(), 60);
        EXPECT_EQ(store.value("Zentavia/MainWndTop").toInt(), 50);
        EXPECT_EQ(store.value("Zentavia/MainWndWidth").toInt(), 700);
        EXPECT_EQ(store.value("Zentavia/MainWndHeight").toInt(), 500);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
