// The analyzer's export: real analyses of signals with known spectra kept by
// the plot keeper, then written as CSV and FRD files in a temporary folder and
// read back.
#include "SAChannel.h"
#include "SAExport.h"
#include "SpectrumPara.h"
#include "TestFrames.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
using namespace zvtest;

// Reads the file line by line and splits each line at sep with getline, so a trailing separator
// adds no empty cell; a file that cannot be opened gives no rows at all.
std::vector<std::vector<std::string>> Rows(const QString& path, char sep)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path.toStdString());
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::istringstream s(line);
        for (std::string cell; std::getline(s, cell, sep);)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// One analysis of both channels through the keeper.
stSAPlot Analyse(stSpectrumPara para, const stDataFrame& frame)
{
    // One keeper serves both channels: Begin must come before either channel analyses the frame
    // and Publish after both, since Shown returns only what was last published.
    CSAPlotKeeper keeper;
    CSAChannel a(0, &para, &keeper), b(1, &para, &keeper);
    keeper.Begin(para.bySType, frame.wfx.nSamplesPerSec, false);
    a.AnalyseFrame(frame, frame.hdr.lpData);
    // Channel B is analysed only for two-channel frames, reading from 2 past the start of the
    // interleaved data where A's reading begins.
    if (frame.wfx.nChannels == 2)
        b.AnalyseFrame(frame, frame.hdr.lpData + 2);
    keeper.Publish();
    return keeper.Shown();
}

stSpectrumPara Para(int type, int coordinate = 0)
{
    stSpectrumPara p;
    p.SetDefaults();
    p.bySType = static_cast<std::uint8_t>(type);
    p.byCoordinate = static_cast<std::uint8_t>(coordinate);
    // 4096 points give 2048 bins per channel, 11.71875 Hz apart at 48 kHz; the row counts and the
    // 750 Hz bin in the tests follow from this.
    p.nPoint = 4096;
    return p;
}

TEST(AnalyzerExport, TheCsvPeakRowHasTheToneFrequencyOnEitherAxis)
{
    // 64 samples per period at 48 kHz: 750 Hz, bin 64 of 4096, magnitude 16.
    const auto frame = Frame16(Sine16(8192, 64.0), Sine16(8192, 32.0), 48000);
    QTemporaryDir dir;
    // Both passes write the same a.csv, so each pass reads back only its own analysis.
    for (int coordinate : {0, 2}) {   // linear, and the level scale of a log axis
        const stSAPlot plot = Analyse(Para(ZV_STYPE_AMS, coordinate), *frame);
        ASSERT_EQ(plot.series.size(), 2u);
        const QString path = dir.filePath(QStringLiteral("a.csv"));
        ASSERT_EQ(WriteSpectrumCsv(path, plot), QString());
        const auto rows = Rows(path, ',');
        ASSERT_EQ(rows.size(), 1u + 2 * 2048);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"channel", "series", "index", "x", "value"}));
        std::string peakX[2];
        double peak[2] = {0, 0};
        for (std::size_t i = 1; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].size(), 5u);
            // The channel cell indexes peak and peakX, so it must be 0 or 1; the peak starts at 0,
            // so only positive values can win, and the strict comparison keeps the first of equal
            // maxima.
            const int c = std::stoi(rows[i][0]);
            EXPECT_EQ(rows[i][1], "live");
            const double v = std::stod(rows[i][4]);
            if (v > peak[c]) {
                peak[c] = v;
                peakX[c] = rows[i][3];
            }
        }
        EXPECT_EQ(peakX[0], "750.000") << coordinate;
        EXPECT_EQ(peakX[1], "1500.000") << "B has 32 samples per period";
        EXPECT_NEAR(peak[0], 16.0, 0.01) << "the magnitude whatever the vertical axis";
    }
}

TEST(AnalyzerExport, AmsFrdHasLevelsInDbAndPhaseZero)
{
    const auto frame = Frame16(Sine16(8192, 64.0), {}, 48000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.frd"));
    ASSERT_EQ(WriteSpectrumFrd(path, Analyse(Para(ZV_STYPE_AMS), *frame)), QString());
    const auto rows = Rows(path, ' ');
    // The first three rows are header lines starting with "*", so more than three rows means at
    // least one data row follows them.
    ASSERT_GT(rows.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(i)][0], "*");
    // Bin 0 and the bins of a pure tone that are exactly zero (no level in
    // dB) are left out.
    for (std::size_t i = 3; i < rows.size(); ++i)
        EXPECT_NE(rows[i][0], "0.000");
    bool found = false;
    for (const auto& r : rows) {
        if (r[0] != "750.000")
            continue;
        found = true;
        ASSERT_EQ(r.size(), 3u);
        // 20 log10 16 is about 24.08 dB; the row holds frequency, level and phase, and the phase
        // here is written as the bare "0".
        EXPECT_NEAR(std::stod(r[1]), 20 * std::log10(16.0), 0.01);
        EXPECT_EQ(r[2], "0");
    }
    EXPECT_TRUE(found);
}

TEST(AnalyzerExport, GapFrdGivesTheGainOfBOverAInDbWithItsPhase)
{
    // B is A halved and inverted: -6.02 dB and 180 degrees (half a cycle).
    const auto a = Sine16(8192, 64.0, 20000);
    std::vector<std::int16_t> b(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        b[i] = static_cast<std::int16_t>(-a[i] / 2);
    const auto frame = Frame16(a, b, 48000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.frd"));
    ASSERT_EQ(WriteSpectrumFrd(path, Analyse(Para(ZV_STYPE_GAP), *frame)), QString());
    bool found = false;
    for (const auto& r : Rows(path, ' ')) {
        if (r[0] != "750.000")
            continue;
        found = true;
        EXPECT_NEAR(std::stod(r[1]), 20 * std::log10(0.5), 0.01);
        // The absolute value accepts both +180 and -180, which are the same half-cycle shift.
        EXPECT_NEAR(std::fabs(std::stod(r[2])), 180.0, 0.5);
    }
    EXPECT_TRUE(found);
}

TEST(AnalyzerExport, CorrelationLagsAreInMsCentredOnZero)
{
    const auto frame = Frame16(Noise16(8192, 8000), {}, 48000);
    const stSAPlot plot = Analyse(Para(ZV_STYPE_ACF), *frame);
    ASSERT_EQ(plot.series.size(), 1u);
    ASSERT_EQ(plot.series[0].values.size(), 8192u) << "2N lags";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("acf.csv"));
    ASSERT_EQ(WriteSpectrumCsv(path, plot), QString());
    const auto rows = Rows(path, ',');
    // Lag -N is -4096 / 48 ms; lag 0 (the autocorrelation's peak) is row N.
    EXPECT_EQ(rows[1][3], "-85.3333333");
    // The 8192 lags run from -N upward after the header row, so row 1 + 4096 holds lag 0.
    EXPECT_EQ(rows[1 + 4096][3], "0");
    // Starting far below any correlation value makes the first data row the first best.
    double best = -1e300;
    std::string bestX;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (std::stod(rows[i][4]) > best) {
            best = std::stod(rows[i][4]);
            bestX = rows[i][3];
        }
    }
    EXPECT_EQ(bestX, "0");
}

TEST(AnalyzerExport, WhatHasNoFrdFormIsRefusedWithoutAFile)
{
    const auto frame = Frame16(Sine16(8192, 64.0), {}, 48000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.frd"));
    // PHS has no FRD form: the writer returns a message naming AMS and must leave no file behind.
    const QString error = WriteSpectrumFrd(path, Analyse(Para(ZV_STYPE_PHS), *frame));
    EXPECT_TRUE(error.contains(QStringLiteral("AMS"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(AnalyzerExport, TheKeeperKeepsTheLastAnalysisThatPlotted)
{
    // An analysis that plots nothing leaves the last one in place; holds are
    // kept under their own names.
    CSAPlotKeeper keeper;
    const double v[4] = {1, 2, 3, 4};
    // The first analysis plots a hold, a live series and a readout at 750; the second Begin and
    // Publish plot nothing, so Shown still returns the first one's two series, named "peak" and
    // "average", and its readout.
    keeper.Begin(ZV_STYPE_AMS, 48000, true);
    keeper.PlotHold(0, v, 4, 0, 0, false);
    keeper.PlotSeries(0, v, 4, 0, 0);
    keeper.ShowReadout(0, ZV_STYPE_AMS, 750, 0, 0);
    keeper.Publish();
    keeper.Begin(ZV_STYPE_AMS, 48000, true);
    keeper.Publish();
    const stSAPlot shown = keeper.Shown();
    ASSERT_EQ(shown.series.size(), 2u);
    EXPECT_EQ(shown.series[0].name, "peak");
    EXPECT_EQ(shown.series[1].name, "average");
    ASSERT_EQ(shown.readouts.size(), 1u);
    EXPECT_EQ(shown.readouts[0].values[0], 750);
}

} // namespace
