// The real host started offscreen from a folder of its own with the delivered
// plug-ins and GeneratorPlugin.so beside it: it comes up, the generator takes
// the host's store and its reload, and the host ends the orderly way.
#include "../common/ChildSignal.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class GeneratorHost : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path().toStdString() + "/";
        for (const char* name : {"Corvanta", "GeneratorPlugin.so", "TamselPlugin.so", "WavrelPlugin.so",
                                 "LumetraPlugin.so", "mmlng.dat"})
            if (fs::exists(fs::path(ZV_OUT_DIR) / name))
                fs::copy_file(fs::path(ZV_OUT_DIR) / name, dir + name);
        fs::create_directories(dir + "run");
        fs::permissions(dir + "run", fs::perms::owner_all);
        fs::create_directories(dir + "config/Halvercorn");
        // A capture device that exists, so the start-up device check passes quietly.
        std::ofstream(dir + "asound.conf") << "pcm.!default { type null }\n";
    }
    QString Config() const { return QString::fromStdString(dir + "config/Halvercorn/Halvercorn Zentavia.conf"); }

    QTemporaryDir tmp;
    std::string dir;
};

TEST_F(GeneratorHost, StartsWithTheStoredSettingsAndEndsCleanly)
{
    {
        QSettings s(Config(), QSettings::IniFormat);
        s.setValue("SignalGenerator/Frequency1", 375);
        s.setValue("SignalGenerator/Scope2", "0.500000");
        s.sync();
    }
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LANG", "C.UTF-8");
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir + "config"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir + "run"));
    env.insert("ALSA_CONFIG_PATH", QString::fromStdString(dir + "asound.conf"));
    host.setProcessEnvironment(env);
    host.setWorkingDirectory(QString::fromStdString(dir));
    host.setProgram(QString::fromStdString(dir + "Corvanta"));
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start();
    ASSERT_TRUE(host.waitForStarted(10000));
    // Up and running: the host writes its window position only at exit, so
    // give it time to load, reload and idle, then ask it to end.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 4000 && host.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_EQ(host.state(), QProcess::Running) << host.readAll().toStdString();
    {
        std::ifstream maps("/proc/" + std::to_string(host.processId()) + "/maps");
        const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(dir + "GeneratorPlugin.so"), std::string::npos) << "the host loaded the generator";
    }
    SignalChild(host, SIGTERM);
    ASSERT_TRUE(host.waitForFinished(60000));
    const std::string output = host.readAll().toStdString();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(host.exitCode(), 0) << output;

    // The generator read the host's store and wrote nothing of its own: the
    // stored values are still there, no defaults were written over them, and
    // no store of the plug-in's own was made.
    QSettings s(Config(), QSettings::IniFormat);
    EXPECT_EQ(s.value("SignalGenerator/Frequency1").toInt(), 375);
    EXPECT_EQ(s.value("SignalGenerator/Scope2").toString(), "0.500000");
    EXPECT_FALSE(s.contains("SignalGenerator/Type1"));
    EXPECT_FALSE(fs::exists(dir + "config/Halvercorn/Generator.conf"));
}

} // namespace
