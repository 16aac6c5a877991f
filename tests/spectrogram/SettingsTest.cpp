// The spectrogram's settings record through a real settings file in a
// temporary configuration folder: every key written and read back, garbled
// values brought into range.
#include "ProfileApp.h"
#include "SettingsFolder.h"
#include "SgPara.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using zvtest::SettingsFolder;
// Binds SettingsFolder's static functions to short names so the tests call them like free
// functions.
const auto StorePath = &SettingsFolder::StorePath;
const auto WriteStore = &SettingsFolder::WriteStore;
const auto FreshOwner = &SettingsFolder::FreshOwner;

// Saves every field from one record and loads it into a new one. ClampToRanges must leave each
// value as it was, so all of them must lie inside their ranges.
TEST(Settings, EveryKeyRoundTrips)
{
    QFile::remove(StorePath());
    FreshOwner();
    stSpectrogramPara p;
    p.bySource = 1;
    p.byChannel = ZV_SG_CHANNEL_BOTH;
    p.nPoint = 16384;
    p.byOverlap = 3;
    p.byWindow = 2;
    p.fSpan = 37.5;
    p.byLogFrequency = 1;
    p.byAutoRange = 0;
    p.fLowDb = -87.5;
    p.fHighDb = -3.0;
    p.byColourMap = 4;
    p.SaveAll();
    FreshOwner();
    stSpectrogramPara q;
    q.LoadAll();
    ClampToRanges(q);
    EXPECT_EQ(q.bySource, 1);
    EXPECT_EQ(q.byChannel, ZV_SG_CHANNEL_BOTH);
    EXPECT_EQ(q.nPoint, 16384);
    EXPECT_EQ(q.byOverlap, 3);
    EXPECT_EQ(q.byWindow, 2);
    EXPECT_DOUBLE_EQ(q.fSpan, 37.5);
    EXPECT_EQ(q.byLogFrequency, 1);
    EXPECT_EQ(q.byAutoRange, 0);
    EXPECT_DOUBLE_EQ(q.fLowDb, -87.5);
    EXPECT_DOUBLE_EQ(q.fHighDb, -3.0);
    EXPECT_EQ(q.byColourMap, 4);
}

// Saving with only the Span mask must write Span, with six decimals, and must not write a Point
// key.
TEST(Settings, OneChangedKeyIsTheOnlyOneWritten)
{
    QFile::remove(StorePath());
    FreshOwner();
    stSpectrogramPara p;
    p.fSpan = 120;
    p.Save(SgMask::Span);
    QFile f(StorePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Span=120.000000"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Point="))) << text.toStdString();
}

// Each case writes raw store text, loads it into a new record and clamps it. For example,
// Point=3000 lies 952 from 2048 and 1096 from 4096, so it becomes 2048. Crossed levels keep HighDb
// at -20 and move LowDb to -21.
TEST(Settings, GarbledValuesComeBackInRange)
{
    struct Case {
        const char* store;
        const char* what;
        bool (*check)(const stSpectrogramPara&);
    };
    const Case cases[] = {
        {"[Spectrogram]\nPoint=3000\n", "Point to the nearest power of two",
         [](const stSpectrogramPara& p) { return p.nPoint == 2048; }},
        {"[Spectrogram]\nPoint=100000000\n", "Point held at 65536",
         [](const stSpectrogramPara& p) { return p.nPoint == 65536; }},
        {"[Spectrogram]\nPoint=-5\n", "a negative Point takes its default",
         [](const stSpectrogramPara& p) { return p.nPoint == 2048; }},
        {"[Spectrogram]\nOverlap=258\n", "a code beyond a byte is not wrapped into the list",
         [](const stSpectrogramPara& p) { return p.byOverlap == 2; }},
        {"[Spectrogram]\nWindow=17\nColourMap=9\nChannel=3\nSource=7\n", "codes out of their lists",
         [](const stSpectrogramPara& p) {
             // Out-of-list codes come back as 9 for the window and 0 for the colour map, channel
             // and source.
             return p.byWindow == 9 && p.byColourMap == 0 && p.byChannel == 0 && p.bySource == 0;
         }},
        {"[Spectrogram]\nSpan=nonsense\n", "a span that is no number (reads 0) held at 1 s",
         [](const stSpectrogramPara& p) { return p.fSpan == 1.0; }},
        {"[Spectrogram]\nSpan=1e9\n", "a huge span held at 600 s",
         [](const stSpectrogramPara& p) { return p.fSpan == 600.0; }},
        {"[Spectrogram]\nLowDb=10\nHighDb=-20\n", "crossed levels: low kept 1 dB under high",
         [](const stSpectrogramPara& p) { return p.fHighDb == -20.0 && p.fLowDb == -21.0; }},
        {"[Spectrogram]\nLowDb=-1000\nHighDb=500\n", "levels held in -240 .. 60 dB",
         [](const stSpectrogramPara& p) { return p.fLowDb == -240.0 && p.fHighDb == 60.0; }},
        {"[Spectrogram]\nLogFrequency=5\nAutoRange=2\n", "flags above 1 mean on",
         [](const stSpectrogramPara& p) { return p.byLogFrequency == 1 && p.byAutoRange == 1; }},
    };
    // Before each load the case's text is written to the store and FreshOwner is called, and each
    // load goes into a new record.
    for (const Case& c : cases) {
        WriteStore(c.store);
        FreshOwner();
        stSpectrogramPara p;
        p.LoadAll();
        ClampToRanges(p);
        EXPECT_TRUE(c.check(p)) << c.what;
    }
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Google Test takes ownership of the environment and sets it up before the first test runs.
    testing::AddGlobalTestEnvironment(new SettingsFolder(QStringLiteral("SpectrogramSettingsTest")));
    return RUN_ALL_TESTS();
}
