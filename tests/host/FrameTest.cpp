// The main window with real widgets (offscreen) and test plug-ins that record
// the calls they receive: selection, buttons, language switch, stored settings
// and the options dialog.
#include "ButtonST.h"
#include "CorvantaApp.h"
#include "ParamStore.h"
#include "MainFrame.h"
#include "ModuleHelper.h"
#include "Observer.h"
#include "OptionDlg.h"
#include "ParamMessages.h"
#include "ProfileApp.h"
#include "Spineditctrl.h"
#include "TextTable.h"
#include "HostTestMain.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Drives the main window offscreen against test plug-ins copied into a fresh temporary directory
// for each test. It checks selection, button drawing, the stored instrument and window geometry,
// strip layout, language switching, the options dialog, menu prompts and the start-up checks.
// SetUp points ZV_TEST_LOG at that directory and clears the ZV_TEST_NO_* variables. A test then
// sets the variables it needs and calls Load, which builds the module helper and the frame. Calls
// reads and deletes the shared log, and TearDown destroys the frame before the modules and
// restores the language section.
class FrameTest : public ::testing::Test {
protected:
    // Makes this fixture's store the profile owner, so frame and dialog settings go to it. It also
    // saves the current language section so TearDown can put it back.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path().toStdString() + "/";
        // Every test plug-in appends its calls to this one file inside the temporary directory.
        setenv("ZV_TEST_LOG", (dir + "calls.log").c_str(), 1);
        // Variables left by an earlier test would otherwise strip widgets from plug-ins in this
        // one.
        for (const char* v : {"ZV_TEST_NO_button", "ZV_TEST_NO_top", "ZV_TEST_NO_page", "ZV_TEST_NO_ctl"})
            unsetenv(v);
        SetProfileOwner(&store);
        language = CurrentLanguageSection();
        // Each test starts on the first instrument, whatever an earlier one showed.
        store.WriteProfileString(QStringLiteral("Zentavia"), QStringLiteral("Instrument"), QString());
    }
    void TearDown() override
    {
        // The frame was built with modules.get(), so it is destroyed first, while the helper it
        // was given still exists.
        frame.reset();
        modules.reset();
        unsetenv("ZV_TEST_LOG");
        SetLanguageSection(language);   // a switch in one test must not carry into the next
    }
    // Copies the named built plug-ins into the temporary directory and loads every plug-in found
    // there. It then shows the frame at 800x600, and SelectInstrument(nullptr) picks the start-up
    // instrument. An empty list loads whatever the test has already copied in.
    void Load(std::initializer_list<const char*> files)
    {
        for (const char* f : files)
            fs::copy_file(fs::path(ZV_TEST_PLUGIN_DIR) / f, dir + f);
        modules = std::make_unique<CDllHelper>(dir);
        frame = std::make_unique<CMainFrame>(modules.get(), &hub, &store);
        frame->InitialUpdate();
        frame->resize(800, 600);
        frame->show();
        frame->SelectInstrument(nullptr);
    }
    // Indexes the modules as the helper lists them; at() throws on an index past the end instead
    // of reading out of range.
    stMMDll* Module(int i) { return modules->Modules().at(i); }
    // Returns the log's lines and then deletes the file, so each call sees only the calls made
    // since the previous one. A missing file yields an empty list.
    std::vector<std::string> Calls()
    {
        std::ifstream in(dir + "calls.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::remove((dir + "calls.log").c_str());
        return lines;
    }

    QTemporaryDir tmp;
    std::string dir;
    QString language;
    // The store's name is the text after " -- " in the window titles the selection test expects.
    CSettingsProfile store{QStringLiteral("Halvercorn Zentavia")};
    CDataControl hub;
    std::unique_ptr<CModuleHelper> modules;
    std::unique_ptr<CMainFrame> frame;
};

using Lines = std::vector<std::string>;

// With alpha's button suppressed, alpha takes no slot. So alpha and beta are both asked with the
// first identifier and top 10, and gamma gets the next identifier. Gamma's top is 64 because 10,
// plus beta's 44-pixel height, plus a 10-pixel gap, gives 64.
TEST_F(FrameTest, APluginWithoutAButtonTakesNoPositionOrIdentifier)
{
    setenv("ZV_TEST_NO_button", "alpha", 1);
    Load({"AlphaPlugin.so", "betaPLUGIN.so", "GammaPlugin.so"});
    const Lines calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "alpha MMGetButton id=1200 top=10"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "beta MMGetButton id=1200 top=10"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "gamma MMGetButton id=1201 top=64"), calls.end());
    EXPECT_EQ(Module(1)->pButton->geometry(), QRect(10, 10, 45, 44));
    EXPECT_EQ(Module(2)->pButton->geometry(), QRect(10, 64, 45, 44));
    EXPECT_EQ(frame->ButtonCount(), 2);
    // The first plug-in with a button is selected.
    EXPECT_EQ(Module(1)->nSelected, 1);
    // The button's own selected flag must agree with the module's.
    EXPECT_EQ(Module(1)->pButton->m_nSelected, 1);
    EXPECT_EQ(Module(2)->pButton->m_nSelected, 0);
}

// alpha stands for the capturer: no button, but the only top panel.
TEST_F(FrameTest, SelectionShowsTheSelectedWindowsAndFillsMissingKinds)
{
    // alpha offers only a top panel; beta and gamma offer a button, a page and a control panel,
    // but no top panel.
    setenv("ZV_TEST_NO_button", "alpha", 1);
    setenv("ZV_TEST_NO_top", "beta,gamma", 1);
    setenv("ZV_TEST_NO_page", "alpha", 1);
    setenv("ZV_TEST_NO_ctl", "alpha", 1);
    Load({"AlphaPlugin.so", "betaPLUGIN.so", "GammaPlugin.so"});
    stMMDll *alpha = Module(0), *beta = Module(1), *gamma = Module(2);

    // Each step names the button to click, the module whose page and control panel must show, and
    // the module whose page and panel must hide.
    struct Step { CButtonST* click; stMMDll* shown; stMMDll* hidden; };
    const Step steps[] = {
        {gamma->pButton, gamma, beta},
        {gamma->pButton, gamma, beta},   // clicking the selected one again changes nothing
        {beta->pButton, beta, gamma},
    };
    for (const Step& s : steps) {
        // Invokes the button's stored click callback directly instead of sending a mouse event.
        s.click->m_pfnClick(s.click);
        EXPECT_TRUE(s.shown->pPage->isVisible());
        EXPECT_TRUE(s.shown->pCtlPanel->isVisible());
        EXPECT_FALSE(s.hidden->pPage->isVisible());
        EXPECT_FALSE(s.hidden->pCtlPanel->isVisible());
        EXPECT_TRUE(alpha->pTopPanel->isVisible()) << "the only top panel stays up";
        EXPECT_EQ(s.shown->nSelected, 1);
        EXPECT_EQ(s.hidden->nSelected, 0);
        // The title is the selected plug-in's name, then " -- ", then the store's name.
        EXPECT_EQ(frame->windowTitle().toStdString(),
                  s.shown == beta ? "beta -- Halvercorn Zentavia" : "gamma -- Halvercorn Zentavia");
    }
    // Pages follow the instrument view, hidden ones too.
    frame->resize(900, 700);
    // Layout after a resize runs through the event loop, so sizes are compared only after pending
    // events are processed.
    QApplication::processEvents();
    EXPECT_EQ(gamma->pPage->size(), frame->InstrumentView()->size());
    EXPECT_EQ(beta->pPage->size(), frame->InstrumentView()->size());
}

// Each button keeps the column's pixels beneath it for its drawing. The first
// instrument is selected when they are taken: its pressed look must not become
// its background, or it would look selected for ever after.
TEST_F(FrameTest, AButtonNoLongerSelectedLooksUnpressed)
{
    Load({"betaPLUGIN.so", "GammaPlugin.so"});
    stMMDll *beta = Module(0), *gamma = Module(1);
    // Load has selected the first instrument, beta, so beta looked pressed when the button
    // backgrounds were captured.
    ASSERT_EQ(beta->pButton->m_nSelected, 1);
    gamma->pButton->m_pfnClick(gamma->pButton);
    ASSERT_EQ(beta->pButton->m_nSelected, 0);
    // At the sample point, an unpressed button should show the column's window colour.
    const QColor column = frame->ButtonColumn()->palette().color(QPalette::Window);
    for (stMMDll* m : {beta, gamma}) {
        const QImage face = m->pButton->grab().toImage();
        const bool selected = m == gamma;
        // A point inside the frame that no picture or caption covers.
        EXPECT_EQ(face.pixelColor(2, face.height() / 2) == column, !selected)
            << (selected ? "gamma" : "beta") << ": " << face.pixelColor(2, face.height() / 2).name().toStdString();
    }
}

// The instrument shown when the window closes is shown at the next start; one
// whose plug-in is gone leaves the first one shown.
TEST_F(FrameTest, TheLastInstrumentShownIsShownAtTheNextStart)
{
    Load({"betaPLUGIN.so", "GammaPlugin.so"});
    // Selecting gamma is what makes gamma the instrument stored when the frame is destroyed below.
    Module(1)->pButton->m_pfnClick(Module(1)->pButton);
    ASSERT_EQ(Module(1)->nSelected, 1);
    // Tears down in the same order as TearDown, then rebuilds as Load does, but without copying
    // the plug-ins, which are already in the directory.
    frame.reset();
    modules.reset();
    modules = std::make_unique<CDllHelper>(dir);
    frame = std::make_unique<CMainFrame>(modules.get(), &hub, &store);
    frame->InitialUpdate();
    frame->show();
    // Selecting with nullptr picks the stored instrument, here gamma.
    frame->SelectInstrument(nullptr);
    EXPECT_EQ(Module(1)->nSelected, 1) << "gamma again";
    EXPECT_EQ(Module(0)->nSelected, 0);
    EXPECT_EQ(Module(1)->pButton->m_nSelected, 1);
    // Gone: the first instrument.
    store.WriteProfileString(QStringLiteral("Zentavia"), QStringLiteral("Instrument"), QStringLiteral("DeltaPlugin.so"));
    // DeltaPlugin.so was never loaded, so selection falls back to module 0.
    frame->SelectInstrument(nullptr);
    EXPECT_EQ(Module(0)->nSelected, 1);
}

TEST_F(FrameTest, PanesKeepTheirStripsAtTheSmallestSize)
{
    Load({"AlphaPlugin.so"});
    // At the minimum size of 640x380, each strip keeps its fixed height or width.
    frame->resize(640, 380);
    QApplication::processEvents();
    EXPECT_EQ(frame->TopStrip()->height(), ZV_TOP_STRIP_HEIGHT);
    EXPECT_EQ(frame->BottomStrip()->height(), ZV_BOTTOM_STRIP_HEIGHT);
    EXPECT_EQ(frame->ButtonColumn()->width(), ZV_BUTTON_COLUMN_WIDTH);
    frame->resize(200, 100);   // below the minimum
    QApplication::processEvents();
    // Both dimensions must stay at or above the 640x380 minimum despite the smaller request.
    EXPECT_GE(frame->width(), 640);
    EXPECT_GE(frame->height(), 380);
}

// A control panel that lays itself out for its width (the analyzer's, the
// scope's) gets the strip's width and a strip as tall as it needs, at least the
// standard strip. The real plug-ins, loaded with dlopen.
TEST_F(FrameTest, BottomStripGrowsToTheShownPanelsNeed)
{
    // These plug-ins come from the build's output directory, not the test plug-ins, so they are
    // copied in before Load({}) loads the directory.
    for (const char* f : {"WavrelPlugin.so", "LumetraPlugin.so"})
        fs::copy_file(fs::path(ZV_OUT_PLUGIN_DIR) / f, dir + f);
    Load({});
    stMMDll *scope = nullptr, *analyzer = nullptr;
    // A module with both a control panel and a button counts as the analyzer when its path
    // contains Lumetra, and as the scope otherwise.
    for (stMMDll* m : modules->Modules())
        if (m->pCtlPanel && m->pButton)
            (m->strPath.find("Lumetra") != std::string::npos ? analyzer : scope) = m;
    ASSERT_TRUE(scope && analyzer);
    // Two widths are checked so the strip height is shown to follow heightForWidth as the width
    // changes.
    for (int width : {960, 640}) {
        SCOPED_TRACE(width);
        frame->resize(width, 600);
        frame->SelectInstrument(scope->pButton);
        QApplication::processEvents();
        ASSERT_TRUE(scope->pCtlPanel->hasHeightForWidth());
        const int scopeStrip = frame->BottomStrip()->height();
        // The scope's strip must be the larger of the standard height and what its panel asks for
        // at the frame's width.
        EXPECT_EQ(scopeStrip, std::max(ZV_BOTTOM_STRIP_HEIGHT, scope->pCtlPanel->heightForWidth(width)));
        EXPECT_TRUE(frame->BottomStrip()->rect().contains(scope->pCtlPanel->geometry()));
        const int viewWithScope = frame->InstrumentView()->height();

        frame->SelectInstrument(analyzer->pButton);
        QApplication::processEvents();
        QWidget* panel = analyzer->pCtlPanel;
        const int stripWidth = frame->BottomStrip()->width();
        EXPECT_EQ(panel->width(), stripWidth);
        // The analyzer's panel is sized from the strip's width, and the strip is exactly as tall
        // as the panel asks, which must exceed the standard height.
        EXPECT_EQ(frame->BottomStrip()->height(), panel->heightForWidth(stripWidth));
        EXPECT_GT(frame->BottomStrip()->height(), ZV_BOTTOM_STRIP_HEIGHT);
        EXPECT_TRUE(frame->BottomStrip()->rect().contains(panel->geometry()));
        // Whatever extra height the analyzer's strip takes must come out of the instrument view,
        // pixel for pixel.
        EXPECT_EQ(frame->InstrumentView()->height(),
                  viewWithScope - (frame->BottomStrip()->height() - scopeStrip))
            << "the view gives the strip its room";
    }
}

TEST_F(FrameTest, LanguageSwitchTellsEveryPluginAndChecksTheItem)
{
    setenv("ZV_TEST_NO_button", "alpha", 1);
    Load({"AlphaPlugin.so", "betaPLUGIN.so"});
    // Discards the calls made while loading.
    Calls();
    frame->SwitchLanguage(LanguageById(2));
    // Every plug-in gets MMSetInfo with the new language. Only beta, the one with a button, is
    // asked for MMGetInfo again, and its tooltip then shows the name it returned.
    EXPECT_EQ(Calls(), (Lines{"alpha MMSetInfo Chs", "beta MMSetInfo Chs", "beta MMGetInfo"}));
    EXPECT_EQ(frame->CheckedLanguage(), 2);
    EXPECT_EQ(Module(1)->pButton->toolTip(), QStringLiteral("beta"));
    frame->SwitchLanguage(LanguageById(4));
    EXPECT_EQ(frame->CheckedLanguage(), 4);
    // Reads and deletes the log lines written by the second switch.
    Calls();
}

TEST_F(FrameTest, DestroyingTheFrameStoresPositionAndLanguage)
{
    Load({"AlphaPlugin.so"});
    frame->SwitchLanguage(LanguageById(4));
    frame->move(30, 40);
    frame->resize(700, 500);
    QApplication::processEvents();
    // Position and language are expected to be written when the frame is destroyed, so the file is
    // read only after the reset.
    frame.reset();
    // A separate QSettings on the store's file checks what was actually written there.
    QSettings check(store.FileName(), QSettings::NativeFormat);
    EXPECT_EQ(check.value("Zentavia/Language").toInt(), 4);
    EXPECT_GT(check.value("Zentavia/MainWndWidth").toInt(), 0);
    EXPECT_GT(check.value("Zentavia/MainWndHeight").toInt(), 0);
    EXPECT_TRUE(check.contains("Zentavia/MainWndLeft"));
}

TEST_F(FrameTest, DamagedStoredPositionsLeaveTheWindowOnScreen)
{
    // The cases are a non-numeric left edge, a position off the top-left, a position far off the
    // bottom-right, and a size far larger than any screen.
    struct Case { const char* left; const char* top; const char* width; const char* height; };
    const Case cases[] = {
        {"abc", "10", "800", "600"},
        {"-500", "-500", "800", "600"},
        {"100000", "100000", "800", "600"},
        {"10", "10", "99999999", "99999999"},
    };
    Load({"AlphaPlugin.so"});
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        store.WriteProfileString("Zentavia", "MainWndLeft", c.left);
        store.WriteProfileString("Zentavia", "MainWndTop", c.top);
        store.WriteProfileString("Zentavia", "MainWndWidth", c.width);
        store.WriteProfileString("Zentavia", "MainWndHeight", c.height);
        // Each case starts from an on-screen rectangle, so the checks see only what
        // RestorePosition did with the damaged values.
        frame->move(50, 50);
        frame->resize(700, 500);
        frame->RestorePosition();
        EXPECT_TRUE(screen.intersects(frame->geometry()));
        // The width may not exceed the screen, unless the screen is narrower than the 640 minimum,
        // in which case the minimum wins.
        EXPECT_LE(frame->width(), std::max(640, screen.width()));
    }
}

// A rectangle stored at scale 1 is larger than the screen at scale 2: the
// window is fitted inside the screen's available area, and a session that
// leaves it so stores the rectangle it read, not the fitted one. A maximised
// window opens maximised and keeps its normal rectangle.
TEST_F(FrameTest, RestoredGeometryFitsTheScreenAndKeepsTheStoredSize)
{
    Load({"AlphaPlugin.so"});
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // On a 1920x1080 available area at origin 0,0, the first case stores left 640, top 360 and
    // size 3836x2134. The restored window must still lie wholly inside the screen.
    struct Case {
        int left, top, width, height;
        bool maximised;
        const char* why;
    } cases[] = {
        {screen.left() + screen.width() / 3, screen.top() + screen.height() / 3, 2 * screen.width() - 4,
         2 * screen.height() - 26, false, "twice the screen, placed a third in"},
        {screen.left() + screen.width() / 2, screen.top() + screen.height() / 2, std::max(700, screen.width() / 2 + 100),
         std::max(500, screen.height() / 2 + 50), false, "fits, but hangs over the corner"},
        {screen.left() + 10, screen.top() + 10, 2 * screen.width(), 2 * screen.height(), true, "maximised"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Every case destroys the frame at its end to read what was stored, so the next case
        // rebuilds it from the plug-in already in the directory.
        if (!frame)
            Load({});
        store.WriteProfileInt("Zentavia", "MainWndLeft", c.left);
        store.WriteProfileInt("Zentavia", "MainWndTop", c.top);
        store.WriteProfileInt("Zentavia", "MainWndWidth", c.width);
        store.WriteProfileInt("Zentavia", "MainWndHeight", c.height);
        store.WriteProfileInt("Zentavia", "MainWndMaximized", c.maximised ? 1 : 0);
        // Clearing the state first means a maximised result can only come from RestorePosition
        // reading the stored flag.
        frame->setWindowState(Qt::WindowNoState);
        frame->RestorePosition();
        QApplication::processEvents();
        EXPECT_EQ((frame->windowState() & Qt::WindowMaximized) != 0, c.maximised);
        // For a maximised window, the rectangle checked is its normal geometry. Otherwise the
        // frame geometry, decoration included, is checked.
        const QRect normal = c.maximised ? frame->normalGeometry() : frame->frameGeometry();
        EXPECT_TRUE(screen.contains(normal)) << normal.x() << "," << normal.y() << " " << normal.width()
                                             << "x" << normal.height();
        frame.reset();
        QSettings check(store.FileName(), QSettings::NativeFormat);
        // Nothing moved the window after the restore, so the stored values must still be the ones
        // written at the start of the case, not the fitted rectangle.
        EXPECT_EQ(check.value("Zentavia/MainWndWidth").toInt(), c.width) << "the stored size is kept";
        EXPECT_EQ(check.value("Zentavia/MainWndHeight").toInt(), c.height);
        EXPECT_EQ(check.value("Zentavia/MainWndLeft").toInt(), c.left);
        EXPECT_EQ(check.value("Zentavia/MainWndTop").toInt(), c.top);
        EXPECT_EQ(check.value("Zentavia/MainWndMaximized").toInt(), c.maximised ? 1 : 0);
    }
    // Resets the maximised flag left by the last case.
    store.WriteProfileInt("Zentavia", "MainWndMaximized", 0);
}

// Records parameter messages that reach the hub.
struct MessageLog : CAObserver {
    void Update(void* p) override
    {
        // Every message begins with this header, so the class and kind are read from it before the
        // pointer is cast to the matching record. Messages of any other class are ignored.
        const auto* h = static_cast<const stMsgHeader*>(p);
        if (h->byClass != ZV_MSG_PARAMETER)
            return;
        if (h->byKind == ZV_KIND_SCOPE) {
            const auto* s = static_cast<const stShowPara*>(p);
            scopeMask = s->dwMask;
            scopeCalibration = s->dCalibration;
        } else if (h->byKind == ZV_KIND_GENERATOR) {
            genMask = static_cast<const stGeneratorPara*>(p)->dwMask;
        } else if (h->byKind == ZV_KIND_SYSTEM) {
            const auto* c = static_cast<const stSystemCmd*>(p);
            systemFlags = c->dwFlags;
            systemCommand = c->byCommand;
        }
    }
    // The starting values differ from what the tests expect to receive, so an unchanged field
    // shows that no message of that kind arrived; systemCommand -1 means no system command was
    // seen.
    std::uint32_t scopeMask = 0, genMask = 0, systemFlags = 99;
    int systemCommand = -1;
    double scopeCalibration = 0;
};

TEST_F(FrameTest, OptionDialogWritesPercentFTextAndSendsTheMaskedRecord)
{
    MessageLog log;
    log.AttachTo(&hub);
    COptionDlg dlg(nullptr, &hub);
    // Each calibration setter both sends a record to the hub and writes the stored value; the
    // checks below look at both.
    dlg.OnScopeCalibration(12.345);
    EXPECT_EQ(log.scopeMask, 64u);
    EXPECT_DOUBLE_EQ(log.scopeCalibration, 12.345);
    dlg.OnGeneratorCalibration(-3.5);
    EXPECT_EQ(log.genMask, 512u);
    QSettings check(store.FileName(), QSettings::NativeFormat);
    // Values are stored as text with six decimals, the form printf's %f gives.
    EXPECT_EQ(check.value("Oscilloscope/Calibration").toString(), "12.345000");
    EXPECT_EQ(check.value("SignalGenerator/Calibration").toString(), "-3.500000");
    // Only the calibration key is written.
    EXPECT_FALSE(check.contains("Oscilloscope/Zoom"));
    EXPECT_FALSE(check.contains("SignalGenerator/SampleRate"));

    // A new dialog loads the stored values.
    COptionDlg again(nullptr, &hub);
    // A second dialog must load the values from the stored text, not from the first dialog.
    EXPECT_DOUBLE_EQ(again.ScopeCalibration()->GetValue(), 12.345);
    EXPECT_DOUBLE_EQ(again.GeneratorCalibration()->GetValue(), -3.5);
    log.AttachTo(nullptr);
}

TEST_F(FrameTest, ResetAsksAndSendsTheSystemCommand)
{
    MessageLog log;
    log.AttachTo(&hub);
    COptionDlg dlg(nullptr, &hub);
    // No is answered first, so that any command wrongly sent on No would be seen before Yes
    // overwrites it.
    for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        // The zero-delay timer fires inside the modal box's event loop, after OnReset has opened
        // the box, and clicks the chosen answer.
        QTimer::singleShot(0, [answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            box->button(answer)->click();
        });
        dlg.OnReset();
        if (answer == QMessageBox::No) {
            EXPECT_EQ(log.systemCommand, -1) << "No sends nothing";
        }
    }
    EXPECT_EQ(log.systemFlags, 1u);
    EXPECT_EQ(log.systemCommand, 0);
    log.AttachTo(nullptr);
}

TEST_F(FrameTest, ReturnInTheOptionDialogMovesTheFocusToClose)
{
    COptionDlg dlg(nullptr, &hub);
    dlg.show();
    // Return must not close the dialog; it only moves the focus to the close button.
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.focusWidget(), dlg.CloseButton());
}

TEST_F(FrameTest, MenuPromptsGoToTheStatusBarAndTheIdleTextComesBack)
{
    Load({"AlphaPlugin.so"});
    // The menu and action are picked by position: the third menu-bar entry and its second action.
    QMenu* tools = frame->menuBar()->actions().at(2)->menu();
    QAction* record = tools->actions().at(1);
    EXPECT_EQ(record->text(), QStringLiteral("Record Volume..."));
    record->showStatusText(frame.get());
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("ID_RECVOL"))
        << "without a language file the prompt key itself shows";
    // An empty status-tip event is the one Qt sends when the pointer leaves a menu item, and it
    // must clear the message.
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(frame.get(), &leave);
    EXPECT_TRUE(frame->statusBar()->currentMessage().isEmpty());
    // The idle text stands in the message pane whenever no prompt is shown.
    const auto labels = frame->statusBar()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == QString::fromLatin1(ZV_IDLE_KEY) && l->isVisible();
    }));
}

TEST(HostSettings, MaskedReadKeepsValuesOfMissingKeysAndChannelsSelectKeys)
{
    QTemporaryDir tmp;
    // Making the store the profile owner sends the free Write and Read functions below to its
    // file.
    CSettingsProfile store(QStringLiteral("HostSettingsTest"));
    SetProfileOwner(&store);
    stGeneratorPara write;
    write.nFrequency[0] = 440;
    write.nFrequency[1] = 880;
    write.dwMask = GenMask::Frequency | GenMask::Calibration;
    write.dCalibration = 1.25;
    WriteGeneratorPara(write, 1);   // channel 1: "Frequency2" only
    QSettings check(store.FileName(), QSettings::NativeFormat);
    EXPECT_EQ(check.value("SignalGenerator/Frequency2").toInt(), 880);
    EXPECT_FALSE(check.contains("SignalGenerator/Frequency1"));
    EXPECT_EQ(check.value("SignalGenerator/Calibration").toString(), "1.250000");

    stGeneratorPara read;
    // Only frequency is in the read mask, so calibration keeps its initial value even though 1.25
    // is stored.
    read.dwMask = GenMask::Frequency;
    read.nFrequency[0] = 7;   // missing key: keeps its value
    // Channel 0 reads Frequency1, which was never written.
    ReadGeneratorPara(read, 0);
    EXPECT_EQ(read.nFrequency[0], 7);
    ReadGeneratorPara(read, 1);
    EXPECT_EQ(read.nFrequency[1], 880);
    EXPECT_DOUBLE_EQ(read.dCalibration, 0.0) << "not in the mask";
}

// The start-up's device check and instrument check, in process: an ALSA
// configuration whose only device is missing, and no plug-ins beside this program.
// Each box is answered by a timer that notes which box it was.
struct StartupAnswers {
    // Arms the first poll in the constructor, so the timer is already running when InitInstance
    // opens a box.
    explicit StartupAnswers(QMessageBox::StandardButton deviceAnswer) : answer(deviceAnswer) { Arm(); }
    void Arm()
    {
        // The timer dies with this object, so it never answers for a later one.
        QTimer::singleShot(20, &guard, [this] {
            // Polls every 20 ms for a modal box and gives up after 500 empty polls, about ten
            // seconds. Each answered box re-arms the poll for the next one.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                if (++idle < 500)
                    Arm();
                return;
            }
            seen.push_back(box->objectName().toStdString());
            // Only the device box gets the chosen answer; every other box is accepted with Ok.
            box->button(box->objectName() == "IDLNG_NO_AUDIO_DEVICE" ? answer : QMessageBox::Ok)->click();
            Arm();
        });
    }
    QMessageBox::StandardButton answer;
    std::vector<std::string> seen;
    int idle = 0;
    QObject guard;
};

TEST(Startup, NoAudioDeviceYesQuitsNoCarriesOn)
{
    QTemporaryDir alsa;
    const std::string conf = alsa.path().toStdString() + "/asound.conf";
    // A default PCM on a card that does not exist: PortAudio sees no device.
    std::ofstream(conf) << "pcm.!default { type hw card 29 }\n";
    // ALSA reads its configuration from this variable, so the missing card is the only device it
    // offers during this test.
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    {
        CCorvantaApp app;
        StartupAnswers answers(QMessageBox::Yes);
        // A false result means the start-up stopped after the device box and showed no further
        // box.
        EXPECT_FALSE(app.InitInstance()) << "Yes quits";
        EXPECT_EQ(answers.seen, (Lines{"IDLNG_NO_AUDIO_DEVICE"}));
        app.CloseMainWindow();
        app.ExitInstance();
    }
    {
        CCorvantaApp app;
        StartupAnswers answers(QMessageBox::No);
        EXPECT_TRUE(app.InitInstance()) << "No carries on";
        // Without any plug-in offering a button the start-up warns, and runs on.
        EXPECT_EQ(answers.seen, (Lines{"IDLNG_NO_AUDIO_DEVICE", "IDLNG_ALL_UNAVAILABLE"}));
        // After No, start-up also shows the warning that no plug-in is available and then goes on
        // to show the main window.
        EXPECT_TRUE(app.MainFrame()->isVisible());
        app.CloseMainWindow();
        app.ExitInstance();
    }
    // Removed so that later tests see the usual audio configuration.
    unsetenv("ALSA_CONFIG_PATH");
}

} // namespace

int main(int argc, char** argv)
{
    // Hands all tests in this file to the shared offscreen runner.
    return zvtest::RunOffscreenTests(argc, argv, true, false);
}
