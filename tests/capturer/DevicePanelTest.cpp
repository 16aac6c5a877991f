// The strip's input device list: the devices the test defines, the choice kept
// by name over a restart, and the fallback to the default when it is missing.
#include "PanelFixture.h"

#include <QCursor>
#include <QMainWindow>
#include <QStatusBar>

using namespace captest;

namespace {

class DevicePanel : public PanelTest {
protected:
    void TwoDevices()
    {
        const std::vector<char> a = NoiseBytes(44100 * 4 * 3, 5), b = NoiseBytes(44100 * 4 * 3, 6);
        DefineNamedDevices(m_dir, {{"default", WriteRaw(m_dir + "/a.raw", a), 44100, 16, 2},
                                   {"toneb", WriteRaw(m_dir + "/b.raw", b), 44100, 16, 2}});
    }
    CSEComboBox* Devices() { return Control<CSEComboBox>(CTamselTopCtl::IDC_DEVICE); }
};

TEST_F(DevicePanel, ChosenDeviceIsKeptByNameOverARestart)
{
    TwoDevices();
    MakePanel();
    CSEComboBox* list = Devices();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Default"));
    EXPECT_EQ(list->currentIndex(), 0);
    const int nB = list->findText(QStringLiteral("toneb"));
    ASSERT_GT(nB, 0);
    EXPECT_EQ(list->findText(QStringLiteral("default")), -1)
        << "the library's own default is the Default entry, not listed a second time";
    EXPECT_EQ(list->count(), 2);
    EXPECT_FALSE(Stored(QStringLiteral("AudioCapturer"), QStringLiteral("Device")).has_value());

    Choose(CTamselTopCtl::IDC_DEVICE, nB);
    EXPECT_EQ(Stored(QStringLiteral("AudioCapturer"), QStringLiteral("Device")), QStringLiteral("toneb"));
    ClickStartStop();
    ASSERT_TRUE(m_panel->Capture().IsRunning());
    EXPECT_EQ(m_panel->Capture().Engine().Device(), "toneb");
    ASSERT_TRUE(WaitUntil([&] { return m_recorder.Frames() >= 2; }));
    ClickStartStop();

    // A new strip reads the choice back and starts on it.
    m_panel.reset();
    MakePanel();
    EXPECT_EQ(Devices()->currentText(), QStringLiteral("toneb"));
    EXPECT_TRUE(m_panel->DeviceNotice().isEmpty());
    ClickStartStop();
    ASSERT_TRUE(m_panel->Capture().IsRunning());
    EXPECT_EQ(m_panel->Capture().Engine().Device(), "toneb");
    ClickStartStop();

    // Back to the default: the key holds the empty name.
    Choose(CTamselTopCtl::IDC_DEVICE, 0);
    EXPECT_EQ(Stored(QStringLiteral("AudioCapturer"), QStringLiteral("Device")), QString());
}

TEST_F(DevicePanel, MissingDeviceFallsBackToTheDefaultAndSaysSo)
{
    TwoDevices();
    Store(QStringLiteral("AudioCapturer"), QStringLiteral("Device"), QStringLiteral("USB Interface 7"));
    // The pointer rests away from the window: no control's hover prompt takes
    // the status bar.
    QCursor::setPos(3000, 3000);
    QMainWindow frame;
    auto* strip = new CTamselTopCtl(&frame);
    strip->Capture().AttachTo(&m_hub);
    frame.setCentralWidget(strip);
    frame.show();
    auto* list = strip->findChild<CSEComboBox*>(QString::number(CTamselTopCtl::IDC_DEVICE));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_NE(strip->DeviceNotice().indexOf(QStringLiteral("\"USB Interface 7\"")), -1)
        << strip->DeviceNotice().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return frame.statusBar()->currentMessage() == strip->DeviceNotice(); }, 5000))
        << "the status bar says: " << frame.statusBar()->currentMessage().toStdString();
    // The setting stays for the day the device is back; capture uses the default.
    EXPECT_EQ(Stored(QStringLiteral("AudioCapturer"), QStringLiteral("Device")), QStringLiteral("USB Interface 7"));
    QTest::mouseClick(strip->findChild<QWidget*>(QString::number(CTamselTopCtl::IDC_STARTSTOP)), Qt::LeftButton);
    EXPECT_TRUE(strip->Capture().IsRunning());
    EXPECT_EQ(strip->Capture().Engine().Device(), "");
    strip->Capture().AttachTo(nullptr);
}

} // namespace
