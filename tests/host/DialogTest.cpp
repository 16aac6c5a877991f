// The host with the shipped language file and help documents beside this
// program (real widgets, offscreen): help beside the options dialog, prompts of
// the dialog's controls in the main window's status bar, Qt's own texts in the
// chosen language, the idle text, and the splash fading in and out at start-up.
#include "CorvantaApp.h"
#include "HelpLauncher.h"
#include "HostText.h"
#include "MainFrame.h"
#include "ModuleHelper.h"
#include "Observer.h"
#include "OptionDlg.h"
#include "ProfileApp.h"
#include "TextTable.h"
#include "HostTestMain.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace fs = std::filesystem;

// gtest picks this overload when a failed assertion prints a QString, so the message shows the
// text itself.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << text.toStdString();
}

namespace {

// Counts key and button presses by the window that receives them.
struct InputCounter : QObject {
    // Every event passes through, because false is always returned, so the filter only watches.
    // Presses are credited to the top-level window, so a click on any child of the help viewer
    // counts for the viewer.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter is installed on the whole application and also sees events of non-widget
        // objects such as QWindow, so the widget check has to come before the static_cast.
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) &&
            watched->isWidgetType())
            ++counts[static_cast<QWidget*>(watched)->window()];
        return false;
    }
    // A window that got no press is absent, and operator[] then reads it as 0, which the
    // main-frame check relies on.
    std::map<QWidget*, int> counts;
};

// Runs body inside the nested loop of the next modal window, then closes it.
void WhenModal(std::function<void(QWidget*)> body)
{
    // The caller opens its modal right after this call, so the 50 ms timer fires inside that
    // modal's nested event loop. If no modal is up by then, body is skipped and nothing gets
    // closed.
    QTimer::singleShot(50, [body] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal)
            body(modal);
        // Closing whatever modal is still active ends the nested loop, so the caller's blocking
        // call (OpenOptions, OnReset, InitInstance) can return.
        if (QWidget* still = QApplication::activeModalWidget())
            still->close();
    });
}

// Each test gets a fresh main frame in language 1, shown and exposed, over a temporary folder that
// holds only AlphaPlugin.so.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        SetProfileOwner(&store);
        const std::string dir = tmp.path().toStdString() + "/";
        fs::copy_file(fs::path(ZV_TEST_PLUGIN_DIR) / "AlphaPlugin.so", dir + "AlphaPlugin.so");
        modules = std::make_unique<CDllHelper>(dir);
        frame = std::make_unique<CMainFrame>(modules.get(), &hub, &store);
        frame->InitialUpdate();
        frame->resize(800, 600);
        frame->show();
        frame->SelectInstrument(nullptr);
        frame->SwitchLanguage(LanguageById(1));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override
    {
        // The frame is destroyed before the modules because it was built with modules.get() and
        // holds that pointer. Qt's texts are put back to "Eng" so a test that switched language
        // does not change the next one.
        CloseHelpViewer();
        frame.reset();
        modules.reset();
        InstallQtTranslations(QStringLiteral("Eng"));
    }
    void OpenOptions() { frame->findChild<QAction*>(QStringLiteral("32790"))->trigger(); }

    QTemporaryDir tmp;
    CSettingsProfile store{QStringLiteral("Halvercorn Zentavia")};
    CDataControl hub;
    std::unique_ptr<CModuleHelper> modules;
    std::unique_ptr<CMainFrame> frame;
};

// Input goes through window handles, so Qt's modal blocking applies. The viewer must get at least
// the one key and one click sent to it, and the main frame must get none.
TEST_F(DialogTest, HelpTakesInputBesideTheOptionsDialog)
{
    bool ran = false;
    InputCounter counter;
    QTextBrowser* viewer = nullptr;
    WhenModal([&](QWidget* modal) {
        ran = modal->objectName() == QLatin1String("COptionDlg");
        modal->findChild<QPushButton*>(QStringLiteral("1038"))->click();   // Help
        viewer = HelpViewer();
        if (!viewer || !QTest::qWaitForWindowExposed(viewer))
            return;
        qApp->installEventFilter(&counter);
        // Through the window system, where a blocked window drops its input.
        QTest::keyClick(viewer->windowHandle(), Qt::Key_Down);
        QTest::mouseClick(viewer->windowHandle(), Qt::LeftButton, {}, QPoint(40, 40));
        QTest::keyClick(frame->windowHandle(), Qt::Key_A);
        QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {}, QPoint(300, 300));
        qApp->removeEventFilter(&counter);
    });
    OpenOptions();
    // ran stays false both when no modal came up within 50 ms and when the modal was some other
    // dialog.
    ASSERT_TRUE(ran) << "the options dialog was not the modal window";
    ASSERT_NE(viewer, nullptr) << "no help window";
    EXPECT_GE(counter.counts[viewer], 2) << "the help window took no input";
    EXPECT_EQ(counter.counts[frame.get()], 0) << "the dialog still holds the main window";
}

// The mouse first goes to a corner of the dialog and then over the control, so the control really
// sees the pointer enter. It then moves to a point near the bottom middle to leave the control.
TEST_F(DialogTest, PromptOfADialogControlShowsInTheMainStatusBar)
{
    frame->SwitchLanguage(LanguageById(2));
    QString over, away;
    WhenModal([&](QWidget* modal) {
        auto* spin = modal->findChild<QWidget*>(QStringLiteral("1041"));
        if (!spin || !QTest::qWaitForWindowExposed(modal))
            return;
        QTest::mouseMove(modal->windowHandle(), QPoint(2, 2));
        // mouseMove on a window handle takes window-relative points, so the control's centre is
        // mapped into the dialog's coordinates.
        QTest::mouseMove(modal->windowHandle(), spin->mapTo(modal, spin->rect().center()));
        QApplication::processEvents();
        over = frame->statusBar()->currentMessage();
        QTest::mouseMove(modal->windowHandle(), QPoint(modal->width() / 2, modal->height() - 60));
        QApplication::processEvents();
        away = frame->statusBar()->currentMessage();
    });
    OpenOptions();
    EXPECT_EQ(over, QStringLiteral("示波器校准"));
    // An empty current message means the status bar cleared the prompt.
    EXPECT_EQ(away, QString()) << "leaving the field brings back the idle text";
}

TEST_F(DialogTest, IdleTextInEveryLanguage)
{
    auto* idle = frame->statusBar()->findChild<QLabel*>(QStringLiteral("IdleText"));
    ASSERT_NE(idle, nullptr);
    // The list ends on language 1 again, which checks that switching back works.
    const std::pair<int, const char*> cases[] = {{1, "Ready"}, {2, "就绪"}, {4, "就緒"}, {1, "Ready"}};
    for (const auto& [id, text] : cases) {
        frame->SwitchLanguage(LanguageById(id));
        EXPECT_EQ(idle->text(), QString::fromUtf8(text)) << id;
    }
}

// These are the texts Qt itself supplies for each language id. yes and no are read from a message
// box, while ok and cancel come from QColorDialog's button box.
struct QtTexts {
    int language;
    const char* yes;
    const char* no;
    const char* ok;
    const char* cancel;
};
const QtTexts kQtTexts[] = {
    {2, "是(&Y)", "否(&N)", "确定", "取消"},
    {4, "是(&Y)", "否(&N)", "確定", "取消"},
    {1, "&Yes", "&No", "OK", "Cancel"},
};

TEST_F(DialogTest, ResetQuestionAndColourDialogSpeakTheChosenLanguage)
{
    for (const QtTexts& c : kQtTexts) {
        SCOPED_TRACE(c.language);
        frame->SwitchLanguage(LanguageById(c.language));
        COptionDlg dlg(frame.get(), &hub);
        QString yes, no;
        WhenModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                yes = box->button(QMessageBox::Yes)->text();
                no = box->button(QMessageBox::No)->text();
                box->button(QMessageBox::No)->click();
            }
        });
        // OnReset blocks in its question box until WhenModal reads the buttons and answers No.
        dlg.OnReset();
        EXPECT_EQ(yes, QString::fromUtf8(c.yes));
        EXPECT_EQ(no, QString::fromUtf8(c.no));

        // The colour dialog is built after the language switch and is never shown, so its button
        // texts come straight from the translations installed at that moment.
        QColorDialog colours;
        auto* buttons = colours.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), QString::fromUtf8(c.ok));
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
    }
}

// The start-up in process, with a missing capture device: the device question
// and its buttons in the stored language.
TEST(StartupTexts, DeviceQuestionInTheStoredLanguage)
{
    QTemporaryDir alsa;
    const std::string conf = alsa.path().toStdString() + "/asound.conf";
    // The default capture device points at a hardware card, so start-up finds no capture device
    // and asks the device question.
    std::ofstream(conf) << "pcm.!default { type hw card 29 }\n";
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    for (const QtTexts& c : kQtTexts) {
        SCOPED_TRACE(c.language);
        CCorvantaApp app;
        app.WriteProfileInt(QStringLiteral("Zentavia"), QStringLiteral("Language"), c.language);
        QString text, yes, no;
        QObject guard;
        // answer re-arms itself every 20 ms until the device question appears, and clicks OK on
        // any other box it meets. It calls itself through the reference to answer, which is fine
        // because answer is declared before the lambda runs.
        std::function<void()> answer = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->objectName() == QLatin1String("IDLNG_NO_AUDIO_DEVICE")) {
                text = box->text();
                yes = box->button(QMessageBox::Yes)->text();
                no = box->button(QMessageBox::No)->text();
                // Yes quits, so InitInstance is expected to return false.
                box->button(QMessageBox::Yes)->click();
                return;
            }
            if (box)
                box->button(QMessageBox::Ok)->click();
            // The timers are tied to guard, so a pending retry is dropped when guard is destroyed
            // at the end of the iteration. It then never runs against dead locals.
            QTimer::singleShot(20, &guard, answer);
        };
        QTimer::singleShot(20, &guard, answer);
        EXPECT_FALSE(app.InitInstance()) << "Yes quits";
        app.CloseMainWindow();
        app.ExitInstance();
        EXPECT_EQ(yes, QString::fromUtf8(c.yes));
        EXPECT_EQ(no, QString::fromUtf8(c.no));
        // Equal to the lookup result but not to the key itself: the key was found in the shipped
        // language file.
        EXPECT_EQ(text, LookupText(QStringLiteral("IDLNG_NO_AUDIO_DEVICE")));
        EXPECT_NE(text, QStringLiteral("IDLNG_NO_AUDIO_DEVICE"));
        if (c.language == 2) {
            EXPECT_TRUE(text.contains(QStringLiteral("声卡"))) << text.toStdString();
        }
    }
    // The environment and Qt's texts are reset here so the tests after this one start as usual.
    unsetenv("ALSA_CONFIG_PATH");
    InstallQtTranslations(QStringLiteral("Eng"));
}

// The splash is on screen while the host comes up, its opacity rising to full
// over the fade-in and falling over the fade-out before the main window shows.
TEST(StartupTexts, SplashFadesInAndOutDuringStartUp)
{
    QTemporaryDir alsa;
    const std::string conf = alsa.path().toStdString() + "/asound.conf";
    std::ofstream(conf) << "pcm.!default { type null }\n";
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    struct Sample { qint64 ms; double opacity; bool mainShown; };
    std::vector<Sample> samples;
    CCorvantaApp app;
    QObject guard;
    QElapsedTimer clock;
    QTimer sampler;
    // Sampling every 15 ms gives about 33 samples over a 500 ms fade-in.
    sampler.setInterval(15);
    // The sampler runs inside whatever event processing InitInstance does, and it records only
    // while the splash is visible.
    QObject::connect(&sampler, &QTimer::timeout, &guard, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("SplashScreenExClass") && w->isVisible())
                samples.push_back({clock.elapsed(), w->windowOpacity(),
                                   app.MainFrame() && app.MainFrame()->isVisible()});
        // No instrument beside this program: the warning is answered.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Ok)->click();
    });
    clock.start();
    sampler.start();
    EXPECT_TRUE(app.InitInstance());
    sampler.stop();
    app.CloseMainWindow();
    app.ExitInstance();
    unsetenv("ALSA_CONFIG_PATH");

    ASSERT_GE(samples.size(), 4u) << "the splash was hardly ever seen";
    // The strict > keeps the first of several equal highest samples as the peak.
    size_t peak = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i].opacity > samples[peak].opacity)
            peak = i;
    EXPECT_GE(samples[peak].opacity, 0.99);
    // If the first sample is already near full opacity, sampling began too late to see the
    // fade-in.
    EXPECT_LE(samples.front().opacity, 0.5) << "the fade-in was not seen from its start";
    int rising = 0, falling = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        // Up to the peak, opacity must not drop, and after it, it must not rise; equal steps pass,
        // so a plateau at full is fine. Example: 0.1, 0.4, 1.0, 1.0, 0.6 gives peak 2, rising 2
        // and falling 1.
        if (i <= peak) {
            EXPECT_GE(samples[i].opacity, samples[i - 1].opacity) << "fade-in at sample " << i;
            rising += samples[i].opacity > samples[i - 1].opacity;
        } else {
            EXPECT_LE(samples[i].opacity, samples[i - 1].opacity) << "fade-out at sample " << i;
            falling += samples[i].opacity < samples[i - 1].opacity;
        }
        EXPECT_FALSE(samples[i].mainShown) << "the main window shows after the splash";
    }
    EXPECT_GE(rising, 2);
    EXPECT_GE(falling, 1);
    // The fades take their time, 500 ms in and 200 ms out: a loose lower bound
    // that a late first or early last sample on a busy machine still meets.
    EXPECT_GE(samples.back().ms - samples.front().ms, 350);
}

} // namespace

// All tests run through the shared offscreen runner.
int main(int argc, char** argv)
{
    return zvtest::RunOffscreenTests(argc, argv, false, true);
}
