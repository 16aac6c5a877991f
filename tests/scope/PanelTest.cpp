// The control panel and page as real widgets (offscreen): one key per control
// change in a real settings file, the mix list and the offsets, the capturer's
// channel selection, the square display in "Lissajous", translated texts, and
// teardown in either order.
#include "ProfileApp.h"
#include "ScopeFrames.h"
#include "TextTable.h"
#include "WavrelCtl.h"
#include "WavrelPage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The temporary folder that main points XDG_CONFIG_HOME at. It lives on main's stack, so it is
// valid only while the tests run.
QTemporaryDir* g_config = nullptr;
// Name of the current test's settings store. SetUp gives every fixture a new name, so keys written
// by earlier tests never appear in StoredKeys.
QString g_storeName;
// Every store made by SetUp is kept here until main clears it after RUN_ALL_TESTS. A store handed
// to SetProfileOwner therefore stays alive after the panels that wrote through it are deleted.
std::vector<std::unique_ptr<CSettingsProfile>> g_stores;

// Builds the path <config>/Halvercorn/<name>.conf under the configuration folder that main sets.
QString StorePath()
{
    return g_config->path() + QStringLiteral("/Halvercorn/") + g_storeName + QStringLiteral(".conf");
}

// Opens a new QSettings on the file at each call, so the result is what reached the file. It is
// used to prove that one action wrote exactly one key.
QStringList StoredKeys()
{
    return QSettings(StorePath(), QSettings::IniFormat).allKeys();
}

// Returns the stored value as text, or an empty string when the key is absent.
QString Stored(const QString& key)
{
    return QSettings(StorePath(), QSettings::IniFormat).value(key).toString();
}

// The page owns the display, and the panel is a separate object bound to that display. Tests can
// therefore delete the two in either order.
class ScopePanel : public testing::Test {
public:
    void SetUp() override
    {
        // The counter is static, so each SetUp call, including the repeated calls in
        // OneKeyPerChange, gets a distinct name such as WavrelPanelTest1, then WavrelPanelTest2.
        static int n = 0;
        g_storeName = QStringLiteral("WavrelPanelTest%1").arg(++n);
        g_stores.push_back(std::make_unique<CSettingsProfile>(g_storeName));
        SetProfileOwner(g_stores.back().get());
        page = new CWavrelPage();
        page->resize(600, 400);
        panel = new CWavrelCtl(page->Display());
        page->show();
        // Runs pending events so the shown page has laid out its display at 600 x 400 before the
        // test body starts.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The panel goes first here; PanelOutlivingTheDisplay covers the other order. Tests that
        // delete a widget early set its pointer to null, so nothing is deleted twice.
        delete panel;
        delete page;
        panel = nullptr;
        page = nullptr;
    }
    template <typename T>
    T* C(int id) { return static_cast<T*>(panel->Control(id)); }
    void Pick(int id, int index)
    {
        // In Qt, setCurrentIndex alone does not emit activated, the user-choice signal. Emitting
        // it by hand makes the panel react as if a user had picked the entry.
        auto* box = C<CSEComboBox>(id);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    void Spin(int id, double v)
    {
        // The value is set first and ValueChanged is then emitted with the same value, so the
        // panel acts on a value the control already shows.
        auto* s = C<CSpineditctrl>(id);
        s->SetValue(v);
        emit s->ValueChanged(v);
    }
    stChannelPara Channel(int i)
    {
        // Reads the parameters the display core is using, not what the panel's controls show.
        stChannelPara p(i);
        page->Display()->Core().GetChannel(p);
        return p;
    }
    CWavrelPage* page = nullptr;
    CWavrelCtl* panel = nullptr;
};

} // namespace

TEST_F(ScopePanel, NineteenControlsWithTheirLists)
{
    // The 19 control ids the panel must create. The asserts below check the sizes and ends of
    // their preset and item lists.
    const int ids[] = {3003, 3004, 3039, 3042, 3032, 3005, 3007, 3006, 3008, 3041,
                       3046, 3040, 3045, 3038, 3044, 3037, 3043, 3015, 3016};
    for (int id : ids)
        EXPECT_NE(panel->Control(id), nullptr) << id;
    EXPECT_EQ(C<CSpineditctrl>(3039)->Presets().size(), 21);
    EXPECT_EQ(C<CSpineditctrl>(3042)->Presets().size(), 15);
    EXPECT_EQ(C<CSpineditctrl>(3038)->Presets().size(), 20);
    EXPECT_EQ(C<CSpineditctrl>(3037)->Presets().size(), 21);
    EXPECT_EQ(C<CSpineditctrl>(3037)->Presets().front(), QStringLiteral("0.5"));
    // The offset presets run from 0.5 at the front to -0.5 at the back.
    EXPECT_EQ(C<CSpineditctrl>(3037)->Presets().back(), QStringLiteral("-0.5"));
    EXPECT_EQ(C<CSpineditctrl>(3042)->GetMinimum(), 0.03);
    EXPECT_EQ(C<CSpineditctrl>(3038)->GetMaximum(), 1000.0);
    EXPECT_EQ(C<CSEComboBox>(3032)->count(), 5);
    EXPECT_EQ(C<CSEComboBox>(3015)->count(), 5);
    EXPECT_EQ(C<CSEComboBox>(3041)->count(), 4);
}

TEST_F(ScopePanel, OneKeyPerChange)
{
    // Each case is one user action together with the only key and text it may write. Two examples:
    // 130.7 on the Fluor spin is stored as "130", and index 4 on the draw-type list is stored as
    // 5, matching DrawTypeOf(4).
    struct Case {
        std::function<void(ScopePanel&)> act;
        const char* key;
        const char* value;
    } cases[] = {
        {[](ScopePanel& p) { p.Spin(3042, 0.0315); }, "Oscilloscope/Zoom", "0.031500"},
        {[](ScopePanel& p) { p.Spin(3039, 130.7); }, "Oscilloscope/Fluor", "130"},
        {[](ScopePanel& p) { p.Pick(3041, 2); }, "Channel0/LineWidth", "3"},
        {[](ScopePanel& p) { p.Pick(3045, 3); }, "Channel1/PointRadius", "4"},
        {[](ScopePanel& p) { p.Pick(3016, 4); }, "Channel1/DrawType", "5"},
        {[](ScopePanel& p) { p.Spin(3044, 7.5); }, "Channel1/Amplify", "7.500000"},
        {[](ScopePanel& p) { p.Spin(3037, 0.1); }, "Channel0/VOffset", "0.100000"},
    };
    // The framework has already built a panel on the first store. It is torn down here so that
    // every case starts from an empty store of its own.
    TearDown();
    for (const Case& c : cases) {
        SetUp();   // a fresh store and panel for each case
        c.act(*this);
        // Checked before TearDown, because deleting the panel stores offsets (see
        // OffsetsAreStoredWhenThePanelCloses).
        EXPECT_EQ(StoredKeys(), QStringList{QString::fromLatin1(c.key)}) << c.key;
        EXPECT_EQ(Stored(QString::fromLatin1(c.key)), QString::fromLatin1(c.value)) << c.key;
        TearDown();
    }
    // Leaves a built fixture behind, so the framework's own TearDown call has a page and a panel
    // to delete.
    SetUp();
}

TEST_F(ScopePanel, MixListSetsTheOffsets)
{
    Pick(3032, 1);   // "A + B"
    // Mix index 1 centres both channels: both core offsets and both offset spins become 0.
    EXPECT_EQ(Channel(0).dVOffset, 0.0);
    EXPECT_EQ(Channel(1).dVOffset, 0.0);
    EXPECT_EQ(C<CSpineditctrl>(3037)->GetValue(), 0.0);
    EXPECT_EQ(C<CSpineditctrl>(3043)->GetValue(), 0.0);
    EXPECT_EQ(StoredKeys(), QStringList{QStringLiteral("Oscilloscope/MixType")}) << "offsets wait";
    // Going back to index 0 restores the split of 0.25 for A and -0.25 for B.
    Pick(3032, 0);
    EXPECT_EQ(Channel(0).dVOffset, 0.25);
    EXPECT_EQ(Channel(1).dVOffset, -0.25);
    EXPECT_EQ(C<CSpineditctrl>(3043)->GetValue(), -0.25);
}

TEST_F(ScopePanel, OffsetsAreStoredWhenThePanelCloses)
{
    // Index 2 also centres both offsets. They are not written when picked; the values checked
    // below come from deleting the panel.
    Pick(3032, 2);
    delete panel;
    panel = nullptr;
    EXPECT_EQ(Stored(QStringLiteral("Channel0/VOffset")), QStringLiteral("0.000000"));
    EXPECT_EQ(Stored(QStringLiteral("Channel1/VOffset")), QStringLiteral("0.000000"));
}

TEST_F(ScopePanel, PanelOutlivingTheDisplay)
{
    delete page;   // display gone first
    page = nullptr;
    // Set without emitting ValueChanged. The value can reach the store only through the panel's
    // destructor, which runs after the display is gone.
    C<CSpineditctrl>(3037)->SetValue(0.3);
    delete panel;  // stores, without touching a display
    panel = nullptr;
    EXPECT_EQ(Stored(QStringLiteral("Channel0/VOffset")), QStringLiteral("0.300000"));
}

TEST_F(ScopePanel, WaveTypeMapping)
{
    // DrawTypeOf maps a wave-list index to a draw-type code, and WaveIndexOf maps it back; for
    // example, index 0 gives 2 and 2 gives index 0.
    const int expected[] = {2, 4, 1, 3, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(CWavrelCtl::DrawTypeOf(i), expected[i]);
        EXPECT_EQ(CWavrelCtl::WaveIndexOf(expected[i]), i);
    }
    Pick(3015, 1);
    stChannelPara six(0);
    six.dwMask = ChanMask::DrawType;
    // Code 6 is not in the mapping above, so no list entry matches it.
    six.byDrawType = 6;
    page->Display()->Core().SetChannel(six, false);
    panel->UpdateFromShow();
    EXPECT_EQ(C<CSEComboBox>(3015)->currentIndex(), 1) << "6 is no entry: selection stays";
}

TEST_F(ScopePanel, CaptureSelectionLocksChannelB)
{
    // Mix index 3 is chosen so that the later restore has a non-zero mix to bring back.
    Pick(3032, 3);
    panel->ApplyCaptureSelection(2);
    EXPECT_EQ(panel->CaptureSel(), 255) << "A & B seen first changes nothing";
    // Capturing channel A alone forces the mix list to index 0 and disables it together with the
    // listed controls, while 3005 stays enabled.
    panel->ApplyCaptureSelection(1);
    EXPECT_EQ(C<CSEComboBox>(3032)->currentIndex(), 0);
    EXPECT_FALSE(C<QWidget>(3032)->isEnabled());
    for (int id : {3007, 3008, 3046, 3045, 3016, 3044, 3043})
        EXPECT_FALSE(C<QWidget>(id)->isEnabled()) << id;
    EXPECT_TRUE(C<QWidget>(3005)->isEnabled());
    // Selecting two channels again restores mix 3, both in the list and in the core's show
    // parameters.
    panel->ApplyCaptureSelection(2);
    EXPECT_EQ(C<CSEComboBox>(3032)->currentIndex(), 3) << "the mix comes back";
    EXPECT_EQ(page->Display()->Core().Show().byMixType, 3);
    for (int id : {3032, 3007, 3044})
        EXPECT_TRUE(C<QWidget>(id)->isEnabled()) << id;
}

TEST_F(ScopePanel, GeneratorAfterABKeepsTheMix)
{
    Pick(3032, 3);
    panel->ApplyCaptureSelection(1);
    panel->ApplyCaptureSelection(2);   // back to 3
    Pick(3032, 2);                     // the user picks "A - B"
    panel->ApplyCaptureSelection(0);   // "Generator": no jump back to the saved mix
    EXPECT_EQ(C<CSEComboBox>(3032)->currentIndex(), 2);
    // The stored mix is the one the user picked last, not the one saved when channel B was locked.
    EXPECT_EQ(Stored(QStringLiteral("Oscilloscope/MixType")).toInt(), 2);
    EXPECT_EQ(page->Display()->Core().Show().byMixType, 2);
}

TEST_F(ScopePanel, LissajousMakesTheDisplaySquare)
{
    EXPECT_EQ(page->Display()->size(), QSize(600, 400));
    // Index 4 is the Lissajous entry, whose texts are checked in TextsInTheChosenLanguage. The
    // display takes the smaller side of the 600 x 400 page both ways, giving 400 x 400.
    Pick(3032, 4);
    EXPECT_EQ(page->Display()->size(), QSize(400, 400));
    // A 500 x 700 page gives a 500 x 500 display, the smaller side again.
    page->resize(500, 700);
    QApplication::processEvents();
    EXPECT_EQ(page->Display()->size(), QSize(500, 500));
    // Leaving the Lissajous mix returns the display to the full page size.
    Pick(3032, 0);
    EXPECT_EQ(page->Display()->size(), QSize(500, 700));
}

TEST_F(ScopePanel, PageVisibilityGatesFrames)
{
    auto f = MakeFrame(std::vector<int>(800, 1000), 1, 16);
    EXPECT_TRUE(page->Display()->Core().Enabled());
    // Hiding the page disables the core, and a disabled core refuses frames: Intake returns false.
    page->hide();
    EXPECT_FALSE(page->Display()->Core().Enabled());
    EXPECT_FALSE(page->Display()->Core().Intake(*f));
    // Showing the page again makes Intake accept frames with no SetEnabled call from the test.
    page->show();
    EXPECT_TRUE(page->Display()->Core().Intake(*f));
}

TEST_F(ScopePanel, TextsInTheChosenLanguage)
{
    SetLanguageFilePath(QStringLiteral(ZV_LANG_FILE));
    SetLanguageSection(QStringLiteral("Oscilloscope_Chs"));
    // RetextControls reloads the texts from the chosen language section; the next section's check
    // shows that the current selection survives a reload.
    panel->RetextControls();
    EXPECT_EQ(C<CSEComboBox>(3032)->itemText(4), QStringLiteral("李萨如图形"));
    EXPECT_EQ(C<CSEComboBox>(3015)->itemText(4), QStringLiteral("正弦插值和点"));
    EXPECT_EQ(C<CColorBtn>(3003)->text(), QStringLiteral("背景"));
    EXPECT_EQ(CColorBtn::CustomText(), QStringLiteral("自定义颜色..."));
    SetLanguageSection(QStringLiteral("Oscilloscope_Cht"));
    Pick(3015, 2);
    panel->RetextControls();
    EXPECT_EQ(C<CSEComboBox>(3015)->currentIndex(), 2) << "selection kept";
    EXPECT_EQ(C<CSEComboBox>(3032)->itemText(4), QStringLiteral("李沙育圖形"));
    SetLanguageSection(QStringLiteral("Oscilloscope_Eng"));
    panel->RetextControls();
    EXPECT_EQ(C<CSEComboBox>(3032)->itemText(4), QStringLiteral("Lissajous"));
    EXPECT_EQ(C<CColorBtn>(3003)->text(), QStringLiteral("Background"));
    EXPECT_EQ(C<CColorBtn>(3006)->text(), QStringLiteral("Point A"));
}

TEST_F(ScopePanel, DisplayPaintsTheTrace)
{
    page->Display()->Core().SetEnabled(true);
    stTriggerPara t;   // free running
    page->Display()->Core().ApplyTrigger(t, false);
    auto f = MakeFrame(std::vector<int>(4410, 16384), 1, 16);
    ASSERT_TRUE(page->Display()->Core().Intake(*f));
    // The worker draws and posts the repaint; wait for the trace to be shown.
    bool seen = false;
    // Polls up to 200 times with 20 ms pauses, about 4 s, because a worker draws the frame and it
    // appears only after the posted repaint.
    for (int i = 0; i < 200 && !seen; ++i) {
        QApplication::processEvents();
        const QImage shot = page->Display()->grab().toImage();
        // Mono frame: offset 0, f = 0.25 of the 372-row plot.
        const int row = static_cast<int>(0.25 * (400 - 28)) + 12;
        // The check needs exactly the trace colour at column 300, well inside the plot.
        seen = shot.pixel(300, row) == qRgb(255, 0, 0);
        if (!seen)
            QThread::msleep(20);
    }
    EXPECT_TRUE(seen);
}

// Capture on "A": after the A & B mix put B at -0.25, mono frames centre both
// traces; the spins follow what is drawn, and that is what is stored.
TEST_F(ScopePanel, OffsetSpinsShowTheOffsetsDrawnWithMonoFrames)
{
    Pick(3032, 0);   // "A & B": 0.25 and -0.25
    panel->ApplyCaptureSelection(1);
    // Confirms the A & B offset is in place first, so a later 0 can only come from the mono frame.
    ASSERT_EQ(C<CSpineditctrl>(3043)->GetValue(), -0.25);
    CScopeCore& core = page->Display()->Core();
    core.SetEnabled(true);
    auto f = MakeFrame(std::vector<int>(4410, 8000), 1, 16);
    ASSERT_TRUE(core.Intake(*f));
    // The worker draws the mono frame and posts the repaint, which brings the
    // spins in line: wait for that.
    for (int i = 0; i < 500 && C<CSpineditctrl>(3043)->GetValue() != 0.0; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    // After the mono frame, both the core offsets and the two spins read 0.
    EXPECT_EQ(Channel(0).dVOffset, 0.0);
    EXPECT_EQ(Channel(1).dVOffset, 0.0);
    EXPECT_EQ(C<CSpineditctrl>(3037)->GetValue(), 0.0);
    EXPECT_EQ(C<CSpineditctrl>(3043)->GetValue(), 0.0);
    // Deleting the panel stores the offset the spin now shows, 0.
    delete panel;
    panel = nullptr;
    EXPECT_EQ(Stored(QStringLiteral("Channel1/VOffset")), QStringLiteral("0.000000"));
}

int main(int argc, char** argv)
{
    QTemporaryDir config;
    g_config = &config;
    // Set before QApplication and before any store exists, so every settings file lands in the
    // temporary folder where StorePath looks.
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    // Uses the offscreen platform unless the caller chose one, so the widgets run without a
    // display server.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // The stores are released while QApplication and the temporary folder still exist; both are
    // destroyed only when main returns.
    g_stores.clear();
    return status;
}
