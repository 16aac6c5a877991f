// The shared CSV/FRD writer against real files in a temporary folder: numbers
// in the "C" form, and failures (no folder, a file in the way, a full disk)
// that leave neither a partial file nor a temporary one, and the old file as
// it was.
#include "DataExport.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/resource.h>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t FilesIn(const std::filesystem::path& dir)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

TEST(DataExport, CellsAreWrittenInTheCFormWhateverTheLocale)
{
    // A locale with a decimal comma, where one is installed.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    TempDir dir;
    const std::string path = dir.File("t.csv");
    {
        CExportFile f(QString::fromStdString(path));
        f.Line("a,b,c,d,e");
        f.Integer(-3).Text("live").Frequency(11.71875).Value(1.0 / 3.0).Value(1e-12).EndRow();
        // 0.001 Hz steps; 9 significant digits; no "-0.000"; nothing for
        // values that are not finite.
        f.Integer(0).Empty().Frequency(-0.0001).Value(std::numeric_limits<double>::quiet_NaN())
            .Value(-std::numeric_limits<double>::infinity()).EndRow();
        f.Integer(7).Text("x").Frequency(23999.9996).Value(123456789012.0).Value(-2.5).EndRow();
        ASSERT_TRUE(f.Commit()) << f.Error().toStdString();
    }
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(ReadAll(path), "a,b,c,d,e\n"
                             "-3,live,11.719,0.333333333,1e-12\n"
                             "0,,0.000,,\n"
                             "7,x,24000.000,1.23456789e+11,-2.5\n")
        << (comma ? "with a comma locale" : "no comma locale installed");
    EXPECT_EQ(FilesIn(dir.Path()), 1u) << "no temporary file left";
}

TEST(DataExport, FrdRowsAreSeparatedByBlanks)
{
    TempDir dir;
    const std::string path = dir.File("t.frd");
    CExportFile f(QString::fromStdString(path), ' ');
    f.Line("* comment");
    f.Frequency(1000).Value(-6.02059991).Value(-90).EndRow();
    ASSERT_TRUE(f.Commit());
    EXPECT_EQ(ReadAll(path), "* comment\n1000.000 -6.02059991 -90\n");
}

struct BadPlace {
    const char* name;
    const char* relative;   // inside the temporary folder
};

class DataExportBadPlace : public testing::TestWithParam<BadPlace> {};

TEST_P(DataExportBadPlace, FailsWithTheFileNamedAndWritesNothing)
{
    TempDir dir;
    dir.Write("file", "in the way");
    const std::string path = dir.File(GetParam().relative);
    CExportFile f(QString::fromStdString(path));
    f.Line("x");
    EXPECT_FALSE(f.Commit());
    EXPECT_TRUE(f.Error().contains(QString::fromStdString(path))) << f.Error().toStdString();
    EXPECT_FALSE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(FilesIn(dir.Path()), 1u) << "only the file that was there";
}

INSTANTIATE_TEST_SUITE_P(Places, DataExportBadPlace,
                         testing::Values(BadPlace{"NoFolder", "missing/out.csv"},
                                         BadPlace{"FileAsFolder", "file/out.csv"},
                                         BadPlace{"NoName", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataExport, AFullDiskKeepsTheOldFileAndLeavesNoTemporary)
{
    // The file-size limit makes writes past 64 KiB fail as a full disk does
    // (EFBIG instead of ENOSPC); the signal it raises is ignored so that the
    // write returns its error.
    TempDir dir;
    const std::string path = dir.Write("old.csv", "kept\n");
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool committed = true;
    QString error;
    {
        CExportFile f(QString::fromStdString(path));
        f.Line("channel,series,index,x,value");
        for (int i = 0; i < 20000 && f.Ok(); ++i)
            f.Integer(0).Text("live").Integer(i).Frequency(i * 11.71875).Value(std::sin(i)).EndRow();
        committed = f.Commit();
        error = f.Error();
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(committed);
    EXPECT_TRUE(error.contains(QStringLiteral("old.csv"))) << error.toStdString();
    EXPECT_EQ(ReadAll(path), "kept\n") << "the old file is untouched";
    EXPECT_EQ(FilesIn(dir.Path()), 1u) << "no temporary file left";
}

TEST(DataExport, AGoodWriteReplacesTheOldFile)
{
    TempDir dir;
    const std::string path = dir.Write("old.csv", "an older export that was much longer\n");
    CExportFile f(QString::fromStdString(path));
    f.Line("new");
    ASSERT_TRUE(f.Commit());
    EXPECT_EQ(ReadAll(path), "new\n");
}

} // namespace
