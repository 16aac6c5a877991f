// The figures line under the readout in the three languages, from the shipped
// language file: every figure the command line prints but the noise level, SINAD
// and ENOB among them.
#include "SAMeasure.h"
#include "SARenderer.h"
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

} // namespace
