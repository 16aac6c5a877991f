// The analyzer's data intake and worker: accepts frames of the selected source
// on the publishing thread, keeps their samples in the accumulator and hands one
// block at a time to a worker thread of its own, which analyses both display
// channels and draws them through the renderer.
//
// Threads. OnFrame runs on the publishing thread and never waits for an
// analysis; Reanalyse and Stop run on the user-interface thread and never wait
// for one either (Stop waits for the worker to notice, which it does between the
// passes of a large transform). The callbacks run on the worker (drawn) or on the
// publishing thread (rate); they must only post work to the user-interface thread.
#pragma once
#include "SAAccumulator.h"
#include "SAChannel.h"
#include "SAExport.h"
#include "SARenderer.h"
#include "SASettings.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CSAIntake {
public:
    struct Callbacks {
        std::function<void()> drawn;                 // worker: new layers handed over
        std::function<void(std::uint32_t)> rate;     // publisher: the sample rate changed
    };
    CSAIntake(CSASettings& settings, CSARenderer& renderer, Callbacks callbacks = {});
    // Stops and joins the worker.
    ~CSAIntake();
    CSAIntake(const CSAIntake&) = delete;
    CSAIntake& operator=(const CSAIntake&) = delete;

    // Publishing thread: takes a data record. Records of another source and
    // unusable records are dropped. The first accepted record starts the worker.
    void OnFrame(const stDataFrame& r);
    // Analyses the last assembled block again (after a setting changed).
    void Reanalyse();
    // Sets the stop flag, wakes the worker and joins it. Later frames are dropped.
    void Stop();

    bool WorkerStarted() const { return m_started.load(); }
    bool Busy() const { return m_busy.load(); }
    std::uint32_t Rate() const { return m_rate.load(); }
    int LastChannels() const { return m_lastChannels.load(); }
    // Display channel 1 takes part (it is hidden for the two-channel types).
    bool Channel1Visible() const { return m_ch1.Visible() != 0; }
    // The block the last analysis took (at most "Point" samples: fewer while
    // fewer have arrived), 0 before the first.
    std::int32_t BlockPoints() const { return m_blockPoints.load(); }
    // Number of analyses finished (tests and measurements).
    unsigned long Analyses() const { return m_analyses.load(); }
    const CSAAccumulator& Accumulator() const { return m_accumulator; }
    // The series of the last finished analysis (any thread; for export).
    const CSAPlotKeeper& Plotted() const { return m_plotted; }
    // The "Window" the last finished analysis used, -1 before the first.
    int PlottedWindow() const { return m_plottedWindow.load(); }
    // Test hook, worker thread: called with the assembled block before analysis.
    std::function<void(const stDataFrame&)> onBlock;

private:
    enum Request { kNone = 0, kReanalyse = 1, kNewBlock = 2 };
    void WorkerLoop();
    bool AnalyseAll();

    CSASettings& m_settings;
    CSARenderer& m_renderer;
    Callbacks m_callbacks;
    CSAAccumulator m_accumulator;

    std::mutex m_startLock;       // worker start and stop
    std::thread m_worker;
    std::atomic<bool> m_started{false};
    std::atomic<int> m_stop{0};
    std::atomic<bool> m_busy{false};
    std::atomic<std::uint32_t> m_rate{44100};
    std::atomic<int> m_lastChannels{2};
    std::atomic<unsigned long> m_analyses{0};
    std::atomic<std::int32_t> m_blockPoints{0};
    std::atomic<int> m_plottedWindow{-1};

    std::mutex m_handLock;        // the hand-over request
    std::condition_variable m_wake;
    int m_request = kNone;

    // The worker's own: its copy of the settings, the work frame, the channels.
    stSpectrumPara m_workPara;
    stDataFrame m_work;
    // The channels draw through the keeper, which hands everything on to the
    // renderer.
    CSAPlotKeeper m_plotted{&m_renderer};
    CSAChannel m_ch0{0, &m_workPara, &m_plotted};
    CSAChannel m_ch1{1, &m_workPara, &m_plotted};
};
