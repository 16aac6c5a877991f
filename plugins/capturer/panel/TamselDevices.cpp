// The capturer strip's input device list and the formats the chosen device takes.
#include "TamselTopCtl.h"

#include "AudioDevices.h"
#include "SEComboBox.h"
#include "TextTable.h"
#include "WaveIn.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>

namespace {

// How long the status bar keeps the notice of a missing device.
constexpr int kNoticeMs = 20000;

// Greys or enables one entry. This works only while the list uses a QStandardItemModel, which a
// QComboBox has by default; with another model, or an index past the end, nothing changes.
void EnableEntry(QComboBox* pList, int nIndex, bool bEnable)
{
    if (auto* model = qobject_cast<QStandardItemModel*>(pList->model()))
        if (QStandardItem* item = model->item(nIndex))
            item->setEnabled(bEnable);
}

} // namespace

// Besides adding the device list, this installs the strip as event filter on the rate and bits
// lists, so those lists must already exist; Build creates them first.
void CTamselTopCtl::BuildDeviceList(QLayout* pRow)
{
    m_pDevice = new CSEComboBox(this);
    m_pDevice->setObjectName(QString::number(IDC_DEVICE));
    // Device names can be long: the strip shows the start, the open list shows all.
    m_pDevice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pDevice->setMinimumContentsLength(14);
    // The default entry's data is an empty name, the form the capture record uses for the default
    // input.
    m_pDevice->addItem(LookupText(QStringLiteral("Default device")), QString());
    pRow->addWidget(m_pDevice);
    connect(m_pDevice, &QComboBox::activated, this, [this] { OnDeviceChanged(); });
    m_pRate->installEventFilter(this);
    m_pBits->installEventFilter(this);
}

bool CTamselTopCtl::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Runs on the press that opens a list, so the greyed entries are current when it appears;
    // repeated presses cost little because OfferFormats stops when nothing changed.
    if ((pWatched == m_pRate || pWatched == m_pBits) &&
        (pEvent->type() == QEvent::MouseButtonPress || pEvent->type() == QEvent::KeyPress))
        OfferFormats();
    return QWidget::eventFilter(pWatched, pEvent);
}

void CTamselTopCtl::FillDevices()
{
    const QString strKept = m_capPara.strDevice;
    m_pDevice->clear();
    m_pDevice->addItem(LookupText(QStringLiteral("Default device")), QString());
    // The sound library's own "default" is the list's first entry already.
    const QString kLibraryDefault = QStringLiteral("default");
    // 0 is the default entry; -1 means the kept name must still be found among the devices below.
    int nSelect = strKept.isEmpty() || strKept == kLibraryDefault ? 0 : -1;
    for (const stAudioDevice& d : AudioInputDevices()) {
        const QString name = QString::fromStdString(d.strName);
        if (name == kLibraryDefault)
            continue;
        m_pDevice->addItem(name, name);
        if (nSelect < 0 && name == strKept)
            nSelect = m_pDevice->count() - 1;
    }
    m_strDeviceNotice.clear();
    // Example: a kept device that has been unplugged leaves nSelect at -1, the default entry is
    // shown and the record's name is emptied, while the store is not written here.
    if (nSelect < 0) {
        // Not present now: the default input records, the setting stays.
        nSelect = 0;
        const QString format = LookupFormat(
            QStringLiteral("IDLNG_CAPTURE_DEVICE_MISSING"),
            QStringLiteral("The input device \"%s\" is not present; capturing from the default input."));
        m_strDeviceNotice = QString::asprintf(format.toUtf8().constData(), strKept.toUtf8().constData());
        m_capPara.strDevice.clear();
        std::fprintf(stderr, "Corvanta: %s\n", m_strDeviceNotice.toLocal8Bit().constData());
        std::fflush(stderr);
        // While hidden, showEvent shows the notice later.
        if (isVisible())
            ShowDeviceNotice();
    }
    m_pDevice->setCurrentIndex(nSelect);
    // The list was rebuilt, so the next OfferFormats probes again.
    m_strOfferedFor.clear();
}

void CTamselTopCtl::ShowDeviceNotice()
{
    if (m_strDeviceNotice.isEmpty())
        return;
    // Once the strip sits in the main window: its status bar shows the notice.
    QTimer::singleShot(0, this, [this] {
        if (auto* frame = qobject_cast<QMainWindow*>(window()))
            frame->statusBar()->showMessage(m_strDeviceNotice, kNoticeMs);
    });
}

void CTamselTopCtl::OnDeviceChanged()
{
    m_capPara.strDevice = m_pDevice->currentData().toString();
    m_strDeviceNotice.clear();
    // A running capture restarts on the new device at once; a stopped one uses it at the next
    // start.
    if (m_bRunning) {
        m_capPara.wCommand = CapCmd::Restart;
        SendCapture(CapMask::All);
    }
    SaveCapturePara(m_capPara, CapMask::Device);
    OfferFormats();
}

void CTamselTopCtl::OfferFormats()
{
    if (m_capture.IsRunning())
        return;
    // The source index is the channel count, 1 for A and 2 for A & B; the Generator entry (0) is
    // probed as mono.
    const int nChannels = std::max(1, m_pChannels->currentIndex());
    const QString key = m_capPara.strDevice + QLatin1Char('\n') + QString::number(nChannels);
    // Probing asks the device once per entry, so the lists are checked again only after the device
    // or the channel count changes.
    if (key == m_strOfferedFor)
        return;
    m_strOfferedFor = key;
    const std::string device = m_capPara.strDevice.toStdString();
    auto takes = [&](std::uint32_t nRate, std::uint16_t wBits) {
        stWaveFormat f{};
        f.wFormatTag = ZV_WAVE_FORMAT_PCM;
        f.nChannels = static_cast<std::uint16_t>(nChannels);
        f.nSamplesPerSec = nRate;
        f.wBitsPerSample = wBits;
        // Example: 2 channels at 16 bits give a 4-byte block and, at 44100 Hz, 176400 bytes per
        // second.
        f.nBlockAlign = static_cast<std::uint16_t>(nChannels * wBits / 8);
        f.nAvgBytesPerSec = f.nBlockAlign * nRate;
        return WaveInQueryDeviceFormat(device, &f) == ZV_MMSYSERR_NOERROR;
    };
    const std::uint32_t nRate = m_capPara.dwSamplesPerSec;
    const std::uint16_t wBits = m_capPara.wBitsPerSample;
    bool bAny = false;
    std::vector<bool> rates, bits;
    // Rates are tried at the current bit count and bit counts at the current rate, so an entry
    // greys only for the other setting as it stands now.
    for (int i = 0; i < m_pRate->count(); ++i) {
        rates.push_back(takes(m_pRate->itemText(i).toUInt(), wBits));
        bAny |= rates.back();
    }
    for (int i = 0; i < m_pBits->count(); ++i) {
        bits.push_back(takes(nRate, static_cast<std::uint16_t>(m_pBits->itemText(i).toUInt())));
        bAny |= bits.back();
    }
    // A device that answers no probe at all (busy, gone) keeps every entry: the
    // start then says what is wrong.
    for (int i = 0; i < m_pRate->count(); ++i)
        EnableEntry(m_pRate, i, !bAny || rates[static_cast<std::size_t>(i)]);
    for (int i = 0; i < m_pBits->count(); ++i)
        EnableEntry(m_pBits, i, !bAny || bits[static_cast<std::size_t>(i)]);
}
