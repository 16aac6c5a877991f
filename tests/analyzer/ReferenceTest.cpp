// Reference traces without windows: fitting a kept trace onto the axis shown
// now, the difference in dB, the files in a real temporary folder (store,
// reload as after a restart, clear, damaged and foreign files), and what the
// renderer draws of a matching and of a refused reference.
#include "SAExport.h"
#include "SAGeometry.h"
#include "SAMarkers.h"
#include "SAReference.h"
#include "SARenderer.h"
#include "SpectrumPara.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
using namespace zvsa;

// A series whose value is a known function of its x: 1 + x / 1000.
stSATrace Linear(int type, int count, std::uint32_t rate, int modeBits = ZV_PLOT_LOGFREQ)
{
    stSATrace t;
    t.modeBits = modeBits;
    t.values.resize(static_cast<std::size_t>(count));
    // The value is 1 + x for AMS and 1 + 1e6·x for every other type, the same formula the fit test
    // checks against. For example, an AMS position at 1000 Hz holds 1001.
    for (int i = 0; i < count; ++i)
        t.values[static_cast<std::size_t>(i)] = 1 + TraceX(type, count, rate, i) * 1000.0
                                                     / (type == ZV_STYPE_AMS ? 1000.0 : 0.001);
    return t;
}

// Each case fits a reference of refCount values at refRate onto a live axis of liveCount values at
// liveRate. name becomes the test's suffix.
struct FitCase {
    const char* name;
    int type;
    int refCount;
    std::uint32_t refRate;
    int liveCount;
    std::uint32_t liveRate;
    // The live axis reaches beyond the reference's x range.
    bool partly;
};

class FitOnX : public ::testing::TestWithParam<FitCase> {};

// Each live position takes the reference's value at its own x, whatever the
// reference's Point and rate; beyond the reference nothing shows.
TEST_P(FitOnX, ValuesFollowTheXTheyStandFor)
{
    const FitCase c = GetParam();
    // The reference keeps ZV_PLOT_LOGFREQ, and the same bits are passed as the shown scale. This
    // means no level conversion takes part in these cases.
    const stSATrace ref = Linear(c.type, c.refCount, c.refRate);
    std::vector<double> out;
    ASSERT_EQ(FitTrace(c.type, ref, c.refRate, c.liveCount, c.liveRate, ref.modeBits, out),
              RefFit::Fits);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(c.liveCount));
    int shown = 0, beyond = 0;
    for (int i = 0; i < c.liveCount; ++i) {
        const double x = TraceX(c.type, c.liveCount, c.liveRate, i);
        const double expected = 1 + x * (c.type == ZV_STYPE_AMS ? 1.0 : 1e6);
        const double refFirst = TraceX(c.type, c.refCount, c.refRate, 0);
        const double refLast = TraceX(c.type, c.refCount, c.refRate, c.refCount - 1);
        // A live position whose x lies outside the reference's first and last x, with 1e-12 of
        // slack for rounding, must read NaN.
        if (x > refLast + 1e-12 || x < refFirst - 1e-12) {
            EXPECT_TRUE(std::isnan(out[static_cast<std::size_t>(i)])) << "position " << i;
            ++beyond;
        } else {
            // The tolerance is relative: 1e-6 of the expected value. The series is linear in x, so
            // any value taken between reference points must still land on the line.
            EXPECT_NEAR(out[static_cast<std::size_t>(i)], expected, 1e-6 * std::fabs(expected))
                << "position " << i;
            ++shown;
        }
    }
    // At least one position must overlap. partly decides whether some positions must also fall
    // outside.
    EXPECT_GT(shown, 0);
    EXPECT_EQ(beyond > 0, c.partly) << "the live axis reaches beyond the reference";
}

// The partly cases are those where the live axis reaches past the reference. Examples are a live
// rate of 96 kHz against a 48 kHz reference, or a longer correlation block.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitOnX,
    ::testing::Values(
        FitCase{"same_grid", ZV_STYPE_AMS, 1024, 48000, 1024, 48000, false},
        FitCase{"finer_point", ZV_STYPE_AMS, 512, 48000, 2048, 48000, true},
        FitCase{"coarser_point", ZV_STYPE_AMS, 4096, 48000, 1024, 48000, false},
        FitCase{"lower_live_rate", ZV_STYPE_AMS, 1024, 48000, 1024, 44100, false},
        FitCase{"higher_live_rate", ZV_STYPE_AMS, 1024, 48000, 1024, 96000, true},
        FitCase{"correlation_longer_block", ZV_STYPE_ACF, 2048, 48000, 8192, 48000, true},
        FitCase{"correlation_shorter_block", ZV_STYPE_CCF, 8192, 48000, 2048, 48000, false},
        FitCase{"impulse_other_rate", ZV_STYPE_IPR, 512, 44100, 512, 48000, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FitTrace, LevelScaleFollowsTheShownScale)
{
    stSATrace linear;
    linear.modeBits = ZV_PLOT_LOGFREQ;
    linear.values = {1.0, 0.1, 0.01, 0.0};
    std::vector<double> out;
    // The shown bits add ZV_PLOT_LEVEL, so the linear reference becomes level 0.17 + 20·log10(v) /
    // 40. That gives 1.0 → 0.17, 0.1 → −0.33 and 0.01 → −0.83, while 0 stays 0.
    ASSERT_EQ(FitTrace(ZV_STYPE_AMS, linear, 48000, 4, 48000, ZV_PLOT_LOGFREQ | ZV_PLOT_LEVEL, out),
              RefFit::Fits);
    EXPECT_NEAR(out[0], 0.17, 1e-12);
    EXPECT_NEAR(out[1], 0.17 - 0.5, 1e-12) << "20 dB down is half a unit of level";
    EXPECT_NEAR(out[2], 0.17 - 1.0, 1e-12);
    EXPECT_EQ(out[3], 0.0) << "silence stays as the engine plots it";

    // The other way round works too: a trace kept on the level scale and shown linearly maps 0.17
    // back to 1.0 and −0.33 back to 0.1.
    stSATrace level = linear;
    level.modeBits |= ZV_PLOT_LEVEL;
    level.values = {0.17, 0.17 - 0.5};
    ASSERT_EQ(FitTrace(ZV_STYPE_AMS, level, 48000, 2, 48000, ZV_PLOT_LOGFREQ, out), RefFit::Fits);
    EXPECT_NEAR(out[0], 1.0, 1e-12);
    EXPECT_NEAR(out[1], 0.1, 1e-12);
}

TEST(FitTrace, NothingToFit)
{
    std::vector<double> out;
    // An empty reference gives NoOverlap, but out is still resized to the live count of 16.
    EXPECT_EQ(FitTrace(ZV_STYPE_AMS, stSATrace{}, 48000, 16, 48000, 0, out), RefFit::NoOverlap);
    EXPECT_EQ(out.size(), 16u);
    // A reference rate of 0 also gives NoOverlap.
    EXPECT_EQ(FitTrace(ZV_STYPE_AMS, Linear(ZV_STYPE_AMS, 8, 48000), 0, 16, 48000, 0, out),
              RefFit::NoOverlap);
}

struct DiffCase {
    double live, reference;
    int modeBits;
    double expected;   // NaN: not a number
};

class Difference : public ::testing::TestWithParam<DiffCase> {};

TEST_P(Difference, InDecibels)
{
    const DiffCase c = GetParam();
    const double d = DifferenceDb(c.live, c.reference, c.modeBits);
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(d));
    else
        EXPECT_NEAR(d, c.expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Difference,
    ::testing::Values(DiffCase{0.5, 0.5, 0, 0.0}, DiffCase{1.0, 0.1, 0, 20.0},
                      DiffCase{0.001, 0.1, 0, -40.0}, DiffCase{2.0, 1.0, 0, 6.020599913279624},
                      DiffCase{0.0, 0.1, 0, NAN}, DiffCase{0.1, 0.0, 0, NAN},
                      DiffCase{0.17, 0.17 - 0.5, ZV_PLOT_LEVEL, 20.0},
                      DiffCase{ToLevel(0.25), ToLevel(1.0), ZV_PLOT_LEVEL, -12.041199826559248},
                      DiffCase{NAN, 0.17, ZV_PLOT_LEVEL, NAN}));

// The files, in a real temporary folder.
struct Files : ::testing::Test {
    // The temporary folder goes away with the fixture. Folder() names a subfolder that does not
    // exist yet, so the first Store has to create it.
    QTemporaryDir dir;
    QString Folder() const { return dir.path() + QStringLiteral("/references"); }
    // Builds one trace of 256 linear values for each channel. Channel c is scaled by level + c, so
    // with level 2 the channels are scaled by 2 and 3 and can be told apart after reloading.
    static stSATraceSet Set(int type, double level, int channels = 2)
    {
        stSATraceSet s;
        s.type = type;
        s.rate = 48000;
        for (int c = 0; c < channels; ++c) {
            stSATrace t = Linear(type, 256, 48000);
            t.channel = c;
            for (double& v : t.values)
                v *= level + c;
            s.traces.push_back(t);
        }
        return s;
    }
    int FilesOnDisk() const
    {
        // Counts only the .zvref files in the folder.
        return static_cast<int>(QDir(Folder()).entryList({QStringLiteral("*.zvref")}, QDir::Files).size());
    }
};

TEST_F(Files, StoredReferencesComeBackAfterARestart)
{
    {
        // This block ends before the reload, so the first object is destroyed before a fresh one
        // reads the folder, as after a restart.
        CSAReferences refs(Folder());
        refs.Load();
        EXPECT_EQ(refs.Count(), 0);
        QString name;
        ASSERT_EQ(refs.Store(Set(ZV_STYPE_AMS, 2), 1'700'000'000'000, &name), CSAReferences::Result::Kept);
        EXPECT_TRUE(name.endsWith(QStringLiteral(" AMS"))) << name.toStdString();
        // The name has 12 characters: HH:mm:ss, a space and the three-letter type.
        EXPECT_EQ(name.size(), 12) << "HH:mm:ss and the type";
        ASSERT_EQ(refs.Store(Set(ZV_STYPE_GAP, 3, 1), 1'700'000'000'500), CSAReferences::Result::Kept);
    }
    CSAReferences again(Folder());
    again.Load();
    // The items come back with the first stored one first.
    ASSERT_EQ(again.Count(), 2);
    EXPECT_TRUE(again.Skipped().isEmpty());
    const stSATraceSet expected = Set(ZV_STYPE_AMS, 2);
    const stSAReference& first = again.Items()[0];
    EXPECT_EQ(first.set.type, ZV_STYPE_AMS);
    EXPECT_EQ(first.set.rate, 48000u);
    EXPECT_EQ(first.created, 1'700'000'000'000);
    ASSERT_EQ(first.set.traces.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(first.set.traces[k].channel, static_cast<int>(k));
        EXPECT_EQ(first.set.traces[k].modeBits, expected.traces[k].modeBits);
        // The values are compared exactly, so the file must hold each double without any rounding.
        EXPECT_EQ(first.set.traces[k].values, expected.traces[k].values) << "bit for bit";
    }
    EXPECT_EQ(again.Items()[1].set.type, ZV_STYPE_GAP);
    EXPECT_EQ(again.Items()[1].set.traces.size(), 1u);
}

TEST_F(Files, ClearOneOrAllRemovesTheFiles)
{
    CSAReferences refs(Folder());
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(refs.Store(Set(ZV_STYPE_AMS, k + 1), 1000 + k), CSAReferences::Result::Kept);
    EXPECT_EQ(FilesOnDisk(), 3);
    // Remove takes an index. 3 and −1 lie outside the three items, so they return false and delete
    // nothing.
    EXPECT_FALSE(refs.Remove(3));
    EXPECT_FALSE(refs.Remove(-1));
    // Index 1 is the middle one, created at 1001.
    ASSERT_TRUE(refs.Remove(1));
    EXPECT_EQ(FilesOnDisk(), 2);
    CSAReferences reread(Folder());
    reread.Load();
    ASSERT_EQ(reread.Count(), 2);
    EXPECT_EQ(reread.Items()[0].created, 1000);
    EXPECT_EQ(reread.Items()[1].created, 1002) << "the middle one went";
    // RemoveAll empties the list and deletes every file.
    reread.RemoveAll();
    EXPECT_EQ(reread.Count(), 0);
    EXPECT_EQ(FilesOnDisk(), 0);
}

TEST_F(Files, EightAtMostAndNothingFromAnEmptyDisplay)
{
    CSAReferences refs(Folder());
    for (int k = 0; k < CSAReferences::kMaxReferences; ++k)
        ASSERT_EQ(refs.Store(Set(ZV_STYPE_AMS, 1), 10 + k), CSAReferences::Result::Kept);
    // One past kMaxReferences (8) is refused as Full, and no file is written.
    EXPECT_EQ(refs.Store(Set(ZV_STYPE_AMS, 1), 99), CSAReferences::Result::Full);
    EXPECT_EQ(FilesOnDisk(), 8) << "a refused store writes nothing";
    CSAReferences other(Folder() + QStringLiteral("2"));
    // An empty set is refused as Nothing. A separate folder is used for this.
    EXPECT_EQ(other.Store(stSATraceSet{}, 5), CSAReferences::Result::Nothing);
}

TEST_F(Files, AFolderThatCannotBeWrittenIsTold)
{
    // A plain file sits where the folder would have to be created. Store therefore reports
    // WriteFailed and keeps nothing in memory.
    QFile blocker(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CSAReferences refs(dir.path() + QStringLiteral("/file/references"));
    EXPECT_EQ(refs.Store(Set(ZV_STYPE_AMS, 1), 5), CSAReferences::Result::WriteFailed);
    EXPECT_EQ(refs.Count(), 0);
}

// Damaged and foreign files are skipped and named; the good ones still load.
TEST_F(Files, DamagedAndForeignFilesAreSkipped)
{
    CSAReferences refs(Folder());
    ASSERT_EQ(refs.Store(Set(ZV_STYPE_AMS, 1), 100), CSAReferences::Result::Kept);
    ASSERT_EQ(refs.Store(Set(ZV_STYPE_AMS, 2), 200), CSAReferences::Result::Kept);
    // The file of the second stored reference provides the bytes for every damaged copy.
    QFile good(refs.Items()[1].file);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    const auto write = [&](const char* name, const QByteArray& data) {
        QFile f(Folder() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write("truncated.zvref", bytes.left(bytes.size() / 2));
    write("empty.zvref", QByteArray());
    write("foreign.zvref", QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16));
    QByteArray version = bytes;
    // The version is the second 4-byte field. QDataStream writes big-endian by default, so byte 7
    // is its lowest byte.
    version[7] = 9;   // a version this build does not know
    write("version.zvref", version);
    QByteArray huge = bytes;
    // The first trace's count (after the header and name) made enormous: the
    // reader must not allocate for it.
    // (magic, version, name, time, type, rate, window, traces, channel, modes)
    const int countAt = 4 + 4 + 4 + 2 * static_cast<int>(refs.Items()[1].name.size()) + 8 + 4 + 4 + 4 + 4 + 4 + 4;
    huge[countAt] = '\x7f';
    write("huge.zvref", huge);
    write("trailing.zvref", bytes + QByteArray("x"));
    // A file without the .zvref extension is neither loaded nor named as skipped.
    write("notours.txt", bytes);   // another extension is not looked at

    CSAReferences reread(Folder());
    reread.Load();
    // Only the two good files load. Skipped holds the bare file names of the six bad ones, sorted
    // here before comparing.
    EXPECT_EQ(reread.Count(), 2);
    QStringList skipped = reread.Skipped();
    skipped.sort();
    EXPECT_EQ(skipped, (QStringList{"empty.zvref", "foreign.zvref", "huge.zvref", "trailing.zvref",
                                    "truncated.zvref", "version.zvref"}));
}

// What the renderer draws behind the traces.
struct RefDrawn : ::testing::Test {
    stSpectrumPara para;
    CSARenderer r;
    void SetUp() override
    {
        para.SetDefaults();
        para.bySType = ZV_STYPE_AMS;
        para.byCoordinate = 0;
        para.nPoint = 1024;
        // The 660 × 428 display holds a 600 × 400 plot that starts at column kPlotLeft.
        r.Resize(660, 428, para.crBackg);
    }
    // Counts the pixels that differ between two images. Both images must be the same size.
    int Differing(const QImage& a, const QImage& b)
    {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }
    // A reference of the given type at 48 kHz: one trace of 512 equal values, which matches the
    // Point of 1024.
    stSAReference Flat(int type, double value)
    {
        stSAReference ref;
        ref.set.type = type;
        ref.set.rate = 48000;
        stSATrace t;
        t.modeBits = ZV_PLOT_LOGFREQ;
        t.values.assign(512, value);
        ref.set.traces.push_back(t);
        return ref;
    }
};

TEST_F(RefDrawn, AMatchingReferenceIsDrawnDimmedAndAnotherTypeIsRefused)
{
    r.DrawBackground(para, 48000, 1024);
    const QImage plain = r.Background();
    // DrawReferences returns how many references it refused. An ACF reference on an AMS display
    // counts 1 and leaves the background untouched.
    EXPECT_EQ(r.DrawReferences(para, 48000, 1024, {Flat(ZV_STYPE_ACF, 0.5)}, true), 1);
    EXPECT_EQ(Differing(plain, r.Background()), 0) << "a refused reference draws nothing";

    r.DrawBackground(para, 48000, 1024);
    EXPECT_EQ(r.DrawReferences(para, 48000, 1024, {Flat(ZV_STYPE_AMS, 0.5)}, true), 0);
    const QImage drawn = r.Background();
    // The plot row of the value 0.5 in the 400-pixel plot. Column 300 is the middle of the plot.
    const int row = RowOf(0.5, 400, 1, para.fYZoom);
    const QColor line = QColor::fromRgb(ZvGetR(para.crLine1), ZvGetG(para.crLine1), ZvGetB(para.crLine1));
    const QColor seen = drawn.pixelColor(kPlotLeft + 300, row);
    EXPECT_NE(seen, plain.pixelColor(kPlotLeft + 300, row)) << "the reference's row is drawn";
    EXPECT_NE(seen, line) << "dimmed, not the live colour";
    EXPECT_GT(Differing(plain, drawn), 500);

    // Another rate: the 24 kHz the reference spans cover the 22.05 kHz shown.
    r.DrawBackground(para, 44100, 1024);
    EXPECT_EQ(r.DrawReferences(para, 44100, 1024, {Flat(ZV_STYPE_AMS, 0.5)}, true), 0);
    EXPECT_NE(r.Background().pixelColor(kPlotLeft + 599, row), plain.pixelColor(kPlotLeft + 599, row));
}

// A reference kept in one unit of the amplitude spectrum shows in the other
// at the same levels: a native trace on the dBFS axis moves by the dBFS factor
// of its window and points, and back. One of an older file, whose window is
// not known, is refused there and counted, and draws nothing.
TEST_F(RefDrawn, AReferenceInTheOtherUnitIsConverted)
{
    para.byCoordinate = ZV_COORD_VLOG;
    para.byWindow = 14;
    // DbfsFactor is below 0.5, so the two units put the same signal far apart on the axis.
    const double factor = DbfsFactor(14, 1024);   // 512 values: 1024 points
    ASSERT_LT(factor, 0.5);
    const double magnitude = 0.5;   // native
    stSAReference native = Flat(ZV_STYPE_AMS, ToLevel(magnitude));
    native.set.window = 14;
    native.set.traces[0].modeBits |= ZV_PLOT_LEVEL;
    // The same signal kept in dBFS holds the magnitude times the factor.
    stSAReference dbfs = Flat(ZV_STYPE_AMS, ToLevel(magnitude * factor));
    dbfs.set.window = 14;
    dbfs.set.traces[0].modeBits |= ZV_PLOT_LEVEL | ZV_PLOT_DBFS;
    const auto rowOn = [&](int modes, double level) {
        return DrawingOf(para, 48000, 512, 600, 400, modes).Row(level);
    };
    const int nativeModes = ZV_PLOT_LOGFREQ | ZV_PLOT_LEVEL;
    const int dbfsModes = nativeModes | ZV_PLOT_DBFS;
    // Takes the background colour at the dBFS row before any reference is drawn. This colour is
    // what "nothing drawn here" looks like in the checks below.
    const QColor plainColour = [&] {
        r.DrawBackground(para, 48000, 1024);
        return r.Background().pixelColor(kPlotLeft + 300, rowOn(dbfsModes, ToLevel(magnitude * factor)));
    }();
    for (std::uint8_t unit : {ZV_UNIT_NATIVE, ZV_UNIT_DBFS}) {
        para.byUnit = unit;
        const int modes = unit == ZV_UNIT_DBFS ? dbfsModes : nativeModes;
        const double level = ToLevel(unit == ZV_UNIT_DBFS ? magnitude * factor : magnitude);
        const int right = rowOn(modes, level);
        // Where the other unit's number would land without conversion.
        const int wrong = rowOn(modes, ToLevel(unit == ZV_UNIT_DBFS ? magnitude : magnitude * factor));
        // The right row and the wrong row are more than 10 pixels apart, so an unconverted
        // reference cannot pass for a converted one.
        ASSERT_GT(std::abs(right - wrong), 10);
        for (const stSAReference& ref : {native, dbfs}) {
            SCOPED_TRACE(testing::Message() << "unit " << int(unit) << ", kept in "
                                            << ((ref.set.traces[0].modeBits & ZV_PLOT_DBFS) ? "dBFS" : "native"));
            r.DrawBackground(para, 48000, 1024);
            int otherUnit = -1;
            // Each reference can be converted, so none is refused and otherUnit reads 0.
            EXPECT_EQ(r.DrawReferences(para, 48000, 1024, {ref}, true, &otherUnit), 0);
            EXPECT_EQ(otherUnit, 0);
            EXPECT_NE(r.Background().pixelColor(kPlotLeft + 300, right), plainColour);
            EXPECT_EQ(r.Background().pixelColor(kPlotLeft + 300, wrong), plainColour);
        }
    }
    // A reference of a first-version file: native, window not known.
    stSAReference old = native;
    // A window of −1 means the window is not known. The dBFS factor cannot be found, so this
    // reference cannot be moved to the dBFS unit.
    old.set.window = -1;
    para.byUnit = ZV_UNIT_DBFS;
    r.DrawBackground(para, 48000, 1024);
    const QImage plain = r.Background();
    int otherUnit = 0;
    // The return value stays 0 while otherUnit reads 1. References refused for their unit are
    // counted only in otherUnit, and the dBFS reference still draws.
    EXPECT_EQ(r.DrawReferences(para, 48000, 1024, {old, dbfs}, true, &otherUnit), 0);
    EXPECT_EQ(otherUnit, 1);
    EXPECT_EQ(r.Background().pixelColor(kPlotLeft + 300, rowOn(dbfsModes, ToLevel(magnitude))), plainColour)
        << "the old one draws nothing";
    para.byUnit = ZV_UNIT_NATIVE;
    r.DrawBackground(para, 48000, 1024);
    // otherUnit still holds 1 from the previous call, so this also checks that DrawReferences
    // writes it again.
    EXPECT_EQ(r.DrawReferences(para, 48000, 1024, {old}, true, &otherUnit), 0);
    EXPECT_EQ(otherUnit, 0) << "in its own unit it shows";
    EXPECT_NE(r.Background().pixelColor(kPlotLeft + 300, rowOn(nativeModes, ToLevel(magnitude))), plainColour);
}

// The difference of a live dBFS trace and a native reference of the same
// signal reads 0 dB; with the window not known there is none.
TEST(DifferenceTraces, ConvertsTheReferencesUnit)
{
    const double factor = DbfsFactor(14, 1024);
    stSATraceSet live;
    live.type = ZV_STYPE_AMS;
    live.rate = 48000;
    live.traces.push_back(stSATrace{0, ZV_PLOT_LOGFREQ | ZV_PLOT_LEVEL | ZV_PLOT_DBFS,
                                    std::vector<double>(512, ToLevel(0.25 * factor))});
    stSAReference ref;
    ref.set.type = ZV_STYPE_AMS;
    ref.set.rate = 48000;
    ref.set.window = 14;
    ref.set.traces.push_back(stSATrace{0, ZV_PLOT_LOGFREQ, std::vector<double>(512, 0.25)});
    const stSATraceSet d = DifferenceTraces(live, ref);
    ASSERT_EQ(d.traces.size(), 1u);
    EXPECT_NEAR((d.traces[0].values[100] - 0.17) * 40, 0.0, 1e-9);
    ref.set.window = -1;
    // With the window unknown, no difference can be formed and the result is empty.
    EXPECT_TRUE(DifferenceTraces(live, ref).Empty());
}

// The window is kept in the file; a file of the first version (written here
// as that version wrote it) still loads, its window not known.
TEST_F(Files, TheWindowIsKeptAndFirstVersionFilesStillLoad)
{
    CSAReferences refs(Folder());
    stSATraceSet set = Set(ZV_STYPE_AMS, 1, 1);
    set.window = 9;
    ASSERT_EQ(refs.Store(set, 100), CSAReferences::Result::Kept);
    {
        QFile f(Folder() + QStringLiteral("/old.zvref"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes the first version's layout by hand: it has no window field between the rate and
        // the trace count.
        QDataStream out(&f);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint32(0x5A565246) << quint32(1) << QStringLiteral("10:00:00 AMS") << qint64(50)
            << qint32(ZV_STYPE_AMS) << quint32(44100) << quint32(1) << qint32(0)
            << qint32(ZV_PLOT_LOGFREQ) << quint32(3) << 1.0 << 2.0 << 3.0;
    }
    CSAReferences reread(Folder());
    reread.Load();
    ASSERT_EQ(reread.Count(), 2);
    EXPECT_TRUE(reread.Skipped().isEmpty());
    // The item created at 50 comes back ahead of the one created at 100.
    const stSAReference& old = reread.Items()[0];
    EXPECT_EQ(old.set.window, -1);
    EXPECT_EQ(old.set.rate, 44100u);
    EXPECT_EQ(old.set.traces[0].values, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(reread.Items()[1].set.window, 9);
}

// The traces of the last published analysis are what a reference keeps: its
// series in order, without the holds, channel 1's only while it shows.
TEST(RefTraces, ShownTracesAreTheLastPublishedWithoutHolds)
{
    CSAPlotKeeper keeper;
    // A keeper that has published nothing yields an empty set.
    EXPECT_TRUE(zvsa::ShownTraces(keeper, true).Empty());
    const std::vector<double> a(512, 0.25), b(512, 0.75), peak(512, 0.9);
    // The call order is Begin, then ClearLayer and PlotSeries for each layer, then Publish.
    // ShownTraces reads only what was published. The PlotHold series is not kept.
    keeper.Begin(ZV_STYPE_AMS, 48000, false);
    keeper.ClearLayer(0);
    keeper.PlotSeries(0, a.data(), 512, ZV_PLOT_LOGFREQ, 0);
    keeper.PlotHold(0, peak.data(), 512, ZV_PLOT_LOGFREQ, 0, false);
    keeper.ClearLayer(1);
    keeper.PlotSeries(1, b.data(), 512, ZV_PLOT_LOGFREQ | ZV_PLOT_BIPOLAR, 1);
    keeper.Publish();
    stSATraceSet set = zvsa::ShownTraces(keeper, true);
    EXPECT_EQ(set.type, ZV_STYPE_AMS);
    EXPECT_EQ(set.rate, 48000u);
    ASSERT_EQ(set.traces.size(), 2u) << "the peak hold is not a trace";
    EXPECT_EQ(set.traces[0].values, a);
    EXPECT_EQ(set.traces[1].channel, 1);
    EXPECT_EQ(set.traces[1].modeBits, ZV_PLOT_LOGFREQ | ZV_PLOT_BIPOLAR);
    EXPECT_EQ(set.traces[1].values, b);
    // Passing false for the second channel's visibility drops channel 1's trace.
    EXPECT_EQ(zvsa::ShownTraces(keeper, false).traces.size(), 1u) << "a hidden channel is not kept";

    // A Begin and Publish with nothing plotted in between leaves the previous picture's traces in
    // place.
    keeper.Begin(ZV_STYPE_AMS, 48000, false);   // an analysis that plotted nothing
    keeper.Publish();
    EXPECT_EQ(zvsa::ShownTraces(keeper, true).traces.size(), 2u) << "the last picture's traces stay";
}

// Markers on a display 660 x 428 (plot 600 x 400), one series value per
// column: a baseline of 0.1 with a peak of 0.8 at 300 and one of 0.3 at 320.
struct Markers : ::testing::Test {
    stSpectrumPara para;
    stSATraceSet set;
    static constexpr int W = 660, H = 428;
    void SetUp() override
    {
        para.SetDefaults();
        para.bySType = ZV_STYPE_AMS;
        para.byCoordinate = 0;
        para.fXZoom = para.fYZoom = 1;
        set.type = ZV_STYPE_AMS;
        set.rate = 48000;
        stSATrace t;
        t.modeBits = ZV_PLOT_LOGFREQ;
        // There are 600 values for the 600 plot columns at zoom 1, so index and column match.
        t.values.assign(600, 0.1);
        t.values[299] = t.values[301] = 0.4;
        t.values[300] = 0.8;
        t.values[320] = 0.3;
        set.traces.push_back(t);
    }
    // The plot row of value v in the 400-pixel plot at zoom 1.
    int Row(double v) const { return RowOf(v, 400, 1, 1); }
};

struct ClickCase {
    int column;     // clicked plot column
    double rowOf;   // clicked at the row of this value
    int index;      // expected series position, -1: none placed
    const char* why;
};

class MarkerClicks : public Markers, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(MarkerClicks, SnapToAPeakWithinFivePixels)
{
    const ClickCase c = GetParam();
    // Takes display coordinates. The marker holds placed, the trace it sits on and the series
    // position.
    const stMarker m = PickMarker(set, para, W, H, kPlotLeft + c.column, Row(c.rowOf));
    if (c.index < 0) {
        EXPECT_FALSE(m.placed) << c.why;
        return;
    }
    ASSERT_TRUE(m.placed) << c.why;
    EXPECT_EQ(m.trace, 0);
    EXPECT_EQ(m.index, c.index) << c.why;
}

// The snap reaches five columns. 295 is five columns from 300 and snaps, while 294 is six away and
// stays put. 317 is 3 columns from 320 and 17 from 300. 310 is 10 from both peaks. −1 and 600 lie
// outside columns 0 to 599.
INSTANTIATE_TEST_SUITE_P(
    Table, MarkerClicks,
    ::testing::Values(ClickCase{303, 0.1, 300, "three columns beside the peak: snapped"},
                      ClickCase{295, 0.1, 300, "five columns before it: snapped"},
                      ClickCase{294, 0.1, 294, "six columns away: where clicked"},
                      ClickCase{310, 0.1, 310, "between the peaks, no peak within 5"},
                      ClickCase{317, 0.1, 320, "the smaller peak nearer the click"},
                      ClickCase{300, 0.9, 300, "on the peak itself"},
                      ClickCase{0, 0.1, 0, "the first column"},
                      ClickCase{-1, 0.1, -1, "left of the plot"},
                      ClickCase{600, 0.1, -1, "right of the plot"}));

TEST_F(Markers, TheNearestTraceTakesTheMarker)
{
    stSATrace upper;
    upper.channel = 1;
    upper.modeBits = ZV_PLOT_LOGFREQ;
    upper.values.assign(600, 0.7);
    set.traces.push_back(upper);
    // The trace whose value at the clicked column is nearer the click's row wins. Clicking at 0.25
    // is 0.15 from 0.1 and 0.45 from 0.7, so trace 0 wins. Clicking at 0.6 picks trace 1. The flat
    // trace has no peak, so the index stays 100.
    EXPECT_EQ(PickMarker(set, para, W, H, kPlotLeft + 100, Row(0.25)).trace, 0);
    EXPECT_EQ(PickMarker(set, para, W, H, kPlotLeft + 100, Row(0.6)).trace, 1);
    EXPECT_EQ(PickMarker(set, para, W, H, kPlotLeft + 100, Row(0.6)).index, 100);
}

TEST_F(Markers, ReadoutsAndDeltas)
{
    const stMarker m1 = PickMarker(set, para, W, H, kPlotLeft + 302, Row(0.1));
    const stMarker m2 = PickMarker(set, para, W, H, kPlotLeft + 321, Row(0.1));
    ASSERT_EQ(m1.index, 300);
    ASSERT_EQ(m2.index, 320);
    // 48 kHz, 600 values: 40 Hz a position.
    EXPECT_DOUBLE_EQ(MarkerX(set, m1), 12000.0);
    EXPECT_DOUBLE_EQ(MarkerX(set, m2), 12800.0);
    EXPECT_NEAR(MarkerValue(set, m1), 20 * std::log10(0.8), 1e-12);
    EXPECT_NEAR(MarkerValue(set, m2), 20 * std::log10(0.3), 1e-12);
    // 20·log10(0.8) is −1.938, printed as −1.94. The delta is 20·log10(0.3 / 0.8) = −8.519,
    // printed as −8.52 over 800 Hz. Swapping the markers flips both signs.
    EXPECT_EQ(MarkerText(set, 1, m1), QStringLiteral("M1 12kHz -1.94 dB"));
    EXPECT_EQ(DeltaText(set, m1, m2), QStringLiteral("\u0394 800Hz -8.52 dB"));
    EXPECT_EQ(DeltaText(set, m2, m1), QStringLiteral("\u0394 -800Hz 8.52 dB"));
    // The marker is drawn at the series value, which is the peak's row, not the row of the click.
    EXPECT_EQ(MarkerPixel(set, para, W, H, m1), QPoint(kPlotLeft + 300, Row(0.8)));
    // A default stMarker is not placed, so there is no delta.
    EXPECT_TRUE(DeltaText(set, m1, stMarker{}).isEmpty()) << "one marker: no delta";
}

TEST_F(Markers, ValuesInTheDisplaysUnits)
{
    struct Case {
        int type, modeBits;
        double plotted, shown;
    } cases[] = {
        {ZV_STYPE_AMS, ZV_PLOT_LEVEL, 0.17 - 0.5, -20.0},   // the level scale: dB
        {ZV_STYPE_AMS, 0, 0.1, -20.0},                      // the linear scale: dB too
        {ZV_STYPE_PHS, ZV_PLOT_BIPOLAR, 0.25, 90.0},        // cycles shown in degrees
        {ZV_STYPE_ACF, ZV_PLOT_BIPOLAR, -0.5, -0.5},
        {ZV_STYPE_CHF, 0, 0.9, 0.9},
    };
    for (const Case& c : cases) {
        stSATraceSet s;
        s.type = c.type;
        s.rate = 48000;
        s.traces.push_back(stSATrace{0, c.modeBits, {c.plotted, c.plotted}});
        EXPECT_NEAR(MarkerValue(s, stMarker{true, 0, 1}), c.shown, 1e-9) << c.type;
    }
    // Position 600 lies past the end and reads NaN. An unplaced marker has no x.
    EXPECT_TRUE(std::isnan(MarkerValue(set, stMarker{true, 0, 600}))) << "beyond the series";
    EXPECT_TRUE(std::isnan(MarkerX(set, stMarker{})));
}

// On the logarithmic axis a marker is drawn in the column it was placed from.
TEST_F(Markers, LogarithmicAxisDrawsTheMarkerWhereClicked)
{
    para.byCoordinate = ZV_COORD_HLOG;
    // With 4096 values on the logarithmic axis, many values share a column. The marker must still
    // be drawn within one pixel of the clicked column.
    set.traces[0].values.assign(4096, 0.2);
    for (int column : {200, 350, 500, 599}) {
        const stMarker m = PickMarker(set, para, W, H, kPlotLeft + column, Row(0.2));
        ASSERT_TRUE(m.placed);
        EXPECT_NEAR(MarkerPixel(set, para, W, H, m).x(), kPlotLeft + column, 1) << column;
    }
}

// The difference: live minus reference in dB, on the level scale whose labels
// read it (0.17 + dB / 40), fitted by frequency.
TEST(DifferenceTraces, LiveMinusReferenceInDecibels)
{
    stSATraceSet live;
    live.type = ZV_STYPE_AMS;
    live.rate = 48000;
    live.traces.push_back(stSATrace{0, ZV_PLOT_LOGFREQ, std::vector<double>(512, 0.5)});
    live.traces[0].values[100] = 0.05;
    stSAReference ref;
    ref.set.type = ZV_STYPE_AMS;
    ref.set.rate = 48000;
    // Kept on the level scale with half the Point: same frequencies, every other.
    ref.set.traces.push_back(stSATrace{0, ZV_PLOT_LOGFREQ | ZV_PLOT_LEVEL,
                                       std::vector<double>(256, ToLevel(0.25))});
    const stSATraceSet d = DifferenceTraces(live, ref);
    ASSERT_EQ(d.traces.size(), 1u);
    EXPECT_TRUE(d.traces[0].modeBits & ZV_PLOT_LEVEL);
    ASSERT_EQ(d.traces[0].values.size(), 512u);
    EXPECT_NEAR((d.traces[0].values[10] - 0.17) * 40, 20 * std::log10(2.0), 1e-9);
    EXPECT_NEAR((d.traces[0].values[100] - 0.17) * 40, 20 * std::log10(0.2), 1e-9);
    EXPECT_TRUE(std::isnan(d.traces[0].values[511])) << "beyond the reference's last bin";

    // A PHS reference yields an empty difference.
    ref.set.type = ZV_STYPE_PHS;
    EXPECT_TRUE(DifferenceTraces(live, ref).Empty()) << "only amplitude spectra";
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform has to be set before QGuiApplication is built, because that is when
    // Qt chooses its platform. The rendering tests then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
