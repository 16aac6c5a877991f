// The build leaves a current language file beside the executables of the output
// folder, and the reader finds it there on its own.
#include "TextTable.h"

#include <gtest/gtest.h>

#include <QFileInfo>

TEST(LangFileBesideTheExecutable, TheBuiltFileIsFoundAndRead)
{
    const QString path = LanguageFilePathFor(ExecutableFilePath());
    ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    SetLanguageSection(QStringLiteral("Zentavia_Chs"));
    EXPECT_EQ(LookupText(QStringLiteral("IDLNG_HELPDOCUMENT")), QStringLiteral("Zentavia_Chs.html"));
    EXPECT_EQ(LookupText(QStringLiteral("&File")), QString::fromUtf8("文件(&F)"));
    SetLanguageSection(QStringLiteral("SpectrumAnalyzer_Cht"));
    EXPECT_EQ(LookupText(QStringLiteral("Hann")), QString::fromUtf8("漢寧窗"));
    SetLanguageSection(QStringLiteral("AudioCapturer_Eng"));
    EXPECT_EQ(LookupText(QStringLiteral("IDLNG_PROMPT_STOP")), QStringLiteral("Stop capturing."));
    // The help documents were copied beside it as well.
    EXPECT_TRUE(QFileInfo(QFileInfo(path).absolutePath() + QStringLiteral("/Zentavia_Eng.html")).isFile());
}
