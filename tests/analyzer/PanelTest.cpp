// The analyzer's windows as the user and the host drive them: the control
// panel's changes written one key at a time to a real settings file, the host's
// restore and reload commands, the page's gate on frames, the language switch,
// and teardown while frames stream in. Real widgets on the offscreen platform.
#include "LumetraApp.h"
#include "LumetraCtl.h"
#include "SAGeometry.h"
#include "ColorBtn.h"
#include "ParamMessages.h"
#include "ProfileApp.h"
#include "SEComboBox.h"
#include "Spineditctrl.h"
#include "TestFrames.h"
#include "TextTable.h"

#include <QApplication>
#include <cmath>
#include <QWheelEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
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
        QDir(zvsa::CSAReferences::DefaultFolder()).removeRecursively();
        app = std::make_unique<CLumetraApp>();
        app->InitInstance();
        ctl = app->Panel();
        ASSERT_NE(ctl, nullptr);
        ASSERT_NE(app->Page(), nullptr);
    }
    void TearDown() override
    {
        // As the host does: the windows (and the display's worker) go before the
        // application object, so no late repaint of a display finds its settings gone.
        if (app)
            app->Uninit();
        app.reset();
    }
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
    ctl->Check(CLumetraCtl::kHLog)->click();
    ctl->Check(CLumetraCtl::kVLog)->click();
    ctl->Check(CLumetraCtl::kHLog)->click();   // off again
    Pick(ctl->Combo(CLumetraCtl::kSType), 2);
    // The autocorrelation has neither a frequency axis nor a level scale: both
    // buttons are greyed and released, and the stored choice stays.
    EXPECT_FALSE(ctl->Check(CLumetraCtl::kVLog)->isEnabled());
    EXPECT_FALSE(ctl->Check(CLumetraCtl::kVLog)->isChecked());
    EXPECT_FALSE(ctl->Check(CLumetraCtl::kHLog)->isEnabled());
    const stSpectrumPara& p = app->Settings().Para();
    EXPECT_EQ(p.nPoint, 65536);
    EXPECT_EQ(p.bySType, ZV_STYPE_ACF);
    EXPECT_EQ(p.byCoordinate, ZV_COORD_VLOG);
    EXPECT_EQ(StoredKeys().value("Coordinate"), "2");
}

// What the averaging and the holds do not use is greyed, for each choice.
TEST_F(Panel, ControlsTheAveragingDoesNotUseAreGreyed)
{
    auto enabled = [&](int id) { return ctl->MeasureControl(id)->isEnabled(); };
    auto* mode = dynamic_cast<CSEComboBox*>(ctl->MeasureControl(CLumetraCtl::kAvgMode));
    ASSERT_NE(mode, nullptr);
    struct Case {
        int mode;
        bool kind, count, tau;
    } cases[] = {{0, false, false, false}, {1, true, true, false}, {2, true, false, true}, {3, true, false, false}};
    for (const Case& c : cases) {
        Pick(mode, c.mode);
        EXPECT_EQ(enabled(CLumetraCtl::kAvgKind), c.kind) << c.mode;
        EXPECT_EQ(enabled(CLumetraCtl::kAvgCount), c.count) << c.mode;
        EXPECT_EQ(enabled(CLumetraCtl::kAvgTau), c.tau) << c.mode;
    }
    for (auto [hold, decay] : {std::pair{CLumetraCtl::kPeakHold, CLumetraCtl::kPeakDecay},
                               std::pair{CLumetraCtl::kMinHold, CLumetraCtl::kMinDecay}}) {
        auto* button = qobject_cast<QPushButton*>(ctl->MeasureControl(hold));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(enabled(decay), button->isChecked());
        button->click();
        EXPECT_EQ(enabled(decay), button->isChecked());
        button->click();
        EXPECT_EQ(enabled(decay), button->isChecked());
    }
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
    EXPECT_FALSE(ctl->Check(CLumetraCtl::kHLog)->isChecked()) << "ACF has no frequency axis";
    Pick(ctl->Combo(CLumetraCtl::kSType), ZV_STYPE_AMS);
    EXPECT_TRUE(ctl->Check(CLumetraCtl::kHLog)->isChecked()) << "the stored choice shows for AMS";
    EXPECT_TRUE(ctl->Check(CLumetraCtl::kVLog)->isChecked());
    EXPECT_TRUE(ctl->Check(CLumetraCtl::kVLog)->isEnabled());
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
    // The eleven display keys, the thirteen of averaging, holds and figures,
    // the five of the unit, its axis, the columns and the frequency pan, and
    // the two of the difference (off, no reference chosen).
    EXPECT_EQ(keys.size(), 31);
    EXPECT_EQ(keys.value("fXPan"), "0.000000");
    EXPECT_EQ(keys.value("Unit"), "0");
    EXPECT_EQ(keys.value("Columns"), "0");
    EXPECT_EQ(keys.value("DbTop"), "0.000000");
    EXPECT_EQ(keys.value("DbRange"), "120.000000");
    EXPECT_EQ(keys.value("RefDifference"), "0");
    EXPECT_EQ(keys.value("RefChosen"), "");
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

// One place chooses the source: the capture panel's choice reaches the analyzer,
// whose own list shows it greyed; a display without frames of that source says
// it waits for them, and stops saying so when one comes.
TEST_F(Panel, SourceFollowsTheCapturePanelAndTheDisplayTellsItWaits)
{
    SetLanguageFilePath(QStringLiteral(ZV_LANGUAGE_FILE));
    stMMInfo info;
    info.strLanguage = QStringLiteral("Eng");
    app->SetInfo(&info);
    CLumetraPage* page = app->Page();
    page->resize(500, 300);
    page->show();
    CSEComboBox* source = ctl->Combo(CLumetraCtl::kSource);
    for (const auto& [channels, want] : {std::pair{ZV_CHANNELS_GENERATOR, int(ZV_SOURCE_GENERATOR)},
                                         std::pair{std::uint16_t(2), int(ZV_SOURCE_SOUNDCARD)},
                                         std::pair{ZV_CHANNELS_GENERATOR, int(ZV_SOURCE_GENERATOR)}}) {
        stCapturePara cap;
        cap.wChannels = channels;
        app->Update(&cap);
        ASSERT_TRUE(WaitFor([&] { return source->currentIndex() == want; })) << channels;
        EXPECT_FALSE(source->isEnabled());
        EXPECT_EQ(app->Settings().Para().bySource, want);
        EXPECT_EQ(StoredKeys().value("Source"), QString::number(want));
    }
    // Nothing from the generator: the display says so.
    ASSERT_TRUE(WaitFor([&] { return page->Note().Showing(); }, 10000ms));
    EXPECT_EQ(page->Note().Text(), QStringLiteral("Waiting for frames from the signal generator"));
    // A sound-card frame is not what it waits for; a generator frame is.
    auto card = Frame16(Sine16(4410, 44.1), {}, 44100);
    app->Update(card.get());
    page->Note().Check();
    EXPECT_TRUE(page->Note().Showing());
    auto generated = Frame16(Sine16(4410, 44.1), {}, 44100);
    generated->bySource = ZV_SOURCE_GENERATOR;
    app->Update(generated.get());
    page->Note().Check();
    EXPECT_FALSE(page->Note().Showing());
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

// dBFS in the panel: the key is stored, the axis reads dBFS from 0 over 120 dB,
// and a -6.02 dBFS tone is drawn on the row of -6.02 dBFS; the columns'
// choice is stored too.
TEST_F(Panel, DbfsUnitDrawsTheToneAtItsLevel)
{
    CLumetraPage* page = app->Page();
    page->resize(660, 428);   // plot 600 x 400
    page->show();
    ctl->Check(CLumetraCtl::kVLog)->click();
    Pick(ctl->Combo(CLumetraCtl::kUnit), 1);
    EXPECT_EQ(StoredKeys().value("Unit"), "1");
    // 2 x 4096 samples, 64 a period: the tone sits in bin 64; half of full scale.
    app->Update(Frame16(Sine16(8192, 64.0, 16384), {}, 48000).get());
    CSAIntake& intake = page->Show().Intake();
    ASSERT_TRUE(WaitFor([&] { return intake.Analyses() >= 1 && !intake.Busy(); }));
    const auto rows = zvsa::VerticalAxis(app->Settings().Para(), 400);
    EXPECT_EQ(rows.front().left, QStringLiteral("0dBFS"));
    EXPECT_EQ(rows.back().left, QStringLiteral("-120dBFS"));
    auto topRow = [&] {
        const QImage img = page->Show().Renderer().ShownLayer(0);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)))
                    return y;
        return -1;
    };
    const int expected = 12 + static_cast<int>(400 * 6.0206 / 120);
    EXPECT_TRUE(WaitFor([&] { return std::abs(topRow() - expected) <= 1; })) << topRow() << " " << expected;
    Pick(ctl->Combo(CLumetraCtl::kColumnRule), 1);
    EXPECT_EQ(StoredKeys().value("Columns"), "1");
    EXPECT_EQ(app->Settings().Para().byColumns, ZV_COLUMNS_AVERAGE);
}

// The wheel zooms the frequency axis around the pointer and a left drag pans
// it: the frequency under the pointer stays under it; both are stored. A
// drag places no marker.
TEST_F(Panel, WheelZoomsAroundThePointerAndADragPans)
{
    CLumetraPage* page = app->Page();
    page->resize(660, 428);
    page->show();
    app->Update(Frame16(Sine16(8192, 64.0, 16384), {}, 48000).get());
    CSAIntake& intake = page->Show().Intake();
    ASSERT_TRUE(WaitFor([&] { return intake.Analyses() >= 1 && !intake.Busy(); }));
    QWidget& show = page->Show();
    const int pw = show.width() - 60;
    for (std::uint8_t coordinate : {std::uint8_t(0), ZV_COORD_HLOG}) {
        SCOPED_TRACE(coordinate ? "logarithmic" : "linear");
        app->Settings().Para().byCoordinate = coordinate;
        app->Settings().Para().fXZoom = 1;
        app->Settings().Para().fXPan = 0;
        const QPointF at(30 + pw * 0.7, 200);
        const double before = zvsa::FrequencyAt(app->Settings().Para(), 48000, pw, at.x() - 30);
        for (int notch = 0; notch < 10; ++notch) {
            QWheelEvent wheel(at, show.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&show, &wheel);
        }
        EXPECT_NEAR(app->Settings().Para().fXZoom, std::pow(1.25, 10), 1e-9);
        EXPECT_NEAR(zvsa::FrequencyAt(app->Settings().Para(), 48000, pw, at.x() - 30), before, before * 1e-6)
            << "the frequency under the pointer stays";
        EXPECT_EQ(StoredKeys().value("fXZoom"), "9.313226");

        // A drag from 0.7 to 0.8 of the width: the grabbed frequency moves along.
        const double pan = app->Settings().Para().fXPan;
        const QPointF to(30 + pw * 0.8, 200);
        QMouseEvent press(QEvent::MouseButtonPress, at, show.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&show, &press);
        for (double x = at.x(); x <= to.x(); x += 10) {
            const QPointF p(x, 200);
            QMouseEvent move(QEvent::MouseMove, p, show.mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&show, &move);
        }
        QMouseEvent move(QEvent::MouseMove, to, show.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&show, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, show.mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&show, &release);
        EXPECT_LT(app->Settings().Para().fXPan, pan);
        EXPECT_GT(app->Settings().Para().fXPan, 0.0);
        EXPECT_NEAR(zvsa::FrequencyAt(app->Settings().Para(), 48000, pw, to.x() - 30), before, before * 1e-6);
        EXPECT_FALSE(page->Show().Marker(0).placed) << "a drag is not a click";
    }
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
    EXPECT_EQ(types->itemText(0), QString::fromUtf8("AMS 幅度谱"));
    EXPECT_EQ(ctl->Combo(CLumetraCtl::kSource)->itemText(0), QString::fromUtf8("声卡"));
    EXPECT_EQ(ctl->Check(CLumetraCtl::kHLog)->text(), QString::fromUtf8("水平对数"));
    info.strLanguage = QStringLiteral("Eng");
    app->SetInfo(&info);
    EXPECT_EQ(types->itemText(0), QStringLiteral("AMS - amplitude spectrum"));
    EXPECT_EQ(types->currentIndex(), ZV_STYPE_GAP);
    // The tooltip names the chosen analysis in full.
    EXPECT_EQ(types->Hover().TipText(), QStringLiteral("Analysis type: GAP - gain and phase"));
}

// The panel at the main window's smallest and default widths, in each
// language: every control lies inside the panel, none overlaps another, no
// button or list is narrower than its text, and three bands suffice at the
// default width, four at the smallest.
TEST_F(Panel, EveryControlFitsAtSmallAndDefaultWidths)
{
    SetLanguageFilePath(QStringLiteral(ZV_LANGUAGE_FILE));
    const int oneBand = ctl->heightForWidth(100000);
    for (const char* language : {"Eng", "Chs", "Cht"}) {
        stMMInfo info;
        info.strLanguage = QString::fromLatin1(language);
        app->SetInfo(&info);
        for (int width : {640, 960}) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(width));
            ctl->resize(width, ctl->heightForWidth(width));
            ctl->show();
            QApplication::processEvents();
            EXPECT_EQ(ctl->width(), width);
            std::vector<QWidget*> controls;
            for (QWidget* w : ctl->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (!w->isHidden())
                    controls.push_back(w);
            ASSERT_GE(controls.size(), 26u);
            for (QWidget* w : controls) {
                EXPECT_TRUE(ctl->rect().contains(w->geometry()))
                    << w->objectName().toStdString() << " lies outside the panel";
                EXPECT_GT(w->width(), 0);
                if (qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w)) {
                    EXPECT_GE(w->width(), w->sizeHint().width())
                        << w->objectName().toStdString() << "'s text is cut";
                }
            }
            for (std::size_t i = 0; i < controls.size(); ++i)
                for (std::size_t j = i + 1; j < controls.size(); ++j)
                    EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                        << controls[i]->objectName().toStdString() << " overlaps "
                        << controls[j]->objectName().toStdString();
            // The unit and column groups and the named analysis types take a
            // band more than the panel had before them.
            EXPECT_LE(ctl->height(), (width == 960 ? 3 : 4) * oneBand)
                << "three bands at the default width, four at the smallest";
        }
    }
    stMMInfo info;
    info.strLanguage = QStringLiteral("Eng");
    app->SetInfo(&info);
}

// References as the user keeps them: "Store" writes a file in the user's data
// folder, a new application object (a restart) reads it back with the
// difference's settings, "Clear…" offers it and removes it.
struct Refs : Panel {
    CLumetraPage* page = nullptr;
    void SetUp() override
    {
        SetLanguageFilePath(QStringLiteral(ZV_LANGUAGE_FILE));   // the messages' texts
        Panel::SetUp();
        stMMInfo info;
        info.strLanguage = QStringLiteral("Eng");
        app->SetInfo(&info);
        page = app->Page();
        page->resize(660, 428);
        page->show();
    }
    // Feeds a 1 kHz tone at 44.1 kHz and waits until it is drawn.
    void Feed(double amplitude)
    {
        CSAIntake& intake = page->Show().Intake();
        const unsigned long before = intake.Analyses();
        app->Update(Frame16(Sine16(8820, 44.1, amplitude), {}, 44100).get());
        ASSERT_TRUE(WaitFor([&] { return intake.Analyses() > before && !intake.Busy(); }));
        QApplication::processEvents();   // the display takes the new traces
    }
    int FilesOnDisk() const
    {
        return static_cast<int>(QDir(zvsa::CSAReferences::DefaultFolder())
                                    .entryList({QStringLiteral("*.zvref")}, QDir::Files)
                                    .size());
    }
    static int Peak(const std::vector<double>& v)
    {
        return static_cast<int>(std::max_element(v.begin(), v.end()) - v.begin());
    }
};

TEST_F(Refs, StoreSurvivesARestartAndClearRemovesIt)
{
    ctl->ReferenceButton(CLumetraCtl::kRefStore)->click();
    EXPECT_EQ(page->Show().LastMessage(), LookupText(QStringLiteral("IDLNG_REF_NOTHING")))
        << "nothing analysed yet";
    EXPECT_EQ(FilesOnDisk(), 0);
    Feed(20000);
    // Storing moves none of the panel's controls.
    ctl->resize(960, ctl->heightForWidth(960));
    ctl->show();
    QApplication::processEvents();
    auto places = [&] {
        std::vector<QRect> r;
        for (QWidget* w : ctl->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            r.push_back(w->geometry());
        return r;
    };
    const std::vector<QRect> before = places();
    const int height = ctl->heightForWidth(960);
    ctl->ReferenceButton(CLumetraCtl::kRefStore)->click();
    QApplication::processEvents();
    EXPECT_EQ(places(), before) << "a control moved when the reference was stored";
    EXPECT_EQ(ctl->heightForWidth(960), height);
    ASSERT_EQ(page->Show().References().Count(), 1);
    const stSAReference kept = page->Show().References().Items()[0];
    EXPECT_TRUE(kept.name.endsWith(QStringLiteral(" AMS")));
    EXPECT_TRUE(page->Show().LastMessage().contains(kept.name));
    EXPECT_EQ(FilesOnDisk(), 1);
    EXPECT_EQ(ctl->ReferenceChoice()->itemText(0), kept.name);
    ctl->OnDifference(true);
    EXPECT_EQ(StoredKeys().value("RefDifference"), "1");
    EXPECT_EQ(StoredKeys().value("RefChosen"), QString::number(kept.created));

    // A restart: a new application object over the same store and folder.
    app->Uninit();   // a restart: windows first, as the host does
    app.reset();
    app = std::make_unique<CLumetraApp>();
    app->InitInstance();
    SendCommand(*app, ZV_SYSCMD_RELOAD);
    CSAShow& show = app->Page()->Show();
    ASSERT_EQ(show.References().Count(), 1);
    EXPECT_EQ(show.References().Items()[0].name, kept.name);
    EXPECT_EQ(show.References().Items()[0].set.traces[0].values, kept.set.traces[0].values);
    EXPECT_TRUE(show.DifferenceOn());
    EXPECT_EQ(show.ChosenReference(), kept.created);
    EXPECT_TRUE(app->Panel()->ReferenceButton(CLumetraCtl::kRefDiff)->isChecked());

    std::unique_ptr<QMenu> menu(app->Panel()->ClearMenu());
    QStringList offered;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            offered << a->text();
    EXPECT_EQ(offered, (QStringList{kept.name, LookupText(QStringLiteral("IDLNG_REF_CLEARALL"))}));
    app->Panel()->OnClearReference(0);
    EXPECT_EQ(show.References().Count(), 0);
    EXPECT_EQ(FilesOnDisk(), 0);
    EXPECT_FALSE(show.DifferenceShown()) << "its reference went";
}

// A reference of another type is not drawn and the user is told; the
// difference needs amplitude spectra; a damaged file is skipped at start.
TEST_F(Refs, MismatchedAndDamagedReferencesAreToldNotDrawn)
{
    Feed(20000);
    ctl->OnStoreReference();
    ASSERT_EQ(page->Show().References().Count(), 1);
    Pick(ctl->Combo(CLumetraCtl::kSType), ZV_STYPE_ACF);
    EXPECT_EQ(page->Show().LastMessage(),
              LookupText(QStringLiteral("IDLNG_REF_OTHERTYPE")).replace(QStringLiteral("%d"), QStringLiteral("1")));
    ctl->OnDifference(true);
    EXPECT_EQ(page->Show().LastMessage(), LookupText(QStringLiteral("IDLNG_REF_DIFFNEEDSAMS")));
    EXPECT_FALSE(page->Show().DifferenceShown());

    QFile damaged(zvsa::CSAReferences::DefaultFolder() + QStringLiteral("/damaged.zvref"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("ZVRF but not really");
    damaged.close();
    app->Uninit();   // a restart: windows first, as the host does
    app.reset();
    app = std::make_unique<CLumetraApp>();
    app->InitInstance();
    EXPECT_EQ(app->Page()->Show().References().Count(), 1) << "the good one still loads";
    EXPECT_EQ(app->Page()->Show().LastMessage(),
              LookupText(QStringLiteral("IDLNG_REF_SKIPPED")).replace(QStringLiteral("%d"), QStringLiteral("1")));
}

// The difference of a tone at half the kept amplitude reads -6 dB at the tone;
// markers placed with the mouse snap to the peak and Escape removes them.
TEST_F(Refs, DifferenceAndMarkersOnTheLiveDisplay)
{
    Feed(20000);
    ctl->OnStoreReference();
    const stSATraceSet kept = page->Show().References().Items().at(0).set;
    const int peak = Peak(kept.traces[0].values);
    ctl->OnDifference(true);
    ASSERT_TRUE(page->Show().DifferenceShown());
    Feed(10000);
    const stSATraceSet& diff = page->Show().MarkerTraces();
    ASSERT_FALSE(diff.Empty());
    EXPECT_NEAR((diff.traces[0].values[static_cast<std::size_t>(peak)] - 0.17) * 40, -6.02, 0.1);
    EXPECT_TRUE(page->Show().Renderer().LiveHidden()) << "the difference stands in for the trace";

    ctl->OnDifference(false);
    Feed(10000);
    EXPECT_TRUE(page->Show().MarkerTraces().Empty()) << "no markers, no difference: nothing copied";
    const stSATraceSet live = page->Show().LiveTraces();
    const QSize size = page->Show().size();
    const QPoint at = zvsa::MarkerPixel(live, app->Settings().Para(), size.width(), size.height(),
                                        zvsa::stMarker{true, 0, peak});
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at + QPoint(3, 0)), QPointF(page->Show().mapToGlobal(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page->Show(), &press);
    ASSERT_TRUE(page->Show().Marker(0).placed);
    EXPECT_EQ(page->Show().Marker(0).index, peak) << "snapped to the tone";
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(at + QPoint(60, 0)), QPointF(at),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&page->Show(), &right);
    EXPECT_TRUE(page->Show().Marker(1).placed);
    EXPECT_FALSE(page->Show().Renderer().Overlay().isNull()) << "the markers are drawn";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&page->Show(), &escape);
    EXPECT_FALSE(page->Show().Marker(0).placed);
    EXPECT_FALSE(page->Show().Marker(1).placed);
    EXPECT_TRUE(page->Show().Renderer().Overlay().isNull());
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
    QTemporaryDir data;   // the references' folder lies under it
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    g_owner.reset();
    return rc;
}
