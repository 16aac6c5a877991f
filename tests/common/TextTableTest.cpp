// The text table against real language files written into a temporary folder.
#include "FormatCheck.h"
#include "LangCipher.h"
#include "TempDir.h"
#include "TextTable.h"

#include <gtest/gtest.h>

#ifndef OPENSSL_API_COMPAT
#define OPENSSL_API_COMPAT 0x10100000L
#endif
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using zvlang::EncodeValue;
using zvlang::Md5Hex;

std::string Section(const std::string& text)
{
    return "[" + Md5Hex(text) + "]\r\n";
}
std::string Entry(const std::string& key, const std::string& value)
{
    return Md5Hex(key) + "=" + value + "\r\n";
}
std::string Stored(const std::u16string& text)
{
    const auto value = EncodeValue(text);
    EXPECT_TRUE(value.has_value());
    return value.value_or("");
}

class TextTable : public ::testing::Test {
protected:
    void Use(const std::string& fileText)
    {
        SetLanguageFilePath(QString::fromStdString(m_dir.Write("mmlng.dat", fileText)));
    }
    TempDir m_dir;
};

TEST(TextDigest, SectionIsTheLowercaseMd5OfTheSectionText)
{
    // MD5 of the 17 bytes "AudioCapturer_Eng" (python: hashlib.md5(b"AudioCapturer_Eng")).
    EXPECT_EQ(Md5Hex("AudioCapturer_Eng"), "0d31b704b4abc4223209aa19ec9d93c4");
    EXPECT_EQ(Md5Hex("Trigger Mode"), "ad8741eba388e69772f5db297a685cec");
    SetLanguageSection(QStringLiteral("AudioCapturer_Eng"));
    EXPECT_EQ(CurrentLanguageSection(), QStringLiteral("0d31b704b4abc4223209aa19ec9d93c4"));
}

TEST_F(TextTable, WithoutLanguageFileEveryKeyComesBack)
{
    SetLanguageFilePath(QString::fromStdString(m_dir.File("missing.dat")));
    SetLanguageSection(QStringLiteral("AudioCapturer_Eng"));
    EXPECT_EQ(LookupText(QStringLiteral("Trigger Mode")), QStringLiteral("Trigger Mode"));
    EXPECT_EQ(LookupText(QStringLiteral("IDLNG_PROMPT_START")), QStringLiteral("IDLNG_PROMPT_START"));
}

TEST_F(TextTable, TranslationOfTheCurrentSectionOnly)
{
    Use(Section("AudioCapturer_Chs") + Entry("Trigger Mode", Stored(u"触发方式")) +
        Section("AudioCapturer_Eng") + Entry("Trigger Mode", Stored(u"Trigger Mode!")));
    // No section set yet: the key itself.
    EXPECT_EQ(LookupText(QStringLiteral("Trigger Mode")), QStringLiteral("Trigger Mode"));
    SetLanguageSection(QStringLiteral("AudioCapturer_Chs"));
    EXPECT_EQ(LookupText(QStringLiteral("Trigger Mode")), QString::fromUtf8("触发方式"));
    EXPECT_EQ(LookupText(QStringLiteral("Trigger Edge")), QStringLiteral("Trigger Edge"));
    SetLanguageSection(QStringLiteral("AudioCapturer_Eng"));
    EXPECT_EQ(LookupText(QStringLiteral("Trigger Mode")), QStringLiteral("Trigger Mode!"));
    SetLanguageSection(QStringLiteral("Oscilloscope_Eng"));
    EXPECT_EQ(LookupText(QStringLiteral("Trigger Mode")), QStringLiteral("Trigger Mode"));
}

TEST_F(TextTable, SectionWrittenInUppercaseHexIsNotFound)
{
    std::string upper = Md5Hex("AudioCapturer_Eng");
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Use("[" + upper + "]\r\n" + Entry("Start", Stored(u"Go")));
    SetLanguageSection(QStringLiteral("AudioCapturer_Eng"));
    EXPECT_EQ(LookupText(QStringLiteral("Start")), QStringLiteral("Start"));
}

TEST_F(TextTable, EmptyValueGivesTheKeyAndBrokenValueGivesEmptyText)
{
    Use(Section("Zentavia_Eng") + Entry("Empty", "") +
        // Length 8 needs 16 hex digits; 15 leave one block short.
        Entry("Short", "0008" + std::string(15, 'a')) + Entry("Good", Stored(u"Fine")));
    SetLanguageSection(QStringLiteral("Zentavia_Eng"));
    EXPECT_EQ(LookupText(QStringLiteral("Empty")), QStringLiteral("Empty"));
    const QString broken = LookupText(QStringLiteral("Short"));
    EXPECT_TRUE(broken.isEmpty());
    EXPECT_EQ(LookupText(QStringLiteral("Good")), QStringLiteral("Fine"));
}

TEST(TextDecode, LengthSixIsThreeCharactersInOneBlock)
{
    const std::string value = Stored(u"Sta");
    ASSERT_EQ(value.size(), 4u + 16u);
    EXPECT_EQ(value.substr(0, 4), "0006");
    EXPECT_EQ(DecodeText(value), std::u16string(u"Sta"));
    // The length field may be written in upper case.
    std::string upper = value;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(DecodeText(upper), std::u16string(u"Sta"));
    // A single digit left at the end is ignored.
    EXPECT_EQ(DecodeText(value + "7"), std::u16string(u"Sta"));
}

// The stored value is plain Blowfish-CBC with the 32-byte key and the vector, as
// OpenSSL's cipher interface computes it independently of our own code path.
TEST(TextDecode, ValueIsBlowfishCbcOfTheUtf16Text)
{
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    if (!legacy)
        GTEST_SKIP() << "OpenSSL legacy provider not available";
    const unsigned char plain[16] = {'M', 0, 'e', 0, 'a', 0, 's', 0, 'u', 0, 'r', 0, 'e', 0, 0, 0};
    const auto key = zvlang::LanguageKey();
    const auto iv = zvlang::LanguageIV();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_bf_cbc(), nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(EVP_CIPHER_CTX_set_key_length(ctx, 32), 1);
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.data()), 1);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    unsigned char out[32];
    int n = 0;
    ASSERT_EQ(EVP_EncryptUpdate(ctx, out, &n, plain, sizeof plain), 1);
    EVP_CIPHER_CTX_free(ctx);
    ASSERT_EQ(n, 16);
    std::string expected = "000e";
    char hex[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", out[i]);
        expected += hex;
    }
    EXPECT_EQ(Stored(u"Measure"), expected);
    OSSL_PROVIDER_unload(legacy);
    if (deflt)
        OSSL_PROVIDER_unload(deflt);
}

// Damaged values: never a crash, always "nothing".
TEST(TextDecode, MalformedValuesDecodeToNothing)
{
    const std::string good = Stored(u"Sta"); // 0006 + 16 digits
    const std::string malformed[] = {
        "",
        "0",
        "006",
        "zz06" + good.substr(4),                 // length field not hex
        "0006" + good.substr(4, 15),             // one digit short of the block
        "0006" + good.substr(4, 14),             // one byte short
        "0006" + good.substr(4) + "00",          // one byte too many
        "0006" + good.substr(4, 6) + "g0" + good.substr(12), // a pair that is no number
        "0006" + good.substr(4) + "x",           // a stray character at the end
        "ffff" + good.substr(4),                 // far longer than the data
        "0000" + good.substr(4),                 // no text but a block
        "-006" + good.substr(4),
        " 006" + good.substr(4),
    };
    for (const std::string& v : malformed)
        EXPECT_EQ(DecodeText(v), std::nullopt) << "value '" << v << "'";
    // Length 0 with no data is an empty text, not a failure.
    EXPECT_EQ(DecodeText("0000"), std::u16string());
}

TEST(TextDecode, TextEndsAtAnEarlierZeroCharacter)
{
    const std::u16string withZero(u"ab\0cd", 5);
    EXPECT_EQ(DecodeText(Stored(withZero)), std::u16string(u"ab"));
}

TEST_F(TextTable, TwoCharacterBreaksBecomeRealOnes)
{
    Use(Section("Zentavia_Eng") + Entry("K", Stored(u"One\\nTwo\\rThree\\x")));
    SetLanguageSection(QStringLiteral("Zentavia_Eng"));
    EXPECT_EQ(LookupText(QStringLiteral("K")), QStringLiteral("One\nTwo\rThree\\x"));
}

// 252 UTF-16 characters fill 1012 of the 1023 readable characters; 253 do not fit.
TEST_F(TextTable, ValuesAtTheLengthLimit)
{
    const std::u16string longest(zvlang::kMaxTextUnits, u'\x6C49');
    const std::u16string tooLong(zvlang::kMaxTextUnits + 1, u'x');
    EXPECT_FALSE(EncodeValue(tooLong).has_value());
    const std::string stored = Stored(longest);
    EXPECT_EQ(stored.size(), 1012u);
    // A value beyond the read buffer is cut at 1023 characters and no longer decodes.
    const std::string cut = "0200" + std::string(1024, '0');
    Use(Section("Zentavia_Eng") + Entry("Long", stored) + Entry("Cut", cut));
    SetLanguageSection(QStringLiteral("Zentavia_Eng"));
    EXPECT_EQ(LookupText(QStringLiteral("Long")), QString::fromStdU16String(longest));
    EXPECT_TRUE(LookupText(QStringLiteral("Cut")).isEmpty());
    ASSERT_TRUE(DecodeText(cut).has_value()); // whole, it would decode
}

TEST(TextPath, LanguageFileBesideTheExecutableWithinTheLengthLimit)
{
    EXPECT_EQ(LanguageFilePathFor(QStringLiteral("/opt/zv/Corvanta")), QStringLiteral("/opt/zv/mmlng.dat"));
    EXPECT_EQ(LanguageFilePathFor(QStringLiteral("Corvanta")), QString());
    EXPECT_EQ(LanguageFilePathFor(QString()), QString());
    // Folder part of 250 characters: 250 + 9 = 259 is below 260.
    const QString folder250 = QLatin1Char('/') + QString(248, QLatin1Char('d')) + QLatin1Char('/');
    ASSERT_EQ(folder250.size(), 250);
    EXPECT_EQ(LanguageFilePathFor(folder250 + QStringLiteral("exe")), folder250 + QStringLiteral("mmlng.dat"));
    const QString folder251 = QLatin1Char('/') + QString(249, QLatin1Char('d')) + QLatin1Char('/');
    EXPECT_EQ(LanguageFilePathFor(folder251 + QStringLiteral("exe")), QString());
    // Without an application object the path comes from the process itself.
    EXPECT_TRUE(ExecutableFilePath().endsWith(QStringLiteral("test_common_text")));
}

TEST_F(TextTable, EmptyLanguageFilePathFindsNothing)
{
    SetLanguageFilePath(QString());
    SetLanguageSection(QStringLiteral("Zentavia_Eng"));
    EXPECT_EQ(LookupText(QStringLiteral("OK")), QStringLiteral("OK"));
}

TEST_F(TextTable, StringResourcesAreLookedUpByTheirText)
{
    Use(Section("Zentavia_Chs") + Entry("ID_APP_EXIT", Stored(u"退出程序。")));
    SetLanguageSection(QStringLiteral("Zentavia_Chs"));
    SetStringResource(57665, QStringLiteral("ID_APP_EXIT"));
    SetStringResource(32775, QStringLiteral("ID_RECVOL"));
    EXPECT_EQ(LookupStringResource(57665), QString::fromUtf8("退出程序。"));
    EXPECT_EQ(LookupStringResource(32775), QStringLiteral("ID_RECVOL"));
    EXPECT_TRUE(LookupStringResource(4711).isEmpty());
}

TEST_F(TextTable, ReleasedKeysAreBuiltAgainOnTheNextDecode)
{
    Use(Section("Zentavia_Eng") + Entry("K", Stored(u"Value")));
    SetLanguageSection(QStringLiteral("Zentavia_Eng"));
    EXPECT_EQ(LookupText(QStringLiteral("K")), QStringLiteral("Value"));
    ReleaseTextKeys();
    ReleaseTextKeys();
    EXPECT_EQ(LookupText(QStringLiteral("K")), QStringLiteral("Value"));
}

// Readouts are looked up on the drawing workers while the user-interface thread
// switches the language; the sanitizer build watches this.
TEST_F(TextTable, LookupsFromSeveralThreads)
{
    Use(Section("Oscilloscope_Eng") + Entry("K", Stored(u"English")) + Section("Oscilloscope_Chs") +
        Entry("K", Stored(u"中文")));
    SetLanguageSection(QStringLiteral("Oscilloscope_Eng"));
    std::atomic<int> bad{0};
    auto reader = [&] {
        for (int i = 0; i < 300; ++i) {
            const QString t = LookupText(QStringLiteral("K"));
            if (t != QStringLiteral("English") && t != QString::fromUtf8("中文"))
                ++bad;
        }
    };
    std::thread a(reader);
    std::thread b(reader);
    for (int i = 0; i < 100; ++i) {
        SetLanguageSection(i % 2 ? QStringLiteral("Oscilloscope_Chs") : QStringLiteral("Oscilloscope_Eng"));
        ReleaseTextKeys();
    }
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
}

// ---- formats from the file

TEST(FormatArguments, KindsOfConversions)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(zvfmt::FormatArguments("Max %.1f mV %% %-8.3e %G"), (V{"double", "double", "double"}));
    EXPECT_EQ(zvfmt::FormatArguments("%lf %Lf %d %ld %s %*.*f"),
              (V{"double", "L double", "int", "l int", "string", "int", "int", "double"}));
    EXPECT_EQ(zvfmt::FormatArguments("no conversions"), V{});
    for (const char* bad : {"%n", "%5n", "%1$f", "%f %", "%y", "%1000f", "%.1000f", "%hf", "%lp"})
        EXPECT_EQ(zvfmt::FormatArguments(bad), std::nullopt) << bad;
}

TEST_F(TextTable, DamagedFormatsNeverReachPrintf)
{
    const char* english = "Lag: %.3f ms  Correlation: %.4f";
    struct Case {
        std::u16string stored;
        bool used;
    };
    const Case cases[] = {
        {u"时延：%.3f ms  相关值：%.4f", true},
        {u"%8.1f ms / %+e", true},          // other flags, width and precision
        {u"%.3f ms %.4f %%", true},          // a percent sign is fine
        {u"%.3f ms", false},                 // one argument too few
        {u"%.3f %.4f %f", false},            // one too many
        {u"%s %s", false},                   // strings from doubles
        {u"%d %d", false},                   // integers from doubles
        {u"%.3f %n", false},                 // writes to memory
        {u"%*f %f", false},                  // a width read from the arguments
        {u"%2$f %1$f", false},               // positional
        {u"%.3f %.4", false},                // cut off
        {u"%99999f %f", false},              // absurd width
        {u"%Lf %Lf", false},                 // long double
    };
    std::string file = Section("SpectrumAnalyzer_Chs");
    for (size_t i = 0; i < std::size(cases); ++i)
        file += Entry("F" + std::to_string(i), Stored(cases[i].stored));
    Use(file);
    SetLanguageSection(QStringLiteral("SpectrumAnalyzer_Chs"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString got = LookupFormat(QString::fromStdString("F" + std::to_string(i)), QString::fromUtf8(english));
        const QString want = cases[i].used ? QString::fromStdU16String(cases[i].stored) : QString::fromUtf8(english);
        EXPECT_EQ(got, want) << "case " << i;
    }
    // No translation: the key has no conversions, so the English format is used.
    EXPECT_EQ(LookupFormat(QStringLiteral("IDLNG_PARAM_CCF"), QString::fromUtf8(english)), QString::fromUtf8(english));
}

TEST_F(TextTable, UndecodableFormatGivesTheEnglishFormat)
{
    Use(Section("Oscilloscope_Eng") + Entry("IDLNG_PARAM_FORMAT", "0008abc"));
    SetLanguageSection(QStringLiteral("Oscilloscope_Eng"));
    EXPECT_EQ(LookupFormat(QStringLiteral("IDLNG_PARAM_FORMAT"), QStringLiteral("%f %f %f %f")),
              QStringLiteral("%f %f %f %f"));
}

} // namespace

// The language file is kept in memory; these check that lookups from the kept
// copy give what reading the file afresh gives, and that a file changed on disk
// is read again.
namespace {

struct RuleCase {
    const char* name;
    std::string file;
    const char* key;
    const char16_t* expected;   // null: the key comes back
};

class KeptFile : public ::testing::TestWithParam<RuleCase> {
protected:
    TempDir m_dir;
};

TEST_P(KeptFile, FollowsTheProfileRules)
{
    const RuleCase& c = GetParam();
    SetLanguageFilePath(QString::fromStdString(m_dir.Write("mmlng.dat", c.file)));
    SetLanguageSection(QStringLiteral("Sec_Eng"));
    // Twice: the first lookup reads the file, the second uses the kept copy.
    for (int round = 0; round < 2; ++round) {
        const QString got = LookupText(QString::fromLatin1(c.key));
        const QString want = c.expected ? QString::fromStdU16String(c.expected)
                                        : QString::fromLatin1(c.key);
        EXPECT_EQ(got, want) << c.name << " round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, KeptFile,
    ::testing::Values(
        RuleCase{"plain", Section("Sec_Eng") + Entry("K", Stored(u"one")), "K", u"one"},
        RuleCase{"first_entry_of_a_key",
                 Section("Sec_Eng") + Entry("K", Stored(u"first")) + Entry("K", Stored(u"second")),
                 "K", u"first"},
        RuleCase{"first_section_of_a_name",
                 Section("Sec_Eng") + Entry("A", Stored(u"a")) + Section("Sec_Eng")
                     + Entry("K", Stored(u"later")),
                 "K", nullptr},
        RuleCase{"other_section_between",
                 Section("Sec_Chs") + Entry("K", Stored(u"chs")) + Section("Sec_Eng")
                     + Entry("K", Stored(u"eng")),
                 "K", u"eng"},
        RuleCase{"byte_order_mark_blanks_and_quotes",
                 "\xEF\xBB\xBF" + Section("Sec_Eng") + "  " + Md5Hex("K") + "\t=  \"" + Stored(u"q")
                     + "\"  \r\n",
                 "K", u"q"},
        RuleCase{"comment_and_lines_without_equals",
                 Section("Sec_Eng") + ";" + Entry("K", Stored(u"no")) + "garbage line\n"
                     + Entry("K", Stored(u"yes")),
                 "K", u"yes"},
        RuleCase{"unix_line_ends", "[" + Md5Hex("Sec_Eng") + "]\n" + Md5Hex("K") + "=" + Stored(u"lf") + "\n",
                 "K", u"lf"},
        RuleCase{"missing_key", Section("Sec_Eng") + Entry("A", Stored(u"a")), "K", nullptr},
        RuleCase{"empty_file", "", "K", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextTable, FileChangedOnDiskIsReadAgain)
{
    const std::string path = m_dir.Write("mmlng.dat", Section("Sec_Eng") + Entry("K", Stored(u"old")));
    SetLanguageFilePath(QString::fromStdString(path));
    SetLanguageSection(QStringLiteral("Sec_Eng"));
    EXPECT_EQ(LookupText(QStringLiteral("K")), QStringLiteral("old"));

    // Same size, new text: the modification time tells.
    m_dir.Write("mmlng.dat", Section("Sec_Eng") + Entry("K", Stored(u"new")));
    struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_EQ(LookupText(QStringLiteral("K")), QStringLiteral("new"));

    // Replaced by another file (a new inode), longer.
    const std::string other = m_dir.Write("next.dat", Section("Sec_Eng") + Entry("K", Stored(u"replaced!")));
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(LookupText(QStringLiteral("K")), QStringLiteral("replaced!"));

    // Gone: every key comes back as itself.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(LookupText(QStringLiteral("K")), QStringLiteral("K"));
    m_dir.Write("mmlng.dat", Section("Sec_Eng") + Entry("K", Stored(u"back")));
    EXPECT_EQ(LookupText(QStringLiteral("K")), QStringLiteral("back"));
}

} // namespace
