// Settings values in a real settings file under a temporary configuration folder.
#include "ProfileApp.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include <cstdlib>

namespace {

// Points at the temporary configuration folder that main creates. It stays valid for the whole of
// RUN_ALL_TESTS.
TempDir* g_config = nullptr;

// Returns an empty string when the file cannot be opened, so the find checks fail instead of the
// test stopping.
std::string ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// The process's own store until the host names another; the host's store after.
// (One process per test: gtest_discover_tests runs each case on its own.)
TEST(ProfileOwner, OwnStoreFirstThenTheHostsStore)
{
    // The own store's name is set before ProfileOwner first creates that store.
    SetOwnProfileName(QStringLiteral("Wavrel test"));
    CProfileApp* own = ProfileOwner();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(ProfileOwner(), own); // remembered
    ASSERT_TRUE(WriteProfileDouble(QStringLiteral("Oscilloscope"), QStringLiteral("Zoom"), 0.0315));

    CSettingsProfile host(QString::fromLatin1(ZV_APPLICATION));
    // Passing null is ignored, so the store made by ProfileOwner stays the owner.
    SetProfileOwner(nullptr); // ignored
    EXPECT_EQ(ProfileOwner(), own);
    SetProfileOwner(&host);
    EXPECT_EQ(ProfileOwner(), &host);
    // From here on, the free write function goes to the host's store instead of the process's own.
    ASSERT_TRUE(WriteProfileDouble(QStringLiteral("Oscilloscope"), QStringLiteral("Zoom"), 7.5));

    // Both stores are files under the temporary folder named by XDG_CONFIG_HOME, which main sets
    // before any test runs.
    const std::string ownFile = ReadFile(g_config->File("Halvercorn/Wavrel test.conf").c_str());
    const std::string hostFile = ReadFile(host.FileName());
    EXPECT_EQ(host.FileName().toStdString(), g_config->File("Halvercorn/Halvercorn Zentavia.conf"));
    EXPECT_NE(ownFile.find("[Oscilloscope]"), std::string::npos) << ownFile;
    EXPECT_NE(ownFile.find("Zoom=0.031500"), std::string::npos) << ownFile;
    EXPECT_NE(hostFile.find("Zoom=7.500000"), std::string::npos) << hostFile;
    // The host's file must not contain the value written before the switch, so each write reached
    // only its own store.
    EXPECT_EQ(hostFile.find("0.031500"), std::string::npos) << hostFile;
}

TEST(ProfileDouble, WrittenAsSixDecimalsAndReadBackInANewStore)
{
    CSettingsProfile host(QString::fromLatin1(ZV_APPLICATION));
    SetProfileOwner(&host);
    struct Case {
        const char* key;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"TrigValue", 0.25, "0.250000"},
        {"Calibration", 12.345, "12.345000"},
        {"Zoom", 0.0315, "0.031500"},
        {"fXZoom", 7.5, "7.500000"},
        {"Negative", -0.25, "-0.250000"},
        {"Tiny", 1e-9, "0.000000"},
        {"Large", 1e12, "1000000000000.000000"},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(WriteProfileDouble(QStringLiteral("Trigger"), QString::fromLatin1(c.key), c.value));
    // A second store over the same file must read back exactly the six-decimal text that was
    // written.
    CSettingsProfile again(QString::fromLatin1(ZV_APPLICATION));
    for (const Case& c : cases) {
        EXPECT_EQ(again.GetProfileString(QStringLiteral("Trigger"), QString::fromLatin1(c.key), QString()),
                  QString::fromLatin1(c.text));
        // The default 99.0 is never used, since every key is present. The read value equals the
        // parsed stored text, so 1e-9 reads back as 0.
        EXPECT_DOUBLE_EQ(ReadProfileDouble(QStringLiteral("Trigger"), QString::fromLatin1(c.key), 99.0),
                         std::strtod(c.text, nullptr));
    }
}

TEST(ProfileDouble, TextThatIsNoNumberReadsAsZero)
{
    CSettingsProfile host(QString::fromLatin1(ZV_APPLICATION));
    SetProfileOwner(&host);
    struct Case {
        const char* stored;
        double expected;
    };
    // The leading number is parsed and the rest ignored, so "3.5xyz" gives 3.5. Text with no
    // number gives 0, not the default 1.0.
    const Case cases[] = {
        {"abc", 0.0}, {"", 0.0}, {"3.5xyz", 3.5}, {"  2.25", 2.25}, {"+1.5", 1.5}, {"-0.5", -0.5}, {"1e3", 1000.0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(host.WriteProfileString(QStringLiteral("Oscilloscope"), QStringLiteral("Zoom"),
                                            QString::fromLatin1(c.stored)));
        EXPECT_DOUBLE_EQ(ReadProfileDouble(QStringLiteral("Oscilloscope"), QStringLiteral("Zoom"), 1.0), c.expected)
            << "'" << c.stored << "'";
    }
    // A missing key gives the default as "%f" text gives it: six decimals.
    EXPECT_DOUBLE_EQ(ReadProfileDouble(QStringLiteral("Oscilloscope"), QStringLiteral("Missing"), 0.1234567), 0.123457);
}

TEST(ProfileInt, IntegersAndTheirTextForms)
{
    CSettingsProfile host(QString::fromLatin1(ZV_APPLICATION));
    // A key that is not stored returns the default given.
    EXPECT_EQ(host.GetProfileInt(QStringLiteral("AudioCapturer"), QStringLiteral("SamplesPerSec"), 44100), 44100);
    ASSERT_TRUE(host.WriteProfileInt(QStringLiteral("AudioCapturer"), QStringLiteral("SamplesPerSec"), 96000));
    ASSERT_TRUE(host.WriteProfileInt(QStringLiteral("Oscilloscope"), QStringLiteral("BackgroundColor"),
                                     static_cast<int>(16443110)));
    ASSERT_TRUE(host.WriteProfileString(QStringLiteral("Zentavia"), QStringLiteral("Language"), QStringLiteral("2x")));
    ASSERT_TRUE(host.WriteProfileString(QStringLiteral("Zentavia"), QStringLiteral("Other"), QStringLiteral("x2")));
    CSettingsProfile again(QString::fromLatin1(ZV_APPLICATION));
    EXPECT_EQ(again.GetProfileInt(QStringLiteral("AudioCapturer"), QStringLiteral("SamplesPerSec"), 0), 96000);
    EXPECT_EQ(again.GetProfileInt(QStringLiteral("Oscilloscope"), QStringLiteral("BackgroundColor"), 0), 16443110);
    // "2x" reads as 2 from its leading digits. "x2" on the next line reads as 0, not as the
    // default 7.
    EXPECT_EQ(again.GetProfileInt(QStringLiteral("Zentavia"), QStringLiteral("Language"), 0), 2);
    EXPECT_EQ(again.GetProfileInt(QStringLiteral("Zentavia"), QStringLiteral("Other"), 7), 0);
    // A top-level value sits beside the sections.
    ASSERT_TRUE(again.WriteProfileString(QString(), QStringLiteral("RunFlag"), QStringLiteral("Running")));
    const std::string file = ReadFile(again.FileName());
    EXPECT_NE(file.find("[General]\nRunFlag=Running"), std::string::npos) << file;
    again.RemoveKey(QString(), QStringLiteral("RunFlag"));
    // The key is removed through again and then read through host, a separate store over the same
    // file, which returns the default.
    EXPECT_EQ(host.GetProfileString(QString(), QStringLiteral("RunFlag"), QStringLiteral("none")),
              QStringLiteral("none"));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // config lives until RUN_ALL_TESTS returns, so g_config stays valid throughout. The folder is
    // tied to config's lifetime.
    TempDir config;
    g_config = &config;
    // Before the first QSettings: every store of this process lives in the temporary folder.
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    // Each test case runs with the environment set above.
    return RUN_ALL_TESTS();
}
