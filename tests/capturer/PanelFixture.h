// The capturer's top strip with real widgets (offscreen), a real hub, a real
// settings file in a temporary config folder and a capture device the test
// defines: a paced FIFO at 44100 Hz, 16 bits, two channels.
#pragma once
#include "CaptureFixtures.h"
#include "ProfileApp.h"
#include "SEComboBox.h"
#include "Spineditctrl.h"
#include "TamselTopCtl.h"
#include "TextTable.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace captest {

// One parameter message as an observer saw it.
struct stSeen {
    int nKind = -1;
    std::uint16_t wCommand = 0;
    std::uint32_t dwMask = 0;
    std::uint32_t nRate = 0;
    std::uint16_t nBits = 0, nChannels = 0;
    std::uint8_t byTrigChannel = 0, byTrigMode = 0, byTrigEdge = 0;
    double dTrigValue = 0;
    std::int32_t nTrigDelay = 0;
};

// Keeps every capture and trigger message, and counts data frames.
class CMessageRecorder : public CAObserver {
public:
    void Update(void* pMessage) override
    {
        const auto* h = static_cast<const stMsgHeader*>(pMessage);
        if (h->byClass == ZV_MSG_DATAFRAME) {
            const auto* f = static_cast<const stDataFrame*>(pMessage);
            std::lock_guard lock(m_mutex);
            ++m_nFrames;
            m_lastFormat = {Val(f->wfx.nSamplesPerSec), Val(f->wfx.wBitsPerSample),
                            Val(f->wfx.nChannels)};
            return;
        }
        stSeen s;
        s.nKind = h->byKind;
        if (h->byKind == ZV_KIND_CAPTURE) {
            const auto* p = static_cast<const stCapturePara*>(pMessage);
            s.wCommand = p->wCommand;
            s.dwMask = p->dwMask;
            s.nRate = p->dwSamplesPerSec;
            s.nBits = p->wBitsPerSample;
            s.nChannels = p->wChannels;
        } else if (h->byKind == ZV_KIND_TRIGGER) {
            const auto* p = static_cast<const stTriggerPara*>(pMessage);
            s.dwMask = p->dwMask;
            s.byTrigChannel = p->byTriggerChannel;
            s.byTrigMode = p->byTriggerMode;
            s.byTrigEdge = p->byTriggerEdge;
            s.dTrigValue = p->dTrigValue;
            s.nTrigDelay = p->nTrigDelay;
        } else {
            return;
        }
        std::lock_guard lock(m_mutex);
        m_seen.push_back(s);
    }
    std::vector<stSeen> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_seen, {});
    }
    std::size_t Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_nFrames;
    }
    struct Format { std::uint32_t nRate; std::uint16_t nBits, nChannels; };
    Format LastFormat()
    {
        std::lock_guard lock(m_mutex);
        return m_lastFormat;
    }

private:
    std::mutex m_mutex;
    std::vector<stSeen> m_seen;
    std::size_t m_nFrames = 0;
    Format m_lastFormat{};
};

// Runs the event loop until pred holds or the time is up.
template <class Pred>
bool WaitUntil(Pred pred, int nMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > nMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

class PanelTest : public ::testing::Test {
public:   // the action table's steps call the helpers
    void SetUp() override
    {
        if (!std::getenv("XDG_CONFIG_HOME"))
            setenv("XDG_CONFIG_HOME", MakeTempDir().c_str(), 1);
        m_store = std::make_unique<CSettingsProfile>(
            QStringLiteral("zv-panel-") + QString::fromStdString(m_dir).section('/', -1));
        SetProfileOwner(m_store.get());
        SetLanguageFilePath(QStringLiteral(ZV_OUT_DIR "/mmlng.dat"));
        SetLanguageSection(QStringLiteral("AudioCapturer_Eng"));
    }
    void TearDown() override
    {
        m_panel.reset();
        m_recorder.AttachTo(nullptr);
    }
    // The strip, built after the test has written what the store should hold.
    CTamselTopCtl& MakePanel()
    {
        m_panel = std::make_unique<CTamselTopCtl>();
        m_panel->Capture().AttachTo(&m_hub);
        m_recorder.AttachTo(&m_hub);
        m_panel->show();
        return *m_panel;
    }
    void UsePacedDevice(int nRate = 44100)
    {
        m_pacer = std::make_unique<CFifoPacer>(m_dir + "/fifo", nRate, 16, 2);
        DefineFileDevice(m_dir, m_dir + "/fifo", nRate, 16, 2);
    }
    template <class T>
    T* Control(int nId)
    {
        return m_panel->findChild<T*>(QString::number(nId));
    }
    // The user picks entry nIndex from the drop-down list.
    void Choose(int nId, int nIndex)
    {
        auto* list = Control<CSEComboBox>(nId);
        ASSERT_NE(list, nullptr);
        list->showPopup();
        QAbstractItemView* view = list->view();
        ASSERT_TRUE(WaitUntil([&] { return view->isVisible(); }, 5000));
        // In the open list: move to the entry and press Enter.
        view->setCurrentIndex(view->model()->index(nIndex, 0));
        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return !view->isVisible(); }, 5000));
        ASSERT_EQ(list->currentIndex(), nIndex);
    }
    // The user types a value into a spin edit and presses Enter.
    void Type(int nId, const QString& text)
    {
        auto* spin = Control<CSpineditctrl>(nId);
        ASSERT_NE(spin, nullptr);
        QLineEdit* edit = spin->EditField();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void ClickStartStop()
    {
        QTest::mouseClick(Control<QWidget>(CTamselTopCtl::IDC_STARTSTOP), Qt::LeftButton);
    }
    // The stored text of a key, or nothing.
    std::optional<QString> Stored(const QString& section, const QString& key)
    {
        QSettings file(m_store->FileName(), QSettings::IniFormat);
        const QVariant v = file.value(section + QLatin1Char('/') + key);
        if (!v.isValid())
            return std::nullopt;
        return v.toString();
    }
    void Store(const QString& section, const QString& key, const QString& text)
    {
        m_store->WriteProfileString(section, key, text);
    }

    std::string m_dir = MakeTempDir();
    std::unique_ptr<CSettingsProfile> m_store;
    std::unique_ptr<CFifoPacer> m_pacer;
    CDataControl m_hub;
    CMessageRecorder m_recorder;
    std::unique_ptr<CTamselTopCtl> m_panel;
};

} // namespace captest
