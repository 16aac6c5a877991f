// CDataCapture: the capturer's member of the data hub. It obeys the capture
// parameter message (kind 1) and the host's system command (kind 0), passes the
// generator message's channel request (kind 2) to its panel, and publishes every
// buffer the engine completes as one data frame.
//
// Threads. Parameter messages arrive on the user-interface thread; OnBuffer, and
// through it every observer's Update for a frame, runs on the device's completion
// thread. The frame's sample pointer refers to the engine's buffer and is valid
// only while Notify runs; a stop or a close waits for a delivery in progress, so
// no observer ever reads a released buffer.
#pragma once
#include "AudioCapture.h"
#include "CapturePanel.h"
#include "DataFrame.h"
#include "Observer.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CDataCapture : public CAObserver {
public:
    CDataCapture();
    // Stops capture, detaches the frame from the engine's buffer, destroys the
    // frame, then the engine, then leaves the hub.
    ~CDataCapture() override;

    void Update(void* pMessage) override;

    // The owning panel; set once after construction. Null: panel requests do nothing.
    void SetPanel(CCapturePanel* pPanel) { m_pPanel = pPanel; }

    // The delivery target given to the engine; pUser is the CDataCapture.
    static void OnBuffer(std::uint32_t uMsg, void* pUser, std::uintptr_t dwReserved,
                         stWaveHdr* pHdr);

    bool IsRunning() const { return m_bRunning.load() != 0; }
    // The format the next start uses (channels, rate, bits of the frame).
    const stWaveFormat& FrameFormat() const { return m_frame.wfx; }
    const CAudioCapture& Engine() const { return m_capture; }
    // What the engine answered to the last start (the capturer itself ignores it).
    MMRESULT LastStartResult() const { return m_nLastStart; }

private:
    void StartCapture();
    void StopCapture();

    CAudioCapture m_capture;
    CCapturePanel* m_pPanel = nullptr;
    stDataFrame m_frame;
    std::atomic<std::uint32_t> m_bRunning{0};
    // Held across a frame's Notify and while a message changes the frame's format,
    // so that a frame never goes out with a format its bytes were not recorded in.
    std::recursive_mutex m_publish;
    std::atomic<int> m_nFormatWriters{0};   // threads waiting to change the format
    MMRESULT m_nLastStart = ZV_MMSYSERR_NOERROR;
};
