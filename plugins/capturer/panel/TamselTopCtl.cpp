/*
 * Builds and runs the capturer's top strip: a flowing row of Start/Stop, the source, bits, rate
 * and device lists, and the trigger controls, set from the settings store by Load. Each user
 * action updates m_capPara or m_trigPara, saves the changed fields and sends the record through
 * the hub's Notify, or straight to the owned CDataCapture when there is no hub. m_bRunning,
 * m_bResume and m_nPrevChannel together decide which capture command a source change sends and how
 * the button looks. A start the device refuses, seen right after sending, and a device loss posted
 * from the completion thread both return the strip to Stopped and show a message.
 */
#include "TamselTopCtl.h"

#include "ButtonST.h"
#include "FlowLayout.h"
#include "CaptureMessages.h"
#include "HelpLauncher.h"
#include "SEComboBox.h"
#include "Spineditctrl.h"
#include "StartStopPictures.h"
#include "TextTable.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>
#include <QStyle>
#include <QStyleOption>

#include <cmath>
#include <cstdio>

namespace {

// Lower bound of the strip's height in FitStrip, for when the flow layout asks for less.
constexpr int kStripHeight = 24;

// Rate and bit entries are plain numbers; NumberIn and EntryStartingWith read them back as the
// values of the capture record.
const char* const kRates[] = {"192000", "96000", "88200", "64000", "48000", "44100",
                              "32000",  "22050", "16000", "11025", "8000",  "6000"};
const char* const kBits[] = {"8", "16", "24"};
// Build shows these mode texts; Retext refills the list from kModes, which differs only in the
// first key. Both hold kModeCount entries, so the selected index survives the refill.
const char* const kModesFirst[] = {"None", "Normal", "Single", "Auto"};
const char* const kModes[] = {"Automatic", "Normal", "Single", "Auto"};
constexpr int kModeCount = 4;
const char* const kEdges[] = {"Rise", "Descend", "UD", "JP", "DF"};
// Presets of the delay spin edit, inside the range of -10000 to 10000 that Build sets.
const char* const kDelays[] = {"10000", "6000", "3000", "1000", "600",   "300",   "100",
                               "60",    "30",   "10",   "0",    "-10",   "-30",   "-60",
                               "-100",  "-300", "-600", "-1000", "-3000", "-6000", "-10000"};

QString Text(const char* key)
{
    return LookupText(QString::fromLatin1(key));
}

// The list entry whose text begins with the decimal text of the value, or -1.
int EntryStartingWith(const QComboBox* pList, std::uint32_t nValue)
{
    const QString prefix = QString::number(nValue);
    // Matching is by prefix, and the first entry that begins with the digits wins; for example
    // 44100 finds the rate entry at index 5.
    for (int i = 0; i < pList->count(); ++i)
        if (pList->itemText(i).startsWith(prefix))
            return i;
    return -1;
}

std::uint32_t NumberIn(const QComboBox* pList, std::uint32_t nDefault)
{
    bool ok = false;
    // Falls back to nDefault when the text is no unsigned number, as when no entry is selected and
    // the text is empty.
    const std::uint32_t n = pList->currentText().toUInt(&ok);
    return ok ? n : nDefault;
}

void Refill(QComboBox* pList, const char* const* keys, int nCount, bool bTranslate)
{
    // The index is kept across the clear and restored, so a refill with the same count leaves the
    // choice selected.
    const int nIndex = pList->currentIndex();
    pList->clear();
    for (int i = 0; i < nCount; ++i)
        pList->addItem(bTranslate ? Text(keys[i]) : QString::fromLatin1(keys[i]));
    pList->setCurrentIndex(nIndex);
}

QPixmap Greyed(const QPixmap& pix)
{
    QStyleOption opt;
    // The style derives the disabled look from the picture, since SetButtonState hands the button
    // a finished pixmap.
    return QApplication::style()->generatedIconPixmap(QIcon::Disabled, pix, &opt);
}

} // namespace

CTamselTopCtl::CTamselTopCtl(QWidget* pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("CTamselTopCtl"));
    // Device losses come back through this panel, so the link is made before anything can start.
    m_capture.SetPanel(this);
    m_trigPara.byTriggerMode = ZV_TRIGMODE_AUTO;   // unless a mode is stored
    Build();
    Load();
}

CTamselTopCtl::~CTamselTopCtl()
{
    // No loss report may reach this object from here on; a delivery that is
    // reporting one now finishes before the stop below returns.
    m_capture.SetPanel(nullptr);
    // The stop goes straight to the capture object's Update, not through the hub.
    stCapturePara stop;
    stop.wCommand = CapCmd::Stop;
    m_capture.Update(&stop);
    m_capture.AttachTo(nullptr);
    // The box's parent is window(), which need not be this strip, so it is deleted here; QPointer
    // gives null if the user has already closed it, since it deletes itself on close.
    delete m_pMessage.data();
}

void CTamselTopCtl::Build()
{
    // The controls flow into more rows where the window is narrow; a label stays
    // with the list after it.
    auto* row = new CFlowLayout(this, 4, 1);
    row->setContentsMargins(4, 1, 4, 1);
    int group = 0;

    m_pButton = new CButtonST(this);
    m_pButton->setObjectName(QString::number(IDC_STARTSTOP));
    m_pButton->setFixedSize(44, 22);
    m_pButton->SetCaption(QString());
    connect(m_pButton, &QPushButton::clicked, this, [this] { OnStartStop(); });
    row->addWidget(m_pButton);
    // Starts as Start; Load may enable the button and redraw it for the stored source.
    SetButtonState(0);

    auto label = [&](int nId) {
        auto* p = new QLabel(this);
        p->setObjectName(QString::number(nId));
        row->AddToGroup(p, ++group);
        return p;
    };
    auto list = [&](int nId, const char* const* entries, int nCount, bool bTranslate, bool bWithLabel = false) {
        auto* p = new CSEComboBox(this);
        p->setObjectName(QString::number(nId));
        p->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (int i = 0; i < nCount; ++i)
            p->addItem(bTranslate ? Text(entries[i]) : QString::fromLatin1(entries[i]));
        row->AddToGroup(p, bWithLabel ? group : ++group);
        return p;
    };
    auto spin = [&](int nId) {
        auto* p = new CSpineditctrl(this);
        p->setObjectName(QString::number(nId));
        row->addWidget(p);
        return p;
    };

    m_pLabelCapturer = label(IDC_LABEL_CAPTURER);
    const char* const channels[] = {"Generator", "A", "A & B"};
    m_pChannels = list(IDC_CHANNELS, channels, 3, false, true);
    // Only the Generator entry is translated; the channel names stay as they are.
    m_pChannels->setItemText(0, Text("Generator"));
    m_pBits = list(IDC_BITS, kBits, 3, false);
    m_pRate = list(IDC_RATE, kRates, 12, false);
    // Must follow the bits and rate lists, because BuildDeviceList installs its event filter on
    // them.
    BuildDeviceList(row);
    m_pLabelTrigger = label(IDC_LABEL_TRIGGER);
    const char* const trigChannels[] = {"A", "B"};
    m_pTrigChannel = list(IDC_TRIGCHANNEL, trigChannels, 2, false, true);
    m_pTrigMode = list(IDC_TRIGMODE, kModesFirst, kModeCount, true);
    m_pTrigEdge = list(IDC_TRIGEDGE, kEdges, 5, true);
    m_pTrigValue = spin(IDC_TRIGVALUE);
    m_pTrigDelay = spin(IDC_TRIGDELAY);
    SetLabels();

    m_pTrigValue->SetMinimum(-100);
    m_pTrigValue->SetMaximum(100);
    m_pTrigValue->SetDisplayFormat(QStringLiteral("%g %%"));
    // Presets from 100 % down to -100 % in steps of 10, matching the range just set.
    for (int p = 100; p >= -100; p -= 10)
        m_pTrigValue->AddPreset(QString::number(p) + QStringLiteral(" %"));
    m_pTrigDelay->SetMinimum(-10000);
    m_pTrigDelay->SetMaximum(10000);
    m_pTrigDelay->SetStepKind(1);
    for (const char* d : kDelays)
        m_pTrigDelay->AddPreset(QString::fromLatin1(d));
    // Their widths follow the ranges and formats just set.
    m_pTrigValue->updateGeometry();
    m_pTrigDelay->updateGeometry();

    SetTips(false);

    // Only the user's choices run the handlers: "activated" is not sent for a
    // selection made by code (Load, the refills of Retext).
    connect(m_pChannels, &QComboBox::activated, this, [this] {
        OnChannelSelect();
        SaveCapturePara(m_capPara, CapMask::Channels);   // the user's choice is kept
    });
    connect(m_pBits, &QComboBox::activated, this, [this] { OnBitsChanged(); });
    connect(m_pRate, &QComboBox::activated, this, [this] { OnRateChanged(); });
    // The three trigger lists share one handler and are found by their object names, which are
    // their identifiers.
    for (int nId : {int(IDC_TRIGCHANNEL), int(IDC_TRIGMODE), int(IDC_TRIGEDGE)}) {
        auto* p = findChild<QComboBox*>(QString::number(nId));
        connect(p, &QComboBox::activated, this, [this, nId] { OnTriggerList(nId); });
    }
    connect(m_pTrigValue, &CSpineditctrl::ValueChanged, this, [this](double v) { OnTrigValue(v); });
    connect(m_pTrigDelay, &CSpineditctrl::ValueChanged, this, [this](double v) { OnTrigDelay(v); });

    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this, [this] { ShowHelp(); });

    // Activating the layout first lets FitStrip read sizeHint and heightForWidth for the controls
    // just added.
    layout()->activate();
    FitStrip();
}

// Alone (a test, before the host places it) the strip takes one row of the
// width it needs; in the window the host gives it the width and the height
// that width needs.
void CTamselTopCtl::FitStrip()
{
    // Example: inside a parent 300 pixels wide the strip becomes 300 wide and as high as the flow
    // layout needs at that width, never below kStripHeight.
    if (!parentWidget() || parentWidget()->width() <= 0)
        resize(sizeHint().width(), std::max(kStripHeight, heightForWidth(sizeHint().width())));
    else
        resize(parentWidget()->width(), std::max(kStripHeight, heightForWidth(parentWidget()->width())));
}

void CTamselTopCtl::showEvent(QShowEvent* pEvent)
{
    QWidget::showEvent(pEvent);
    // A notice made while hidden, as by FillDevices during construction, is shown once the strip
    // is visible.
    ShowDeviceNotice();
}

void CTamselTopCtl::SetLabels()
{
    m_pLabelCapturer->setText(Text("Capturer"));
    m_pLabelTrigger->setText(Text("Trigger"));
}

void CTamselTopCtl::SetButtonState(int nState)
{
    m_nButtonState = nState;
    // nState 0 draws Start, anything else Stop. The greying follows the button's enabled state at
    // this moment, so callers set that state before calling.
    const QPixmap pix = nState ? StopPicture() : StartPicture();
    if (m_pButton->isEnabled())
        m_pButton->SetBitmaps(pix);
    else
        m_pButton->SetBitmaps(Greyed(pix));
    m_pButton->SetTooltipText(Text(nState ? "Stop" : "Start"), true);
    m_pButton->setStatusTip(Text(nState ? "IDLNG_PROMPT_STOP" : "IDLNG_PROMPT_START"));
}

CTamselTopCtl::State CTamselTopCtl::CurrentState() const
{
    // A disabled button means the generator is the source, whatever m_bRunning holds.
    if (!m_pButton->isEnabled())
        return Generator;
    return m_bRunning ? Running : Stopped;
}

int CTamselTopCtl::LevelPercent(double dFraction)
{
    // The store keeps six decimals of the fraction, a step of 0.0002 % here.
    constexpr double kNudge = 1e-6;
    // Factor 200 is the inverse of OnTrigValue's division. Example: 10 % is stored as 0.05; if
    // 0.05 * 200 comes out as 9.9999999999, the nudge lifts it just over 10 and truncation gives
    // 10, while a true 9.9998 % stays 9.
    const double percent = dFraction * 200.0;
    // NaN or infinity shows 0.
    if (!std::isfinite(percent))
        return 0;
    const double nudged = percent + (percent > 0 ? kNudge : percent < 0 ? -kNudge : 0.0);
    // The clamp keeps the conversion to int defined for huge values.
    return static_cast<int>(std::trunc(std::clamp(nudged, -1e9, 1e9)));
}

void CTamselTopCtl::Load()
{
    LoadTriggerPara(m_trigPara);
    LoadCapturePara(m_capPara);

    // A stored source beyond the list shows the default; so does a rate or a bit
    // count that matches no entry. The store keeps what it holds until the user
    // changes that control.
    if (m_capPara.wChannels > 2)
        m_capPara.wChannels = stCapturePara{}.wChannels;
    m_pChannels->setCurrentIndex(m_capPara.wChannels);
    // Reset to A & B whatever source is shown, so the next source change is not taken as leaving
    // the generator.
    m_nPrevChannel = 2;

    int nBits = EntryStartingWith(m_pBits, m_capPara.wBitsPerSample);
    if (nBits < 0)
        nBits = EntryStartingWith(m_pBits, stCapturePara{}.wBitsPerSample);
    m_pBits->setCurrentIndex(nBits);
    // Read back from the list, so the record holds the number shown, 16 when no entry matched.
    m_capPara.wBitsPerSample = static_cast<std::uint16_t>(NumberIn(m_pBits, 16));
    int nRate = EntryStartingWith(m_pRate, m_capPara.dwSamplesPerSec);
    if (nRate < 0)
        nRate = EntryStartingWith(m_pRate, stCapturePara{}.dwSamplesPerSec);
    m_pRate->setCurrentIndex(nRate);
    m_capPara.dwSamplesPerSec = NumberIn(m_pRate, 44100);
    // Runs after the record is loaded, so it sees the stored device name; it may empty that name
    // when the device is missing.
    FillDevices();

    m_pTrigChannel->setCurrentIndex(m_trigPara.byTriggerChannel);
    m_pTrigMode->setCurrentIndex(m_trigPara.byTriggerMode);
    m_pTrigEdge->setCurrentIndex(m_trigPara.byTriggerEdge);
    m_pTrigValue->SetValue(LevelPercent(m_trigPara.dTrigValue));
    m_pTrigDelay->SetValue(m_trigPara.nTrigDelay);

    // A source other than the generator can be started or stopped again (after
    // "Reset all" in the Generator state the button was left disabled).
    if (m_pChannels->currentIndex() > 0) {
        m_pButton->setEnabled(true);
        SetButtonState(m_bRunning ? 1 : 0);
    }
}

void CTamselTopCtl::RestoreDefaults()
{
    m_capPara.dwSamplesPerSec = stCapturePara{}.dwSamplesPerSec;
    m_capPara.wBitsPerSample = stCapturePara{}.wBitsPerSample;
    m_capPara.wChannels = stCapturePara{}.wChannels;
    m_capPara.strDevice.clear();
    stTriggerPara defaults;
    // As in the constructor, the restored trigger mode is automatic.
    defaults.byTriggerMode = ZV_TRIGMODE_AUTO;
    m_trigPara.byTriggerChannel = defaults.byTriggerChannel;
    m_trigPara.byTriggerMode = defaults.byTriggerMode;
    m_trigPara.byTriggerEdge = defaults.byTriggerEdge;
    m_trigPara.dTrigValue = defaults.dTrigValue;
    m_trigPara.nTrigDelay = defaults.nTrigDelay;
    // The defaults are written to the store first, then Load reads them back and sets every
    // control from them.
    SaveCapturePara(m_capPara);
    SaveTriggerPara(m_trigPara);
    Load();
}

void CTamselTopCtl::Reload()
{
    LoadCapturePara(m_capPara);
    LoadTriggerPara(m_trigPara);
    Load();
}

// Tooltips and status-bar prompts of the lists and spin edits. After a language
// change the channel and bits lists carry their longer tooltips.
void CTamselTopCtl::SetTips(bool bRetext)
{
    struct Tip { CSEComboBox* pList; const char* tip; const char* prompt; };
    const Tip tips[] = {
        {m_pChannels, bRetext ? "Channel number" : "Channel", "IDLNG_PROMPT_CHANNEL"},
        {m_pBits, bRetext ? "Bits number" : "Bits", "IDLNG_PROMPT_BITS"},
        {m_pRate, "Sample", "IDLNG_PROMPT_SAMPLE"},
        {m_pDevice, "Input device", "IDLNG_PROMPT_DEVICE"},
        {m_pTrigChannel, "Trigger Channel", "IDLNG_PROMPT_TRIGCHANNEL"},
        {m_pTrigMode, "Trigger Mode", "IDLNG_PROMPT_TRIGMODE"},
        {m_pTrigEdge, "Trigger Edge", "IDLNG_PROMPT_TRIGEDGE"},
    };
    for (const Tip& t : tips) {
        t.pList->SetTipText(Text(t.tip));
        t.pList->SetPrompt(Text(t.prompt));
    }
    m_pTrigValue->SetTipText(Text("Trigger Value"));
    m_pTrigValue->SetPrompt(Text("IDLNG_PROMPT_TRIGVALUE"));
    m_pTrigDelay->SetTipText(Text("Trigger Delay"));
    m_pTrigDelay->SetPrompt(Text("IDLNG_PROMPT_TRIGDELAY"));
}

void CTamselTopCtl::Retext()
{
    SetLabels();
    SetButtonState(m_bRunning ? 1 : 0);
    // The source list is rebuilt to translate Generator, keeping the selection by index; a fill by
    // code does not run OnChannelSelect.
    const int nChannel = m_pChannels->currentIndex();
    m_pChannels->clear();
    m_pChannels->addItem(Text("Generator"));
    m_pChannels->addItem(QStringLiteral("A"));
    m_pChannels->addItem(QStringLiteral("A & B"));
    m_pChannels->setCurrentIndex(nChannel);
    // Only the default entry is translated; the other names come from the system.
    m_pDevice->setItemText(0, Text("Default device"));
    Refill(m_pTrigMode, kModes, kModeCount, true);
    Refill(m_pTrigEdge, kEdges, 5, true);

    SetTips(true);
    // Texts of another length: the strip takes the room they need.
    layout()->invalidate();
    FitStrip();
    updateGeometry();
}

void CTamselTopCtl::TakeListValues()
{
    const int nChannel = m_pChannels->currentIndex();
    // With no source selected the record says A & B (2).
    m_capPara.wChannels = static_cast<std::uint16_t>(nChannel < 0 ? 2 : nChannel);
    m_capPara.wBitsPerSample = static_cast<std::uint16_t>(NumberIn(m_pBits, 16));
    m_capPara.dwSamplesPerSec = NumberIn(m_pRate, 44100);
}

void CTamselTopCtl::OnStartStop()
{
    // The flag and picture change before the message goes out, so SendCapture can spot a start
    // that failed (flag set, capture not running) and undo it.
    if (m_bRunning) {
        m_capPara.wCommand = CapCmd::StopPressed;
        m_bRunning = 0;
        SetButtonState(0);
    } else {
        // The generator source has nothing to start.
        if (m_pChannels->currentIndex() <= 0)
            return;
        // The start uses the values the lists show now.
        TakeListValues();
        m_capPara.wCommand = CapCmd::StartPressed;
        m_bRunning = 1;
        SetButtonState(1);
    }
    SendCapture(CapMask::All);
}

void CTamselTopCtl::OnChannelSelect()
{
    TakeListValues();
    const int nChannel = m_capPara.wChannels;
    std::uint16_t wCommand = 0;
    if (m_bRunning) {
        // Running and switching to the generator: capture is told to hand over, m_bResume
        // remembers that it ran, and the button greys with the Stop picture it already shows.
        if (nChannel == 0) {
            wCommand = CapCmd::ToGenerator;
            m_bResume = 1;
            m_bRunning = 0;
            m_pButton->setEnabled(false);
            SetButtonState(m_nButtonState);
        } else {
            // Running and switching between capture sources: capture restarts with the new channel
            // count.
            wCommand = CapCmd::Restart;
            if (m_nPrevChannel == 0) {
                m_pButton->setEnabled(true);
                SetButtonState(m_nButtonState);
            }
        }
    } else {
        // Stopped: the new format goes out without a start. Choosing the generator greys the
        // button with the Stop picture of the Generator state.
        wCommand = CapCmd::NewFormat;
        if (nChannel == 0) {
            m_bResume = 0;
            m_pButton->setEnabled(false);
            SetButtonState(1);
        } else if (m_nPrevChannel == 0) {
            m_pButton->setEnabled(true);
            // Coming back from the generator after it interrupted a capture: NewFormat goes out
            // with the Start and Stop bits as well, and the strip is Running again.
            if (m_bResume) {
                m_bRunning = 1;
                wCommand |= CapCmd::Start | CapCmd::Stop;
                SetButtonState(1);
            } else {
                SetButtonState(0);
            }
        }
    }
    m_capPara.wCommand = wCommand;
    SendCapture(CapMask::All);
    // Kept after sending, so the next selection knows whether it leaves the generator.
    m_nPrevChannel = nChannel;
}

void CTamselTopCtl::OnBitsChanged()
{
    // While stopped no message goes out; the next start reads the lists.
    m_capPara.wBitsPerSample = static_cast<std::uint16_t>(NumberIn(m_pBits, 16));
    if (m_bRunning) {
        m_capPara.wCommand = CapCmd::Restart;
        SendCapture(CapMask::BitsPerSample);
    }
    SaveCapturePara(m_capPara, CapMask::BitsPerSample);
}

void CTamselTopCtl::OnRateChanged()
{
    m_capPara.dwSamplesPerSec = NumberIn(m_pRate, 44100);
    if (m_bRunning) {
        m_capPara.wCommand = CapCmd::Restart;
        SendCapture(CapMask::SamplesPerSec);
    }
    SaveCapturePara(m_capPara, CapMask::SamplesPerSec);
}

void CTamselTopCtl::OnTriggerList(int nId)
{
    switch (nId) {
    case IDC_TRIGCHANNEL:
        // dwMask names the one changed field, and the save is given the same mask.
        m_trigPara.dwMask = TrigMask::TriggerChannel;
        m_trigPara.byTriggerChannel = static_cast<std::uint8_t>(m_pTrigChannel->currentIndex());
        break;
    case IDC_TRIGMODE:
        m_trigPara.dwMask = TrigMask::TriggerMode;
        m_trigPara.byTriggerMode = static_cast<std::uint8_t>(m_pTrigMode->currentIndex());
        break;
    case IDC_TRIGEDGE:
        m_trigPara.dwMask = TrigMask::TriggerEdge;
        m_trigPara.byTriggerEdge = static_cast<std::uint8_t>(m_pTrigEdge->currentIndex());
        break;
    default:
        return;
    }
    SendTrigger();
    SaveTriggerPara(m_trigPara, m_trigPara.dwMask);
}

void CTamselTopCtl::OnTrigValue(double dValue)
{
    m_trigPara.dwMask = TrigMask::TrigValue;
    // The spin edit shows percent, the record holds the fraction. Example: 25 % becomes 0.125,
    // which LevelPercent turns back into 25.
    m_trigPara.dTrigValue = dValue / 200.0;
    SendTrigger();
    SaveTriggerPara(m_trigPara, TrigMask::TrigValue);
}

void CTamselTopCtl::OnTrigDelay(double dValue)
{
    m_trigPara.dwMask = TrigMask::TrigDelay;
    // Truncates toward zero: 12.7 gives 12, -12.7 gives -12.
    m_trigPara.nTrigDelay = static_cast<std::int32_t>(std::trunc(dValue));
    SendTrigger();
    SaveTriggerPara(m_trigPara, TrigMask::TrigDelay);
}

void CTamselTopCtl::SendTrigger()
{
    // Without a hub the trigger record goes nowhere; unlike the capture record, it has no local
    // receiver.
    if (CAControl* pHub = m_capture.Control())
        pHub->Notify(&m_trigPara);
}

void CTamselTopCtl::SendCapture(std::uint32_t dwMask)
{
    m_capPara.dwMask = dwMask;
    const bool bStarts = (m_capPara.wCommand & CapCmd::Start) != 0;
    // Without a hub the capturer still obeys its own panel; it publishes nothing.
    if (CAControl* pHub = m_capture.Control())
        pHub->Notify(&m_capPara);
    else
        m_capture.Update(&m_capPara);
    // A start that leaves the capture not running counts as refused. StartFailed clears m_bRunning
    // before sending its stop through here, so this check does not fire again.
    if (bStarts && m_bRunning && !m_capture.IsRunning())
        StartFailed(m_capture.LastStartResult());
}

void CTamselTopCtl::StartFailed(MMRESULT nResult)
{
    // Back to Stopped, and every observer hears that capture is off.
    m_bRunning = 0;
    // Cleared so that a return from the generator does not repeat the refused start.
    m_bResume = 0;
    m_pButton->setEnabled(true);
    SetButtonState(0);
    m_capPara.wCommand = CapCmd::StopPressed;
    SendCapture(CapMask::All);
    Tell(StartFailureText(nResult));
}

void CTamselTopCtl::CaptureLost(unsigned nSession, std::uint32_t nError)
{
    // On the completion thread: only post. A panel gone meanwhile gets nothing.
    QMetaObject::invokeMethod(
        this, [this, nSession, nError] { HandleLost(nSession, nError); }, Qt::QueuedConnection);
}

void CTamselTopCtl::HandleLost(unsigned nSession, std::uint32_t)
{
    // A report of an earlier start, or of one the user has stopped since, is stale.
    if (!m_bRunning || !m_capture.IsRunning() || nSession != m_capture.Session())
        return;
    m_bRunning = 0;
    SetButtonState(0);
    m_capPara.wCommand = CapCmd::StopPressed;
    SendCapture(CapMask::All);
    Tell(DeviceLostText());
}

void CTamselTopCtl::Tell(const QString& text)
{
    // Every message also goes to standard error, so it is seen where no window can be shown.
    std::fprintf(stderr, "Corvanta: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    // A QCoreApplication without widgets cannot create a message box, so the standard error line
    // is all that remains.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // One box is reused: a second failure while it is open replaces its text, and once the user
    // closes it, the QPointer turns null and the next failure builds a new box.
    if (!m_pMessage) {
        m_pMessage = new QMessageBox(QMessageBox::Warning, Text("IDLNG_PRODUCT_NAME"), text,
                                     QMessageBox::Ok, window());
        m_pMessage->setObjectName(QStringLiteral("CaptureMessage"));
        m_pMessage->setAttribute(Qt::WA_DeleteOnClose);
        // Non-modal, so the strip stays usable while the message is open.
        m_pMessage->setModal(false);
    } else {
        m_pMessage->setText(text);
    }
    m_pMessage->show();
    m_pMessage->raise();
}

void CTamselTopCtl::ShowHelp()
{
    ShowHelpTopic(Text("IDLNG_TOPPANEL_HELPTOPIC"));
}
