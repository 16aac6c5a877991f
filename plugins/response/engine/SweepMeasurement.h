// One measurement: the sweep played on the chosen output while the chosen
// input records, both through PortAudio, then the deconvolution, all on a
// worker thread of its own.
//
// Threads: Start, Stop and the destructor on the controlling (user-interface)
// thread. The device callbacks copy samples to and from buffers made before
// the streams open and never allocate or lock. `onDone` runs once per Start on
// the worker thread, after the streams are closed; the receiver posts it to
// its own thread. Progress may be read from any thread.
#pragma once
#include "ResponseAnalysis.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct stMeasureRequest {
    stSweepShape sweep;          // its rate is the rate of both streams
    bool bReferenceA = false;   // reference: the sweep as played, or input A
    int nChannel = 0;           // measured input: 0 A, 1 B
    int nSmoothing = 0;
    std::string strInput;       // as AudioInputDevices names it; empty: the system's default
    std::string strOutput;      // as AudioOutputDevices names it; empty: the system's default
};

struct stMeasureOutcome {
    eResponseOutcome outcome = eResponseOutcome::Ok;
    bool bNoOutput = false;     // the output could not be opened
    std::string message;
    stResponseResult result;    // when Ok
};

class CSweepMeasurement {
public:
    CSweepMeasurement() = default;
    CSweepMeasurement(const CSweepMeasurement&) = delete;
    CSweepMeasurement& operator=(const CSweepMeasurement&) = delete;
    // Stops a running measurement and waits for its worker.
    ~CSweepMeasurement();

    // False (with the reason) when the request cannot run or one is running.
    bool Start(const stMeasureRequest& request, std::function<void(stMeasureOutcome)> onDone, std::string& error);
    // Asks the worker to stop; it ends with Stopped. Returns at once.
    void Stop();
    // Waits for the worker of the last Start to end (after its onDone).
    void Wait();
    bool Running() const { return m_bRunning.load(); }
    // Share of the work done, 0 to 1: the recording, then the analysis.
    double Progress() const { return m_progress.load(); }
    // Called on the worker thread once both streams run (set before Start).
    std::function<void()> onStreamsStarted;

private:
    void Run(stMeasureRequest request, std::function<void(stMeasureOutcome)> onDone);
    stMeasureOutcome Measure(const stMeasureRequest& request);

    static int OutputCallback(const void*, void* output, unsigned long frames, const struct PaStreamCallbackTimeInfo*,
                              unsigned long, void* user);
    static int InputCallback(const void* input, void*, unsigned long frames, const struct PaStreamCallbackTimeInfo*,
                             unsigned long, void* user);


    std::thread m_worker;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_progress{0.0};

    // Shared with the callbacks while the streams run.
    std::vector<float> m_play;         // interleaved, m_playChannels per frame
    int m_playChannels = 1;
    std::atomic<std::size_t> m_played{0};
    std::vector<float> m_recorded;     // interleaved, m_recordChannels per frame
    int m_recordChannels = 2;
    std::atomic<std::size_t> m_captured{0};
    std::atomic<int> m_glitches{0};    // callbacks that report lost samples while the sweep is under way
    std::size_t m_sweepFrom = 0, m_sweepTo = 0, m_sweepLate = 0;   // play positions: the sweep, and its return
    static constexpr std::size_t kNotYet = ~std::size_t(0);
    std::atomic<std::size_t> m_outputStart{kNotYet};   // recorded frames when the output began
    std::mutex m_mutex;
    std::condition_variable m_event;   // the recording is full, or a stop
};
