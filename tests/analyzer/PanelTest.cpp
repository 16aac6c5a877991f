// The analyzer's windows as the user and the host drive them: the control
// panel's changes written one key at a time to a real settings file, the host's
// restore and reload commands, the page's gate on frames, the language switch,
// and teardown while frames stream in. Real widgets on the offscreen platform.
#include "LumetraApp.h"
#include "ColorBtn.h"
#include "ParamMessages.h"
#include "ProfileApp.h"
#include "SEComboBox.h"
#include "Spineditctrl.h"
#include "TestFrames.h"
#include "TextTable.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {
using namespace zvtest;
using namespace std::chrono_literals;

QTemporaryDir* g_config = nullptr;
const QString kStoreName = QStringLiteral("LumetraPanelTest");

QString StorePath()
{
    return g_config->path() + QStringLiteral("/Halvercorn/") + kStoreName + QStringLiteral(".conf");
}

// The keys of section "SpectrumAnalyzer" in the file as it is on disk now.
QMap<QString, QString> StoredKeys()
{
    QMap<QString, QString> keys;
    QSettings s(StorePath(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("SpectrumAnalyzer"));
    for (const QString& k : s.childKeys())
        keys.insert(k, s.value(k).toString());
    return keys;
}

std::unique_ptr<CSettingsProfile> g_owner;
// An empty store and a fresh owner over it.
void FreshStore(const char* text = nullptr)
{
    g_owner.reset();
    QFile::remove(StorePath());
    if (text) {
        QDir().mkpath(g_config->path() + QStringLiteral("/Halvercorn"));
        QFile f(StorePath());
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    g_owner = std::make_unique<CSettingsProfile>(kStoreName);
    SetProfileOwner(g_owner.get());
}

void SendCommand(CLumetraApp& app, int command)
{
    stSystemCmd cmd;
    cmd.dwFlags = ZV_SYSCMD_COMMAND_VALID;
    cmd.byCommand = static_cast<std::uint8_t>(command);
    app.Update(&cmd);
}

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 10000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct Panel : ::testing::Test {
    std::unique_ptr<CLumetraApp> app;
    CLumetraCtl* ctl = nullptr;
    void SetUp() override
    {
        FreshStore();
        app = std::make_unique<CLumetraApp>();
        app->InitInstance();
        ctl = app->Panel();
        ASSERT_NE(ctl, nullptr);
        ASSERT_NE(app->Page(), nullptr);
    }
    void TearDown() override { app.reset(); }
};

struct ChangeCase {
    const char* name;
    void (*act)(CLumetraCtl&);
    QMap<QString, QString> written;
};

class OneKeyPerChange : public Panel, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(OneKeyPerChange, WritesOnlyTheChangedKey)
{
    GetParam().act(*ctl);
    EXPECT_EQ(StoredKeys(), GetParam().written);
}

void Pick(CSEComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, OneKeyPerChange,
    ::testing::Values(
        ChangeCase{"Point_65536", [](CLumetraCtl& c) { Pick(c.Combo(CLumetraCtl::kPoint), 9); },
                   {{"Point", "65536"}}},
        ChangeCase{"Point_8388608", [](CLumetraCtl& c) { Pick(c.Combo(CLumetraCtl::kPoint), 16); },
                   {{"Point", "8388608"}}},
        ChangeCase{"Source", [](CLumetraCtl& c) { Pick(c.Combo(CLumetraCtl::kSource), 1); },
                   {{"Source", "1"}}},
        ChangeCase{"SType", [](CLumetraCtl& c) { Pick(c.Combo(CLumetraCtl::kSType), 5); },
                   {{"SType", "5"}}},
        ChangeCase{"Window", [](CLumetraCtl& c) { Pick(c.Combo(CLumetraCtl::kWindow), 9); },
                   {{"Window", "9"}}},
        ChangeCase{"XZoom", [](CLumetraCtl& c) { emit c.Spin(CLumetraCtl::kXZoom)->ValueChanged(7.5); },
                   {{"fXZoom", "7.500000"}}},
        ChangeCase{"YZoom", [](CLumetraCtl& c) { emit c.Spin(CLumetraCtl::kYZoom)->ValueChanged(0.03); },
                   {{"fYZoom", "0.030000"}}},
        ChangeCase{"HLog", [](CLumetraCtl& c) { c.Check(CLumetraCtl::kHLog)->click(); },
                   {{"Coordinate", "1"}}},
        ChangeCase{"VLog", [](CLumetraCtl& c) { c.Check(CLumetraCtl::kVLog)->click(); },
                   {{"Coordinate", "2"}}},
        ChangeCase{"Background", [](CLumetraCtl& c) { c.OnColour(CLumetraCtl::kBackground, 0); },
                   {{"crBackg", "0"}}},
        ChangeCase{"Grid", [](CLumetraCtl& c) { c.OnColour(CLumetraCtl::kGrid, 0x102030); },
                   {{"crGrid", QString::number(0x102030)}}},
        ChangeCase{"Line1", [](CLumetraCtl& c) { c.OnColour(CLumetraCtl::kLine1, 0xFF00FF); },
                   {{"crLine1", QString::number(0xFF00FF)}}},
        ChangeCase{"Line2", [](CLumetraCtl& c) { c.OnColour(CLumetraCtl::kLine2, 0x00FFFF); },
                   {{"crLine2", QString::number(0x00FFFF)}}},
        // A spin event that repeats the current value writes nothing.
        ChangeCase{"XZoom_unchanged", [](CLumetraCtl& c) { emit c.Spin(CLumetraCtl::kXZoom)->ValueChanged(1.0); },
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Panel, ChangesReachTheRecord)
{
    Pick(ctl->Combo(CLumetraCtl::kPoint), 9);
    Pick(ctl->Combo(CLumetraCtl::kSType), 2);
    ctl->Check(CLumetraCtl::kHLog)->click();
    ctl->Check(CLumetraCtl::kVLog)->click();
    ctl->Check(CLumetraCtl::kHLog)->click();   // off again
    const stSpectrumPara& p = app->Settings().Para();
    EXPECT_EQ(p.nPoint, 65536);
    EXPECT_EQ(p.bySType, ZV_STYPE_ACF);
    EXPECT_EQ(p.byCoordinate, ZV_COORD_VLOG);
    EXPECT_EQ(StoredKeys().value("Coordinate"), "2");
}

// Hand-edited or damaged values are brought into the controls' ranges when
// the host asks for a reload; the panel shows them.
TEST_F(Panel, ReloadClampsStoredValuesAndShowsThem)
{
    FreshStore("[SpectrumAnalyzer]\nfXZoom=0.25\nfYZoom=nan\ncrBackg=4294967295\n"
               "Point=5000\nSType=2\nCoordinate=7\n");
    SendCommand(*app, ZV_SYSCMD_RELOAD);
    const stSpectrumPara& p = app->Settings().Para();
    EXPECT_EQ(p.fXZoom, 1.0) << "below the range";
    EXPECT_EQ(p.fYZoom, 1.0) << "not a number: the default";
    EXPECT_EQ(p.crBackg, 0xFFFFFFu) << "24 colour bits";
    EXPECT_EQ(p.byCoordinate, 3);
    EXPECT_EQ(p.nPoint, 5000) << "kept; the analysis caps it";
    EXPECT_EQ(ctl->Combo(CLumetraCtl::kPoint)->currentIndex(), 5) << "nearest power of two, 4096";
    EXPECT_EQ(ctl->Combo(CLumetraCtl::kSType)->currentIndex(), 2);
    EXPECT_TRUE(ctl->Check(CLumetraCtl::kHLog)->isChecked());
    EXPECT_EQ(ctl->Spin(CLumetraCtl::kXZoom)->GetValue(), 1.0);

    const char* huge = "[SpectrumAnalyzer]\nfXZoom=1e300\nfYZoom=-5\n";
    FreshStore(huge);
    SendCommand(*app, ZV_SYSCMD_RELOAD);
    EXPECT_EQ(p.fXZoom, 100.0);
    EXPECT_EQ(p.fYZoom, 0.01);
}

// Garbage in the store: the display keeps analysing and drawing without a
// crash or a hang, whatever the values.
TEST_F(Panel, GarbageStoredValuesStillAnalyse)
{
    const char* stores[] = {
        "[SpectrumAnalyzer]\nfXZoom=-1e308\nfYZoom=1e308\nPoint=-7\nSType=200\n",
        "[SpectrumAnalyzer]\nfXZoom=inf\nfYZoom=0\nPoint=3\nWindow=250\nCoordinate=255\n",
        "[SpectrumAnalyzer]\nPoint=2147483647\nSType=6\nSource=9\n",
        "[SpectrumAnalyzer]\nPoint=100000\nSType=2\nCoordinate=1\nfXZoom=0.0001\n",
    };
    CLumetraPage* page = app->Page();
    page->resize(400, 300);
    page->show();
    auto frame = Frame16(Sine16(8820, 44.1, 20000), Sine16(8820, 30.0, 9000), 44100);
    for (const char* store : stores) {
        FreshStore(store);
        SendCommand(*app, ZV_SYSCMD_RELOAD);
        {
            // A source beyond the list takes no frames at all; use the sound card.
            std::lock_guard g(app->Settings().Lock());
            app->Settings().Para().bySource = ZV_SOURCE_SOUNDCARD;
        }
        CSAIntake& intake = page->Show().Intake();
        const unsigned long before = intake.Analyses();
        app->Update(frame.get());
        EXPECT_TRUE(WaitFor([&] { return intake.Analyses() > before && !intake.Busy(); })) << store;
        page->repaint();
    }
}

TEST_F(Panel, RestoreDefaultsWritesEveryKey)
{
    Pick(ctl->Combo(CLumetraCtl::kPoint), 12);
    FreshStore();
    SendCommand(*app, ZV_SYSCMD_RESET);
    EXPECT_EQ(app->Settings().Para().nPoint, 4096);
    const auto keys = StoredKeys();
    // The eleven display keys and the thirteen of averaging, holds and figures.
    EXPECT_EQ(keys.size(), 24);
    EXPECT_EQ(keys.value("Point"), "4096");
    EXPECT_EQ(keys.value("AvgMode"), "0");
    EXPECT_EQ(keys.value("Harmonics"), "9");
    EXPECT_EQ(keys.value("fXZoom"), "1.000000");
    EXPECT_EQ(ctl->Combo(CLumetraCtl::kPoint)->currentIndex(), 5) << "the panel shows 4096 again";
}

// Right after a change of type the background's labels belong to the new type:
// the same picture the renderer draws for it from scratch.
TEST_F(Panel, BackgroundAfterATypeChangeHasTheNewTypesLabels)
{
    CLumetraPage* page = app->Page();
    page->resize(660, 428);
    page->show();
    Pick(ctl->Combo(CLumetraCtl::kSType), ZV_STYPE_CCF);
    app->Update(Frame16(Sine16(8820, 44.1, 20000), Sine16(8820, 44.1, 20000), 44100).get());
    CSAIntake& intake = page->Show().Intake();
    ASSERT_TRUE(WaitFor([&] { return intake.Analyses() >= 1 && !intake.Busy(); }));
    ASSERT_FALSE(intake.Channel1Visible()) << "channel 1 takes no part in CCF";
    for (int type : {ZV_STYPE_AMS, ZV_STYPE_GAP, ZV_STYPE_PHS}) {
        Pick(ctl->Combo(CLumetraCtl::kSType), type);
        CSARenderer expected;
        expected.Resize(660, 428, app->Settings().Para().crBackg);
        expected.DrawBackground(app->Settings().Para(), 44100, intake.BlockPoints());
        EXPECT_TRUE(page->Show().Renderer().Background() == expected.Background()) << type;
    }
}

// Frames reach the analysis only while the page is shown.
TEST_F(Panel, HiddenPageDropsFrames)
{
    CLumetraPage* page = app->Page();
    page->resize(500, 300);
    auto frame = Frame16(Sine16(4410, 44.1), {}, 44100);
    app->Update(frame.get());
    EXPECT_FALSE(page->Show().Intake().WorkerStarted());
    page->show();
    app->Update(frame.get());
    EXPECT_TRUE(page->Show().Intake().WorkerStarted());
    EXPECT_TRUE(WaitFor([&] { return page->Show().Intake().Analyses() >= 1; }));
    page->hide();
    const unsigned long before = page->Show().Intake().Analyses();
    for (int k = 0; k < 3; ++k)
        app->Update(frame.get());
    QApplication::processEvents();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(page->Show().Intake().Analyses(), before);
}

// Changing "SType" with no new frames re-analyses the last block; a new line
// colour redraws it at once in that colour; a new background empties the traces.
TEST_F(Panel, SettingChangesRedrawTheLastBlock)
{
    CLumetraPage* page = app->Page();
    page->resize(660, 428);
    page->show();
    app->Update(Frame16(Sine16(8820, 44.1, 20000), {}, 44100).get());
    CSAIntake& intake = page->Show().Intake();
    ASSERT_TRUE(WaitFor([&] { return intake.Analyses() >= 1 && !intake.Busy(); }));
    auto painted = [&](QRgb colour) {
        const QImage img = page->Show().Renderer().ShownLayer(0);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) && (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    return true;
        return false;
    };
    EXPECT_TRUE(painted(qRgb(255, 0, 0)));
    ctl->OnColour(CLumetraCtl::kLine1, ZvRGB(0, 0, 255));
    EXPECT_TRUE(WaitFor([&] { return painted(qRgb(0, 0, 255)); })) << "redrawn in the new colour";
    const unsigned long before = intake.Analyses();
    Pick(ctl->Combo(CLumetraCtl::kSType), ZV_STYPE_ACF);
    EXPECT_TRUE(WaitFor([&] { return intake.Analyses() > before && !intake.Busy(); }));
    ctl->OnColour(CLumetraCtl::kBackground, ZvRGB(0, 0, 0));
    EXPECT_FALSE(painted(qRgb(0, 0, 255))) << "a new background removes the traces";
}

// After a language switch the lists are filled in the new language with their
// selections kept.
TEST_F(Panel, RetextRefillsTheListsInTheNewLanguage)
{
    SetLanguageFilePath(QStringLiteral(ZV_LANGUAGE_FILE));
    Pick(ctl->Combo(CLumetraCtl::kSType), ZV_STYPE_GAP);
    stMMInfo info;
    info.strLanguage = QStringLiteral("Chs");
    app->SetInfo(&info);
    CSEComboBox* types = ctl->Combo(CLumetraCtl::kSType);
    EXPECT_EQ(types->count(), 7);
    EXPECT_EQ(types->currentIndex(), ZV_STYPE_GAP);
    EXPECT_EQ(types->itemText(0), QString::fromUtf8("幅度谱"));
    EXPECT_EQ(ctl->Combo(CLumetraCtl::kSource)->itemText(0), QString::fromUtf8("声卡"));
    EXPECT_EQ(ctl->Check(CLumetraCtl::kHLog)->text(), QString::fromUtf8("水平对数"));
    info.strLanguage = QStringLiteral("Eng");
    app->SetInfo(&info);
    EXPECT_EQ(types->itemText(0), QStringLiteral("AMS"));
    EXPECT_EQ(types->currentIndex(), ZV_STYPE_GAP);
}

// The publishing thread keeps delivering while the window thread resizes the
// page and then deletes everything: no crash, no deadlock.
TEST_F(Panel, TeardownWhileFramesStream)
{
    CLumetraPage* page = app->Page();
    page->resize(500, 300);
    page->show();
    CAControl hub;
    app->AttachTo(&hub);
    std::atomic<bool> run{true};
    std::thread publisher([&] {
        auto frame = Frame16(Sine16(19200, 96.0), Sine16(19200, 48.0), 192000);
        while (run.load()) {
            hub.Notify(frame.get());
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int k = 0; k < 20; ++k) {
        page->resize(300 + 20 * k, 200 + 10 * k);
        if (k == 10)
            Pick(ctl->Combo(CLumetraCtl::kPoint), 16);
        QApplication::processEvents();
        std::this_thread::sleep_for(5ms);
    }
    const auto t0 = std::chrono::steady_clock::now();
    app->Uninit();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    EXPECT_EQ(app->Page(), nullptr);
    std::this_thread::sleep_for(20ms);   // frames that still arrive find no page
    run = false;
    publisher.join();
    app->AttachTo(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    g_config = &config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    g_owner.reset();
    return rc;
}
