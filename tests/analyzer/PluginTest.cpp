// LumetraPlugin.so loaded with dlopen as the host loads it, driven through its
// seven entry points and fed frames through a real hub.
#include "DataFrame.h"
#include "Observer.h"
#include "PluginApi.h"
#include "TestFrames.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <thread>

namespace {
using namespace zvtest;
using namespace std::chrono_literals;

// The library handle and the seven entry points bound from it; the test checks that all seven are
// non-null before calling any of them.
struct Entries {
    void* lib = nullptr;
    PFN_MMGetButton getButton = nullptr;
    PFN_MMGetTopPanel getTopPanel = nullptr;
    PFN_MMGetPage getPage = nullptr;
    PFN_MMGetCtlPanel getCtlPanel = nullptr;
    PFN_MMGetInfo getInfo = nullptr;
    PFN_MMSetInfo setInfo = nullptr;
    PFN_MMUninit uninit = nullptr;
};

// Looks the symbol up by name and casts it to the entry point's type; a missing symbol leaves the
// pointer null.
template <typename T>
void Bind(void* lib, const char* name, T& fn)
{
    fn = reinterpret_cast<T>(dlsym(lib, name));
}

// Compares only the low 24 bits, so alpha is ignored, and returns at the first matching pixel; an
// empty image yields false.
bool HasColour(const QImage& img, QRgb colour)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

TEST(Plugin, EntryPointsFromLoadToUnload)
{
    Entries e;
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here and not on a
    // later call.
    e.lib = dlopen(ZV_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(e.lib, nullptr) << dlerror();
    Bind(e.lib, "MMGetButton", e.getButton);
    Bind(e.lib, "MMGetTopPanel", e.getTopPanel);
    Bind(e.lib, "MMGetPage", e.getPage);
    Bind(e.lib, "MMGetCtlPanel", e.getCtlPanel);
    Bind(e.lib, "MMGetInfo", e.getInfo);
    Bind(e.lib, "MMSetInfo", e.setInfo);
    Bind(e.lib, "MMUninit", e.uninit);
    ASSERT_TRUE(e.getButton && e.getTopPanel && e.getPage && e.getCtlPanel && e.getInfo
                && e.setInfo && e.uninit);

    stMMInfo info;
    // Queried before any language is set, so the name is the default one.
    EXPECT_EQ(e.getInfo(&info), 0);
    EXPECT_EQ(info.dwInterface, 200u);
    EXPECT_EQ(info.strName, QStringLiteral("SpectrumAnalyzer")) << "no language set yet";
    EXPECT_EQ(e.getTopPanel(nullptr, nullptr), nullptr);

    QWidget frame;
    frame.resize(900, 600);
    CDataControl hub;
    // Creating the page attaches an observer to the hub, which the hub's count of one confirms.
    QWidget* page = e.getPage(&frame, &hub);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), &frame);
    EXPECT_FALSE(page->isVisible()) << "created hidden";
    EXPECT_EQ(hub.Count(), 1) << "the observer joined the hub";
    QWidget* panel = e.getCtlPanel(&frame, &hub);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), &frame);

    // The language file beside the executable: texts in the language the host sets.
    info.strLanguage = QStringLiteral("Chs");
    EXPECT_EQ(e.setInfo(&info), 0);
    // Controls are found by object names that are numeric strings.
    auto* types = panel->findChild<QComboBox*>(QStringLiteral("3013"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->itemText(0), QString::fromUtf8("AMS 幅度谱"));
    auto* background = panel->findChild<QPushButton*>(QStringLiteral("3009"));
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->text(), QString::fromUtf8("背景"));
    EXPECT_EQ(e.getInfo(&info), 0);
    EXPECT_EQ(info.strName, QString::fromUtf8("频谱分析仪"));

    const QRect r(0, 0, 40, 40);
    QPointer<QPushButton> first = reinterpret_cast<QPushButton*>(e.getButton(&r, &frame, 7));
    ASSERT_FALSE(first.isNull());
    // A second button with the same id destroys the first; the QPointer turns null on destruction,
    // which is how the replacement shows.
    QPointer<QPushButton> second = reinterpret_cast<QPushButton*>(e.getButton(&r, &frame, 7));
    EXPECT_TRUE(first.isNull()) << "a second button replaces the first";
    EXPECT_FALSE(second.isNull());

    // Shown, the page analyses what the hub delivers and draws channel A in red.
    frame.show();
    page->setGeometry(0, 0, 800, 500);
    page->show();
    // The second argument is samples per period: 44100 / 1000 = 44.1 samples gives 1000 Hz on
    // channel A and 3000 Hz on channel B.
    auto stereo = Frame16(Sine16(4410, 44100.0 / 1000, 20000), Sine16(4410, 44100.0 / 3000, 20000), 44100);
    bool drawn = false;
    // Up to 200 rounds of at least 10 ms each; processEvents lets queued repaints run before the
    // page is grabbed and searched for red.
    for (int k = 0; k < 200 && !drawn; ++k) {
        hub.Notify(stereo.get());
        QApplication::processEvents();
        std::this_thread::sleep_for(10ms);
        drawn = HasColour(page->grab().toImage(), qRgb(255, 0, 0));
    }
    EXPECT_TRUE(drawn) << "a red trace of channel A";

    // Closing while frames stream in stops the worker; later frames find no page.
    std::atomic<bool> run{true};
    // Frames keep arriving during shutdown, so MMUninit is exercised while the worker is busy.
    std::thread publisher([&] {
        auto f = Frame16(Sine16(4410, 10.0), Sine16(4410, 20.0), 44100);
        while (run.load()) {
            hub.Notify(f.get());
            std::this_thread::sleep_for(1ms);
        }
    });
    std::this_thread::sleep_for(50ms);
    const auto t0 = std::chrono::steady_clock::now();
    // Must return within 10 s, so stopping the worker cannot hang.
    EXPECT_EQ(e.uninit(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(e.getPage(&frame, &hub), nullptr) << "after MMUninit";
    EXPECT_EQ(e.getCtlPanel(&frame, &hub), nullptr);
    // Called with a null hub after MMUninit, it still returns null but detaches the observer,
    // leaving the hub's count at zero.
    EXPECT_EQ(e.getPage(nullptr, nullptr), nullptr);
    EXPECT_EQ(hub.Count(), 0) << "a null hub detaches the observer";
    run = false;
    publisher.join();
    info.strLanguage = QStringLiteral("Chs");
    EXPECT_EQ(e.setInfo(&info), 0) << "only the language section changes";
    // dlclose returns 0 on success, once the publisher thread has been joined.
    EXPECT_EQ(dlclose(e.lib), 0);
}

} // namespace

int main(int argc, char** argv)
{
    // A temporary directory serves as the config home, so settings the plugin writes go there and
    // are removed when main returns.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The offscreen platform lets widgets be shown and grabbed without a display; it must be set
    // before QApplication is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
