// The generator's member of the data hub. It follows the capturer's source
// choice (capture message, kind 1: Channels 0 is "Generator"), takes the host's
// generator message (kind 2, masked values: the options dialog's calibration)
// and the system command (kind 0), and while "Generator" is the source it
// publishes a source-1 frame of 0.1 s ten times a second from a thread of its
// own. Frame k is due k tenths of a second after publishing began (steady
// clock), so the stream keeps time over any length of run; a late frame is sent
// at once and the next ones catch up, unless the thread fell more than a second
// behind, when the schedule starts afresh.
//
// Threads: Update and every other call on the user-interface thread (parameter
// messages travel there); frames go out on the publishing thread. The samples a
// frame points to are valid until Notify returns, as with the capturer's.
#pragma once
#include "DataFrame.h"
#include "Observer.h"
#include "ParamMessages.h"
#include "WaveSynth.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CGeneratorSource : public CAObserver {
public:
    CGeneratorSource();
    ~CGeneratorSource() override;

    void Update(void* pMessage) override;

    // The current record (a copy).
    stGeneratorPara Para() const;
    // Takes the masked values of para, writes exactly those keys to the store
    // (the per-channel ones of the given channel only: 0 for A, 1 for B, any
    // other value none) and hands the new settings to the thread. Returns what
    // the check of the new settings found.
    stWaveCheck Change(const stGeneratorPara& para, int channel);
    // Defaults into the record and all keys into the store (system command 0).
    void RestoreDefaults();
    // Every key from the store (system command 1).
    void Reload();

    bool Publishing() const { return m_active.load(); }
    std::uint64_t FramesPublished() const { return m_published.load(); }

    // The samples of the last published frame, normalised to -1..1 and
    // interleaved; false while nothing has been published since the last start.
    bool LastFrame(std::vector<double>& values, int& channels, std::uint32_t& rate) const;

    // When frame k of a run that began at start is due, at time now: start plus
    // k tenths, unless that lies more than a second in the past; then start
    // moves so that frame k is due now.
    static std::chrono::steady_clock::time_point FrameDue(std::chrono::steady_clock::time_point& start,
                                                          std::uint64_t k,
                                                          std::chrono::steady_clock::time_point now);

    // Called on the user-interface thread after the record changed through the
    // hub (system command, the host's calibration), so windows can refresh;
    // bReloaded is true after a reload from the store.
    std::function<void(bool bReloaded)> onRecordChanged;

private:
    void SetActive(bool bActive);
    void Run();
    void Publish(std::uint64_t k);
    void Handoff();

    mutable std::mutex m_mutex;           // record, pending settings, state of the thread
    std::condition_variable m_wake;
    stGeneratorPara m_para;
    stWaveSettings m_pending;
    bool m_bPending = false;
    bool m_bStop = false;
    std::atomic<bool> m_active{false};
    std::atomic<std::uint64_t> m_published{0};

    // Owned by the publishing thread.
    CWaveSynth m_synth;
    stDataFrame m_frame;
    std::vector<std::uint8_t> m_buffer;

    mutable std::mutex m_lastMutex;       // the copy of the last frame
    std::vector<std::uint8_t> m_last;
    stWaveFormat m_lastFormat{};

    std::thread m_thread;
};
