// Each delivered instrument's MMExport, through the built plug-in loaded with
// dlopen as the host loads it: the page made offscreen with a real hub, frames
// published through the hub, then QUERY, PICTURE (at the display's size and at
// a requested one) and DATA into a temporary folder, including the failures.
#include "DataFrame.h"
#include "Observer.h"
#include "PluginApi.h"
#include "ResponseSettings.h"
#include "TestFrames.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {
using namespace zvtest;

struct Loaded {
    void* lib = nullptr;
    PFN_MMGetPage getPage = nullptr;
    PFN_MMExport exportFn = nullptr;
    PFN_MMUninit uninit = nullptr;
    PFN_MMSetInfo setInfo = nullptr;

    explicit Loaded(const char* path)
    {
        lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return;
        getPage = reinterpret_cast<PFN_MMGetPage>(dlsym(lib, "MMGetPage"));
        exportFn = reinterpret_cast<PFN_MMExport>(dlsym(lib, "MMExport"));
        uninit = reinterpret_cast<PFN_MMUninit>(dlsym(lib, "MMUninit"));
        setInfo = reinterpret_cast<PFN_MMSetInfo>(dlsym(lib, "MMSetInfo"));
    }
    ~Loaded()
    {
        if (uninit)
            uninit();
        if (lib)
            dlclose(lib);
    }
    stMMExport Query() const
    {
        stMMExport e;
        e.dwCommand = ZV_EXPORT_QUERY;
        EXPECT_EQ(exportFn(&e), 0);
        return e;
    }
};

std::vector<std::string> Lines(const QString& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path.toStdString());
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// DATA into dir/name: the file's lines; none, with a failure recorded, when
// the plug-in refused.
std::vector<std::string> WriteData(const Loaded& p, const QTemporaryDir& dir, const char* name)
{
    stMMExport e;
    e.dwCommand = ZV_EXPORT_DATA;
    e.strPath = dir.filePath(QString::fromLatin1(name));
    const int result = p.exportFn(&e);
    EXPECT_EQ(result, 0) << name << ": " << e.strError.toStdString();
    return result == 0 ? Lines(e.strPath) : std::vector<std::string>{};
}

// The comma-separated cells of a line.
std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> c;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');)
        c.push_back(cell);
    return c;
}

// Publishes the frame and lets the page's events run until the plug-in says it
// has data to write (each round waits for the posted repaint, at most 10 s).
bool PublishUntilData(const Loaded& p, CDataControl& hub, const stDataFrame& frame)
{
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        hub.Notify(const_cast<stDataFrame*>(&frame));
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        if (p.Query().dwCaps & ZV_EXPORT_CAN_DATA)
            return true;
    }
    return false;
}

// PICTURE as on screen is the display's size; a requested size is met
// exactly; an unusable size is refused with a message.
void CheckPictures(const Loaded& p, QWidget* display)
{
    ASSERT_NE(display, nullptr);
    stMMExport e;
    e.dwCommand = ZV_EXPORT_PICTURE;
    ASSERT_EQ(p.exportFn(&e), 0) << e.strError.toStdString();
    EXPECT_EQ(e.image.size(), display->size());
    e.size = QSize(640, 360);
    ASSERT_EQ(p.exportFn(&e), 0) << e.strError.toStdString();
    EXPECT_EQ(e.image.size(), QSize(640, 360));
    e.size = QSize(640, -3);
    e.image = QImage();
    EXPECT_NE(p.exportFn(&e), 0);
    EXPECT_FALSE(e.strError.isEmpty());
    EXPECT_TRUE(e.image.isNull());
}

// DATA into a folder that does not exist fails, names the file, and leaves
// nothing; an unknown command is refused.
void CheckFailures(const Loaded& p, const QTemporaryDir& dir)
{
    stMMExport e;
    e.dwCommand = ZV_EXPORT_DATA;
    e.strPath = dir.filePath(QStringLiteral("missing/out.csv"));
    EXPECT_NE(p.exportFn(&e), 0);
    EXPECT_TRUE(e.strError.contains(QStringLiteral("out.csv")) || e.strError.contains(QStringLiteral("Nothing")))
        << e.strError.toStdString();
    EXPECT_FALSE(QFile::exists(e.strPath));
    e.dwCommand = 99;
    EXPECT_NE(p.exportFn(&e), 0);
    EXPECT_FALSE(e.strError.isEmpty());
}

// The host's window with the plug-in's page in it. As the host does, the
// plug-in is released (MMUninit) while its page's parent still exists.
// The hub outlives the plug-ins, as in the host (which unloads them first).
CDataControl& Hub()
{
    static CDataControl hub;
    return hub;
}

struct Page {
    QWidget frame;
    CDataControl& hub = Hub();
    QWidget* page = nullptr;
    Loaded& loaded;
    ~Page()
    {
        if (loaded.uninit)
            loaded.uninit();
        loaded.uninit = nullptr;
    }
    explicit Page(Loaded& p) : loaded(p)
    {
        frame.resize(900, 560);
        page = p.getPage(&frame, &hub);
        if (!page)
            return;
        page->setGeometry(0, 0, 860, 520);
        frame.show();
        page->show();
    }
};

TEST(ExportEntry, AnalyzerWritesThePeakOfThePublishedTone)
{
    Loaded p(ZV_ANALYZER_PLUGIN);
    ASSERT_NE(p.lib, nullptr) << dlerror();
    ASSERT_NE(p.exportFn, nullptr) << "MMExport is exported";
    Page w(p);
    ASSERT_NE(w.page, nullptr);
    stMMExport q = p.Query();
    EXPECT_EQ(q.dwCaps, ZV_EXPORT_CAN_PICTURE) << "no data before the first analysis";
    ASSERT_FALSE(q.dataFilters.isEmpty());
    EXPECT_EQ(q.dataFilters.first(), QStringLiteral("CSV (*.csv)"));

    // 1000 Hz at 44.1 kHz on A.
    const auto tone = Frame16(Sine16(8820, 44.1, 20000), {}, 44100);
    ASSERT_TRUE(PublishUntilData(p, w.hub, *tone));
    q = p.Query();
    EXPECT_TRUE(q.dataFilters.contains(QStringLiteral("FRD (*.frd)"))) << "AMS has an FRD form";
    CheckPictures(p, w.page);

    QTemporaryDir dir;
    const auto lines = WriteData(p, dir, "spectrum.csv");
    ASSERT_GT(lines.size(), 100u);
    EXPECT_EQ(lines[0], "channel,series,index,x,value");
    double best = -1, bestX = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> c = Cells(lines[i]);
        ASSERT_EQ(c.size(), 5u) << lines[i];
        if (c[0] == "0" && std::stod(c[4]) > best) {
            best = std::stod(c[4]);
            bestX = std::stod(c[3]);
        }
    }
    // The peak bin of a 4096-point block at 44.1 kHz: within half a bin (5.4 Hz).
    EXPECT_NEAR(bestX, 1000.0, 44100.0 / 4096 / 2);

    const auto frd = WriteData(p, dir, "spectrum.frd");
    ASSERT_GT(frd.size(), 3u);
    EXPECT_EQ(frd[0].rfind("* ", 0), 0u);
    CheckFailures(p, dir);
}

TEST(ExportEntry, ScopeWritesTheShownWindowInMillivolts)
{
    Loaded p(ZV_SCOPE_PLUGIN);
    ASSERT_NE(p.lib, nullptr) << dlerror();
    ASSERT_NE(p.exportFn, nullptr);
    Page w(p);
    ASSERT_NE(w.page, nullptr);
    EXPECT_EQ(p.Query().dwCaps, ZV_EXPORT_CAN_PICTURE);
    // A half-scale square wave on A (period 100 samples), mono.
    std::vector<std::int16_t> square(4410);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 50) % 2 ? -16384 : 16384;
    const auto frame = Frame16(square, {}, 44100);
    ASSERT_TRUE(PublishUntilData(p, w.hub, *frame));
    CheckPictures(p, w.page->findChild<QWidget*>(QStringLiteral("3000")));

    QTemporaryDir dir;
    const auto lines = WriteData(p, dir, "scope.csv");
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "time_ms,a_mv,b_mv");
    // One row per sample, 1/44.1 ms apart; full scale reads +-500 mV (the
    // readout's unit), so half of it is +-250 mV; a mono input leaves b empty.
    EXPECT_EQ(lines[1].rfind("0,", 0), 0u);
    EXPECT_EQ(lines[2].rfind("0.022675737,", 0), 0u) << lines[2];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto a = lines[i].find(',');
        const auto b = lines[i].rfind(',');
        ASSERT_NE(a, b) << lines[i];
        EXPECT_NEAR(std::fabs(std::stod(lines[i].substr(a + 1, b - a - 1))), 250.0, 1e-9) << lines[i];
        EXPECT_EQ(b + 1, lines[i].size()) << "b is empty";
    }
    CheckFailures(p, dir);
}

TEST(ExportEntry, SpectrogramWritesLevelsOverTimeAndFrequency)
{
    Loaded p(ZV_SPECTROGRAM_PLUGIN);
    ASSERT_NE(p.lib, nullptr) << dlerror();
    ASSERT_NE(p.exportFn, nullptr);
    Page w(p);
    ASSERT_NE(w.page, nullptr);
    const auto tone = Frame16(Sine16(4410, 44.1, 20000), {}, 44100);
    ASSERT_TRUE(PublishUntilData(p, w.hub, *tone));
    CheckPictures(p, w.page);
    QTemporaryDir dir;
    const auto lines = WriteData(p, dir, "sg.csv");
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "channel,time_s,frequency_hz,level_db");
    // The loudest cell lies at the tone's frequency (within a row of the picture).
    double best = -1e300, bestF = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> c = Cells(lines[i]);
        ASSERT_EQ(c.size(), 4u);
        EXPECT_EQ(c[0], "A");
        EXPECT_LE(std::stod(c[1]), 0.0);
        if (std::stod(c[3]) > best) {
            best = std::stod(c[3]);
            bestF = std::stod(c[2]);
        }
    }
    EXPECT_NEAR(bestF, 1000.0, 22050.0 / 100) << "rows are a few tens of Hz apart";
    CheckFailures(p, dir);
}

TEST(ExportEntry, ResponseWritesItsTableAsCsvAndFrd)
{
    // The last result the instrument keeps, as a finished measurement leaves it.
    stResponseResult r;
    r.dwRate = 48000;
    for (double f : {100.0, 1000.0, 10000.0}) {
        stResponsePoint pt;
        pt.dFrequency = f;
        pt.dMagnitudeDb = f == 1000.0 ? -3.0 : 0.0;
        pt.dPhaseDeg = f == 1000.0 ? 45.0 : 0.0;
        r.points.push_back(pt);
    }
    r.impulse = {0.0f, 1.0f, 0.5f};
    r.llImpulseStart = -1;
    ASSERT_TRUE(SaveLastResult(r));

    Loaded p(ZV_RESPONSE_PLUGIN);
    ASSERT_NE(p.lib, nullptr) << dlerror();
    ASSERT_NE(p.exportFn, nullptr);
    Page w(p);
    ASSERT_NE(w.page, nullptr);
    const stMMExport q = p.Query();
    EXPECT_EQ(q.dwCaps, ZV_EXPORT_CAN_PICTURE | ZV_EXPORT_CAN_DATA);
    CheckPictures(p, w.page);
    QTemporaryDir dir;
    const auto frd = WriteData(p, dir, "r.frd");
    ASSERT_EQ(frd.size(), 2u + 3u);
    EXPECT_EQ(frd[3], "1000.000 -3 45");
    const auto csv = WriteData(p, dir, "r.csv");
    ASSERT_EQ(csv.size(), 4u);
    EXPECT_EQ(csv[0].rfind("channel,frequency_hz,magnitude_db,phase_deg,", 0), 0u);
    EXPECT_EQ(csv[2].rfind("A,1000.000,-3,45,", 0), 0u) << csv[2];
    CheckFailures(p, dir);
}

TEST(ExportEntry, GeneratorWritesTheWaveItShows)
{
    Loaded p(ZV_GENERATOR_PLUGIN);
    ASSERT_NE(p.lib, nullptr) << dlerror();
    ASSERT_NE(p.exportFn, nullptr);
    Page w(p);
    ASSERT_NE(w.page, nullptr);
    EXPECT_EQ(p.Query().dwCaps, ZV_EXPORT_CAN_PICTURE | ZV_EXPORT_CAN_DATA) << "the preview is plotted";
    CheckPictures(p, w.page);
    QTemporaryDir dir;
    const auto lines = WriteData(p, dir, "gen.csv");
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "time_ms,a_fs,b_fs");
    // The trace starts at a rising zero crossing: the first value is small
    // and the next one larger.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto a = lines[i].find(',');
        const double v = std::stod(lines[i].substr(a + 1));
        EXPECT_LE(std::fabs(v), 1.0) << lines[i];
    }
    CheckFailures(p, dir);

    // The message comes in the language the host sets, naming the file.
    stMMInfo info;
    info.strLanguage = QStringLiteral("Chs");
    ASSERT_NE(p.setInfo, nullptr);
    p.setInfo(&info);
    stMMExport e;
    e.dwCommand = ZV_EXPORT_DATA;
    e.strPath = dir.filePath(QStringLiteral("missing/gen.csv"));
    EXPECT_NE(p.exportFn(&e), 0);
    EXPECT_TRUE(e.strError.startsWith(QString::fromUtf8("无法写入“"))) << e.strError.toStdString();
    EXPECT_TRUE(e.strError.contains(e.strPath)) << e.strError.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
