// The analyzer's settings record through a real settings file in a temporary
// configuration folder.
#include "ProfileApp.h"
#include "SettingsFolder.h"
#include "SpectrumPara.h"
#include "TestFrames.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using zvtest::SettingsFolder;
// Pointers to SettingsFolder's static helpers, so each test calls them unqualified: StorePath
// names the settings file, StoreText reads it back as text, WriteStore replaces its contents and
// FreshOwner is called after each change to the file and before a record loads.
const auto StorePath = &SettingsFolder::StorePath;
const auto StoreText = &SettingsFolder::StoreText;
const auto WriteStore = &SettingsFolder::WriteStore;
const auto FreshOwner = &SettingsFolder::FreshOwner;

// SetDefaults fills the record and LoadAll, finding no file, must leave every one of those values
// as they were.
TEST(Settings, LoadFromEmptyStoreKeepsDefaults)
{
    // Deleting the store first keeps an earlier test's saved values from reaching this one.
    QFile::remove(StorePath());
    FreshOwner();
    stSpectrumPara p;
    p.SetDefaults();
    p.LoadAll();
    EXPECT_EQ(p.nPoint, 4096);
    EXPECT_EQ(p.byWindow, 14);
    EXPECT_EQ(p.bySType, 0);
    EXPECT_EQ(p.byCoordinate, 0);
    EXPECT_EQ(p.fXZoom, 1.0);
    EXPECT_EQ(p.fYZoom, 1.0);
    EXPECT_EQ(p.crBackg, 16443110u);
    EXPECT_EQ(p.crGrid, 12632256u);
    EXPECT_EQ(p.crLine1, 255u);
    EXPECT_EQ(p.crLine2, 65280u);
    EXPECT_EQ(p.dwMask, 0xFFFFFFFFu);
    // Every key is read and written under this section name, the one the round-trip test finds as
    // a bracketed header in the file.
    EXPECT_EQ(p.strSection, QStringLiteral("SpectrumAnalyzer"));
    EXPECT_EQ(p.byKind, 6);
}

// A record saved with one non-default value per key must come back field for field in a second,
// untouched record.
TEST(Settings, SaveAllThenLoadAllRoundTrips)
{
    QFile::remove(StorePath());
    FreshOwner();
    stSpectrumPara p;
    p.bySource = 1;
    p.bySType = 5;
    p.nPoint = 65536;
    p.byWindow = 9;
    p.byCoordinate = 3;
    p.crBackg = 0x00102030;
    p.crGrid = 0x00405060;
    p.fXZoom = 7.5;
    p.fYZoom = 0.03;
    p.crLine1 = 0x00FF00FF;
    p.crLine2 = 0x0000FFFF;
    p.SaveAll();
    // The raw text is checked as well as the loaded values, so the file's form is pinned and not
    // only the round trip.
    const QString text = StoreText();
    EXPECT_TRUE(text.contains(QStringLiteral("[SpectrumAnalyzer]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("fXZoom=7.500000"))) << "doubles as %f text";
    // q is never assigned, so each value it holds after LoadAll can only have come from the file p
    // wrote.
    FreshOwner();
    stSpectrumPara q;
    q.LoadAll();
    EXPECT_EQ(q.bySource, 1);
    EXPECT_EQ(q.bySType, 5);
    EXPECT_EQ(q.nPoint, 65536);
    EXPECT_EQ(q.byWindow, 9);
    EXPECT_EQ(q.byCoordinate, 3);
    EXPECT_EQ(q.crBackg, 0x00102030u);
    EXPECT_EQ(q.crGrid, 0x00405060u);
    // Exact comparisons hold because the six-decimal text parses back to the same double: 7.500000
    // gives 7.5 and 0.030000 gives 0.03.
    EXPECT_EQ(q.fXZoom, 7.5);
    EXPECT_EQ(q.fYZoom, 0.03);
    EXPECT_EQ(q.crLine1, 0x00FF00FFu);
    EXPECT_EQ(q.crLine2, 0x0000FFFFu);
}

// One SaveChanged case: the mask set in dwMask, the index passed to SaveChanged and the exact keys
// the file must then contain.
struct ChangedCase {
    std::uint32_t mask;
    int which;
    std::vector<const char*> written;
};

class SaveChanged : public testing::TestWithParam<ChangedCase> {};

TEST_P(SaveChanged, WritesOnlyTheMaskedKeys)
{
    const ChangedCase& c = GetParam();
    QFile::remove(StorePath());
    FreshOwner();
    stSpectrumPara p;
    p.dwMask = c.mask;
    p.SaveChanged(c.which);
    const QString text = StoreText();
    // All eleven keys are checked both ways, so a key outside `written` fails if it appears and
    // one inside fails if it is missing.
    const char* all[] = {"Source", "SType", "Point", "Window", "Coordinate", "crBackg",
                         "crGrid", "fXZoom", "fYZoom", "crLine1", "crLine2"};
    for (const char* key : all) {
        const bool want = std::find_if(c.written.begin(), c.written.end(), [&](const char* w) {
                              return std::string(w) == key;
                          }) != c.written.end();
        // Matching "key=" rather than the bare key stops a name from matching inside its section
        // header or another line.
        EXPECT_EQ(text.contains(QString::fromLatin1(key) + QLatin1Char('=')), want)
            << key << " mask " << c.mask << " which " << c.which;
    }
}

// LineColor with index 0 or 1 writes only that line's colour, and with -1 writes nothing. All with
// -1 writes the nine keys other than the two line colours.
INSTANTIATE_TEST_SUITE_P(
    Masks, SaveChanged,
    testing::Values(ChangedCase{SpecMask::LineColor, 0, {"crLine1"}},
                    ChangedCase{SpecMask::LineColor, 1, {"crLine2"}},
                    ChangedCase{SpecMask::LineColor, -1, {}},
                    ChangedCase{SpecMask::Point, -1, {"Point"}},
                    ChangedCase{SpecMask::XZoom | SpecMask::Window, -1, {"Window", "fXZoom"}},
                    ChangedCase{SpecMask::All, -1,
                                {"Source", "SType", "Point", "Window", "Coordinate", "crBackg",
                                 "crGrid", "fXZoom", "fYZoom"}}));

// Values from a hand-edited store are taken as stored (u8 fields keep their low
// byte) and the analysis copes with every one of them.
TEST(Settings, HandEditedValuesAreLoadedAndAnalysedSafely)
{
    // text is the whole store file; expectDrawn is channel 0's AnalyseFrame result for it.
    struct Edit {
        const char* text;
        int expectDrawn;
    };
    const Edit edits[] = {
        {"[SpectrumAnalyzer]\nPoint=0\n", 0},
        {"[SpectrumAnalyzer]\nPoint=-77\n", 0},
        {"[SpectrumAnalyzer]\nPoint=1000\n", 1},
        {"[SpectrumAnalyzer]\nPoint=2147483647\n", 1},
        {"[SpectrumAnalyzer]\nPoint=99999999999999\n", 1},
        {"[SpectrumAnalyzer]\nPoint=abc\n", 0},
        {"[SpectrumAnalyzer]\nWindow=300\n", 1},
        {"[SpectrumAnalyzer]\nSType=-1\n", 0},
        {"[SpectrumAnalyzer]\nSType=7\n", 0},
        {"[SpectrumAnalyzer]\nCoordinate=4099\n", 1},
        {"[SpectrumAnalyzer]\nfXZoom=nonsense\n", 1},
    };
    // 8192 mono samples with a 64-sample period, at Frame16's default 48000 Hz.
    const auto frame = zvtest::Frame16(zvtest::Sine16(8192, 64.0));
    for (const Edit& e : edits) {
        WriteStore(e.text);
        FreshOwner();
        zvtest::Analysis a;
        a.para.LoadAll();
        a.Run(*frame);
        EXPECT_EQ(a.drew[0], e.expectDrawn) << e.text;
        // Even with Point edited to 2147483647 or beyond, a drawn analysis may not take more
        // samples than the 8192 the frame has.
        if (a.drew[0] == 1) {
            EXPECT_LE(a.ch0.BlockSize(), 8192) << e.text;
        }
    }
    WriteStore("[SpectrumAnalyzer]\nWindow=300\nSType=-1\nfXZoom=nonsense\n");
    FreshOwner();
    stSpectrumPara p;
    p.LoadAll();
    // Window is a u8 field, so 300 keeps its low byte: 300 & 0xFF = 44.
    EXPECT_EQ(p.byWindow, 300 & 0xFF);
    // -1 keeps its low byte in the u8 field, which is 255.
    EXPECT_EQ(p.bySType, 255);
    EXPECT_EQ(p.fXZoom, 0.0) << "a double that does not parse reads as 0.0";
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // gtest takes ownership of the environment object, which runs before the first test and after
    // the last.
    testing::AddGlobalTestEnvironment(new SettingsFolder(QStringLiteral("LumetraSettingsTest")));
    return RUN_ALL_TESTS();
}
