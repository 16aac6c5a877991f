// The generator among the delivered plug-ins, as the host runs them: all four
// libraries loaded with dlopen into one offscreen application on one hub, the
// host's system command naming a real settings store, and the capturer's own
// channel list choosing the source.
#include "AlsaDevices.h"
#include "DataFrame.h"
#include "Observer.h"
#include "ParamMessages.h"
#include "PluginApi.h"
#include "ProfileApp.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <dlfcn.h>
#include <portaudio.h>
#include <mutex>

namespace {

struct CModule {
    void* lib = nullptr;
    QWidget* page = nullptr;
    QWidget* top = nullptr;
    QWidget* ctl = nullptr;
    template <class F>
    F Entry(const char* name) const
    {
        return reinterpret_cast<F>(dlsym(lib, name));
    }
};

// Counts frames by source.
class CSourceCount : public CAObserver {
public:
    void Update(void* pMessage) override
    {
        const auto* h = static_cast<const stMsgHeader*>(pMessage);
        if (h->byClass != ZV_MSG_DATAFRAME)
            return;
        std::lock_guard lock(m_mutex);
        ++count[h->byKind ? 1 : 0];
    }
    int Count(int source)
    {
        std::lock_guard lock(m_mutex);
        return count[source];
    }

private:
    std::mutex m_mutex;
    int count[2] = {0, 0};
};

int ColourPixels(QWidget* w, QRgb colour)
{
    const QImage img = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// Chooses an entry of a list the way the user does (the panels act on "activated").
void Pick(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

class InHost : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"TamselPlugin.so", "WavrelPlugin.so", "LumetraPlugin.so", "GeneratorPlugin.so"}) {
            CModule m;
            m.lib = dlopen((std::string(ZV_OUT_DIR) + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(m.lib, nullptr) << dlerror();
            modules.push_back(m);
        }
        view.resize(900, 500);
        // The generator's two tones, as stored from an earlier run: A a 1000 Hz
        // sine, B a 375 Hz square, at 48 kHz.
        owner.WriteProfileInt(QStringLiteral("SignalGenerator"), QStringLiteral("SampleRate"), 48000);
        owner.WriteProfileInt(QStringLiteral("SignalGenerator"), QStringLiteral("Type2"), 2);
        owner.WriteProfileInt(QStringLiteral("SignalGenerator"), QStringLiteral("Frequency2"), 375);
        WriteProfileDouble(QStringLiteral("SignalGenerator"), QStringLiteral("Scope2"), 0.5);
        for (CModule& m : modules)
            m.page = m.Entry<PFN_MMGetPage>("MMGetPage")(&view, &hub);
        stSystemCmd reload;
        reload.dwFlags = ZV_SYSCMD_COMMAND_VALID | ZV_SYSCMD_OWNER_VALID;
        reload.byCommand = ZV_SYSCMD_RELOAD;
        reload.pOwner = &owner;
        hub.Notify(&reload);
        for (CModule& m : modules) {
            m.top = m.Entry<PFN_MMGetTopPanel>("MMGetTopPanel")(&top, &hub);
            m.ctl = m.Entry<PFN_MMGetCtlPanel>("MMGetCtlPanel")(&bottom, &hub);
        }
        count.AttachTo(&hub);
        view.show();
    }
    void TearDown() override
    {
        count.AttachTo(nullptr);
        for (CModule& m : modules)
            m.Entry<PFN_MMGetPage>("MMGetPage")(&view, nullptr);
        for (CModule& m : modules) {
            for (QWidget* w : {m.page, m.top, m.ctl})
                if (w)
                    w->setParent(nullptr);
            m.Entry<PFN_MMUninit>("MMUninit")();
        }
        for (CModule& m : modules)
            dlclose(m.lib);
    }
    void ShowOnly(QWidget* page)
    {
        for (CModule& m : modules)
            if (m.page)
                m.page->setVisible(m.page == page);
        page->setGeometry(0, 0, 900, 500);
    }
    QComboBox* ChannelList() const
    {
        return modules[0].top ? modules[0].top->findChild<QComboBox*>(QStringLiteral("3004")) : nullptr;
    }
    // Waits, with the event loop running, until pred holds.
    template <class P>
    bool Within(int ms, P pred)
    {
        for (int t = 0; t < ms; t += 50) {
            if (pred())
                return true;
            QTest::qWait(50);
        }
        return pred();
    }

    CSettingsProfile owner{QString::fromLatin1(ZV_APPLICATION)};
    CDataControl hub;
    QWidget view, top, bottom;
    std::vector<CModule> modules;   // capturer, scope, analyzer, generator
    CSourceCount count;
};

TEST_F(InHost, ChoosingGeneratorInTheCapturersListStartsItAndChoosingAStopsIt)
{
    QComboBox* channels = ChannelList();
    if (!channels)
        GTEST_SKIP() << "this capturer has no channel list";
    QTest::qWait(300);
    EXPECT_EQ(count.Count(1), 0) << "no generator frames before the choice";
    Pick(channels, 0);   // "Generator"
    ASSERT_TRUE(Within(5000, [&] { return count.Count(1) >= 3; })) << "source-1 frames on the hub";
    EXPECT_EQ(count.Count(0), 0) << "the sound card stays idle";
    Pick(channels, 1);   // "A"
    QTest::qWait(300);
    const int n = count.Count(1);
    QTest::qWait(500);
    EXPECT_EQ(count.Count(1), n) << "no generator frame after choosing A";
    // "A & B" while stopped starts nothing either.
    Pick(channels, 2);
    QTest::qWait(300);
    EXPECT_EQ(count.Count(1), n);
    EXPECT_EQ(count.Count(0), 0);
}

TEST_F(InHost, TheInstrumentsShowTheGeneratorsTwoTones)
{
    QComboBox* channels = ChannelList();
    QComboBox* source = modules[2].ctl ? modules[2].ctl->findChild<QComboBox*>(QStringLiteral("3014")) : nullptr;
    if (!channels || !modules[1].page || !source)
        GTEST_SKIP() << "needs the capturer's channel list, the oscilloscope's page and the analyzer's panel";
    Pick(source, 1);     // the analyzer's "Source": "Generator"
    Pick(channels, 0);   // the capturer's source: "Generator"
    ASSERT_TRUE(Within(5000, [&] { return count.Count(1) >= 2; }));

    // The oscilloscope draws channel A (red) from the generator's frames ...
    ShowOnly(modules[1].page);
    EXPECT_TRUE(Within(5000, [&] { return ColourPixels(modules[1].page, qRgb(255, 0, 0)) > 100; }))
        << "the scope shows the generator's channel A";
    // ... and the analyzer, with "Source" = "Generator", both channels' spectra.
    ShowOnly(modules[2].page);
    EXPECT_TRUE(Within(8000, [&] {
        return ColourPixels(modules[2].page, qRgb(255, 0, 0)) > 100 && ColourPixels(modules[2].page, qRgb(0, 255, 0)) > 100;
    })) << "the analyzer shows the generator's two channels";
    if (const char* shots = std::getenv("ZV_GENERATOR_SHOTS")) {
        modules[1].page->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/scope-generator.png"));
        modules[2].page->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/analyzer-generator.png"));
    }
    Pick(channels, 1);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime, config;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    gentest::CTempDir alsa;
    gentest::DefineNoDevice(alsa);   // nothing here opens the sound card
    // The host links the audio library, so it stays loaded when a plug-in is
    // closed; the same here (unloading it with the plug-in would also unload
    // its sound-server client library, whose start-up allocations then count as
    // leaks).
    std::printf("%s\n", Pa_GetVersionText());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
