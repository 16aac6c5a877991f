// CScopeCore: the oscilloscope display without its window. It takes frames on the
// capture thread, keeps the calibrated copy and the copy being drawn, and turns
// them into layers on its worker thread: one trace layer per channel, the
// readout strip, the grid and the persistence layer. Compose() combines them for
// a paint. The window (CShow) and the command-line tool both drive it.
//
// Threads and locks. Intake runs on the producer's thread; settings, resize and
// Compose on the user-interface thread; drawing on the worker (or synchronously
// through ProcessPending when built without one). Lock order: frameLock, then
// paintLock, then a channel's lock, then the strip lock; nothing waits for an
// earlier lock while holding a later one. The worker never waits for the
// user-interface thread: it reports a drawn frame through the repaint handler,
// which must only post. A worker that does not stop in time is left running on
// its own reference to the core, never killed.
#pragma once
#include "Channel.h"
#include "ScopeGrid.h"

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The samples the display shows, per channel from the left edge of the plot,
// normalised (full scale 1); a channel that shows nothing is empty.
struct stScopeShown {
    std::uint32_t rate = 0;
    std::vector<double> values[2];
    bool Empty() const { return values[0].empty() && values[1].empty(); }
};

class CScopeCore : public std::enable_shared_from_this<CScopeCore> {
public:
    // threaded: a worker draws accepted frames; otherwise ProcessPending does.
    // A threaded core must be owned by a shared_ptr.
    explicit CScopeCore(bool threaded = true);
    ~CScopeCore();
    CScopeCore(const CScopeCore&) = delete;
    CScopeCore& operator=(const CScopeCore&) = delete;

    // Frame intake (producer's thread). Returns whether the frame was taken:
    // only while enabled, from the selected source, usable (one or two channels,
    // 8 or 16 bits, a rate, at least one sample frame), and when no frame is pending.
    bool Intake(const stDataFrame& frame);
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool Enabled() const { return m_enabled; }
    // 0 "Generator": only generator frames; otherwise only sound-card frames.
    void SetCaptureSelection(std::uint16_t selection) { m_captureSelection = selection; }
    std::uint16_t CaptureSelection() const { return m_captureSelection; }

    // Settings. Values are brought into the controls' ranges as they come in.
    void ApplyShow(const stShowPara& rec, bool refresh);
    // A record that names the trigger's mode, channel, edge or level re-arms
    // "Single" (choosing "Single" again in the mode list sends such a record).
    void ApplyTrigger(const stTriggerPara& rec, bool refresh);
    // Arms "Single" again: the next trigger is caught and kept.
    void Rearm();
    // Whether a "Single" capture is caught and kept (later frames are not drawn).
    bool SingleCaught() const;
    // Channel records with nIndex outside 0..1 are ignored.
    void SetChannel(const stChannelPara& rec, bool redraw);
    void GetChannel(stChannelPara& rec) const;
    stShowPara Show() const;
    stTriggerPara Trigger() const;
    // After a reload: curChannels and lastChannels 2, lastSource 0.
    void ResetFrameState();
    // As if frames of this layout had been drawn before (no repositioning).
    void AssumeFrameLayout(int channels, std::uint8_t source);

    // Re-submits the last accepted frame for drawing; while a "Single" capture is
    // kept, that capture instead, so display changes redraw what was caught.
    void Redraw();
    // Grid, cleared channel 0 and strip, then Redraw.
    void Refresh();
    void DrawGrid();
    // Clears a channel's layer (and for channel 0 the readout strip).
    void ClearLayer(int channel);
    // Creates every layer for the new size, then grid and Redraw. The size is in
    // logical pixels; the layers hold dpr device pixels per logical one, so that
    // a HiDPI screen shows them sharp, and are drawn in logical coordinates.
    void Resize(int w, int h, qreal dpr = 1.0);
    QSize Size() const;
    qreal DevicePixelRatio() const { return m_dpr; }
    // The ratio Resize uses for a screen's: 1 for none, else within 0.5 to 4
    // (a layer's memory grows with its square).
    static qreal UsableRatio(qreal dpr);

    // The paint: grid, persistence blended with alpha Fluor, the channel layers
    // with black as the transparent colour, the strip; the result becomes the new
    // persistence layer.
    QImage Compose();

    // One worker pass over the pending frame. Returns whether a trace was drawn.
    bool ProcessPending();
    bool FramePending() const { return m_framePending; }

    // Called by the worker after a frame was drawn (must only post a repaint).
    void SetRepaintHandler(std::function<void()> handler);
    // Asks the worker to stop, wakes it and waits up to timeoutMs for it. False
    // when it did not stop in time (it is then left to end on its own).
    bool StopWorker(int timeoutMs = 2000);
    bool WorkerRunning() const;

    // Copies for tests and tools.
    QImage GridLayer() const;
    QImage PersistenceLayer() const;
    QImage ChannelLayer(int channel) const;
    QImage Strip() const;
    stReadout Readout(int channel) const;
    // What the traces show now (any thread).
    stScopeShown Shown() const;
    // The display drawn afresh at another size (user-interface thread): grid,
    // traces and readouts of the last frame (the kept "Single" capture while
    // there is one) with the current settings, by a core of its own.
    QImage RenderAt(int width, int height) const;
    stGridResult LastGrid() const;
    std::uint32_t SampleRate() const { return m_sampleRate; }
    int CurChannels() const { return m_curChannels; }

private:
    bool DrawFrame();
    bool FindTriggerAll(const stDrawContext& ctx);
    void SubmitLocked(const stDataFrame& raw);   // drawFrame from raw, mixed; caller holds frameLock
    void Signal();
    void WorkerLoop();
    void StartWorker();

    const bool m_threaded;
    CChannel m_channels[2];

    mutable std::mutex m_paraLock;           // showPara and trigPara
    stShowPara m_show;
    stTriggerPara m_trig;

    mutable std::recursive_mutex m_frameLock;
    stDataFrame m_rawFrame;
    stDataFrame m_drawFrame;
    stDataFrame m_caughtFrame;               // the raw frame a "Single" trigger caught
    bool m_hasCaught = false;
    bool m_replayPending = false;            // m_drawFrame is the caught frame again
    QImage m_stripWork;                      // drawn under frameLock

    mutable std::recursive_mutex m_paintLock;
    QImage m_grid;
    QImage m_persist;
    stGridResult m_lastGrid;

    mutable std::mutex m_stripLock;          // the strip the paint shows
    QImage m_strip;

    std::atomic<int> m_width{0}, m_height{0};
    std::atomic<qreal> m_dpr{1.0};
    std::atomic<bool> m_enabled{false};
    std::atomic<int> m_framePending{0};
    std::atomic<std::uint16_t> m_captureSelection{2};
    std::atomic<std::uint32_t> m_sampleRate{44100};
    std::atomic<int> m_curChannels{2};
    std::uint16_t m_lastChannels = 2;        // worker, under frameLock
    std::uint8_t m_lastSource = 0;

    // Worker state.
    mutable std::mutex m_eventLock;
    std::condition_variable m_event;
    bool m_frameReady = false;
    bool m_stop = false;
    bool m_workerDone = false;
    std::thread m_worker;
    std::mutex m_handlerLock;
    std::function<void()> m_repaint;
};
