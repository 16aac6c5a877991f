// The build keeps a current language file and the help documents in the output
// folder, and the reader finds a language file beside the running executable on
// its own (the test's folder holds copies of the shipped files).
#include "LangTable.h"
#include "TempDir.h"
#include "TextTable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(LangFileInTheOutputFolder, IsCurrentWithTheSourceTable)
{
    const QString shipped = QStringLiteral(ZV_OUT_DIR "/mmlng.dat");
    ASSERT_TRUE(QFileInfo(shipped).isFile()) << shipped.toStdString();
    std::vector<std::string> errors;
    const auto rows = zvlang::ReadLangTable(ZV_LANG_TABLE, errors);
    ASSERT_TRUE(errors.empty());
    TempDir dir;
    ASSERT_TRUE(zvlang::WriteLanguageFile(rows, dir.File("mmlng.dat"), errors));
    EXPECT_EQ(Bytes(shipped), Bytes(QString::fromStdString(dir.File("mmlng.dat"))))
        << "the output folder's mmlng.dat is not the one the current table gives";
    for (const char* doc : {"Zentavia_Eng.html", "Zentavia_Chs.html", "Zentavia_Cht.html"})
        EXPECT_TRUE(QFileInfo(QStringLiteral(ZV_OUT_DIR "/") + QString::fromLatin1(doc)).isFile()) << doc;
}

TEST(LangFileBesideTheExecutable, IsFoundAndRead)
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
    SetLanguageSection(QStringLiteral("Zentavia_Eng"));
    EXPECT_EQ(LookupText(QStringLiteral("IDLNG_NO_AUDIO_DEVICE")).count(QLatin1Char('\n')), 1);
}

} // namespace
