#include "AudioCapture.h"

#include <chrono>

CAudioCapture::~CAudioCapture()
{
    StopRecording();
    CloseDevice();
    WaitForDelivery();
}

void CAudioCapture::WaitForDelivery()
{
    if (m_deliveryThread.load() != std::this_thread::get_id())
        std::lock_guard wait(m_delivery);
}

MMRESULT CAudioCapture::StartDelivery(PFN_DELIVERY pfnTarget, void* pUser,
                                      std::uint32_t nSamplesPerSec, std::uint16_t wBitsPerSample,
                                      std::uint16_t nChannels, std::uint32_t nBuffersPerSec)
{
    m_pfnTarget = pfnTarget;
    m_pUser = pUser;
    m_nBuffersPerSec = nBuffersPerSec;
    return OpenDevice(nSamplesPerSec, wBitsPerSample, nChannels);
}

MMRESULT CAudioCapture::OpenDevice(std::uint32_t nSamplesPerSec, std::uint16_t wBitsPerSample,
                                   std::uint16_t nChannels)
{
    std::lock_guard control(m_control);
    // The open flag goes up before the device is tried and stays up if that fails.
    if (m_bOpen.exchange(1))
        return ZV_MMSYSERR_NOERROR;

    m_wfx = stWaveFormat{};
    m_wfx.wFormatTag = ZV_WAVE_FORMAT_PCM;
    m_wfx.nChannels = nChannels;
    m_wfx.nSamplesPerSec = nSamplesPerSec;
    m_wfx.wBitsPerSample = wBitsPerSample;
    m_wfx.cbSize = 0;
    m_wfx.nBlockAlign = static_cast<std::uint16_t>(nChannels * (wBitsPerSample / 8));
    m_wfx.nAvgBytesPerSec = m_wfx.nBlockAlign * nSamplesPerSec;
    // A divisor of 0 gives no buffer size at all: refused like a bad format.
    if (m_nBuffersPerSec == 0)
        return ZV_MMSYSERR_INVALPARAM;
    m_dwBufferSize = m_wfx.nAvgBytesPerSec / m_nBuffersPerSec;

    m_hWaveIn = nullptr;
    MMRESULT result = WaveInOpenDevice(&m_hWaveIn, m_strDevice, &m_wfx,
                                       &CAudioCapture::WaveInCallback,
                                       reinterpret_cast<std::uintptr_t>(this));
    if (result != ZV_MMSYSERR_NOERROR)
        return result;

    for (int i = 0; i < 2; ++i)
        ReleaseSlot(i, false);
    // Both buffers must be queued: a failure on either slot is the result, and
    // recording does not start with a buffer missing.
    MMRESULT queued = ZV_MMSYSERR_NOERROR;
    for (int i = 0; i < 2; ++i) {
        auto* pHdr = new stWaveHdr{};
        // Zeroed, so the pages are touched here and not on the completion thread.
        pHdr->lpData = new char[m_dwBufferSize]();
        pHdr->dwBufferLength = m_dwBufferSize;
        pHdr->dwBytesRecorded = 0;
        pHdr->dwUser = 0;
        pHdr->dwFlags = 0;
        pHdr->dwLoops = 0;
        m_pHdr[i] = pHdr;
        result = WaveInPrepareHeader(m_hWaveIn, pHdr, sizeof(stWaveHdr));
        if (result == ZV_MMSYSERR_NOERROR)
            result = WaveInAddBuffer(m_hWaveIn, pHdr, sizeof(stWaveHdr));
        if (queued == ZV_MMSYSERR_NOERROR)
            queued = result;
    }
    if (queued != ZV_MMSYSERR_NOERROR)
        return queued;
    // The device's answer to the start is the answer of the open.
    return StartRecording();
}

MMRESULT CAudioCapture::CloseDevice()
{
    const bool bOnDeliveryThread = m_deliveryThread.load() == std::this_thread::get_id();
    // Cleared first: buffers the reset gives back are neither delivered nor queued again.
    if (!m_bOpen.exchange(0))
        return ZV_MMSYSERR_NOERROR;
    StopRecording();
    if (!bOnDeliveryThread) {
        // A delivery running on the completion thread finishes before anything is released.
        std::lock_guard wait(m_delivery);
    }
    std::lock_guard control(m_control);
    ++m_nGeneration;
    WaveInReset(m_hWaveIn);
    for (int i = 0; i < 2; ++i)
        ReleaseSlot(i, bOnDeliveryThread);
    const MMRESULT result = WaveInClose(m_hWaveIn);
    m_hWaveIn = nullptr;
    return result;
}

void CAudioCapture::ReleaseSlot(int nSlot, bool bOnDeliveryThread)
{
    stWaveHdr* pHdr = m_pHdr[nSlot];
    if (!pHdr)
        return;
    m_pHdr[nSlot] = nullptr;
    WaveInUnprepareHeader(m_hWaveIn, pHdr, sizeof(stWaveHdr));
    if (bOnDeliveryThread && pHdr == m_pInDelivery) {
        m_pRetired = pHdr;   // the delivery up the stack still reads it
        return;
    }
    delete[] pHdr->lpData;
    delete pHdr;
}

MMRESULT CAudioCapture::StartRecording()
{
    if (m_bStarted.load())
        return ZV_MMSYSERR_NOERROR;
    m_bStarted = 1;
    const MMRESULT result = WaveInStart(m_hWaveIn);
    if (result != ZV_MMSYSERR_NOERROR)
        m_bStarted = 0;
    return result;
}

void CAudioCapture::StopRecording()
{
    if (m_bStarted.load()) {
        m_bStarted = 0;
        WaveInStop(m_hWaveIn);
    }
}

void CAudioCapture::WaveInCallback(HWAVEIN, std::uint32_t uMsg, std::uintptr_t dwInstance,
                                   std::uintptr_t dwParam1, std::uintptr_t)
{
    if (uMsg == ZV_WIM_ERROR) {
        if (auto* self = reinterpret_cast<CAudioCapture*>(dwInstance))
            self->DeviceLost(static_cast<MMRESULT>(dwParam1));
        return;
    }
    if (uMsg != ZV_WIM_DATA)
        return;
    auto* self = reinterpret_cast<CAudioCapture*>(dwInstance);
    auto* pHdr = reinterpret_cast<stWaveHdr*>(dwParam1);
    if (!self || !pHdr)
        return;
    // Wait for the delivery lock, but leave as soon as a close begins: the closer
    // may be waiting for this thread to go idle.
    for (;;) {
        if (!self->m_bOpen.load() || !self->m_bStarted.load())
            return;
        if (self->m_delivery.try_lock())
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::unique_lock lock(self->m_delivery, std::adopt_lock);
    if (!self->m_bOpen.load() || !self->m_bStarted.load())
        return;
    const std::uint32_t nGeneration = self->m_nGeneration.load();
    self->m_pInDelivery = pHdr;
    self->m_deliveryThread = std::this_thread::get_id();
    if (self->m_pfnTarget)
        self->m_pfnTarget(ZV_WM_USER, self->m_pUser, 0, pHdr);
    self->m_deliveryThread = std::thread::id();
    self->m_pInDelivery = nullptr;
    if (self->m_pRetired == pHdr) {
        self->m_pRetired = nullptr;
        delete[] pHdr->lpData;
        delete pHdr;
        return;
    }
    // Not queued again when the device was closed (or closed and reopened) meanwhile.
    if (nGeneration == self->m_nGeneration.load() && self->m_bOpen.load() && self->m_bStarted.load())
        WaveInAddBuffer(self->m_hWaveIn, pHdr, sizeof(stWaveHdr));
}

void CAudioCapture::DeviceLost(MMRESULT nError)
{
    // Like a delivery: under the delivery lock, unless a close has begun.
    for (;;) {
        if (!m_bOpen.load() || !m_bStarted.load())
            return;
        if (m_delivery.try_lock())
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::unique_lock lock(m_delivery, std::adopt_lock);
    if (!m_bOpen.load() || !m_bStarted.load())
        return;
    m_deliveryThread = std::this_thread::get_id();
    if (m_pfnTarget)
        m_pfnTarget(ZV_WM_DEVICE_LOST, m_pUser, nError, nullptr);
    m_deliveryThread = std::thread::id();
}
