// The oscilloscope's settings through a real settings file in a temporary
// configuration folder: one key per change, reload with missing and garbage
// values, restore defaults.
#include "ProfileApp.h"
#include "ScopeFrames.h"
#include "ScopeSettings.h"

#include <cstring>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points at the temporary folder owned by main; main sets it before any test runs, and every path
// below is built from it.
QTemporaryDir* g_config = nullptr;
QString g_storeName;
// Every store stays alive until the program ends, so the raw pointer handed to SetProfileOwner
// never dangles when a later case makes a new store.
std::vector<std::unique_ptr<CSettingsProfile>> g_stores;

QString StorePath()
{
    // The tests expect the store's file at this path, for example
    // <tmp>/Halvercorn/WavrelSettingsTest3.conf for the third store made.
    return g_config->path() + QStringLiteral("/Halvercorn/") + g_storeName + QStringLiteral(".conf");
}

// A store of its own for each case, as the host would name it: the file is
// written first, then the store opens it and becomes the profile owner.
void UseStore(const QString& text = QString())
{
    // The counter only grows, so each call gets a new name, starting at WavrelSettingsTest1, and a
    // case never sees keys left by an earlier one.
    static int n = 0;
    g_storeName = QStringLiteral("WavrelSettingsTest%1").arg(++n);
    // The folder must exist before the file can be opened; if the open still fails, the write is
    // skipped and the store starts without the seeded text.
    QDir().mkpath(g_config->path() + QStringLiteral("/Halvercorn"));
    QFile f(StorePath());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text.toUtf8());
    f.close();
    // The store is built only after the file is on disk, so it reads the seeded text rather than
    // an empty file.
    g_stores.push_back(std::make_unique<CSettingsProfile>(g_storeName));
    SetProfileOwner(g_stores.back().get());
}

// The store's keys as the file holds them, "Section/Key=value".
QStringList StoredKeys()
{
    // A fresh QSettings reads the file each time, so the result shows what the store has actually
    // written, with keys as "Section/Key".
    QSettings file(StorePath(), QSettings::IniFormat);
    return file.allKeys();
}

QString Stored(const QString& key)
{
    QSettings file(StorePath(), QSettings::IniFormat);
    // A key that is not in the file gives an empty string, which the calibration-rule checks
    // compare against.
    return file.value(key).toString();
}

class ScopeSettings : public testing::Test {
protected:
    // Each test begins with an empty store of its own; tests that call UseStore again switch to
    // another store.
    void SetUp() override { UseStore(); }
    CScopeCore core{false};
};

} // namespace

TEST_F(ScopeSettings, OneKeyPerChange)
{
    stShowPara s;
    s.dwMask = ShowMask::Zoom;
    // With the mask set to Zoom alone, only this field may reach the file, and it is written with
    // six decimals: 0.0315 becomes "0.031500".
    s.dZoom = 0.0315;
    WriteShowPara(s);
    EXPECT_EQ(StoredKeys(), QStringList{QStringLiteral("Oscilloscope/Zoom")});
    EXPECT_EQ(Stored(QStringLiteral("Oscilloscope/Zoom")), QStringLiteral("0.031500"));

    stChannelPara c(1);
    c.dwMask = ChanMask::LineColor;
    c.crLine = ZvRGB(1, 2, 3);
    WriteChannelPara(c);
    EXPECT_EQ(StoredKeys().size(), 2);
    // ZvRGB(1, 2, 3) is stored as the integer 0x030201, with the first component in the lowest
    // byte.
    EXPECT_EQ(Stored(QStringLiteral("Channel1/LineColor")).toInt(), 0x030201);

    stChannelPara v(0);
    v.dwMask = ChanMask::VOffset;
    v.dVOffset = -0.125;
    WriteChannelPara(v);
    EXPECT_EQ(Stored(QStringLiteral("Channel0/VOffset")), QStringLiteral("-0.125000"));
    // Each write adds exactly one key, so the count goes 1, 2, 3 across the three changes.
    EXPECT_EQ(StoredKeys().size(), 3);
}

TEST_F(ScopeSettings, ReloadReadsEveryKeyAndKeepsMissingOnes)
{
    // BackgroundColor and Channel0's Amplify are left out on purpose, to check that missing keys
    // keep the core's current values.
    UseStore(QStringLiteral("[Oscilloscope]\nMixType=2\nFluor=200\nZoom=2.500000\nGridColor=255\n"
                            "[Trigger]\nTriggerChannel=1\nTriggerMode=2\nTriggerEdge=3\n"
                            "TrigValue=-0.200000\nTrigDelay=-300\n"
                            "[Channel1]\nAmplify=3.000000\nDrawType=5\nPointRadius=4\n"));
    stChannelPara keep(0);
    keep.dwMask = ChanMask::Amplify;
    keep.dAmplify = 7.5;
    // The value is set before the reload so the check at the end can tell "kept" from "reset to
    // default".
    core.SetChannel(keep, false);
    ReloadScopeSettings(core);
    const stShowPara s = core.Show();
    EXPECT_EQ(s.byMixType, 2);
    EXPECT_EQ(s.byFluor, 200);
    EXPECT_EQ(s.dZoom, 2.5);
    EXPECT_EQ(s.crGrid, 255u);
    EXPECT_EQ(s.crBackground, ZvRGB(230, 230, 250)) << "missing: unchanged";
    const stTriggerPara t = core.Trigger();
    EXPECT_EQ(t.byTriggerChannel, 1);
    EXPECT_EQ(t.byTriggerMode, 2);
    EXPECT_EQ(t.byTriggerEdge, 3);
    EXPECT_EQ(t.dTrigValue, -0.2);
    EXPECT_EQ(t.nTrigDelay, -300);
    stChannelPara a(0), b(1);
    core.GetChannel(a);
    core.GetChannel(b);
    EXPECT_EQ(a.dAmplify, 7.5) << "missing: unchanged";
    EXPECT_EQ(b.dAmplify, 3.0);
    EXPECT_EQ(b.byDrawType, 5);
    EXPECT_EQ(b.nPointRadius, 4);
}

TEST_F(ScopeSettings, GarbageValuesAreClamped)
{
    // Each case holds the file text to seed, a check on the reloaded core, and a message naming
    // the case.
    struct Case {
        const char* file;
        std::function<bool(CScopeCore&)> check;
        const char* why;
    } cases[] = {
        {"[Trigger]\nTriggerChannel=7\n", [](CScopeCore& c) { return c.Trigger().byTriggerChannel == 2; }, "channel past B"},
        {"[Trigger]\nTriggerChannel=-1\n", [](CScopeCore& c) { return c.Trigger().byTriggerChannel == 0; }, "negative channel"},
        {"[Trigger]\nTrigDelay=-2147483648\n", [](CScopeCore& c) { return c.Trigger().nTrigDelay == -10000; }, "INT_MIN delay"},
        {"[Trigger]\nTrigDelay=99999\n", [](CScopeCore& c) { return c.Trigger().nTrigDelay == 10000; }, "delay too far"},
        {"[Trigger]\nTrigValue=nan\n", [](CScopeCore& c) { return c.Trigger().dTrigValue == 0.0; }, "NaN level"},
        {"[Trigger]\nTrigValue=1e300\n", [](CScopeCore& c) { return c.Trigger().dTrigValue == 0.5; }, "huge level"},
        {"[Trigger]\nTriggerMode=9\nTriggerEdge=77\n", [](CScopeCore& c) { return c.Trigger().byTriggerMode == ZV_TRIGMODE_AUTO && c.Trigger().byTriggerEdge == 4; }, "mode and edge"},
        {"[Trigger]\nTriggerEdge=1\n", [](CScopeCore& c) { return c.Trigger().byTriggerMode == ZV_TRIGMODE_AUTO; }, "no stored mode: the first start's Auto"},
        {"[Trigger]\nTriggerMode=0\n", [](CScopeCore& c) { return c.Trigger().byTriggerMode == 0; }, "a stored free run stays"},
        {"[Oscilloscope]\nZoom=0\n", [](CScopeCore& c) { return c.Show().dZoom == 0.03; }, "zoom 0"},
        {"[Oscilloscope]\nZoom=nan\n", [](CScopeCore& c) { return c.Show().dZoom == 1.0; }, "NaN zoom"},
        {"[Oscilloscope]\nZoom=abc\n", [](CScopeCore& c) { return c.Show().dZoom == 0.03; }, "text reads as 0"},
        {"[Oscilloscope]\nCalibration=1e300\n", [](CScopeCore& c) { return c.Show().dCalibration == 30.0; }, "huge calibration"},
        {"[Oscilloscope]\nMixType=300\nFluor=1000\n", [](CScopeCore& c) { return c.Show().byMixType == 4 && c.Show().byFluor == 255; }, "mix and fluor"},
        {"[Channel0]\nAmplify=1e300\nVOffset=-1e300\n", [](CScopeCore& c) { stChannelPara p(0); c.GetChannel(p); return p.dAmplify == 1000.0 && p.dVOffset == -0.5; }, "gain and offset"},
        {"[Channel1]\nLineWidth=1000000\nPointRadius=2000000000\n", [](CScopeCore& c) { stChannelPara p(1); c.GetChannel(p); return p.nLineWidth == 4 && p.nPointRadius == 4; }, "pen sizes"},
        {"[Channel1]\nDrawType=300\n", [](CScopeCore& c) { stChannelPara p(1); c.GetChannel(p); return p.byDrawType == 2; }, "draw type"},
    };
    // A fresh core and a fresh store for every case keep a clamp from one case from hiding a
    // failure in the next.
    for (const Case& c : cases) {
        CScopeCore fresh(false);
        UseStore(QString::fromLatin1(c.file));
        ReloadScopeSettings(fresh);
        EXPECT_TRUE(c.check(fresh)) << c.why;
        // And the display draws with them, in bounded time.
        fresh.Resize(400, 300);
        // There are no checks after this point; the case passes only if drawing with the clamped
        // values returns.
        fresh.SetEnabled(true);
        // 2000 interleaved stereo 16-bit samples give 1000 frames per channel, all holding the
        // constant 1234.
        auto f = MakeFrame(std::vector<int>(2000, 1234), 2, 16);
        fresh.Intake(*f);
        fresh.ProcessPending();
        fresh.Compose();
    }
}

TEST_F(ScopeSettings, RestoreDefaultsLeavesTheTrigger)
{
    // The calibration is already marked with rule 20, so the reload keeps 6.0 as stored, which the
    // assertion below confirms.
    UseStore(QStringLiteral("[Oscilloscope]\nCalibration=6.000000\nCalibrationRule=20\nMixType=3\n"
                            "[Trigger]\nTriggerMode=1\nTrigDelay=-50\n"
                            "[Channel0]\nVOffset=0.000000\n[Channel1]\nVOffset=0.100000\nLineWidth=3\n"));
    ReloadScopeSettings(core);
    ASSERT_EQ(core.Show().dCalibration, 6.0);
    // The display and channel values go back to their defaults and are written out; the trigger
    // values stay as loaded.
    RestoreScopeDefaults(core);
    EXPECT_EQ(core.Show().dCalibration, 0.0);
    EXPECT_EQ(core.Show().byMixType, 0);
    stChannelPara a(0), b(1);
    core.GetChannel(a);
    core.GetChannel(b);
    // The defaults place A above the middle and B below it: +0.25 and -0.25.
    EXPECT_EQ(a.dVOffset, 0.25);
    EXPECT_EQ(b.dVOffset, -0.25);
    EXPECT_EQ(b.nLineWidth, 1);
    EXPECT_EQ(Stored(QStringLiteral("Oscilloscope/Calibration")), QStringLiteral("0.000000"));
    EXPECT_EQ(Stored(QStringLiteral("Channel1/VOffset")), QStringLiteral("-0.250000"));
    // 16443110 is 0xFAE6E6, the same ZvRGB(230, 230, 250) background that a reload leaves in place
    // when the key is missing.
    EXPECT_EQ(Stored(QStringLiteral("Oscilloscope/BackgroundColor")).toInt(), 16443110);
    EXPECT_EQ(Stored(QStringLiteral("Channel0/PointColor")).toInt(), 8355839);
    // The trigger keys stay as the capturer stored them, and are read again.
    EXPECT_EQ(Stored(QStringLiteral("Trigger/TrigDelay")).toInt(), -50);
    EXPECT_EQ(core.Trigger().nTrigDelay, -50);
    EXPECT_EQ(core.Trigger().byTriggerMode, 1);
    // The keys are counted per section to show that the restore wrote full sets: eight display
    // keys and eight for channel A.
    int display = 0, channel = 0;
    for (const QString& k : StoredKeys()) {
        display += k.startsWith(QStringLiteral("Oscilloscope/"));
        channel += k.startsWith(QStringLiteral("Channel0/"));
    }
    EXPECT_EQ(display, 8) << "seven display keys and the calibration's rule";
    EXPECT_EQ(channel, 8);
}

int main(int argc, char** argv)
{
    // The temporary folder is removed when main returns, so the stores never outlive the run.
    QTemporaryDir config;
    g_config = &config;
    // Before the first store is made, so the store lands in the folder.
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    // Compose paints text, so a GUI application must exist before any test draws.
    EnsureGuiApp(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// A calibration stored under the old power rule keeps the factor the user set:
// converted once to the amplitude rule (doubled), the section then marked.
TEST_F(ScopeSettings, StoredCalibrationKeepsItsFactorOnce)
{
    struct Case {
        const char* store;
        double expected;
        const char* why;
    } cases[] = {
        {"[Oscilloscope]\nCalibration=6.000000\n", 12.0, "10^(6/10) is 10^(12/20)"},
        {"[Oscilloscope]\nCalibration=-3.500000\n", -7.0, "a loss too"},
        {"[Oscilloscope]\nCalibration=20.000000\n", 30.0, "kept within the range"},
        {"[Oscilloscope]\nCalibration=6.000000\nCalibrationRule=20\n", 6.0, "already converted"},
        {"[Oscilloscope]\nZoom=1.000000\n", 0.0, "none stored"},
    };
    // Without a stored value there is nothing to mark: a first start writes no
    // instrument setting; the rule goes out with the first value written.
    for (const Case& c : cases) {
        // Here the store is made before the core, and the reload reads the seeded calibration.
        UseStore(QString::fromLatin1(c.store));
        CScopeCore fresh{false};
        ReloadScopeSettings(fresh);
        EXPECT_EQ(fresh.Show().dCalibration, c.expected) << c.why;
        // Only cases that stored a calibration should find the rule marker written back to the
        // file.
        const bool stored = std::strstr(c.store, "Calibration=") != nullptr;
        // Doubling under the power rule: 6 becomes 12 and -3.5 becomes -7, while 20 would become
        // 40 and is clamped to 30.
        EXPECT_EQ(Stored(QStringLiteral("Oscilloscope/CalibrationRule")), stored ? QStringLiteral("20") : QString())
            << c.why;
        // A second start reads the converted value as it is.
        CScopeCore again{false};
        // The second core reads the same file, now marked, so the converted value is not doubled
        // again: 12 stays 12.
        ReloadScopeSettings(again);
        EXPECT_EQ(again.Show().dCalibration, c.expected) << c.why << " (second start)";
    }
}

// A calibration the user sets on a first start is written with its rule, so
// the next start reads it as it is and does not convert it again.
TEST_F(ScopeSettings, ACalibrationSetNowIsNotConvertedAtTheNextStart)
{
    // The file has no calibration and no rule, so nothing is converted or marked at this start.
    UseStore(QStringLiteral("[Oscilloscope]\nZoom=1.000000\n"));
    CScopeCore first{false};
    ReloadScopeSettings(first);
    stShowPara show = first.Show();
    show.dCalibration = 6.0;
    show.dwMask = ShowMask::Calibration;
    // Writing the calibration also writes CalibrationRule=20, which the next line checks.
    WriteShowPara(show);
    EXPECT_EQ(Stored(QStringLiteral("Oscilloscope/CalibrationRule")), QStringLiteral("20"));
    CScopeCore next{false};
    ReloadScopeSettings(next);
    // Because of that mark, 6.0 is read as it is rather than doubled to 12.
    EXPECT_EQ(next.Show().dCalibration, 6.0);
}
