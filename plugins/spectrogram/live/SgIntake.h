// The spectrogram's data intake and worker. OnFrame runs on the publishing
// thread: it keeps a copy of the record's samples in a queue and wakes the
// worker, never waiting for it. The worker cuts every sample of the shown
// channels into blocks of "Point" with the chosen hop, computes one column per
// block and adds it to the picture, so frames that come late or in bursts give
// the same columns as a steady stream.
//
// Threads. OnFrame: publishing thread. SettingsChanged, SetPlotSize, SetPaused,
// Stop and the picture under PictureLock(): user-interface thread (or a test's).
// The drawn callback runs on the worker and must only post work.
#pragma once
#include "SgColumns.h"
#include "SgPara.h"
#include "SgPicture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The settings record shared between threads: changed on the user-interface
// thread under Lock(), copied by the worker under Lock().
class CSgSettings {
public:
    CSgSettings() { m_para.SetDefaults(); }
    std::mutex& Lock() { return m_lock; }
    stSpectrogramPara& Para() { return m_para; }
    stSpectrogramPara Snapshot()
    {
        std::lock_guard guard(m_lock);
        return m_para;
    }

private:
    std::mutex m_lock;
    stSpectrogramPara m_para;
};

class CSgIntake {
public:
    struct Callbacks {
        std::function<void()> drawn;   // worker: the picture changed
    };
    CSgIntake(CSgSettings& settings, Callbacks callbacks = {});
    ~CSgIntake();
    CSgIntake(const CSgIntake&) = delete;
    CSgIntake& operator=(const CSgIntake&) = delete;

    // Publishing thread: one data record. Records of another source, unusable
    // ones and all records while paused are dropped.
    void OnFrame(const stDataFrame& r);
    // The settings changed: the worker applies them before its next samples.
    void SettingsChanged();
    // The plot size of one pane (the picture keeps what it shows).
    void SetPlotSize(int width, int height);
    // While paused the picture stands still and records are dropped; going on
    // starts the blocks afresh from the next record.
    void SetPaused(bool paused);
    bool Paused() const { return m_paused.load(); }
    // Stops and joins the worker; later records are dropped.
    void Stop();

    // The picture, read under PictureLock().
    std::mutex& PictureLock() { return m_pictureLock; }
    const CSgPicture& Picture() const { return m_picture; }
    std::uint32_t Rate() const { return m_rate.load(); }
    double Span() const { return m_span.load(); }
    bool Logarithmic() const { return m_log.load(); }
    int Panes() const { return m_panes.load(); }

    // Sample frames of records accepted by OnFrame and of those the worker has
    // finished with, blocks turned into columns per input channel, records
    // dropped because the queue was full.
    std::int64_t SamplesAccepted() const { return m_accepted.load(); }
    std::int64_t SamplesDone() const { return m_done.load(); }
    std::int64_t Blocks(int channel) const { return channel == 1 ? m_blocks[1].load() : m_blocks[0].load(); }
    std::int64_t Dropped() const { return m_dropped.load(); }
    // Waits (for an event, at most `limit`) until the worker has finished with
    // every accepted sample frame; false on time-out.
    bool WaitUntilDone(std::chrono::milliseconds limit);
    // Bytes of queued samples at most before records are dropped.
    static constexpr std::size_t kQueueLimit = 32u << 20;

private:
    struct Chunk {
        stWaveFormat wfx{};
        std::vector<char> bytes;
        std::uint8_t source = 0;
        std::int64_t frames = 0;
        bool restart = false;   // blocks start afresh here (after a pause or a drop)
    };
    void WorkerLoop();
    void Apply(const stSpectrogramPara& para);
    void Process(const Chunk& c);
    void ResetStreams();

    CSgSettings& m_settings;
    Callbacks m_callbacks;

    std::mutex m_queueLock;
    std::condition_variable m_wake;
    std::condition_variable m_doneEvent;
    std::deque<Chunk> m_queue;
    std::vector<std::vector<char>> m_spare;
    std::size_t m_queuedBytes = 0;
    bool m_settingsChanged = true;
    bool m_restartNext = false;
    bool m_stop = false;
    std::thread m_worker;
    std::mutex m_startLock;
    bool m_started = false;

    std::atomic<bool> m_paused{false};
    std::atomic<std::uint32_t> m_rate{44100};
    std::atomic<double> m_span{10.0};
    std::atomic<bool> m_log{false};
    std::atomic<int> m_panes{1};
    std::atomic<std::int64_t> m_accepted{0};
    std::atomic<std::int64_t> m_done{0};
    std::atomic<std::int64_t> m_blocks[2] = {0, 0};
    std::atomic<std::int64_t> m_dropped{0};
    std::atomic<bool> m_drawPending{false};

    std::mutex m_pictureLock;
    CSgPicture m_picture;

    // The worker's own.
    stSpectrogramPara m_para;
    bool m_haveFormat = false;
    stWaveFormat m_format{};
    CSgStream m_streams[2];
    CSgLevels m_levels;
    std::vector<float> m_binLevels;
    std::vector<double> m_samples;
    std::int64_t m_origin[2] = {0, 0};    // sample index where each stream began
    std::int64_t m_taken[2] = {0, 0};     // sample frames taken per channel since the format began

public:
    // The user-interface thread tells the worker that a posted redraw ran.
    void DrawHandled() { m_drawPending = false; }
};
