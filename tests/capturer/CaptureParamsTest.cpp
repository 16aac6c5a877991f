// The capture and trigger records as settings records, through the profile owner.
#include "CaptureParams.h"
#include "ProfileApp.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

namespace {

// A fresh store of its own, made the profile owner for the test.
class CaptureParamsTest : public ::testing::Test {
protected:
    // The config home is pointed at a temp directory only if the environment names none. The
    // profile name takes the last component of another fresh temp directory, so each test gets a
    // store of its own.
    void SetUp() override
    {
        if (!std::getenv("XDG_CONFIG_HOME"))
            setenv("XDG_CONFIG_HOME", captest::MakeTempDir().c_str(), 1);
        const QString name = QStringLiteral("zv-capture-params-") +
                             QString::fromStdString(captest::MakeTempDir()).section('/', -1);
        m_store = std::make_unique<CSettingsProfile>(name);
        // Makes this store the target of the Save and Load functions below.
        SetProfileOwner(m_store.get());
    }
    // Reads the store's file directly as INI, to check exactly which keys were written.
    QSettings File() const { return QSettings(m_store->FileName(), QSettings::IniFormat); }
    std::unique_ptr<CSettingsProfile> m_store;
};

} // namespace

TEST_F(CaptureParamsTest, DefaultsAreThePanelsDefaults)
{
    // A record built with no arguments carries the panel's defaults and, with dwMask, selects
    // every key.
    const stCapturePara c;
    EXPECT_EQ(c.byClass, ZV_MSG_PARAMETER);
    EXPECT_EQ(c.byKind, ZV_KIND_CAPTURE);
    EXPECT_EQ(c.strSection, "AudioCapturer");
    EXPECT_EQ(c.dwMask, 0xFFFFFFFFu);
    EXPECT_EQ(c.dwSamplesPerSec, 44100u);
    EXPECT_EQ(c.wBitsPerSample, 16);
    EXPECT_EQ(c.wChannels, 2);
    const stTriggerPara t;
    EXPECT_EQ(t.byKind, ZV_KIND_TRIGGER);
    EXPECT_EQ(t.strSection, "Trigger");
    EXPECT_EQ(t.byTriggerChannel | t.byTriggerMode | t.byTriggerEdge, 0);
    EXPECT_EQ(t.dTrigValue, 0.0);
    EXPECT_EQ(t.nTrigDelay, 0);
    // The panel's command values are the sums of their bits.
    EXPECT_EQ(CapCmd::NewFormat, CapCmd::TakeChannels | CapCmd::TakeBits | CapCmd::TakeRate);
    EXPECT_EQ(CapCmd::Restart, CapCmd::NewFormat | CapCmd::Stop | CapCmd::Start);
    EXPECT_EQ(CapCmd::ToGenerator, CapCmd::NewFormat | CapCmd::Stop);
    EXPECT_EQ(CapCmd::StartPressed, CapCmd::NewFormat | CapCmd::Start);
}

TEST_F(CaptureParamsTest, MaskChoosesTheKeysWrittenAndRead)
{
    stCapturePara c;
    c.dwSamplesPerSec = 96000;
    c.wBitsPerSample = 8;
    c.wChannels = 1;
    SaveCapturePara(c, CapMask::SamplesPerSec);   // one key per change
    {
        const QSettings f = File();
        EXPECT_EQ(f.value("AudioCapturer/SamplesPerSec").toInt(), 96000);
        EXPECT_FALSE(f.contains("AudioCapturer/BitsPerSample"));
        EXPECT_FALSE(f.contains("AudioCapturer/Channels"));
    }
    stCapturePara read;
    read.wBitsPerSample = 8;   // a missing key keeps the record's value
    LoadCapturePara(read);
    EXPECT_EQ(read.dwSamplesPerSec, 96000u);
    EXPECT_EQ(read.wBitsPerSample, 8);
    // Channels is neither in the file nor preset, so the record keeps its default of 2.
    EXPECT_EQ(read.wChannels, 2);
}

TEST_F(CaptureParamsTest, TriggerLevelIsStoredAsPercentFText)
{
    stTriggerPara t;
    t.byTriggerChannel = 1;
    t.byTriggerMode = 2;
    t.byTriggerEdge = 4;
    t.dTrigValue = 0.25;   // 50 % on the panel
    t.nTrigDelay = -600;
    SaveTriggerPara(t);
    // The level is stored as text with six decimals, not as a number QSettings formats itself.
    EXPECT_EQ(File().value("Trigger/TrigValue").toString(), "0.250000");
    stTriggerPara read;
    LoadTriggerPara(read);
    EXPECT_EQ(read.byTriggerChannel, 1);
    EXPECT_EQ(read.byTriggerMode, 2);
    EXPECT_EQ(read.byTriggerEdge, 4);
    EXPECT_DOUBLE_EQ(read.dTrigValue, 0.25);
    EXPECT_EQ(read.nTrigDelay, -600);
    // Only the masked key is read.
    stTriggerPara one;
    LoadTriggerPara(one, TrigMask::TrigDelay);
    EXPECT_EQ(one.nTrigDelay, -600);
    // Fields outside the mask keep their defaults, although the file holds channel 1.
    EXPECT_EQ(one.byTriggerChannel, 0);
}
