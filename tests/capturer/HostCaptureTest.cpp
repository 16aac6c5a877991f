// The real capturer plug-in in the host's main window (offscreen): the library
// loaded with dlopen, its strip in the top pane, a recording observer on the
// host's hub and a capture device the test defines.
#include "CaptureFixtures.h"
#include "MainFrame.h"
#include "ModuleHelper.h"
#include "ProfileApp.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

using namespace captest;
namespace fs = std::filesystem;

namespace {

// Counts frames and remembers the format of the last one.
class CFrameCounter : public CAObserver {
public:
    // Runs the real capturer plug-in inside the host's main window and watches the frames it posts
    // to the host's hub. SetUp copies the built library into a temporary directory and points
    // profile reads at a per-test store. Launch must come before Click, Choose or Message: it
    // hands that directory to the module helper, builds and shows the frame, attaches a
    // CFrameCounter to the hub and finds the strip and its start/stop button by object name. Tests
    // then poll with WaitUntil and read the counter's fields under its mutex. Quit tears down in
    // host order, and TearDown repeats it.
    void Update(void* pMessage) override
    {
        const auto* h = static_cast<const stMsgHeader*>(pMessage);
        // The shared header is read first; only a data frame is then viewed as stDataFrame, so
        // other message classes are never read past their header.
        if (h->byClass != ZV_MSG_DATAFRAME)
            return;
        const auto* f = static_cast<const stDataFrame*>(pMessage);
        // The same mutex guards every field, because tests read them on their own thread while
        // frames arrive through the hub.
        std::lock_guard lock(m_mutex);
        ++m_nFrames;
        m_nRate = f->wfx.nSamplesPerSec;
        m_nBits = f->wfx.wBitsPerSample;
        m_nChannels = f->wfx.nChannels;
        m_nBytes = f->hdr.dwBytesRecorded;
    }
    std::size_t Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_nFrames;
    }
    // Public, so a test can hold the lock and read rate, bits, channels and bytes of one frame
    // together.
    std::mutex m_mutex;
    std::size_t m_nFrames = 0;
    std::uint32_t m_nRate = 0, m_nBytes = 0;
    std::uint16_t m_nBits = 0, m_nChannels = 0;
};

// Polls pred until it holds or nMs milliseconds pass (15 s by default).
template <class Pred>
bool WaitUntil(Pred pred, int nMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > nMs)
            return false;
        // Pumping events lets clicks, popups and queued signals take effect while the test waits.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

class HostCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_dir = m_tmp.path().toStdString() + "/";
        // The frame loads plug-ins from m_dir, so this copy is what Launch finds.
        fs::copy_file(fs::path(ZV_OUT_DIR) / "TamselPlugin.so", m_dir + "TamselPlugin.so");
        SetProfileOwner(&m_store);
    }
    void TearDown() override { Quit(); }
    void Launch()
    {
        m_modules = std::make_unique<CDllHelper>(m_dir);
        m_frame = std::make_unique<CMainFrame>(m_modules.get(), &m_hub, &m_store);
        m_frame->InitialUpdate();
        m_frame->resize(900, 600);
        m_frame->show();
        // No instrument is selected; the first test checks that the strip still shows.
        m_frame->SelectInstrument(nullptr);
        m_counter.AttachTo(&m_hub);
        m_panel = m_frame->TopStrip()->findChild<QWidget*>(QStringLiteral("CTamselTopCtl"));
        ASSERT_NE(m_panel, nullptr) << "the strip is not in the top pane";
        // ShowsStop tells the running state from this button's tooltip.
        m_button = m_panel->findChild<QWidget*>(QStringLiteral("1000"));
        ASSERT_NE(m_button, nullptr);
    }
    // The host's shutdown: the view lets go of the plug-ins, the window goes,
    // then every plug-in gets MMUninit and its library is closed.
    void Quit()
    {
        // Tests that already called Quit run it again from TearDown, when both pointers are
        // already null.
        m_frame.reset();
        m_modules.reset();
        m_counter.AttachTo(nullptr);
    }
    void Click() { QTest::mouseClick(m_button, Qt::LeftButton); }
    bool ShowsStop() const { return m_button->toolTip() == QLatin1String("Stop"); }
    // Returns only a visible top-level box named CaptureMessage, so a box that was closed counts
    // as none.
    QMessageBox* Message() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("CaptureMessage") && w->isVisible())
                return qobject_cast<QMessageBox*>(w);
        return nullptr;
    }
    void Choose(const char* id, int nIndex)
    {
        auto* list = m_panel->findChild<QComboBox*>(QString::fromLatin1(id));
        ASSERT_NE(list, nullptr);
        // Going through the popup and Return makes the pick the way a user would, rather than
        // setting the index directly.
        list->showPopup();
        QAbstractItemView* view = list->view();
        ASSERT_TRUE(WaitUntil([&] { return view->isVisible(); }, 5000));
        view->setCurrentIndex(view->model()->index(nIndex, 0));
        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return !view->isVisible(); }, 5000));
    }
    // Frames arrive no more once the count has stood still for a while.
    bool FramesEnded()
    {
        // Samples the count every 100 ms and needs i > 3, so the earliest true comes after 500 ms
        // of samples, e.g. i = 4. It gives up after 50 samples, about 5 s.
        std::size_t n = m_counter.Frames();
        for (int i = 0; i < 50; ++i) {
            QThread::msleep(100);
            const std::size_t now = m_counter.Frames();
            if (now == n && i > 3)
                return true;
            n = now;
        }
        return false;
    }

    QTemporaryDir m_tmp;
    std::string m_dir;
    // Declared before m_store, which is initialised from it: the store's name ends with this
    // directory's last component, so each test has its own profile.
    std::string m_devDir = MakeTempDir();
    CSettingsProfile m_store{QStringLiteral("zv-host-capture-") +
                             QString::fromStdString(m_devDir).section('/', -1)};
    CDataControl m_hub;
    CFrameCounter m_counter;
    std::unique_ptr<CModuleHelper> m_modules;
    std::unique_ptr<CMainFrame> m_frame;
    QWidget* m_panel = nullptr;
    QWidget* m_button = nullptr;
};

} // namespace

TEST_F(HostCapture, StartDeliversFramesOfTheChosenFormatAndStopEndsThem)
{
    // The pacer feeds the fifo at the device's rate, and the defined device reads from that fifo.
    CFifoPacer pacer(m_devDir + "/fifo", 44100, 16, 2);
    DefineFileDevice(m_devDir, m_devDir + "/fifo", 44100, 16, 2);
    Launch();
    EXPECT_TRUE(m_panel->isVisible()) << "the capturer's strip shows with no instrument of its own";
    Click();
    EXPECT_TRUE(ShowsStop());
    ASSERT_TRUE(WaitUntil([&] { return m_counter.Frames() >= 3; }));
    {
        std::lock_guard lock(m_counter.m_mutex);
        EXPECT_EQ(m_counter.m_nRate, 44100u);
        EXPECT_EQ(m_counter.m_nBits, 16);
        EXPECT_EQ(m_counter.m_nChannels, 2);
        // 4410 frames × 2 channels × 2 bytes = 17640.
        EXPECT_EQ(m_counter.m_nBytes, 17640u) << "a tenth of a second";
    }
    // Index 1 of control 3004 halves each frame: 4410 × 1 × 2 = 8820.
    Choose("3004", 1);   // channel A only, while running
    const std::size_t n = m_counter.Frames();
    // Waiting for three more frames means the last one counted comes after the switch.
    ASSERT_TRUE(WaitUntil([&] { return m_counter.Frames() >= n + 3; }));
    {
        std::lock_guard lock(m_counter.m_mutex);
        EXPECT_EQ(m_counter.m_nChannels, 1);
        EXPECT_EQ(m_counter.m_nBytes, 8820u);
    }
    Click();
    EXPECT_FALSE(ShowsStop());
    EXPECT_TRUE(FramesEnded());
    EXPECT_EQ(Message(), nullptr) << "nothing went wrong";
}

TEST_F(HostCapture, QuittingWhileCapturingIsClean)
{
    CFifoPacer pacer(m_devDir + "/fifo", 44100, 16, 2);
    DefineFileDevice(m_devDir, m_devDir + "/fifo", 44100, 16, 2);
    Launch();
    Click();
    ASSERT_TRUE(WaitUntil([&] { return m_counter.Frames() >= 2; }));
    Quit();   // MMUninit stops capture and closes the device before the library goes
    const std::size_t n = m_counter.Frames();
    QThread::msleep(400);
    EXPECT_EQ(m_counter.Frames(), n);
}

TEST_F(HostCapture, StartWithoutADeviceReturnsToStoppedWithAMessage)
{
    DefineNoDevice(m_devDir);
    Launch();
    // The message shown in the box must also appear on stderr; capturing stderr here lets the test
    // compare the two.
    testing::internal::CaptureStderr();
    Click();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ShowsStop());
    EXPECT_TRUE(m_button->isEnabled());
    QMessageBox* box = Message();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->text().isEmpty());
    EXPECT_NE(err.find(box->text().toStdString()), std::string::npos) << err;
    EXPECT_EQ(m_counter.Frames(), 0u);
}

TEST_F(HostCapture, StalledDeviceReturnsToStoppedAndALaterStartWorks)
{
    // The capturer's stored rate is set to match the 8000 Hz pacer before Launch reads it.
    m_store.WriteProfileInt(QStringLiteral("AudioCapturer"), QStringLiteral("SamplesPerSec"), 8000);
    CFifoPacer pacer(m_devDir + "/fifo", 8000, 16, 2);
    DefineFileDevice(m_devDir, m_devDir + "/fifo", 8000, 16, 2);
    Launch();
    Click();
    ASSERT_TRUE(WaitUntil([&] { return m_counter.Frames() >= 2; }));
    testing::internal::CaptureStderr();
    pacer.Stall(true);
    // Stalling the device must, within 20 s, put the button back to Start with a message.
    const bool bStopped = WaitUntil([&] { return !ShowsStop(); }, 20000);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bStopped) << "the stalled device was not noticed";
    EXPECT_NE(Message(), nullptr);
    pacer.Stall(false);
    const std::size_t n = m_counter.Frames();
    // After the stall ends, a new start must deliver frames again.
    Click();
    EXPECT_TRUE(ShowsStop());
    EXPECT_TRUE(WaitUntil([&] { return m_counter.Frames() >= n + 3; }));
}

// Quitting while the stop of a hung device has not returned: the plug-in's
// library is closed, and the hung stop later comes back into its code.
TEST_F(HostCapture, QuittingWhileAHungDeviceStillStopsIsClean)
{
    m_store.WriteProfileInt(QStringLiteral("AudioCapturer"), QStringLiteral("SamplesPerSec"), 8000);
    // Held by a pointer so the device can be released only after Quit has closed the library.
    auto pacer = std::make_unique<CFifoPacer>(m_devDir + "/fifo", 8000, 16, 2);
    DefineFileDevice(m_devDir, m_devDir + "/fifo", 8000, 16, 2);
    Launch();
    Click();
    ASSERT_TRUE(WaitUntil([&] { return m_counter.Frames() >= 2; }));
    testing::internal::CaptureStderr();
    pacer->Stall(true);
    const bool bStopped = WaitUntil([&] { return !ShowsStop(); }, 20000);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bStopped);
    Quit();
    pacer.reset();   // the device lets go: its stop returns
    // Gives the hung stop time to return; the test passes if the process is still alive.
    QThread::msleep(1500);
    SUCCEED() << "still running";
}

// The entry points themselves, on the library loaded with dlopen.
TEST_F(HostCapture, EntryPointsAnswerAsTheCapturerDoes)
{
    // RTLD_LOCAL keeps this copy's symbols out of the global namespace; each is looked up with
    // dlsym.
    void* lib = dlopen((m_dir + "TamselPlugin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto sym = [&](const char* name) { return dlsym(lib, name); };
    auto getInfo = reinterpret_cast<PFN_MMGetInfo>(sym("MMGetInfo"));
    auto setInfo = reinterpret_cast<PFN_MMSetInfo>(sym("MMSetInfo"));
    auto getPage = reinterpret_cast<PFN_MMGetPage>(sym("MMGetPage"));
    auto getTop = reinterpret_cast<PFN_MMGetTopPanel>(sym("MMGetTopPanel"));
    auto getButton = reinterpret_cast<PFN_MMGetButton>(sym("MMGetButton"));
    auto getCtl = reinterpret_cast<PFN_MMGetCtlPanel>(sym("MMGetCtlPanel"));
    auto uninit = reinterpret_cast<PFN_MMUninit>(sym("MMUninit"));
    ASSERT_TRUE(getInfo && setInfo && getPage && getTop && getButton && getCtl && uninit);

    stMMInfo info;
    // 2 is the answer for a non-instrument plug-in.
    EXPECT_EQ(getInfo(&info), 2) << "not an instrument";
    EXPECT_EQ(info.dwInterface, 200u);
    EXPECT_EQ(info.strName, "AudioCapturer") << "no language section yet";
    QWidget parent;
    // With no instrument role, the plug-in offers neither a button nor a control panel.
    EXPECT_EQ(getButton(nullptr, &parent, 1200), nullptr);
    EXPECT_EQ(getCtl(&parent, &m_hub), nullptr);
    // Attached to the second hub only, at the tail of its list.
    CDataControl other;
    CFrameCounter first;
    first.AttachTo(&other);
    EXPECT_EQ(getPage(&parent, &m_hub), nullptr);
    EXPECT_EQ(getPage(&parent, &other), nullptr);
    // After the two calls the plug-in's observer is on other alone, next to first, so other holds
    // 2 and m_hub holds 0.
    EXPECT_EQ(m_hub.Count(), 0);
    EXPECT_EQ(other.Count(), 2);
    QWidget* strip = getTop(&parent, &other);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->parentWidget(), &parent);
    // The strip flows into the rows its width needs: in a wide window's
    // top pane its controls fit one row.
    EXPECT_LT(strip->heightForWidth(1600), 2 * 24) << "one row of the host's top pane";
    EXPECT_EQ(getPage(&parent, nullptr), nullptr);
    EXPECT_EQ(other.Count(), 1) << "a null hub only detaches";

    EXPECT_EQ(uninit(), 0);
    // MMUninit returns 0 both times, and after it the strip and every child of parent are gone.
    EXPECT_EQ(uninit(), 0) << "a second MMUninit finds nothing to do";
    EXPECT_EQ(getTop(&parent, &other), nullptr) << "the strip is gone";
    EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
    info.strLanguage = QStringLiteral("Chs");
    EXPECT_EQ(setInfo(&info), 0);
    first.AttachTo(nullptr);
    dlclose(lib);
}
