// GeneratorPlugin.so loaded with dlopen into an offscreen application, driven
// through its entry points and its real widgets, with a real settings file in
// a temporary configuration folder and ALSA devices defined by the test.
#include "AlsaDevices.h"
#include "DataFrame.h"
#include "Observer.h"
#include "ParamMessages.h"
#include "PluginApi.h"
#include "ProfileApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QAbstractButton>
#include <QTimer>
#include <QMessageBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <dlfcn.h>
#include <portaudio.h>
#include <mutex>
#include <thread>

using namespace gentest;
using namespace std::chrono_literals;

namespace {

// main sets this to the XDG_CONFIG_HOME folder before any test runs.
QString g_config;   // the temporary configuration folder

// Opens the same INI file the host's profile writes under the temporary configuration folder. A
// fresh object on each call reads the file as it is now.
QSettings Store()
{
    return QSettings(g_config + QStringLiteral("/Halvercorn/Halvercorn Zentavia.conf"), QSettings::IniFormat);
}

// Counts generator frames and remembers the last one's description.
class CFrameWatch : public CAObserver {
public:
    // The hub may call this from a thread other than the test's, so every field is updated under
    // the mutex. Generator parameter messages record only their state; data frames bump the count
    // and keep the last frame's source, first channel's type and frequency, and rate.
    void Update(void* pMessage) override
    {
        const auto* h = static_cast<const stMsgHeader*>(pMessage);
        std::lock_guard lock(m_mutex);
        if (h->byClass == ZV_MSG_PARAMETER && h->byKind == ZV_KIND_GENERATOR)
            lastGenState = static_cast<const stGeneratorPara*>(pMessage)->wState;
        // Anything that is neither a generator parameter nor a data frame is ignored here.
        if (h->byClass != ZV_MSG_DATAFRAME)
            return;
        const auto* f = static_cast<const stDataFrame*>(pMessage);
        ++frames;
        source = f->bySource;
        type0 = f->wGenType[0];
        freq0 = f->dwGenFreq[0];
        rate = f->wfx.nSamplesPerSec;
    }
    int Frames()
    {
        std::lock_guard lock(m_mutex);
        return frames;
    }
    // Waits, keeping the event loop running, until a frame newer than now comes.
    bool NextFrame(std::chrono::seconds limit = 10s)
    {
        // The loop ends only once the count has risen by at least two over this value, checking
        // every 20 ms with the event loop running. It returns false when the limit passes.
        const int now = Frames();
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Frames() <= now + 1) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QTest::qWait(20);
        }
        return true;
    }
    std::mutex m_mutex;
    int frames = 0;
    std::uint8_t source = 0;
    std::uint16_t type0 = 0;
    std::uint32_t freq0 = 0;
    std::uint32_t rate = 0;
    // −1 means no generator parameter message has been seen yet.
    int lastGenState = -1;
};

// The library is loaded once for the whole suite. Each test gets a fresh hub, parent widgets and
// watcher, and then attaches the plug-in's page and control panel to them.
class PluginTest : public testing::Test {
protected:
    // RTLD_LOCAL keeps the plug-in's symbols out of the global namespace; entry points are found
    // with dlsym on this handle.
    static void SetUpTestSuite()
    {
        s_lib = dlopen(ZV_GENERATOR_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_lib, nullptr) << dlerror();
    }
    // MMUninit is called only if the library exports it, and always before dlclose, so its
    // teardown runs while its code is still mapped.
    static void TearDownTestSuite()
    {
        if (auto uninit = reinterpret_cast<PFN_MMUninit>(dlsym(s_lib, "MMUninit")))
            uninit();
        dlclose(s_lib);
    }
    template <class F>
    static F Entry(const char* name)
    {
        return reinterpret_cast<F>(dlsym(s_lib, name));
    }
    // Both the page and the panel are requested with the same hub, which links them to this test's
    // hub.
    void SetUp() override
    {
        ASSERT_NE(s_lib, nullptr);
        page = Entry<PFN_MMGetPage>("MMGetPage")(&view, &hub);
        panel = Entry<PFN_MMGetCtlPanel>("MMGetCtlPanel")(&strip, &hub);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(panel, nullptr);
        // The watcher is attached before the reset, so any message the reset causes is counted.
        watch.AttachTo(&hub);
        // The host's store becomes the plug-in's, and every test starts from
        // the defaults, as after "Reset all".
        static CSettingsProfile owner(QString::fromLatin1(ZV_APPLICATION));
        // Because this reset names an owner, the plug-in uses that profile's store. The owner is
        // static so it outlives every test.
        stSystemCmd reset;
        reset.dwFlags = ZV_SYSCMD_COMMAND_VALID | ZV_SYSCMD_OWNER_VALID;
        reset.pOwner = &owner;
        reset.byCommand = ZV_SYSCMD_RESET;
        hub.Notify(&reset);
    }
    // The order matters: the generator is stopped and detached from the hub before the watcher
    // leaves. The page and panel are then unparented so that the view and strip, which Qt deletes
    // with their children, do not take them along when the fixture ends.
    void TearDown() override
    {
        // Two channels is not the generator choice, so publishing stops before the hub goes away.
        Choose(2);
        Entry<PFN_MMGetPage>("MMGetPage")(&view, nullptr);
        watch.AttachTo(nullptr);
        // Unticking playback stops any output a test started. A missing box is skipped.
        if (auto* box = panel->findChild<QCheckBox*>(QStringLiteral("GeneratorPlayback")))
            box->setChecked(false);
        page->setParent(nullptr);
        panel->setParent(nullptr);
    }
    // Sends the capturer's new-format command with the given channel count. The generator
    // publishes frames only while this equals ZV_CHANNELS_GENERATOR.
    void Choose(std::uint16_t channels)
    {
        stCapturePara p;
        p.wCommand = CapCmd::NewFormat;
        p.wChannels = channels;
        hub.Notify(&p);
    }

    static void* s_lib;
    CDataControl hub;
    QWidget view, strip;
    QWidget* page = nullptr;
    QWidget* panel = nullptr;
    CFrameWatch watch;
};
void* PluginTest::s_lib = nullptr;

// Checks the info block, that no top panel is offered, where the page and panel are parented, the
// strip height, and a toolbar button.
TEST_F(PluginTest, EntryPointsAnswerAsAnInstrument)
{
    stMMInfo info;
    EXPECT_EQ(Entry<PFN_MMGetInfo>("MMGetInfo")(&info), 0);
    // 200 is the interface number the host expects.
    EXPECT_EQ(info.dwInterface, 200u);
    EXPECT_FALSE(info.strName.isEmpty());
    // A null top panel means the plug-in adds nothing to the host's top strip.
    EXPECT_EQ(Entry<PFN_MMGetTopPanel>("MMGetTopPanel")(&view, &hub), nullptr);
    EXPECT_EQ(page->parentWidget(), &view);
    EXPECT_EQ(panel->parentWidget(), &strip);
    EXPECT_LE(panel->height(), 86) << "fits the host's control strip";
    QWidget column;
    const QRect rc(10, 10, 55, 54);
    QWidget* button = reinterpret_cast<QWidget*>(Entry<PFN_MMGetButton>("MMGetButton")(&rc, &column, 1200));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parentWidget(), &column);
    button->setParent(nullptr);   // the plug-in deletes it at MMUninit
}

// Frames must appear only while the capturer has chosen the generator, must stop on any other
// choice, and must stop once the page is detached from the hub.
TEST_F(PluginTest, PublishesWhileTheCapturerChoosesGeneratorOnly)
{
    // 300 ms of quiet shows nothing is published before the choice.
    QTest::qWait(300);
    EXPECT_EQ(watch.Frames(), 0);
    Choose(ZV_CHANNELS_GENERATOR);
    ASSERT_TRUE(watch.NextFrame());
    EXPECT_EQ(watch.source, ZV_SOURCE_GENERATOR);
    // After the reset, channel A is type 1 (sine, per the panel's list) at 1000 Hz.
    EXPECT_EQ(watch.type0, 1);
    EXPECT_EQ(watch.freq0, 1000u);
    Choose(1);
    // The 250 ms wait lets any frame already in flight land before the count is taken. An
    // unchanged count over the next 400 ms shows publishing has stopped.
    QTest::qWait(250);
    const int n = watch.Frames();
    QTest::qWait(400);
    EXPECT_EQ(watch.Frames(), n);

    // Detached by MMGetPage with no hub: nothing reaches the hub any more.
    Choose(ZV_CHANNELS_GENERATOR);
    ASSERT_TRUE(watch.NextFrame());
    // A null hub detaches the generator from the hub while leaving its widgets where they are.
    Entry<PFN_MMGetPage>("MMGetPage")(&view, nullptr);
    QTest::qWait(250);
    const int m = watch.Frames();
    QTest::qWait(400);
    EXPECT_EQ(watch.Frames(), m);
    EXPECT_EQ(page->parentWidget(), &view) << "the page stays in place";
}

// Each panel edit must write exactly its own key to the store and then show up in the next
// published frame.
TEST_F(PluginTest, PanelChangesReachTheFramesAndOneKeyEach)
{
    Choose(ZV_CHANNELS_GENERATOR);
    auto* type = panel->findChild<QComboBox*>(QStringLiteral("Type1"));
    ASSERT_NE(type, nullptr);
    {
        QSettings s = Store();
        // The group is emptied first, so the key list below holds only what the change wrote.
        s.remove(QStringLiteral("SignalGenerator"));
        s.sync();
    }
    type->setCurrentIndex(3);   // triangle
    QSettings s = Store();
    s.beginGroup(QStringLiteral("SignalGenerator"));
    // Only Type1 is written, not the whole group.
    EXPECT_EQ(s.childKeys(), QStringList{QStringLiteral("Type1")});
    EXPECT_EQ(s.value(QStringLiteral("Type1")).toInt(), 3);
    ASSERT_TRUE(watch.NextFrame());
    EXPECT_EQ(watch.type0, 3);

    // A typed frequency, committed with Enter.
    QWidget* freq = panel->findChild<QWidget*>(QStringLiteral("Frequency1"));
    ASSERT_NE(freq, nullptr);
    auto* edit = freq->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // selectAll makes the typed text replace the old value. Return commits it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("375"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Store().value(QStringLiteral("SignalGenerator/Frequency1")).toInt(), 375);
    ASSERT_TRUE(watch.NextFrame());
    EXPECT_EQ(watch.freq0, 375u);

    // A lower rate brings the frequency down to half of it, and stores that.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("20000"));
    QTest::keyClick(edit, Qt::Key_Return);
    auto* rate = panel->findChild<QComboBox*>(QStringLiteral("SampleRate"));
    // Choosing 8000 Hz clamps the 20000 Hz tone to 8000/2 = 4000 Hz. Both the new rate and the
    // clamped frequency are stored.
    rate->setCurrentIndex(rate->findText(QStringLiteral("8000")));
    EXPECT_EQ(Store().value(QStringLiteral("SignalGenerator/SampleRate")).toInt(), 8000);
    EXPECT_EQ(Store().value(QStringLiteral("SignalGenerator/Frequency1")).toInt(), 4000);
    ASSERT_TRUE(watch.NextFrame());
    EXPECT_EQ(watch.rate, 8000u);
    EXPECT_EQ(watch.freq0, 4000u);
}

// A channel's controls are enabled only where its wave uses them; the phase
// reads in degrees with the sign every language shares.
TEST_F(PluginTest, ControlsTheWaveDoesNotUseAreGreyed)
{
    auto* type = panel->findChild<QComboBox*>(QStringLiteral("Type1"));
    auto* channels = panel->findChild<QComboBox*>(QStringLiteral("Channel"));
    ASSERT_NE(type, nullptr);
    ASSERT_NE(channels, nullptr);
    // Index 1 is two channels. With it set, channel B's controls can be checked apart from A's.
    channels->setCurrentIndex(1);   // two channels
    auto enabled = [&](const char* name) {
        QWidget* w = panel->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w && w->isEnabled();
    };
    struct Case {
        int wave;   // Off, Sine, Square, Triangle, Sawtooth, White Noise
        bool frequency, amplitude, duty, phase;
    };
    // Only the square wave uses the duty cycle, noise uses only the amplitude, and Off greys
    // everything but the type list itself.
    const Case cases[] = {
        {0, false, false, false, false}, {1, true, true, false, true}, {2, true, true, true, true},
        {3, true, true, false, true},    {4, true, true, false, true}, {5, false, true, false, false},
    };
    for (const Case& c : cases) {
        type->setCurrentIndex(c.wave);
        EXPECT_TRUE(enabled("Type1")) << c.wave;
        EXPECT_EQ(enabled("Frequency1"), c.frequency) << c.wave;
        EXPECT_EQ(enabled("Scope1"), c.amplitude) << c.wave;
        EXPECT_EQ(enabled("DutyCycle1"), c.duty) << c.wave;
        EXPECT_EQ(enabled("Phase1"), c.phase) << c.wave;
    }
    // Moving from square back to sine must grey the duty cycle again.
    type->setCurrentIndex(1);
    EXPECT_FALSE(enabled("DutyCycle1"));
    // One channel: channel B's controls are all greyed, whatever its wave.
    channels->setCurrentIndex(0);
    // Channel B's controls are checked after one channel is chosen, while its wave is left as it
    // is.
    for (const char* name : {"Type2", "Frequency2", "Scope2", "DutyCycle2", "Phase2"})
        EXPECT_FALSE(enabled(name)) << name;
    auto* phase = panel->findChild<QWidget*>(QStringLiteral("Phase1"));
    ASSERT_NE(phase, nullptr);
    auto* edit = phase->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // U+00B0 is the degree sign.
    EXPECT_TRUE(edit->text().endsWith(QChar(0x00B0))) << edit->text().toStdString();
    EXPECT_FALSE(edit->text().contains(QStringLiteral("deg")));
}

// A reload must bring stored values into the panel at once. The generator's request that the
// capturer re-send its choice comes later, from the event loop.
TEST_F(PluginTest, ReloadShowsTheStoreAndAsksTheCapturerForItsChoice)
{
    {
        QSettings s = Store();
        s.setValue(QStringLiteral("SignalGenerator/Type2"), 4);
        s.setValue(QStringLiteral("SignalGenerator/Bits"), 8);
        s.sync();
    }
    stSystemCmd reload;
    // This reload names no owner, so the plug-in keeps the store given at SetUp's reset.
    reload.dwFlags = ZV_SYSCMD_COMMAND_VALID;
    reload.byCommand = ZV_SYSCMD_RELOAD;
    hub.Notify(&reload);
    EXPECT_EQ(panel->findChild<QComboBox*>(QStringLiteral("Type2"))->currentIndex(), 4);
    EXPECT_EQ(panel->findChild<QComboBox*>(QStringLiteral("Bits"))->currentText(), QStringLiteral("8"));
    // Right after Notify returns, no generator state has been published, so the request is
    // deferred.
    EXPECT_EQ(watch.lastGenState, -1) << "asked only once the reload has reached everyone";
    QTest::qWait(50);
    // The 50 ms wait runs the event loop, and the deferred request arrives as a generator
    // parameter message.
    EXPECT_EQ(watch.lastGenState, ZV_GENSTATE_REAPPLY_CHANNELS);
}

// Counts exact pixel colours in a 700×400 grab: red for channel A, green for B, and the page
// background.
TEST_F(PluginTest, PageDrawsTheTracesInTheRecordsColours)
{
    page->resize(700, 400);
    const QImage img = page->grab().toImage();
    int red = 0, green = 0, background = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            red += c == qRgb(255, 0, 0);
            green += c == qRgb(0, 255, 0);
            background += c == qRgb(230, 230, 250);
        }
    EXPECT_GT(red, 300) << "channel A's line";
    EXPECT_GT(green, 300) << "channel B's line";
    // More than half of the 280000 pixels must be background.
    EXPECT_GT(background, 700 * 400 / 2);
    // Channel A sits in the upper half, B in the lower (offsets +0.25 and -0.25).
    int redTop = 0, greenTop = 0;
    // Only the upper half is counted. Red must lie mostly there and green mostly below it.
    for (int y = 0; y < img.height() / 2; ++y)
        for (int x = 0; x < img.width(); ++x) {
            redTop += img.pixel(x, y) == qRgb(255, 0, 0);
            greenTop += img.pixel(x, y) == qRgb(0, 255, 0);
        }
    EXPECT_GT(redTop, red * 3 / 4);
    EXPECT_LT(greenTop, green / 4);
}

// A click with no usable device must leave the box unticked and show exactly one message that
// names the output device.
TEST_F(PluginTest, PlaybackWithoutADeviceSaysSoAndSwitchesOff)
{
    CTempDir dir;
    // ALSA_CONFIG_PATH now points at a default device on a card that does not exist, so opening
    // output fails.
    DefineNoDevice(dir);
    auto* box = panel->findChild<QCheckBox*>(QStringLiteral("GeneratorPlayback"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked()) << "off by default";
    // The click tries to start playback. The box ends unticked because the start fails.
    box->click();
    EXPECT_FALSE(box->isChecked());
    const QLabel* label = panel->findChild<QLabel*>(QStringLiteral("GeneratorMessage"));
    const QString text = label->text();
    EXPECT_FALSE(text.isEmpty());
    // Said once: the device is named in one sentence, not twice over.
    EXPECT_EQ(text.count(QStringLiteral("output device"), Qt::CaseInsensitive), 1) << text.toStdString();
}

// Playback must write sound even though the capturer never chose the generator, and no frames may
// reach the hub.
TEST_F(PluginTest, PlaybackPlaysIndependentlyOfTheSource)
{
    CTempDir dir;
    const std::string out = dir.File("played.raw");
    // The default device writes 44100 Hz, 16-bit stereo to the file, which is 4 bytes per frame.
    DefineOutputFile(dir, out, 44100, 16, 2);
    auto* box = panel->findChild<QCheckBox*>(QStringLiteral("GeneratorPlayback"));
    box->click();
    ASSERT_TRUE(box->isChecked()) << panel->findChild<QLabel*>(QStringLiteral("GeneratorMessage"))->text().toStdString();
    QTest::qWait(200);
    box->click();
    EXPECT_FALSE(box->isChecked());
    // 200 ms of play is about 35280 bytes. The check asks for more than 44100 × 4 / 10 = 17640,
    // which is 0.1 s worth.
    EXPECT_GT(ReadBytes(out).size(), 44100u * 4 / 10) << "the sound card's source choice played no part";
    // Zero frames shows playback does not go through the hub.
    EXPECT_EQ(watch.Frames(), 0);
}

// A reset plays at -20 dBFS without asking; above -6 dBFS playback asks first,
// a "No" leaves it off, and once confirmed it does not ask again this session.
TEST_F(PluginTest, LoudPlaybackAsksOncePerSession)
{
    // The device writes to a file in its own folder, which is removed when dir goes out of scope.
    CTempDir dir;
    DefineOutputFile(dir, dir.File("played.raw"), 44100, 16, 2);
    auto* box = panel->findChild<QCheckBox*>(QStringLiteral("GeneratorPlayback"));
    ASSERT_NE(box, nullptr);
    int asked = 0;
    QMessageBox::StandardButton answer = QMessageBox::No;
    // Answers the question when it shows (a modal box blocks the click).
    QTimer answerer;
    // The question is modal, so click() does not return until it closes. This timer fires inside
    // that modal loop, counts the question, and presses the chosen button.
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* q = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            q && q->objectName() == QStringLiteral("GeneratorLoudPlayback")) {
            ++asked;
            q->button(answer)->click();
        }
    });
    // It checks every 10 ms for as long as the test runs.
    answerer.start(10);
    // Starts playback, stops it again if it started, and returns whether it started.
    auto playAndStop = [&] {
        box->click();
        const bool on = box->isChecked();
        if (on)
            box->click();
        return on;
    };
    // The reset amplitude plays without a question.
    EXPECT_TRUE(playAndStop()) << "-20 dBFS plays";
    EXPECT_EQ(asked, 0);

    // Raised to 0.8 while playing: asked; declined, playback stops.
    box->click();
    // Playback must be on before the amplitude is raised, so the question comes while playing.
    ASSERT_TRUE(box->isChecked());
    auto* amp = panel->findChild<QWidget*>(QStringLiteral("Scope1"));
    ASSERT_NE(amp, nullptr);
    auto* edit = amp->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("0.8"));
    QTest::keyClick(edit, Qt::Key_Return);
    // 20·log10(0.8) ≈ −1.9 dBFS, which is above −6 dBFS, so committing 0.8 asks.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(box->isChecked()) << "declined while playing";
    // A "No" is not remembered, so the next start asks again.
    EXPECT_FALSE(playAndStop()) << "declined";
    EXPECT_EQ(asked, 2);
    // From here on, the question is answered with "Yes".
    answer = QMessageBox::Yes;
    EXPECT_TRUE(playAndStop()) << "confirmed";
    EXPECT_EQ(asked, 3);
    // Once confirmed, playback starts without asking for the rest of the session.
    EXPECT_TRUE(playAndStop()) << "no question again";
    EXPECT_EQ(asked, 3);
}

// Each language code must relabel the panel's labels, the wave list and the plug-in name, while
// keeping the current selection.
TEST_F(PluginTest, LanguageSwitchRelabelsTheWindows)
{
    struct Case { const char* code; const char* channelA; const char* square; const char* name; };
    const Case cases[] = {
        {"Chs", "通道 A", "方波", "信号发生器"},
        {"Cht", "通道 A", "方波", "訊號產生器"},
        {"Eng", "Channel A", "Square", "Signal Generator"},
    };
    for (const Case& c : cases) {
        stMMInfo info;
        info.strLanguage = QString::fromLatin1(c.code);
        // The language is switched through the info block's language field alone.
        Entry<PFN_MMSetInfo>("MMSetInfo")(&info);
        QStringList labels;
        for (QLabel* l : panel->findChildren<QLabel*>())
            labels << l->text();
        EXPECT_TRUE(labels.contains(QString::fromUtf8(c.channelA))) << c.code << ": " << labels.join(u'|').toStdString();
        auto* type = panel->findChild<QComboBox*>(QStringLiteral("Type2"));
        // Item 2 of the wave list is the square wave.
        EXPECT_EQ(type->itemText(2), QString::fromUtf8(c.square)) << c.code;
        // Channel B stays on index 1, its value after the reset, through every relabelling.
        EXPECT_EQ(type->currentIndex(), 1) << "the selection stays";
        stMMInfo name;
        Entry<PFN_MMGetInfo>("MMGetInfo")(&name);
        EXPECT_EQ(name.strName, QString::fromUtf8(c.name)) << c.code;
    }
}

} // namespace

// Sets up the process environment before the QApplication exists and before any test runs.
int main(int argc, char** argv)
{
    // The offscreen platform needs no display, and grab() still renders widgets.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime, config;
    // Owner-only permissions, as Qt expects of XDG_RUNTIME_DIR.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The settings store goes into the temporary folder, and Store() opens the file there.
    g_config = config.path();
    // The host links the audio library, so it stays loaded when a plug-in is
    // closed; the same here (unloading it with the plug-in would also unload
    // its sound-server client library, whose start-up allocations then count as
    // leaks).
    std::printf("%s\n", Pa_GetVersionText());
    QApplication app(argc, argv);
    // The language file of the build, beside this program, where the text table looks.
    const QString lang = QCoreApplication::applicationDirPath() + QStringLiteral("/mmlng.dat");
    // The old copy is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(lang);
    QFile::copy(QStringLiteral(ZV_OUT_DIR "/mmlng.dat"), lang);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
