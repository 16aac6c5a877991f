// The File menu's Save Picture, Export Data and Record to File on the real main
// window (offscreen), with test plug-ins loaded by dlopen (one with MMExport,
// one without), the shipped language file, a real settings file in a
// temporary folder and Qt's own file dialogs filled in as a user would.
#include "HostText.h"
#include "KeepMenu.h"
#include "MainFrame.h"
#include "ModuleHelper.h"
#include "Observer.h"
#include "PcmSample.h"
#include "ProfileApp.h"
#include "ButtonST.h"
#include "DataFrame.h"
#include "HostTestMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

// Lets googletest print a QString in a failed assertion as its text. googletest looks for a
// PrintTo overload for the value's type, and this one is declared in the same namespace as
// QString.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << text.toStdString();
}

namespace {

// The export test plug-in fills its page with this colour. SavesThePicture compares the centre
// pixel of each saved file against it, so this colour and the plug-in's must agree.
const QColor kPageColour(10, 200, 30);   // what the export test plug-in paints

// Each test gets its own temporary folder. That folder holds the copied plug-ins, the call log and
// the file names the dialogs are answered with. Open builds the settings store, the module list
// and the main window in that order, and Close destroys them in reverse.
class KeepTest : public ::testing::Test {
protected:
    // ZV_TEST_LOG tells the test plug-ins where to append their calls. The two export variables
    // are cleared so that a value set by an earlier test cannot change how the export plug-in
    // answers here.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path() + QLatin1Char('/');
        setenv("ZV_TEST_LOG", (dir + QStringLiteral("calls.log")).toLocal8Bit().constData(), 1);
        unsetenv("ZV_TEST_EXPORT_CAPS");
        unsetenv("ZV_TEST_EXPORT_ERROR");
    }
    // Close runs before the log variable is cleared, so the window, the modules and the store are
    // gone while the log still points into this test's folder.
    void TearDown() override
    {
        Close();
        unsetenv("ZV_TEST_LOG");
    }
    // Loads the plug-ins (in this order) and shows the main window.
    void Open(std::initializer_list<const char*> files)
    {
        // Only missing files are copied. A test that calls Open again after Close finds the
        // plug-ins already in place, and std::filesystem::copy_file with default options reports
        // an error for an existing target.
        for (const char* f : files) {
            const fs::path to = fs::path(dir.toStdString()) / f;
            if (!fs::exists(to))
                fs::copy_file(fs::path(ZV_TEST_PLUGIN_DIR) / f, to);
        }
        // The store is registered as the profile owner before the module list and the frame are
        // made, and the frame receives the modules, the fixture's hub and the store.
        store = std::make_unique<CSettingsProfile>(QStringLiteral("Halvercorn Zentavia"));
        SetProfileOwner(store.get());
        modules = std::make_unique<CDllHelper>(dir.toStdString());
        frame = std::make_unique<CMainFrame>(modules.get(), &hub, store.get());
        frame->InitialUpdate();
        frame->resize(800, 600);
        frame->show();
        frame->SelectInstrument(nullptr);
        frame->SwitchLanguage(LanguageById(1));
        // Key clicks and menu popups in the tests need an exposed window, so Open fails the test
        // here rather than later.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    // Resets in reverse order of creation: the frame uses the modules and the store, so it goes
    // first.
    void Close()
    {
        frame.reset();
        modules.reset();
        store.reset();
    }
    CKeepMenu* Keep() { return frame->Keep(); }
    // Menu actions are found by an object name equal to their command id written as a decimal
    // number.
    QAction* Action(int id) { return frame->findChild<QAction*>(QString::number(id)); }
    // Matches by a substring of the loaded path. The result is nullptr when no such module was
    // loaded, and Show dereferences it, so callers pass a file that Open loaded.
    stMMDll* Module(const char* file)
    {
        for (stMMDll* d : modules->Modules())
            if (d->strPath.find(file) != std::string::npos)
                return d;
        return nullptr;
    }
    void Show(const char* file)
    {
        // Calls the instrument button's click handler directly, with the same effect as clicking
        // the button to show that instrument.
        CButtonST* b = Module(file)->pButton;
        b->m_pfnClick(b);
    }
    // The next file dialog gets this file name and is accepted; `also` runs first.
    void AnswerWith(const QString& path, std::function<void(QFileDialog&)> also = {})
    {
        // Counts every dialog this hook sees and records the folder it opened in. It runs `also`
        // before selecting the file, so options set by `also` are in place when the dialog
        // accepts. The accept is queued, so it runs from the dialog's own event loop after the
        // hook returns.
        Keep()->SetDialogHook([this, path, also](QFileDialog& d) {
            ++dialogs;
            shownFolder = d.directory().absolutePath();
            if (also)
                also(d);
            d.selectFile(path);
            QMetaObject::invokeMethod(&d, "accept", Qt::QueuedConnection);
        });
    }
    // The next file dialog is looked at and cancelled.
    void Cancel()
    {
        // The reject is queued for the same reason as the accept in AnswerWith. Tests use this to
        // inspect the dialog without writing any file.
        Keep()->SetDialogHook([this](QFileDialog& d) {
            ++dialogs;
            shownFolder = d.directory().absolutePath();
            QMetaObject::invokeMethod(&d, "reject", Qt::QueuedConnection);
        });
    }
    // Removes the log after reading it. Each call therefore returns only the lines written since
    // the previous call, and calling it alone just discards earlier lines.
    QStringList ExportCalls()
    {
        QFile f(dir + QStringLiteral("calls.log"));
        QStringList lines;
        if (f.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        f.remove();
        return lines;
    }
    // Returns an empty string when the settings file cannot be opened, for example before anything
    // has been written.
    QString SettingsText()
    {
        QFile f(store->FileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir tmp;
    QString dir;
    // Outlives the frame and the modules. Publish notifies through it, and Count reports how many
    // observers are still attached.
    CDataControl hub;
    std::unique_ptr<CSettingsProfile> store;
    std::unique_ptr<CModuleHelper> modules;
    std::unique_ptr<CMainFrame> frame;
    // Counts dialogs across every hook installed in one test, so tests compare it with a running
    // total.
    int dialogs = 0;
    QString shownFolder;
};

TEST_F(KeepTest, ItemsFollowTheShownInstrumentAndItsAnswer)
{
    Open({"AlphaPlugin.so", "ExportPlugin.so"});
    QAction* picture = Action(ID_FILE_SAVE_PICTURE);
    QAction* data = Action(ID_FILE_EXPORT_DATA);
    QAction* record = Action(ID_FILE_RECORD);
    ASSERT_TRUE(picture && data && record);
    EXPECT_EQ(picture->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(data->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    EXPECT_EQ(record->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_TRUE(record->isCheckable());
    EXPECT_FALSE(picture->statusTip().isEmpty());
    EXPECT_EQ(picture->text(), QStringLiteral("Save &Picture..."));

    // In these steps ZV_TEST_EXPORT_CAPS unset gives both items, "2" gives data only and "0" gives
    // neither; a later test uses "1" for the picture. The variable stays set from step to step,
    // and AlphaPlugin keeps both items off whatever the value, because it has no MMExport.
    struct Step { const char* show; const char* caps; bool picture; bool data; };
    const Step steps[] = {
        {"AlphaPlugin.so", nullptr, false, false},   // no MMExport
        {"ExportPlugin.so", nullptr, true, true},
        {"ExportPlugin.so", "2", false, true},       // data only
        {"ExportPlugin.so", "0", false, false},
        {"AlphaPlugin.so", "3", false, false},
    };
    // The File menu is the menu bar's first entry.
    QMenu* file = frame->menuBar()->actions().at(0)->menu();
    for (const Step& s : steps) {
        if (s.caps)
            setenv("ZV_TEST_EXPORT_CAPS", s.caps, 1);
        Show(s.show);
        // Opening the menu asks again.
        file->popup(frame->mapToGlobal(QPoint(10, 10)));
        // The enabled states are read only once the popup is visible, after the menu has asked the
        // shown instrument.
        ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }));
        EXPECT_EQ(picture->isEnabled(), s.picture) << s.show << " caps " << (s.caps ? s.caps : "-");
        EXPECT_EQ(data->isEnabled(), s.data) << s.show << " caps " << (s.caps ? s.caps : "-");
        EXPECT_TRUE(record->isEnabled());
        file->hide();
    }
}

TEST_F(KeepTest, TheShortcutAsksTheInstrumentAtThatMoment)
{
    Open({"ExportPlugin.so"});
    // Every dialog in this test is cancelled. Only the dialogs count shows whether a shortcut
    // reached the item.
    Cancel();
    QAction* picture = Action(ID_FILE_SAVE_PICTURE);
    frame->activateWindow();
    // Nothing to draw when selected; later there is, without the menu being opened.
    setenv("ZV_TEST_EXPORT_CAPS", "0", 1);
    Show("ExportPlugin.so");
    // The item is disabled here, yet Ctrl+S must still open the dialog once the caps say 1,
    // because the instrument is asked at the key press.
    ASSERT_FALSE(picture->isEnabled());
    setenv("ZV_TEST_EXPORT_CAPS", "1", 1);
    QTest::keyClick(frame->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialogs, 1) << "Ctrl+S did not open the dialog";
    // And the other way round: an item still enabled does nothing once the
    // instrument says it cannot.
    setenv("ZV_TEST_EXPORT_CAPS", "0", 1);
    QTest::keyClick(frame->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(frame->windowHandle(), Qt::Key_E, Qt::ControlModifier);
    // With caps 0, neither Ctrl+S nor Ctrl+E opened a dialog, and the loop below checks that no
    // picture export reached the plug-in.
    EXPECT_EQ(dialogs, 1);
    for (const QString& call : ExportCalls())
        EXPECT_FALSE(call.startsWith(QStringLiteral("export picture"))) << call.toStdString();
}

// A text field as a line edit is under X11's key bindings: it claims Ctrl+E
// (end of line) and the other Ctrl keys as its own before any shortcut.
class CClaimingField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent* e) override
    {
        // Accepting ShortcutOverride tells Qt the widget takes the key as an ordinary key press,
        // which normally keeps shortcuts from firing. This happens only when Ctrl is the sole
        // modifier.
        if (e->type() == QEvent::ShortcutOverride
            && static_cast<QKeyEvent*>(e)->modifiers() == Qt::ControlModifier) {
            e->accept();
            return true;
        }
        return QLineEdit::event(e);
    }
};

// The File menu's shortcuts reach the menu while a text field has the focus,
// even one that claims the keys as editing keys.
TEST_F(KeepTest, ShortcutsWorkWhileATextFieldHasTheFocus)
{
    Open({"ExportPlugin.so"});
    unsetenv("ZV_TEST_EXPORT_CAPS");   // picture and data both
    Show("ExportPlugin.so");
    frame->activateWindow();
    // The field is a child of the central widget and is deleted at the end of the test, before
    // TearDown destroys the frame.
    auto* spin = new CClaimingField(frame->centralWidget());
    spin->show();
    struct Case { Qt::Key key; const char* name; } cases[] = {{Qt::Key_E, "Ctrl+E"}, {Qt::Key_S, "Ctrl+S"}};
    int expected = 0;
    for (const Case& c : cases) {
        // The field has the focus (a dialog took it last time).
        frame->activateWindow();
        spin->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return QApplication::focusWidget() == spin;
        })) << c.name;
        // A new hook for each key. `expected` rises by one per case, so each key must open exactly
        // one more dialog.
        Cancel();
        QTest::keyClick(frame->windowHandle(), c.key, Qt::ControlModifier);
        EXPECT_EQ(dialogs, ++expected) << c.name << " did not reach the File menu";
    }
    delete spin;
}

TEST_F(KeepTest, SavesThePictureAsOnScreenOrAtTheChosenSize)
{
    Open({"ExportPlugin.so"});
    const QSize page = Module("ExportPlugin.so")->pPage->size();
    ASSERT_FALSE(page.isEmpty());
    struct Case { const char* name; QSize chosen; QSize expected; const char* call; };
    // An empty chosen size means "as shown". The plug-in is then asked for -1x-1 and the file has
    // the page's size. The name without a suffix must be saved with ".png" added.
    const Case cases[] = {
        {"screen.png", QSize(), page, "export picture -1x-1"},
        {"chosen.png", QSize(640, 360), QSize(640, 360), "export picture 640x360"},
        {"chosen-no-suffix", QSize(200, 100), QSize(200, 100), "export picture 200x100"},
    };
    for (const Case& c : cases) {
        ExportCalls();
        const QString path = dir + QString::fromLatin1(c.name);
        AnswerWith(path, [&](QFileDialog& d) {
            auto* sized = d.findChild<QRadioButton*>(QStringLiteral("SizeChosen"));
            auto* shown = d.findChild<QRadioButton*>(QStringLiteral("SizeAsShown"));
            ASSERT_TRUE(sized && shown);
            // The "as shown" option must state the page's size as width × height.
            EXPECT_TRUE(shown->text().contains(QStringLiteral("%1 × %2").arg(page.width()).arg(page.height())))
                << shown->text().toStdString();
            if (c.chosen.isEmpty()) {
                shown->setChecked(true);
                return;
            }
            sized->setChecked(true);
            d.findChild<QSpinBox*>(QStringLiteral("PictureWidth"))->setValue(c.chosen.width());
            d.findChild<QSpinBox*>(QStringLiteral("PictureHeight"))->setValue(c.chosen.height());
        });
        // The picture is saved before trigger returns: the dialog loop runs inside it, and the
        // checks below read the file straight away.
        Action(ID_FILE_SAVE_PICTURE)->trigger();
        const QString saved = path.endsWith(QStringLiteral(".png")) ? path : path + QStringLiteral(".png");
        QImage image(saved);
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_EQ(image.size(), c.expected) << c.name;
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), kPageColour) << c.name;
        EXPECT_TRUE(ExportCalls().contains(QString::fromLatin1(c.call))) << c.name;
        EXPECT_TRUE(Keep()->LastMessage().isEmpty()) << Keep()->LastMessage().toStdString();
    }
    // The last choice comes back next time.
    EXPECT_TRUE(SettingsText().contains(QStringLiteral("PictureWidth=200")));
}

TEST_F(KeepTest, AnExistingPictureIsAskedAboutBeforeItIsReplaced)
{
    Open({"ExportPlugin.so"});
    const QString path = dir + QStringLiteral("old.png");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    QString question;
    // Qt's question comes up inside the dialog's accept, in a loop of its own:
    // answered from a timer that looks for it whenever events run.
    QTimer answer;
    // Polls every 10 ms once started and stops after the first message box it finds, so the
    // question is answered exactly once with Yes.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        answer.stop();
        question = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    // The timer starts from inside the dialog hook, so it is already running when the accept shows
    // the question.
    AnswerWith(path, [&](QFileDialog&) { answer.start(10); });
    Action(ID_FILE_SAVE_PICTURE)->trigger();
    EXPECT_TRUE(question.contains(QStringLiteral("old.png"))) << question.toStdString();
    // The old file held plain text, so an image that loads proves the file was replaced.
    EXPECT_FALSE(QImage(path).isNull()) << "the answer Yes replaces the file";
}

TEST_F(KeepTest, AFailedSaveIsToldWithTheFileAndLeavesNoFile)
{
    Open({"ExportPlugin.so"});
    // The instrument cannot draw.
    setenv("ZV_TEST_EXPORT_ERROR", "the display is busy", 1);
    const QString first = dir + QStringLiteral("busy.png");
    AnswerWith(first);
    Action(ID_FILE_SAVE_PICTURE)->trigger();
    EXPECT_TRUE(Keep()->LastMessage().contains(QStringLiteral("the display is busy")))
        << Keep()->LastMessage().toStdString();
    EXPECT_FALSE(QFile::exists(first));
    unsetenv("ZV_TEST_EXPORT_ERROR");
    // The folder goes away after the name was chosen.
    const QString folder = dir + QStringLiteral("gone");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString second = folder + QStringLiteral("/picture.png");
    AnswerWith(second, [&](QFileDialog& d) {
        // Removing the folder on accepted makes the write fail after a valid name was chosen, and
        // the message must name that full path.
        QObject::connect(&d, &QDialog::accepted, [folder] { QDir(folder).removeRecursively(); });
    });
    Action(ID_FILE_SAVE_PICTURE)->trigger();
    EXPECT_TRUE(Keep()->LastMessage().contains(QDir::toNativeSeparators(second)))
        << Keep()->LastMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The error must appear in a visible message box owned by the frame as well as in LastMessage.
    EXPECT_NE(frame->findChild<QMessageBox*>(QStringLiteral("KeepMessage")), nullptr) << "the user sees it";
}

TEST_F(KeepTest, ExportsDataWithTheChosenTypesEndingAndTellsAnError)
{
    Open({"ExportPlugin.so"});
    // The type picked in the dialog gives the ending of a name without one.
    const QString stem = dir + QStringLiteral("response");
    AnswerWith(stem, [](QFileDialog& d) {
        EXPECT_EQ(d.nameFilters(), QStringList({QStringLiteral("CSV (*.csv)"), QStringLiteral("FRD (*.frd)")}));
        auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        types->setCurrentIndex(1);
        // setCurrentIndex alone does not emit activated or textActivated, so both are emitted by
        // hand to act as the user's pick.
        emit types->textActivated(types->itemText(1));   // as the user's pick
        emit types->activated(1);
    });
    Action(ID_FILE_EXPORT_DATA)->trigger();
    EXPECT_TRUE(QFile::exists(stem + QStringLiteral(".frd")));
    EXPECT_TRUE(ExportCalls().contains(QStringLiteral("export data ") + stem + QStringLiteral(".frd")));
    // The first type by default.
    AnswerWith(dir + QStringLiteral("plain"));
    Action(ID_FILE_EXPORT_DATA)->trigger();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("plain.csv")));
    // An ending the user typed is kept.
    AnswerWith(dir + QStringLiteral("typed.frd"));
    Action(ID_FILE_EXPORT_DATA)->trigger();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("typed.frd")));
    EXPECT_TRUE(Keep()->LastMessage().isEmpty());

    setenv("ZV_TEST_EXPORT_ERROR", "no trace to write", 1);
    AnswerWith(dir + QStringLiteral("failed.csv"));
    Action(ID_FILE_EXPORT_DATA)->trigger();
    EXPECT_TRUE(Keep()->LastMessage().contains(QStringLiteral("no trace to write")));
    EXPECT_TRUE(Keep()->LastMessage().contains(QStringLiteral("failed.csv")));
    // A plug-in's message that names the file is shown as it is, the name once.
    const QString named = dir + QStringLiteral("named.csv");
    // The error text already names the file, and the shown message must contain the name only
    // once.
    setenv("ZV_TEST_EXPORT_ERROR", ("Cannot write \"" + named + "\": disk full").toUtf8().constData(), 1);
    AnswerWith(named);
    Action(ID_FILE_EXPORT_DATA)->trigger();
    EXPECT_EQ(Keep()->LastMessage().count(QStringLiteral("named.csv")), 1) << Keep()->LastMessage().toStdString();
    EXPECT_TRUE(Keep()->LastMessage().contains(QStringLiteral("disk full")));
    unsetenv("ZV_TEST_EXPORT_ERROR");
}

// Publishes sample frames on a thread of its own, as the capturer does.
void Publish(CAControl& hub, const stWaveFormat& wfx, int frames, std::int64_t first = 0)
{
    // The thread stands in for the capturer. Publish joins it before returning, so every frame has
    // been notified when Publish returns. The lambda's reference captures stay valid only because
    // of that join.
    std::thread t([&] {
        // Bytes per frame: 2 channels × 16 bits / 8 = 4 for Stereo16.
        const int bytes = wfx.nChannels * wfx.wBitsPerSample / 8;
        for (int done = 0; done < frames;) {
            // Frames go out in chunks of at most 4800. For example, 168000 frames make 35
            // notifications.
            const int n = std::min(4800, frames - done);
            std::vector<char> buf(static_cast<std::size_t>(n) * bytes);
            for (int i = 0; i < n * wfx.nChannels; ++i)
                ZvWriteSample(buf.data() + i * 2, 16, (first + done * wfx.nChannels + i) % 30000);
            stDataFrame frame;
            frame.wfx = wfx;
            frame.hdr.lpData = buf.data();
            frame.hdr.dwBytesRecorded = static_cast<std::uint32_t>(buf.size());
            hub.Notify(&frame);
            frame.hdr.lpData = nullptr;
            done += n;
        }
    });
    t.join();
}

stWaveFormat Stereo16(std::uint32_t rate)
{
    stWaveFormat f;
    f.wFormatTag = ZV_WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.wBitsPerSample = 16;
    f.nSamplesPerSec = rate;
    // Block align is 2 channels × 2 bytes = 4, so 48000 Hz gives 192000 bytes per second.
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = rate * 4;
    return f;
}

// Returns -1 when libsndfile cannot open the file. The rate is written only when the file opened.
sf_count_t WavFrames(const QString& path, int* rate = nullptr)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return -1;
    sf_close(f);
    if (rate)
        *rate = info.samplerate;
    return info.frames;
}

TEST_F(KeepTest, RecordsFromTheMenuWithACounterAndTheSameItemStops)
{
    Open({"AlphaPlugin.so"});
    QAction* record = Action(ID_FILE_RECORD);
    QLabel* counter = Keep()->RecordCounter();
    const QString path = dir + QStringLiteral("take");
    AnswerWith(path);
    record->trigger();
    ASSERT_TRUE(record->isChecked());
    EXPECT_TRUE(counter->isVisible());
    EXPECT_EQ(counter->text(), QStringLiteral("REC 00:00.0"));
    // 48000 × 3 + 24000 frames at 48000 Hz is 3.5 seconds, which the counter must show as "REC
    // 00:03.5".
    Publish(hub, Stereo16(48000), 48000 * 3 + 24000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter->text() == QStringLiteral("REC 00:03.5"); }))
        << counter->text().toStdString();
    record->trigger();   // the same item stops, without a dialog
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(record->isChecked());
    EXPECT_FALSE(counter->isVisible());
    int rate = 0;
    // The name was given without a suffix, so the recording is expected under ".wav".
    EXPECT_EQ(WavFrames(path + QStringLiteral(".wav"), &rate), 48000 * 3 + 24000);
    EXPECT_EQ(rate, 48000);
    // Stopping must detach the recorder's observer and leave only the plug-in's.
    EXPECT_EQ(hub.Count(), 1) << "only the plug-in's observer is left";
    EXPECT_TRUE(Keep()->LastMessage().isEmpty());
}

TEST_F(KeepTest, AFolderThatCannotBeWrittenIsToldAndNothingRecords)
{
    Open({"AlphaPlugin.so"});
    const QString folder = dir + QStringLiteral("vanishing");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/take.wav");
    AnswerWith(path, [&](QFileDialog& d) {
        QObject::connect(&d, &QDialog::accepted, [folder] { QDir(folder).removeRecursively(); });
    });
    Action(ID_FILE_RECORD)->trigger();
    EXPECT_FALSE(Action(ID_FILE_RECORD)->isChecked());
    EXPECT_FALSE(Keep()->RecordCounter()->isVisible());
    EXPECT_TRUE(Keep()->LastMessage().contains(QDir::toNativeSeparators(path)));
    // The removed folder must be reported with the system's text for ENOENT as well as the path.
    EXPECT_TRUE(Keep()->LastMessage().contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
        << Keep()->LastMessage().toStdString();
    EXPECT_EQ(hub.Count(), 1);
}

TEST_F(KeepTest, AFormatChangeStopsTheRecordingWithAMessageAndCaptureGoesOn)
{
    Open({"AlphaPlugin.so"});
    const QString path = dir + QStringLiteral("change.wav");
    AnswerWith(path);
    Action(ID_FILE_RECORD)->trigger();
    ASSERT_TRUE(Action(ID_FILE_RECORD)->isChecked());
    Publish(hub, Stereo16(48000), 9600);
    // The second burst at 44100 Hz must end the recording. The file keeps only the 9600 frames in
    // the first format.
    Publish(hub, Stereo16(44100), 4410);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Action(ID_FILE_RECORD)->isChecked(); }));
    EXPECT_FALSE(Keep()->RecordCounter()->isVisible());
    EXPECT_TRUE(Keep()->LastMessage().contains(QStringLiteral("44100 Hz"))) << Keep()->LastMessage().toStdString();
    EXPECT_TRUE(Keep()->LastMessage().contains(QDir::toNativeSeparators(path)));
    EXPECT_EQ(WavFrames(path), 9600);
    // Capture itself goes on; only the recorder stops.
    EXPECT_FALSE(Keep()->Recorder().IsActive());
    // A new recording takes the new format.
    const QString second = dir + QStringLiteral("after.wav");
    AnswerWith(second);
    Action(ID_FILE_RECORD)->trigger();
    Publish(hub, Stereo16(44100), 4410);
    Action(ID_FILE_RECORD)->trigger();
    int rate = 0;
    EXPECT_EQ(WavFrames(second, &rate), 4410);
    EXPECT_EQ(rate, 44100);
    EXPECT_FALSE(Keep()->LastMessage().contains(QStringLiteral("Nothing was captured")))
        << "the frames were written by the time the stop looked";
}

TEST_F(KeepTest, ClosingTheProgramWhileRecordingFinishesTheFile)
{
    Open({"AlphaPlugin.so"});
    const QString path = dir + QStringLiteral("closing.wav");
    AnswerWith(path);
    Action(ID_FILE_RECORD)->trigger();
    Publish(hub, Stereo16(44100), 44100);
    // Closing the window during a recording must complete the file with all 44100 frames and
    // detach every observer from the hub.
    Close();
    EXPECT_EQ(WavFrames(path), 44100);
    EXPECT_EQ(hub.Count(), 0);
}

TEST_F(KeepTest, EachItemRemembersItsLastFolderAcrossARestart)
{
    const QString folders[3] = {dir + QStringLiteral("pictures"), dir + QStringLiteral("data"),
                                dir + QStringLiteral("sound")};
    for (const QString& f : folders)
        ASSERT_TRUE(QDir().mkpath(f));
    const int ids[3] = {ID_FILE_SAVE_PICTURE, ID_FILE_EXPORT_DATA, ID_FILE_RECORD};
    Open({"ExportPlugin.so"});
    for (int i = 0; i < 3; ++i) {
        AnswerWith(folders[i] + QStringLiteral("/kept"));
        // The third trigger starts a recording, and the trigger after the loop stops it.
        Action(ids[i])->trigger();
    }
    Action(ID_FILE_RECORD)->trigger();   // stop
    const QString settings = SettingsText();
    for (const char* key : {"PictureFolder", "DataFolder", "RecordFolder"})
        EXPECT_TRUE(settings.contains(QString::fromLatin1(key))) << key;

    Close();
    // Reopening with the same settings file, the folder shown for each cancelled dialog must be
    // the one last used for that item.
    Open({"ExportPlugin.so"});
    for (int i = 0; i < 3; ++i) {
        Cancel();
        Action(ids[i])->trigger();
        EXPECT_EQ(shownFolder, folders[i]) << "item " << ids[i];
    }
    EXPECT_FALSE(Action(ID_FILE_RECORD)->isChecked()) << "a cancelled dialog starts nothing";
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform replaces any platform given in the environment, and the C locale with
    // UTF-8 is used, so the English texts asserted above are the ones shown.
    return zvtest::RunOffscreenTests(argc, argv, false, true);
}
