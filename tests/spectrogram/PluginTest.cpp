// SpectrogramPlugin.so loaded with dlopen as the host loads it, driven through
// its seven entry points and fed frames through a real hub.
#include "DataFrame.h"
#include "Observer.h"
#include "ParamMessages.h"
#include "PluginApi.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Looks the symbol up in the loaded library and casts it to the entry point's pointer type; a name
// the library lacks leaves fn null, which the test's combined ASSERT_TRUE then catches.
template <typename T>
void Bind(void* lib, const char* name, T& fn)
{
    fn = reinterpret_cast<T>(dlsym(lib, name));
}

// A stereo 16-bit record of a tone in A.
struct ToneFrame {
    stDataFrame frame;
    std::vector<std::int16_t> samples;
    explicit ToneFrame(int frames)
    {
        // Two interleaved samples per frame; only the even (first-channel) slots get the tone, so
        // the second channel stays at the zeros resize put there.
        samples.resize(static_cast<std::size_t>(2 * frames));
        for (int i = 0; i < frames; ++i)
            samples[static_cast<std::size_t>(2 * i)] =
                static_cast<std::int16_t>(std::lround(20000 * std::sin(2 * M_PI * 2000.0 * i / 44100)));
        frame.wfx.wFormatTag = ZV_WAVE_FORMAT_PCM;
        frame.wfx.nChannels = 2;
        frame.wfx.nSamplesPerSec = 44100;
        frame.wfx.wBitsPerSample = 16;
        // Block align is 2 channels × 2 bytes = 4, so the average rate is 44100 × 4 = 176400 bytes
        // per second.
        frame.wfx.nBlockAlign = 4;
        frame.wfx.nAvgBytesPerSec = 44100 * 4;
        frame.hdr.lpData = reinterpret_cast<char*>(samples.data());
        // Two bytes per sample: 4410 frames give 8820 samples and 17640 bytes.
        frame.hdr.dwBytesRecorded = static_cast<std::uint32_t>(samples.size() * 2);
        frame.hdr.dwBufferLength = frame.hdr.dwBytesRecorded;
    }
    // Clears the pointer before the vector member frees its storage, so the frame never keeps an
    // address of freed samples.
    ~ToneFrame() { frame.hdr.lpData = nullptr; }
};

// Colours other than the empty picture's and the page background's inside the
// plot area.
int PaintedPixels(const QImage& img)
{
    int n = 0;
    // Samples every third pixel and skips 30 px at top and bottom, 70 px at the left and 80 px at
    // the right.
    for (int y = 30; y < img.height() - 30; y += 3)
        for (int x = 70; x < img.width() - 80; x += 3) {
            // Masks off alpha so only the RGB value is compared with the two colours.
            const QRgb c = img.pixel(x, y) & 0xFFFFFF;
            if (c != 0x1C1C1C && c != 0x26262C)
                ++n;
        }
    return n;
}

TEST(Plugin, EntryPointsFromLoadToUnload)
{
    // RTLD_NOW resolves every symbol at load, so an unresolved reference fails here, and dlerror
    // tells why.
    void* lib = dlopen(ZV_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    PFN_MMGetButton getButton = nullptr;
    PFN_MMGetTopPanel getTopPanel = nullptr;
    PFN_MMGetPage getPage = nullptr;
    PFN_MMGetCtlPanel getCtlPanel = nullptr;
    PFN_MMGetInfo getInfo = nullptr;
    PFN_MMSetInfo setInfo = nullptr;
    PFN_MMUninit uninit = nullptr;
    Bind(lib, "MMGetButton", getButton);
    Bind(lib, "MMGetTopPanel", getTopPanel);
    Bind(lib, "MMGetPage", getPage);
    Bind(lib, "MMGetCtlPanel", getCtlPanel);
    Bind(lib, "MMGetInfo", getInfo);
    Bind(lib, "MMSetInfo", setInfo);
    Bind(lib, "MMUninit", uninit);
    ASSERT_TRUE(getButton && getTopPanel && getPage && getCtlPanel && getInfo && setInfo && uninit);

    stMMInfo info;
    EXPECT_EQ(getInfo(&info), 0);
    EXPECT_EQ(info.dwInterface, 200u);
    EXPECT_EQ(info.strName, QStringLiteral("Spectrogram")) << "no language set yet";
    EXPECT_EQ(getTopPanel(nullptr, nullptr), nullptr);

    QWidget frame;
    frame.resize(900, 600);
    CDataControl hub;
    // The page must come back as a hidden child of the frame and must register one observer with
    // the hub.
    QWidget* page = getPage(&frame, &hub);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), &frame);
    EXPECT_FALSE(page->isVisible()) << "created hidden";
    EXPECT_EQ(hub.Count(), 1) << "the observer joined the hub";
    QWidget* panel = getCtlPanel(&frame, &hub);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), &frame);

    // Switching the language to "Chs" must change the plugin's name and the panel's texts, which
    // the following checks read back.
    info.strLanguage = QStringLiteral("Chs");
    EXPECT_EQ(setInfo(&info), 0);
    EXPECT_EQ(getInfo(&info), 0);
    EXPECT_EQ(info.strName, QString::fromUtf8("声谱图"));
    // The panel's controls are found by object names made of digits.
    auto* pause = panel->findChild<QPushButton*>(QStringLiteral("3112"));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->text(), QString::fromUtf8("暂停"));
    auto* windows = panel->findChild<QComboBox*>(QStringLiteral("3105"));
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(windows->count(), 17);
    EXPECT_EQ(windows->itemText(9), QString::fromUtf8("汉宁窗"));
    auto* maps = panel->findChild<QComboBox*>(QStringLiteral("3111"));
    ASSERT_NE(maps, nullptr);
    EXPECT_GE(maps->count(), 5);

    const QRect r(0, 0, 40, 40);
    // QPointer turns null when its widget is deleted, so the second call to getButton must delete
    // the first button.
    QPointer<QPushButton> first = reinterpret_cast<QPushButton*>(getButton(&r, &frame, 7));
    ASSERT_FALSE(first.isNull());
    QPointer<QPushButton> second = reinterpret_cast<QPushButton*>(getButton(&r, &frame, 7));
    EXPECT_TRUE(first.isNull()) << "a second button replaces the first";
    EXPECT_FALSE(second.isNull());

    // Shown, the page draws what the hub delivers.
    frame.show();
    page->setGeometry(0, 0, 800, 500);
    page->show();
    ToneFrame tone(4410);
    // Counts the painted pixels before any frame arrives; the loop then needs more than 50
    // additional pixels.
    const int before = PaintedPixels(page->grab().toImage());
    QElapsedTimer clock;
    clock.start();
    int painted = before;
    // Keeps sending the tone until the page shows new columns, giving up after 20 s.
    while (painted <= before + 50 && clock.elapsed() < 20000) {
        hub.Notify(&tone.frame);
        // Wait for the worker's posted repaint (or at most a moment) and look.
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        painted = PaintedPixels(page->grab().toImage());
    }
    EXPECT_GT(painted, before + 50) << "columns appeared on the page";

    // The capture panel's "Generator" is the source here too: the list shows
    // it, greyed, and with nothing from the generator the display says so.
    stCapturePara cap;
    // A capture record with the generator channel must switch the source list. The change arrives
    // through the event loop, so the list is polled for up to 10 s.
    cap.wChannels = ZV_CHANNELS_GENERATOR;
    hub.Notify(&cap);
    auto* source = panel->findChild<QComboBox*>(QStringLiteral("3101"));
    ASSERT_NE(source, nullptr);
    clock.restart();
    while (source->currentIndex() != ZV_SOURCE_GENERATOR && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(source->currentIndex(), ZV_SOURCE_GENERATOR);
    EXPECT_FALSE(source->isEnabled());
    auto* note = page->findChild<QLabel*>(QStringLiteral("WaitingNote"));
    ASSERT_NE(note, nullptr);
    clock.restart();
    while (!note->isVisible() && clock.elapsed() < 10000) {
        hub.Notify(&tone.frame);   // the sound card's frames do not count now
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QString::fromUtf8("正在等待来自信号发生器的数据帧"));

    // Closing while frames stream in stops the worker; later frames find no page.
    std::atomic<bool> run{true};
    // Notifies from a second thread while MMUninit runs, so the shutdown is tested with frames
    // still arriving.
    std::thread publisher([&] {
        ToneFrame t(441);
        while (run.load())
            hub.Notify(&t.frame);
    });
    EXPECT_EQ(uninit(), 0);
    // Stops the publisher only after MMUninit has returned, then joins it before the library is
    // closed.
    run = false;
    publisher.join();
    // Calls getPage with a null hub after MMUninit: it must return no page and leave the hub with
    // no observers.
    EXPECT_EQ(getPage(&frame, nullptr), nullptr) << "no page after MMUninit";
    EXPECT_EQ(hub.Count(), 0) << "a null hub detaches the observer";
    dlclose(lib);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    // Points the configuration folder at a temporary directory, which is removed when main
    // returns, so the plugin's settings do not touch the user's.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // Both variables must be set before QApplication is built; the offscreen platform needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
