// corvanta-cli spectrum's unit and picture columns, end to end: a sine of known
// level written here, the tool run as a process, the CSV's peak row and the
// picture's topmost trace pixel checked against the level by construction.
#include <QImage>

#include "../common/CliFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

class UnitCli : public CCliFixture {
protected:
    // A mono 16-bit sine of `level` dBFS (full scale: 32768) with period 64
    // samples: bin-centred for every Point from 64 on.
    std::string Tone(double level, std::size_t frames)
    {
        const double amp = 32768.0 * std::pow(10.0, level / 20);
        std::vector<short> s(frames);
        for (std::size_t i = 0; i < frames; ++i)
            s[i] = static_cast<short>(std::lround(amp * std::sin(2 * std::numbers::pi * i / 64.0)));
        return WriteWav("tone.wav", s, 1, 48000);
    }
};

struct Csv {
    std::string header;
    std::vector<double> values;   // channel 0's series, by index
};

Csv ReadCsv(const std::string& text)
{
    Csv c;
    std::istringstream in(text);
    std::getline(in, c.header);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string channel, series, index, x, value;
        std::getline(f, channel, ',');
        std::getline(f, series, ',');
        std::getline(f, index, ',');
        std::getline(f, x, ',');
        std::getline(f, value, ',');
        if (channel == "0")
            c.values.push_back(value.empty() ? -HUGE_VAL : std::stod(value));
    }
    return c;
}

struct UnitCase {
    const char* window;
    int point;
};

class UnitCliCases : public UnitCli, public testing::WithParamInterface<UnitCase> {};

// A -6.02 dBFS sine reads -6.02 dBFS at its peak row whatever the points and
// the window; the native unit's reading rises with the points instead.
TEST_P(UnitCliCases, ABinCentredSineReadsItsLevelInDbfs)
{
    const UnitCase c = GetParam();
    const double level = 20 * std::log10(0.5);   // -6.02 dBFS
    const std::string wav = Tone(level, 2 * static_cast<std::size_t>(c.point));
    const std::string common = std::string("spectrum --window ") + c.window + " --point "
        + std::to_string(c.point) + " ";
    CliResult r = Run(common + "--unit dbfs --csv '" + Path("d.csv") + "' '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const Csv dbfs = ReadCsv(Read(Path("d.csv")));
    EXPECT_EQ(dbfs.header, "channel,series,index,x,level_dbfs");
    ASSERT_EQ(dbfs.values.size(), static_cast<std::size_t>(c.point / 2));
    const std::size_t bin = static_cast<std::size_t>(c.point / 64);
    double peak = -HUGE_VAL;
    std::size_t at = 0;
    for (std::size_t i = 0; i < dbfs.values.size(); ++i)
        if (dbfs.values[i] > peak) {
            peak = dbfs.values[i];
            at = i;
        }
    EXPECT_EQ(at, bin);
    EXPECT_NEAR(peak, level, 0.05) << c.window << " " << c.point;

    // The default unit is the analysis' own, as before.
    r = Run(common + "--csv '" + Path("n.csv") + "' '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const Csv native = ReadCsv(Read(Path("n.csv")));
    EXPECT_EQ(native.header, "channel,series,index,x,value");
    ASSERT_GT(native.values.size(), bin);
    EXPECT_GT(20 * std::log10(native.values[bin]), peak + 10) << "native scaling grows with Point";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnitCliCases,
                         testing::Values(UnitCase{"RectWin", 4096}, UnitCase{"Hann", 4096},
                                         UnitCase{"Hann", 32768}, UnitCase{"BlackmanHarris", 65536},
                                         UnitCase{"FlatTopWin", 16384}, UnitCase{"Kaiser2", 8192}));

TEST_F(UnitCli, UnknownUnitIsRefused)
{
    const std::string wav = Tone(-6, 8192);
    const CliResult r = Run("spectrum --unit volts '" + wav + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--unit"), std::string::npos) << r.err;
}

// The topmost row painted in a colour inside the plot, -1 if none.
int TopRow(const QImage& img, QRgb colour)
{
    for (int y = 12; y < img.height() - 16; ++y)
        for (int x = 30; x < img.width() - 30; ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return y;
    return -1;
}

struct PeakCase {
    const char* options;
    double yZoom;   // of the native level axis
    const char* why;
};
class PeakColumns : public UnitCli, public testing::WithParamInterface<PeakCase> {};

// The picture draws the tone's peak at its level: many bins share a pixel
// column at these sizes, and the column shows the largest of them.
TEST_P(PeakColumns, TheTonesPeakIsDrawnAtItsLevel)
{
    const double level = 20 * std::log10(0.5);
    const std::string wav = Tone(level, 65536);
    const std::string png = Path("p.png");
    const CliResult r = Run(std::string("spectrum --window Hann --point 32768 --coordinate 2 ")
                            + GetParam().options + " --png '" + png + "' --csv '" + Path("p.csv")
                            + "' '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    QImage img;
    ASSERT_TRUE(img.load(QString::fromStdString(png)));
    const int ph = img.height() - 28;
    const bool dbfs = std::string(GetParam().options).find("dbfs") != std::string::npos;
    // The level axis: dBFS from 0 at the top over 120 dB; native dB where a
    // line at v = dB / 40 + 0.17 lies at PH (0.35 - v).
    double expected;
    if (dbfs) {
        expected = 12 + ph * (0 - level) / 120.0;
    } else {
        // The native peak: the analysis' own magnitude of the tone's bin.
        const Csv csv = ReadCsv(Read(Path("p.csv")));
        ASSERT_GT(csv.values.size(), 512u);
        const double native = 20 * std::log10(csv.values[512]);
        EXPECT_GT(native, level + 20) << "the native scale reads far above the level";
        expected = 12 + ph * (0.35 - (native / 40 + 0.17) * GetParam().yZoom);
    }
    EXPECT_NEAR(TopRow(img, qRgb(255, 0, 0)), expected, 1.5) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeakColumns,
    testing::Values(PeakCase{"--yzoom 0.25", 0.25, "native unit, 17 bins a column"},
                    PeakCase{"--yzoom 0.3 --unit native --xzoom 20", 0.3, "native, zoomed 20 times"},
                    PeakCase{"--unit dbfs", 1, "dBFS, 17 bins a column"},
                    PeakCase{"--unit dbfs --xzoom 20", 1, "dBFS, zoomed 20 times"},
                    PeakCase{"--unit dbfs --coordinate 3", 1, "dBFS, logarithmic frequency axis"},
                    PeakCase{"--unit dbfs --size 640x400", 1, "dBFS, a small picture"}));

} // namespace
