// ResponsePlugin.so loaded with dlopen into an offscreen application, driven
// through its entry points and real widgets, with a real settings file in a
// temporary configuration folder, the last result's file written before the
// plug-in starts, and ALSA devices the test defines for its measurements.
#include "Observer.h"
#include "ParamMessages.h"
#include "PluginApi.h"
#include "ProfileApp.h"
#include "ResponseAnalysis.h"
#include "ResponseSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <portaudio.h>

namespace {

QString g_config;
QTemporaryDir* g_alsa = nullptr;

QSettings Store()
{
    return QSettings(g_config + QStringLiteral("/Halvercorn/Halvercorn Zentavia.conf"), QSettings::IniFormat);
}

// A result measured from a constructed device: a 6 dB gain, 25 samples late.
stResponseResult KnownResult()
{
    stSweepShape s;
    s.dSeconds = 1.0;
    s.dTailSeconds = 0.5;
    const std::vector<double> sweep = MakeSweep(s);
    std::vector<double> rec(sweep.size() + 24000, 0.0);
    for (std::size_t i = 0; i < sweep.size(); ++i)
        rec[i + 25] = 2.0 * sweep[i];
    stResponseRequest q;
    q.shape = s;
    q.reference = &sweep;
    q.recording = &rec;
    stResponseResult r;
    EXPECT_EQ(AnalyseResponse(q, r).outcome, eResponseOutcome::Ok);
    return r;
}

// The default ALSA device: a missing card, or a file device whose input is
// silence; with bNamed, also such a file device by the name "zvsilent".
void UseDevice(bool bSilentFile, bool bNamed = false)
{
    const QString conf = g_alsa->filePath(QStringLiteral("alsa.conf"));
    const QString in = g_alsa->filePath(QStringLiteral("silence.raw"));
    std::ofstream(in.toStdString(), std::ios::binary | std::ios::trunc)
        .write(std::string(48000 * 4 * 10, '\0').data(), 48000 * 4 * 10);
    const std::string silent = " {\n  type plug\n  slave {\n    pcm { type file slave.pcm { type null } file \"/dev/null\""
                               " infile \"" + in.toStdString() + "\" format \"raw\" }\n    format S16_LE rate 48000 channels 2\n  }\n}\n";
    std::ofstream out(conf.toStdString(), std::ios::trunc);
    if (bSilentFile)
        out << "pcm.!default" << silent;
    else
        out << "pcm.!default { type hw card 29 }\n";
    if (bNamed)
        out << "pcm.zvsilent" << silent;
    out.close();
    setenv("ALSA_CONFIG_PATH", conf.toLocal8Bit().constData(), 1);
}

// Pixels of the plot's trace colour (amber, blended into the dark background
// where a line is drawn smooth) in a picture of the page.
int TracePixels(QWidget* page)
{
    const QImage img = page->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.red() - c.blue() > 50 && c.green() - c.blue() > 30;
        }
    return n;
}

class ResponsePluginTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The last result of an earlier run, before the plug-in starts.
        ASSERT_TRUE(SaveLastResult(KnownResult()));
        s_column = new QWidget;
        s_lib = dlopen(ZV_RESPONSE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_lib, nullptr) << dlerror();
    }
    static void TearDownTestSuite()
    {
        if (auto uninit = reinterpret_cast<PFN_MMUninit>(dlsym(s_lib, "MMUninit")))
            uninit();
        dlclose(s_lib);
        delete s_column;
    }
    template <class F>
    static F Entry(const char* name)
    {
        return reinterpret_cast<F>(dlsym(s_lib, name));
    }
    void SetUp() override
    {
        page = Entry<PFN_MMGetPage>("MMGetPage")(&view, &hub);
        panel = Entry<PFN_MMGetCtlPanel>("MMGetCtlPanel")(&strip, &hub);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(panel, nullptr);
        static CSettingsProfile owner(QString::fromLatin1(ZV_APPLICATION));
        stSystemCmd reset;
        reset.dwFlags = ZV_SYSCMD_COMMAND_VALID | ZV_SYSCMD_OWNER_VALID;
        reset.pOwner = &owner;
        reset.byCommand = ZV_SYSCMD_RESET;
        hub.Notify(&reset);
        stMMInfo info;
        info.strLanguage = QStringLiteral("Eng");
        Entry<PFN_MMSetInfo>("MMSetInfo")(&info);
        page->resize(800, 500);
        page->show();
        panel->show();
    }
    void TearDown() override
    {
        Entry<PFN_MMGetPage>("MMGetPage")(&view, nullptr);
        page->hide();
        panel->hide();
    }
    template <class W>
    W* Child(const char* name) const
    {
        return panel->findChild<W*>(QString::fromLatin1(name));
    }
    QPushButton* Button() const { return Child<QPushButton>("Measure"); }
    QString Message() const { return Child<QLabel>("Message")->text(); }
    // Clicks Measure (and, if asked, presses Escape on the page at once), then
    // lets the event loop run until the outcome has come in.
    void Measure(bool bEscape = false)
    {
        QTest::mouseClick(Button(), Qt::LeftButton);
        ASSERT_EQ(Button()->text(), QStringLiteral("Stop"));
        if (bEscape)
            QTest::keyClick(page, Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(Button()->text(), QStringLiteral("Measure"), 60000);
    }

    static void* s_lib;
    static QWidget* s_column;
    CDataControl hub;
    QWidget view, strip;
    QWidget* page = nullptr;
    QWidget* panel = nullptr;
};
void* ResponsePluginTest::s_lib = nullptr;
QWidget* ResponsePluginTest::s_column = nullptr;

TEST_F(ResponsePluginTest, EntryPointsAnswerAsAnInstrument)
{
    stMMInfo info;
    EXPECT_EQ(Entry<PFN_MMGetInfo>("MMGetInfo")(&info), 0);
    EXPECT_EQ(info.dwInterface, 200u);
    EXPECT_EQ(info.strName, QStringLiteral("Frequency Response"));
    EXPECT_EQ(Entry<PFN_MMGetTopPanel>("MMGetTopPanel")(&view, &hub), nullptr);
    EXPECT_EQ(page->parentWidget(), &view);
    EXPECT_EQ(panel->parentWidget(), &strip);
    EXPECT_LE(panel->sizeHint().height(), 86) << "fits the host's control strip";
    // The button column outlives the plug-in, as the host's does (the plug-in
    // deletes its button in MMUninit).
    const QRect rc(10, 10, 55, 54);
    QWidget* button = reinterpret_cast<QWidget*>(Entry<PFN_MMGetButton>("MMGetButton")(&rc, s_column, 7));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), rc);
    // Chinese texts come with the language switch.
    info.strLanguage = QStringLiteral("Chs");
    Entry<PFN_MMSetInfo>("MMSetInfo")(&info);
    EXPECT_EQ(Button()->text(), QString::fromUtf8("测量"));
    Entry<PFN_MMGetInfo>("MMGetInfo")(&info);
    EXPECT_EQ(info.strName, QString::fromUtf8("频率响应"));
}

// The result of the earlier run is on show, in every view.
TEST_F(ResponsePluginTest, LastResultIsShownInEachView)
{
    auto* view = Child<QComboBox>("View");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->count(), 7);
    for (int i = 0; i < view->count(); ++i) {
        view->setCurrentIndex(i);
        EXPECT_GT(TracePixels(page), 100) << view->itemText(i).toStdString();
    }
    EXPECT_EQ(Store().value(QStringLiteral("ResponseAnalyzer/View")).toInt(), 6);
}

// Each control's value goes to the section's key; a reload takes garbled
// values back to their defaults.
TEST_F(ResponsePluginTest, SettingsLiveInTheirOwnSection)
{
    Child<QComboBox>("Reference")->setCurrentIndex(1);
    Child<QComboBox>("Channel")->setCurrentIndex(1);
    Child<QComboBox>("Smoothing")->setCurrentIndex(5);
    QSettings s = Store();
    s.sync();
    EXPECT_EQ(s.value(QStringLiteral("ResponseAnalyzer/Reference")).toInt(), 1);
    EXPECT_EQ(s.value(QStringLiteral("ResponseAnalyzer/Channel")).toInt(), 1);
    EXPECT_EQ(s.value(QStringLiteral("ResponseAnalyzer/Smoothing")).toInt(), 3);   // 1/3 octave

    s.setValue(QStringLiteral("ResponseAnalyzer/Length"), QStringLiteral("banana"));
    s.setValue(QStringLiteral("ResponseAnalyzer/Smoothing"), 7);
    s.setValue(QStringLiteral("ResponseAnalyzer/Level"), QStringLiteral("-90"));
    s.sync();
    stSystemCmd reload;
    reload.dwFlags = ZV_SYSCMD_COMMAND_VALID;
    reload.byCommand = ZV_SYSCMD_RELOAD;
    hub.Notify(&reload);
    EXPECT_EQ(Child<QComboBox>("Smoothing")->currentIndex(), 0);
    EXPECT_EQ(Child<QComboBox>("Reference")->currentIndex(), 1);
    const stResponseSettings read = ReadResponseSettings();
    EXPECT_EQ(read.dSeconds, 5.0);
    EXPECT_EQ(read.dLevelDb, -40.0);   // clamped into -40..0
}

// Failures end with their message over an empty plot: the earlier result
// (shown again by a reload in between) does not stay under it.
TEST_F(ResponsePluginTest, MissingOutputAndSilentInputEndWithAMessage)
{
    struct stCase {
        bool silentFile;
        const char* words;
    } cases[] = {{false, "The sweep cannot be played: there is no output device to play the sweep on."},
                 {true, "input stayed silent"}};
    for (const stCase& c : cases) {
        stSystemCmd reload;
        reload.dwFlags = ZV_SYSCMD_COMMAND_VALID;
        reload.byCommand = ZV_SYSCMD_RELOAD;
        hub.Notify(&reload);
        ASSERT_GT(TracePixels(page), 100) << "the last result is on show before";
        UseDevice(c.silentFile);
        Child<QComboBox>("Reference")->setCurrentIndex(0);
        Child<QComboBox>("Channel")->setCurrentIndex(0);
        Measure();
        EXPECT_TRUE(Message().contains(QString::fromLatin1(c.words))) << Message().toStdString();
        EXPECT_EQ(Message().count(QStringLiteral("output device")), c.silentFile ? 0 : 1)
            << "the reason is said once: " << Message().toStdString();
        EXPECT_EQ(TracePixels(page), 0) << c.words << ": no curve under the failure";
        // Nothing is offered for export either.
        stMMExport query;
        query.dwCommand = ZV_EXPORT_QUERY;
        Entry<PFN_MMExport>("MMExport")(&query);
        EXPECT_EQ(query.dwCaps & ZV_EXPORT_CAN_DATA, 0u) << c.words;
    }
}

// The measurement records from the input chosen in the capture strip and plays
// on the output chosen in the panel, not on the system's defaults (here a
// missing card), and names both in its message.
TEST_F(ResponsePluginTest, MeasuresOnTheStripsInputAndThePanelsOutput)
{
    UseDevice(false, true);
    {
        QSettings s = Store();
        s.setValue(QStringLiteral("AudioCapturer/Device"), QStringLiteral("zvsilent"));
        s.setValue(QStringLiteral("ResponseAnalyzer/Output"), QStringLiteral("zvsilent"));
        s.sync();
    }
    stSystemCmd reload;
    reload.dwFlags = ZV_SYSCMD_COMMAND_VALID;
    reload.byCommand = ZV_SYSCMD_RELOAD;
    hub.Notify(&reload);
    EXPECT_EQ(Child<QComboBox>("Output")->currentData().toString(), QStringLiteral("zvsilent"));
    Child<QComboBox>("Reference")->setCurrentIndex(0);
    Child<QComboBox>("Channel")->setCurrentIndex(0);
    Measure();
    // Both devices opened: the file device's silence came back.
    EXPECT_TRUE(Message().contains(QStringLiteral("input stayed silent"))) << Message().toStdString();
    EXPECT_TRUE(Message().contains(QStringLiteral("Output: zvsilent, input: zvsilent"))) << Message().toStdString();
    {
        QSettings s = Store();
        s.remove(QStringLiteral("AudioCapturer/Device"));
        s.remove(QStringLiteral("ResponseAnalyzer/Output"));
        s.sync();
    }
    hub.Notify(&reload);
}

// Escape on the page the moment a 30-second measurement starts: it ends as
// stopped, and the earlier result stays.
TEST_F(ResponsePluginTest, EscapeStopsTheMeasurement)
{
    {
        QSettings s = Store();
        s.setValue(QStringLiteral("ResponseAnalyzer/Length"), QStringLiteral("30.000000"));
        s.sync();
    }
    stSystemCmd reload;
    reload.dwFlags = ZV_SYSCMD_COMMAND_VALID;
    reload.byCommand = ZV_SYSCMD_RELOAD;
    hub.Notify(&reload);
    ASSERT_EQ(ReadResponseSettings().dSeconds, 30.0);
    UseDevice(true);
    Measure(true);
    EXPECT_TRUE(Message().contains(QStringLiteral("stopped"))) << Message().toStdString();
    EXPECT_GT(TracePixels(page), 100);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime, config, alsa;
    g_alsa = &alsa;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    g_config = config.path();
    std::printf("%s\n", Pa_GetVersionText());
    QApplication app(argc, argv);
    const QString lang = QCoreApplication::applicationDirPath() + QStringLiteral("/mmlng.dat");
    QFile::remove(lang);
    QFile::copy(QStringLiteral(ZV_OUT_DIR "/mmlng.dat"), lang);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
