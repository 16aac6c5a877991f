// Observers and stand-ins shared by the capture tests.
#pragma once
#include "CaptureParams.h"
#include "CapturePanel.h"
#include "DataCapture.h"
#include "DataFrame.h"
#include "Observer.h"
#include "TestDevice.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace captest {

// Keeps a copy of every data frame it is given, as the instruments do.
class CFrameRecorder : public CAObserver {
public:
    // Skips any message whose class is not ZV_MSG_DATAFRAME. For a frame it runs m_onFrame first
    // and then stores a CopyFrom copy, so recordings do not depend on the sender's buffer after
    // Update returns.
    void Update(void* pMessage) override
    {
        auto* pHeader = static_cast<stMsgHeader*>(pMessage);
        if (pHeader->byClass != ZV_MSG_DATAFRAME)
            return;
        auto* pFrame = static_cast<stDataFrame*>(pMessage);
        if (m_onFrame)
            m_onFrame(*pFrame);
        // The copy is made outside the lock; only the push and notify are locked.
        auto copy = std::make_unique<stDataFrame>();
        copy->CopyFrom(*pFrame);
        std::lock_guard lock(m_mutex);
        m_frames.push_back(std::move(copy));
        m_cv.notify_all();
    }
    bool WaitFor(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_frames.size() >= n; });
    }
    std::size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_frames.size();
    }
    // The recorded bytes of frames [first, first + n), run together.
    std::vector<char> Bytes(std::size_t first, std::size_t n)
    {
        std::lock_guard lock(m_mutex);
        std::vector<char> out;
        // Stops at the last recorded frame, so asking past the end returns fewer bytes rather than
        // failing.
        for (std::size_t i = first; i < first + n && i < m_frames.size(); ++i)
            out.insert(out.end(), m_frames[i]->hdr.lpData,
                       m_frames[i]->hdr.lpData + m_frames[i]->hdr.dwBytesRecorded);
        return out;
    }
    const stDataFrame& Frame(std::size_t i)
    {
        std::lock_guard lock(m_mutex);
        // unique_ptr keeps each frame's address fixed across push_back, and frames are never
        // removed, so the reference stays valid for the recorder's life.
        return *m_frames.at(i);
    }
    // Runs inside Update, on the thread of the frame, before the copy.
    std::function<void(stDataFrame&)> m_onFrame;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::unique_ptr<stDataFrame>> m_frames;
};

// Counts each panel hook, so tests can tell which requests reached the panel.
class CPanelSpy : public CCapturePanel {
public:
    void OnChannelSelect() override { ++nChannelSelect; }
    void RestoreDefaults() override { ++nRestore; }
    void Reload() override { ++nReload; }
    int nChannelSelect = 0, nRestore = 0, nReload = 0;
};

// Builds a capture record with the given command bits and format and notifies every observer of
// hub. The defaults match stCapturePara's own: 44100 Hz, 16 bits, 2 channels.
inline void SendCapture(CAControl& hub, std::uint16_t wCommand, std::uint32_t nRate = 44100,
                        std::uint16_t nBits = 16, std::uint16_t nChannels = 2)
{
    stCapturePara p;
    p.wCommand = wCommand;
    p.dwSamplesPerSec = nRate;
    p.wBitsPerSample = nBits;
    p.wChannels = nChannels;
    hub.Notify(&p);
}

} // namespace captest
