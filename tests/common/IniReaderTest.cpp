/*
 * Checks the INI reader against files in a fresh temporary folder and against text in memory. It
 * covers the module list the loader reads, names that ignore case unless Exact is asked for, and
 * the default for a missing file, section or key. It also checks integer parsing and the
 * first-match rules for sections and keys. It ends with the line shapes that do or do not form
 * entries, and values cut to a buffer counted in UTF-16 units.
 */
#include "IniReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder; m_path names a file that exists only after Write, so tests that
// skip Write see a missing file.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "zvini-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so it needs the writable buffer that data() gives.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        m_path = (m_dir / "Corvanta.ini").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }
    void Write(const std::string& text)
    {
        // Binary mode puts "\r\n" in the file unchanged, so CRLF line ends reach the reader.
        std::ofstream out(m_path, std::ios::binary);
        out << text;
    }
    fs::path m_dir;
    std::string m_path;
};

const char* kModuleList = "[ModuleNumber]\r\n"
                          "Modules=2\r\n"
                          "\r\n"
                          "[ModuleDlls]\r\n"
                          "Module1=Wavrel\r\n"
                          "Module2 = Lumetra \r\n";

TEST_F(IniFile, ReadsTheModuleListAsTheLoaderDoes)
{
    Write(kModuleList);
    EXPECT_EQ(ReadIniInt(m_path, "ModuleNumber", "Modules", 0), 2);
    EXPECT_EQ(ReadIniString(m_path, "ModuleDlls", "Module1", 260), "Wavrel");
    // Blanks around the key and the value do not belong to them.
    EXPECT_EQ(ReadIniString(m_path, "ModuleDlls", "Module2", 260), "Lumetra");
    EXPECT_EQ(ReadIniString(m_path, "ModuleDlls", "Module3", 260), std::nullopt);
}

TEST_F(IniFile, NamesMatchWithoutRegardToCaseUnlessExactIsAsked)
{
    Write(kModuleList);
    EXPECT_EQ(ReadIniInt(m_path, "MODULENUMBER", "modules", 0), 2);
    EXPECT_EQ(ReadIniString(m_path, "moduledlls", "MODULE1", 260), "Wavrel");
    // Exact applies to the section name too: the key matches here, but "moduledlls" does not.
    EXPECT_EQ(ReadIniString(m_path, "moduledlls", "Module1", 260, IniNameMatch::Exact),
              std::nullopt);
    EXPECT_EQ(ReadIniString(m_path, "ModuleDlls", "Module1", 260, IniNameMatch::Exact),
              "Wavrel");
}

TEST_F(IniFile, MissingFileSectionOrKeyGiveTheDefault)
{
    EXPECT_EQ(ReadIniInt(m_path, "ModuleNumber", "Modules", 7), 7);
    EXPECT_EQ(ReadIniString(m_path, "ModuleDlls", "Module1", 260), std::nullopt);
    // Both an empty path and a path to a folder read as a missing file.
    EXPECT_EQ(ReadIniString("", "ModuleDlls", "Module1", 260), std::nullopt);
    EXPECT_EQ(ReadIniString(m_dir.string(), "ModuleDlls", "Module1", 260), std::nullopt);
    Write(kModuleList);
    EXPECT_EQ(ReadIniInt(m_path, "Other", "Modules", 7), 7);
    EXPECT_EQ(ReadIniInt(m_path, "ModuleNumber", "Count", 7), 7);
}

// Profile-integer reading: the leading number counts, else 0; empty gives the default.
TEST(IniInt, LeadingDigitsElseZero)
{
    struct Case {
        const char* value;
        int expected;
    };
    // Quotes around the value are stripped before parsing ("\"7\"" gives 7). Only an empty value
    // gives the default 99, while "abc" gives 0. Numbers beyond int are clamped to its limits.
    const Case cases[] = {
        {"3", 3},         {"  12abc", 12}, {"abc", 0},   {"-4", -4},      {"+5", 5},
        {"x12", 0},       {"", 99},        {"0", 0},     {"\"7\"", 7},    {"2147483647", 2147483647},
        {"99999999999999999999", 2147483647}, {"-99999999999999999999", -2147483647 - 1},
    };
    std::string tmpl = (fs::temp_directory_path() / "zvint-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::string path = tmpl + "/x.ini";
    for (const Case& c : cases) {
        {
            std::ofstream out(path, std::ios::binary);
            out << "[S]\nN=" << c.value << "\n";
        }
        EXPECT_EQ(ReadIniInt(path, "S", "N", 99), c.expected) << "value '" << c.value << "'";
    }
    fs::remove_all(tmpl);
}

TEST(IniText, FirstSectionAndFirstEntryWin)
{
    // "[a]" matches A without regard to case, but it is a later section, so j=5 is never seen.
    const std::string text = "[A]\nk=1\nk=2\n[B]\nk=3\n[a]\nk=4\nj=5\n";
    EXPECT_EQ(FindIniString(text, "A", "k", 64), "1");
    EXPECT_EQ(FindIniString(text, "B", "k", 64), "3");
    // Only the first section named A is searched.
    EXPECT_EQ(FindIniString(text, "A", "j", 64), std::nullopt);
}

TEST(IniText, LineShapes)
{
    const std::string text = "\xEF\xBB\xBF"
                             "top=0\n"
                             "[ S p ]\n"
                             "; k=comment\n"
                             "no equals sign\n"
                             "[broken\n"
                             "empty=\n"
                             "quoted=\"a b\"\n"
                             "half=\"a b\n"
                             "eq=x=y\n"
                             "semi=a;b\n";
    // A key before any section header is not found under an empty section name.
    EXPECT_EQ(FindIniString(text, "", "top", 64), std::nullopt);
    // Blanks inside the brackets are trimmed, so "[ S p ]" is section "S p", and a line starting
    // with ';' is no entry.
    EXPECT_EQ(FindIniString(text, "S p", "k", 64), std::nullopt);
    // "[broken" does not open a new section, so the keys after it still belong to "S p".
    EXPECT_EQ(FindIniString(text, "S p", "no equals sign", 64), std::nullopt);
    EXPECT_EQ(FindIniString(text, "S p", "empty", 64), "");
    EXPECT_EQ(FindIniString(text, "S p", "quoted", 64), "a b");
    // A lone opening quote stays in the value; the value runs from the first '=' to the line end,
    // so "eq" keeps "x=y" and ';' is kept as text.
    EXPECT_EQ(FindIniString(text, "S p", "half", 64), "\"a b");
    EXPECT_EQ(FindIniString(text, "S p", "eq", 64), "x=y");
    EXPECT_EQ(FindIniString(text, "S p", "semi", 64), "a;b");
}

// A buffer of n characters holds n - 1 of them and the end mark.
TEST(IniText, ValuesAreCutToTheBuffer)
{
    const std::string v1023(1023, 'a');
    const std::string text = "[S]\nk=" + v1023 + "b\nc=\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x8E\xB5x\n";
    // A buffer of 1024 holds the 1023 'a's and drops the 'b'; a buffer of 1025 holds both.
    EXPECT_EQ(FindIniString(text, "S", "k", 1024), v1023);
    EXPECT_EQ(FindIniString(text, "S", "k", 1025), v1023 + "b");
    EXPECT_EQ(FindIniString(text, "S", "k", 1), "");
    // A zero buffer finds nothing, while a buffer of 1 finds the key but holds an empty value.
    EXPECT_EQ(FindIniString(text, "S", "k", 0), std::nullopt);
    // Two Chinese characters, then one character outside the basic plane (two units).
    EXPECT_EQ(FindIniString(text, "S", "c", 3), "\xE4\xB8\xAD\xE6\x96\x87");
    // A buffer of 4 holds three units: two fit the two characters, and the two-unit character
    // would need a fourth, so it is dropped whole; a buffer of 5 holds it.
    EXPECT_EQ(FindIniString(text, "S", "c", 4), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(FindIniString(text, "S", "c", 5), "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x8E\xB5");
}

} // namespace
