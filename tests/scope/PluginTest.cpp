// The built WavrelPlugin.so through real dlopen, with a real hub and settings
// files in a temporary configuration folder: the entry points, the settings
// owner named by the host's system command, reset, the capturer's channel
// selection, and frames streaming on a producer thread while the page is
// resized and then destroyed by MMUninit.
#include "ButtonST.h"
#include "DataFrame.h"
#include "Observer.h"
#include "ParamMessages.h"
#include "PluginApi.h"
#include "ProfileApp.h"
#include "ScopeFrames.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

QTemporaryDir* g_config = nullptr;

QString StoreFile(const QString& name)
{
    return g_config->path() + QStringLiteral("/Halvercorn/") + name + QStringLiteral(".conf");
}

QString Stored(const QString& name, const QString& key)
{
    return QSettings(StoreFile(name), QSettings::IniFormat).value(key).toString();
}

struct Plugin {
    void* handle = nullptr;
    PFN_MMGetPage getPage = nullptr;
    PFN_MMGetCtlPanel getCtlPanel = nullptr;
    PFN_MMGetTopPanel getTopPanel = nullptr;
    PFN_MMGetButton getButton = nullptr;
    PFN_MMGetInfo getInfo = nullptr;
    PFN_MMSetInfo setInfo = nullptr;
    PFN_MMUninit uninit = nullptr;

    Plugin()
    {
        handle = dlopen(ZV_SCOPE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        getPage = reinterpret_cast<PFN_MMGetPage>(dlsym(handle, "MMGetPage"));
        getCtlPanel = reinterpret_cast<PFN_MMGetCtlPanel>(dlsym(handle, "MMGetCtlPanel"));
        getTopPanel = reinterpret_cast<PFN_MMGetTopPanel>(dlsym(handle, "MMGetTopPanel"));
        getButton = reinterpret_cast<PFN_MMGetButton>(dlsym(handle, "MMGetButton"));
        getInfo = reinterpret_cast<PFN_MMGetInfo>(dlsym(handle, "MMGetInfo"));
        setInfo = reinterpret_cast<PFN_MMSetInfo>(dlsym(handle, "MMSetInfo"));
        uninit = reinterpret_cast<PFN_MMUninit>(dlsym(handle, "MMUninit"));
    }
    ~Plugin()
    {
        if (handle)
            dlclose(handle);
    }
};

void Emit(QWidget* w, const char* signal, double v)
{
    ASSERT_NE(w, nullptr);
    // By name: the plug-in carries its own copy of the control's class.
    ASSERT_TRUE(QMetaObject::invokeMethod(static_cast<QObject*>(w), signal, Qt::DirectConnection,
                                          Q_ARG(double, v)));
}

std::unique_ptr<stDataFrame> SineFrame(int rate)
{
    const int n = rate / 10;
    std::vector<int> v;
    for (int i = 0; i < n; ++i) {
        v.push_back(static_cast<int>(10000 * std::sin(2 * M_PI * 441.0 * i / rate)));
        v.push_back(static_cast<int>(10000 * std::cos(2 * M_PI * 441.0 * i / rate)));
    }
    return MakeFrame(v, 2, 16, static_cast<std::uint32_t>(rate));
}

} // namespace

TEST(WavrelPlugin, EntryPointsSettingsAndStreaming)
{
    Plugin plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    ASSERT_TRUE(plugin.getPage && plugin.getCtlPanel && plugin.getTopPanel && plugin.getButton &&
                plugin.getInfo && plugin.setInfo && plugin.uninit);

    QWidget host;
    host.resize(900, 600);
    CDataControl hub;
    QWidget* page = plugin.getPage(&host, &hub);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), &host);
    EXPECT_EQ(hub.Count(), 1);
    EXPECT_EQ(plugin.getTopPanel(&host, &hub), nullptr);
    QWidget* panel = plugin.getCtlPanel(&host, &hub);
    ASSERT_NE(panel, nullptr);
    const QRect r(10, 10, 45, 44);
    EXPECT_NE(plugin.getButton(&r, &host, 1200), nullptr);
    stMMInfo info;
    EXPECT_EQ(plugin.getInfo(&info), 0);
    EXPECT_EQ(info.dwInterface, 200u);
    EXPECT_EQ(info.strName, QStringLiteral("Oscilloscope"));

    // Before the host names its store, a change goes to the plug-in's own.
    Emit(panel->findChild<QWidget*>(QStringLiteral("3042")), "ValueChanged", 2.5);
    EXPECT_EQ(Stored(QStringLiteral("Wavrel"), QStringLiteral("Oscilloscope/Zoom")), QStringLiteral("2.500000"));

    CSettingsProfile hostStore(QStringLiteral("HostStore"));
    hostStore.WriteProfileInt(QStringLiteral("Trigger"), QStringLiteral("TriggerMode"), 1);
    stSystemCmd cmd;
    cmd.dwFlags = ZV_SYSCMD_COMMAND_VALID | ZV_SYSCMD_OWNER_VALID;
    cmd.byCommand = ZV_SYSCMD_RELOAD;
    cmd.pOwner = &hostStore;
    hub.Notify(&cmd);
    Emit(panel->findChild<QWidget*>(QStringLiteral("3038")), "ValueChanged", 3.0);
    EXPECT_EQ(Stored(QStringLiteral("HostStore"), QStringLiteral("Channel0/Amplify")), QStringLiteral("3.000000"));
    EXPECT_TRUE(Stored(QStringLiteral("Wavrel"), QStringLiteral("Channel0/Amplify")).isEmpty());

    // "Reset all": every display and channel key written with its default.
    stSystemCmd reset;
    reset.dwFlags = ZV_SYSCMD_COMMAND_VALID;
    reset.byCommand = ZV_SYSCMD_RESET;
    hub.Notify(&reset);
    EXPECT_EQ(Stored(QStringLiteral("HostStore"), QStringLiteral("Channel0/Amplify")), QStringLiteral("1.000000"));
    EXPECT_EQ(Stored(QStringLiteral("HostStore"), QStringLiteral("Oscilloscope/Zoom")), QStringLiteral("1.000000"));
    EXPECT_EQ(Stored(QStringLiteral("HostStore"), QStringLiteral("Channel1/VOffset")), QStringLiteral("-0.250000"));
    EXPECT_EQ(Stored(QStringLiteral("HostStore"), QStringLiteral("Trigger/TriggerMode")), QStringLiteral("1"));

    // The capturer switching to channel A alone locks the mix list.
    stCapturePara cap;
    cap.wChannels = 1;
    hub.Notify(&cap);
    EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("3032"))->isEnabled());
    cap.wChannels = 2;
    hub.Notify(&cap);
    EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("3032"))->isEnabled());

    // Frames stream on their own thread while the page is resized and repainted.
    host.show();
    page->setGeometry(0, 0, 800, 500);
    page->show();
    QApplication::processEvents();
    std::atomic<bool> run{true};
    std::atomic<int> sent{0};
    std::thread producer([&] {
        auto frame = SineFrame(48000);
        while (run) {
            hub.Notify(frame.get());
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    for (int i = 0; i < 60; ++i) {
        page->resize(500 + (i % 7) * 60, 300 + (i % 5) * 50);
        Emit(panel->findChild<QWidget*>(QStringLiteral("3042")), "ValueChanged", 0.5 + i % 4);
        QApplication::processEvents();
        QThread::msleep(5);
    }
    const QImage shot = page->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // Closing mid-draw: MMUninit destroys the page while frames keep coming.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(plugin.uninit(), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(hub.Count(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    run = false;
    producer.join();
    EXPECT_GT(sent.load(), 0);
    // After MMUninit every entry point finds nothing.
    EXPECT_EQ(plugin.getPage(&host, &hub), nullptr);
    EXPECT_EQ(plugin.getCtlPanel(&host, &hub), nullptr);
    EXPECT_EQ(hub.Count(), 0);
    stMMInfo chs;
    chs.strLanguage = QStringLiteral("Chs");
    EXPECT_EQ(plugin.setInfo(&chs), 0);
}

// The host may take its button column down before it releases the plug-ins:
// the button went with its parent, and neither a new button nor the release may
// delete it again.
TEST(WavrelPlugin, AButtonWhoseColumnWentFirstIsNotDeletedAgain)
{
    Plugin plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    const QRect r(10, 10, 45, 44);
    auto* column = new QWidget;
    ASSERT_NE(plugin.getButton(&r, column, 1200), nullptr);
    delete column;
    QWidget second;
    CButtonST* button = plugin.getButton(&r, &second, 1201);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parentWidget(), &second);
    EXPECT_EQ(plugin.uninit(), 0);
    EXPECT_TRUE(second.findChildren<QPushButton*>().isEmpty()) << "the release deletes the live button";
}

int main(int argc, char** argv)
{
    QTemporaryDir config;
    g_config = &config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
