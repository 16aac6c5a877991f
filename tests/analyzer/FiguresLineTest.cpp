// The figures line under the readout in the three languages, from the shipped
// language file: every figure the command line prints but the noise level, SINAD
// and ENOB among them.
#include "SAGeometry.h"
#include "SAMeasure.h"
#include "SARenderer.h"
#include "SpectrumPara.h"
#include "TextTable.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

TEST(FiguresLine, ShowsSinadAndEnobInEveryLanguage)
{
    SetLanguageFilePath(QStringLiteral(ZV_LANGUAGE_FILE));
    stMeasureResult r;
    r.valid = true;
    r.f0 = 997.0;
    r.level_dbfs = -1.0;
    r.thd_db = -70.0;
    r.thd_pct = 0.0316;
    r.thdn_db = -65.24;
    r.sinad_db = 65.24;
    r.enob = (65.24 - 1.76) / 6.02;
    r.snr_db = 66.5;
    struct Case {
        const char* section;
        const char* sinad;
        const char* enob;
    };
    const Case cases[] = {{"SpectrumAnalyzer_Eng", "SINAD 65.2 dB", "ENOB 10.54"},
                          {"SpectrumAnalyzer_Chs", "信纳比 65.2 dB", "有效位数 10.54"},
                          {"SpectrumAnalyzer_Cht", "信納比 65.2 dB", "有效位數 10.54"}};
    for (const Case& c : cases) {
        SetLanguageSection(QString::fromLatin1(c.section));
        const QString line = CSARenderer::FiguresText(0, r, ZV_WEIGHT_A);
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.sinad))) << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.enob))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("THD+N -65.2 dB"))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral("(A)"))) << line.toStdString();
    }
}

// The whole line shows in its band at the width the analyzer has in an
// 800 x 600 window, in each language: drawn smaller rather than cut at the
// right edge.
TEST(FiguresLine, FitsItsBandInEveryLanguage)
{
    SetLanguageFilePath(QStringLiteral(ZV_LANGUAGE_FILE));
    stMeasureResult r;
    r.valid = true;
    r.f0 = 19997.25;
    r.level_dbfs = -100.25;
    r.thd_db = -100.5;
    r.thd_pct = 0.0009;
    r.thdn_db = -99.75;
    r.sinad_db = 99.75;
    r.enob = 16.28;
    r.snr_db = 100.25;
    for (const char* section : {"SpectrumAnalyzer_Eng", "SpectrumAnalyzer_Chs", "SpectrumAnalyzer_Cht"}) {
        SCOPED_TRACE(section);
        SetLanguageSection(QString::fromLatin1(section));
        stSpectrumPara para;
        para.SetDefaults();
        para.byMeasure = 1;
        para.byWeighting = ZV_WEIGHT_A;
        para.crBackg = ZvRGB(255, 255, 255);
        para.crLine2 = ZvRGB(0, 0, 255);
        CSARenderer renderer;
        constexpr int kWidth = 520;
        renderer.Resize(kWidth, 300, para.crBackg);
        renderer.BeginAnalysis(&para, 48000, 2);
        renderer.ShowFigures(1, &r);
        ASSERT_TRUE(renderer.Publish());
        const QImage band = renderer.ShownFigures();
        ASSERT_EQ(band.width(), kWidth - zvsa::kPlotLeft);
        ASSERT_EQ(band.height(), 2 * zvsa::kFiguresLine);
        // The rightmost ink of channel B's line, and the line's glyphs kept
        // inside its own row.
        int right = -1, outside = 0;
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x) {
                const QColor c = band.pixelColor(x, y);
                if (c.alpha() == 255 && c.blue() > 100 && c.red() < 160) {
                    right = std::max(right, x);
                    outside += y < zvsa::kFiguresLine;
                }
            }
        EXPECT_GT(right, band.width() / 2) << "the line is drawn";
        EXPECT_LT(right, band.width() - 2) << "not cut at the right edge";
        EXPECT_EQ(outside, 0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
