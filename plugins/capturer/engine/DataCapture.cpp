#include "DataCapture.h"

#include "CaptureParams.h"
#include "ParamMessages.h"
#include "ProfileApp.h"


CDataCapture::CDataCapture()
{
    m_frame.byClass = ZV_MSG_DATAFRAME;
    m_frame.bySource = ZV_SOURCE_SOUNDCARD;
    m_frame.wfx = stWaveFormat{};
    m_frame.wfx.nChannels = 2;
    m_frame.wfx.nSamplesPerSec = 44100;
    m_frame.wfx.wBitsPerSample = 16;
}

CDataCapture::~CDataCapture()
{
    StopCapture();
    // A delivery that stopped capture from within itself may still be walking the
    // hub with the frame.
    m_capture.WaitForDelivery();
    // The buffer belongs to the engine; the frame's clean-up must not free it.
    m_frame.hdr.lpData = nullptr;
    // Members go next, the frame before the engine; the base then leaves the hub.
}

void CDataCapture::Update(void* pMessage)
{
    const auto* pHeader = static_cast<const stMsgHeader*>(pMessage);
    if (!pHeader || pHeader->byClass != ZV_MSG_PARAMETER)
        return;
    switch (pHeader->byKind) {
    case ZV_KIND_CAPTURE: {
        const auto* p = static_cast<const stCapturePara*>(pMessage);
        constexpr std::uint16_t kTakeBits = CapCmd::TakeChannels | CapCmd::TakeBits | CapCmd::TakeRate;
        if (p->wCommand & kTakeBits) {
            // Waits for a frame being published; the next one waits for this change.
            {
                std::lock_guard gate(m_formatGate);
                ++m_nFormatWriters;
            }
            std::lock_guard publish(m_publish);
            {
                std::lock_guard gate(m_formatGate);
                --m_nFormatWriters;
            }
            m_formatDone.notify_all();
            if (p->wCommand & CapCmd::TakeChannels)
                m_frame.wfx.nChannels = p->wChannels;
            if (p->wCommand & CapCmd::TakeBits)
                m_frame.wfx.wBitsPerSample = p->wBitsPerSample;
            if (p->wCommand & CapCmd::TakeRate)
                m_frame.wfx.nSamplesPerSec = p->dwSamplesPerSec;
        }
        if (p->dwMask & CapMask::Device)
            m_capture.SetDevice(p->strDevice.toStdString());
        if (p->wCommand & CapCmd::Stop)
            StopCapture();
        if (p->wCommand & CapCmd::Start)
            StartCapture();
        break;
    }
    case ZV_KIND_GENERATOR: {
        const auto* p = static_cast<const stGeneratorPara*>(pMessage);
        CCapturePanel* pPanel = m_pPanel.load();
        if ((p->wState & ZV_GENSTATE_REAPPLY_CHANNELS) && pPanel)
            pPanel->OnChannelSelect();
        break;
    }
    case ZV_KIND_SYSTEM: {
        const auto* p = static_cast<const stSystemCmd*>(pMessage);
        if ((p->dwFlags & ZV_SYSCMD_OWNER_VALID) && p->pOwner)
            SetProfileOwner(p->pOwner);
        CCapturePanel* pPanel = m_pPanel.load();
        if ((p->dwFlags & ZV_SYSCMD_COMMAND_VALID) && pPanel) {
            if (p->byCommand == ZV_SYSCMD_RESET)
                pPanel->RestoreDefaults();
            else if (p->byCommand == ZV_SYSCMD_RELOAD)
                pPanel->Reload();
        }
        break;
    }
    default:
        break;
    }
}

void CDataCapture::StartCapture()
{
    if (m_bRunning.load())
        return;
    // Raised before the device starts, so that a stop sent from a delivery that
    // comes before StartDelivery returns is not lost.
    m_bRunning = 1;
    ++m_nSession;
    m_nLastStart = m_capture.StartDelivery(&CDataCapture::OnBuffer, this,
                                           m_frame.wfx.nSamplesPerSec,
                                           m_frame.wfx.wBitsPerSample, m_frame.wfx.nChannels, 10);
    if (m_nLastStart != ZV_MMSYSERR_NOERROR) {
        // Nothing records: idle again, and the engine closed so that the next
        // start tries the device afresh. The panel reads LastStartResult.
        m_capture.CloseDevice();
        m_bRunning = 0;
    }
}

void CDataCapture::StopCapture()
{
    if (!m_bRunning.load())
        return;
    m_capture.CloseDevice();
    m_bRunning = 0;
}

void CDataCapture::OnBuffer(std::uint32_t uMsg, void* pUser, std::uintptr_t dwReserved,
                            stWaveHdr* pHdr)
{
    auto* self = static_cast<CDataCapture*>(pUser);
    if (!self)
        return;
    if (uMsg == ZV_WM_DEVICE_LOST) {
        // The panel hears of it on its own thread; this thread must not wait for it.
        if (CCapturePanel* pPanel = self->m_pPanel.load())
            pPanel->CaptureLost(self->m_nSession.load(), static_cast<MMRESULT>(dwReserved));
        return;
    }
    if (!pHdr)
        return;
    // A format change waiting on the user-interface thread goes first.
    {
        std::unique_lock gate(self->m_formatGate);
        self->m_formatDone.wait(gate, [self] { return self->m_nFormatWriters == 0; });
    }
    std::lock_guard publish(self->m_publish);
    // A format taken for a restart that has not happened yet does not describe
    // these bytes: the buffer is dropped (the stop that follows discards the rest).
    const stWaveFormat& rec = self->m_capture.Format();
    const stWaveFormat& pub = self->m_frame.wfx;
    if (rec.nChannels != pub.nChannels || rec.nSamplesPerSec != pub.nSamplesPerSec ||
        rec.wBitsPerSample != pub.wBitsPerSample)
        return;
    self->m_frame.hdr = *pHdr;
    if (CAControl* pHub = self->m_pControl)
        pHub->Notify(&self->m_frame);
}
