// CDataCapture: the capturer's member of the data hub. It obeys the capture
// parameter message (kind 1) and the host's system command (kind 0), passes the
// generator message's channel request (kind 2) to its panel, and publishes every
// buffer the engine completes as one data frame.
//
// Threads. Parameter messages arrive on the user-interface thread; OnBuffer, and
// through it every observer's Update for a frame, runs on the device's completion
// thread. A device lost while capturing is reported to the panel from that
// thread (CCapturePanel::CaptureLost). The frame's sample pointer refers to the engine's buffer and is valid
// only while Notify runs; a stop or a close waits for a delivery in progress, so
// no observer ever reads a released buffer.
#pragma once
#include "AudioCapture.h"
#include "CapturePanel.h"
#include "DataFrame.h"
#include "Observer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CDataCapture : public CAObserver {
public:
    CDataCapture();
    // Stops capture, detaches the frame from the engine's buffer, destroys the
    // frame, then the engine, then leaves the hub.
    ~CDataCapture() override;

    void Update(void* pMessage) override;

    // The owning panel; set once after construction, and to null before the panel
    // goes. Null: panel requests do nothing.
    void SetPanel(CCapturePanel* pPanel) { m_pPanel = pPanel; }

    // The delivery target given to the engine; pUser is the CDataCapture.
    static void OnBuffer(std::uint32_t uMsg, void* pUser, std::uintptr_t dwReserved,
                         stWaveHdr* pHdr);

    bool IsRunning() const { return m_bRunning.load() != 0; }
    // The format the next start uses (channels, rate, bits of the frame).
    const stWaveFormat& FrameFormat() const { return m_frame.wfx; }
    const CAudioCapture& Engine() const { return m_capture; }
    // What the engine answered to the last start. A start that fails leaves the
    // capturer idle (not running) with the device closed.
    MMRESULT LastStartResult() const { return m_nLastStart; }
    // Counts starts; a loss report names the start it belongs to.
    unsigned Session() const { return m_nSession.load(); }

private:
    void StartCapture();
    void StopCapture();

    CAudioCapture m_capture;
    std::atomic<CCapturePanel*> m_pPanel{nullptr};
    stDataFrame m_frame;
    std::atomic<std::uint32_t> m_bRunning{0};
    // Held across a frame's Notify and while a message changes the frame's format,
    // so that a frame never goes out with a format its bytes were not recorded in.
    std::recursive_mutex m_publish;
    // Threads waiting to change the format; a delivery blocks until there are none.
    std::mutex m_formatGate;
    std::condition_variable m_formatDone;
    int m_nFormatWriters = 0;   // guarded by m_formatGate
    std::atomic<unsigned> m_nSession{0};
    MMRESULT m_nLastStart = ZV_MMSYSERR_NOERROR;
};
