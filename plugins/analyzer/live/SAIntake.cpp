/*
 * Receives data frames on the publishing thread and drives one worker thread that analyses blocks
 * of them. OnFrame keeps frames of the selected source in the accumulator and, when the worker is
 * idle, posts a new-block request. The worker, started by the first such frame, assembles the
 * block, analyses each channel and publishes to the renderer. m_request and m_busy change only
 * under m_handLock, so frames arriving while the worker is busy only accumulate for the next
 * block. The destructor runs Stop before the worker's members go away.
 */
#include "SAIntake.h"

#include "Fft.h"

#include <algorithm>

CSAIntake::CSAIntake(CSASettings& settings, CSARenderer& renderer, Callbacks callbacks)
    : m_settings(settings), m_renderer(renderer), m_callbacks(std::move(callbacks))
{
}

CSAIntake::~CSAIntake()
{
    Stop();
}

void CSAIntake::OnFrame(const stDataFrame& r)
{
    if (m_stop.load() || !CSAAccumulator::Usable(r))
        return;
    std::uint8_t source;
    std::int32_t point;
    {
        std::lock_guard guard(m_settings.Lock());
        source = m_settings.Para().bySource;
        point = m_settings.Para().nPoint;
    }
    if (r.bySource != source)
        return;
    if (!m_started.load()) {
        // Checked again under m_startLock, together with m_stop, so two frames cannot both start a
        // worker and none starts after Stop has joined.
        std::lock_guard guard(m_startLock);
        if (m_stop.load())
            return;
        if (!m_started.load()) {
            try {
                m_worker = std::thread(&CSAIntake::WorkerLoop, this);
            } catch (const std::system_error&) {
                return;   // no thread now; the next frame tries again
            }
            m_started = true;
        }
    }
    // Blocks are 2 x "Point" sample frames; the engine bounds "Point".
    const std::size_t block = 2 * static_cast<std::size_t>(std::clamp(point, 2, ZV_POINT_MAX));
    // Added even while the worker is busy, so its next block includes these samples.
    m_accumulator.Add(r, block);
    if (m_busy.load())
        return;   // the samples wait for the next hand-over
    const std::uint32_t rate = r.wfx.nSamplesPerSec;
    // exchange reports the rate only when it differs from the last one seen.
    if (m_rate.exchange(rate) != rate && m_callbacks.rate)
        m_callbacks.rate(rate);
    {
        std::lock_guard guard(m_handLock);
        m_request = kNewBlock;
        m_busy = true;
    }
    m_wake.notify_one();
}

void CSAIntake::Reanalyse()
{
    // Without a started worker there is no block to analyse again.
    if (!m_started.load() || m_stop.load())
        return;
    {
        std::lock_guard guard(m_handLock);
        m_request = std::max(m_request, static_cast<int>(kReanalyse));
        m_busy = true;
    }
    m_wake.notify_one();
}

void CSAIntake::Stop()
{
    // Holding m_startLock keeps OnFrame from starting a worker meanwhile. Setting m_stop under
    // m_handLock means the worker either sees it before waiting or is already waiting and gets the
    // notification.
    std::lock_guard guard(m_startLock);
    {
        std::lock_guard hand(m_handLock);
        m_stop = 1;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void CSAIntake::WorkerLoop()
{
    CFftStopScope stopScope(&m_stop);
    for (;;) {
        int request;
        {
            std::unique_lock lock(m_handLock);
            m_wake.wait(lock, [this] { return m_stop.load() != 0 || m_request != kNone; });
            if (m_stop.load())
                break;
            request = m_request;
            m_request = kNone;
        }
        // One settings snapshot per pass, so the whole analysis uses one consistent set.
        m_workPara = m_settings.Snapshot();
        if (request == kNewBlock) {
            const std::int32_t point = std::clamp(m_workPara.nPoint, 2, ZV_POINT_MAX);
            m_accumulator.AssembleInto(2 * static_cast<std::size_t>(point), m_work);
            if (onBlock)
                onBlock(m_work);
        } else {
            // The same block again: not added to the averages twice.
            m_ch0.MarkRepeat();
            m_ch1.MarkRepeat();
        }
        const bool drew = AnalyseAll();
        m_plottedWindow = m_workPara.byWindow;
        m_plotted.Publish();
        // A stop during analysis skips the hand-over to the renderer.
        if (m_stop.load())
            break;
        const bool handed = m_renderer.Publish();
        ++m_analyses;
        {
            std::lock_guard lock(m_handLock);
            // A request posted during the pass keeps m_busy set, and the next wait returns at
            // once.
            if (m_request == kNone)
                m_busy = false;
        }
        if ((drew || handed) && m_callbacks.drawn)
            m_callbacks.drawn();
    }
}

bool CSAIntake::AnalyseAll()
{
    std::lock_guard recordGuard(m_work.lock);
    // No block has been assembled yet, so there is nothing to analyse.
    if (!m_work.hdr.lpData || m_work.hdr.dwBytesRecorded == 0)
        return false;
    const int channels = m_work.wfx.nChannels;
    m_lastChannels = channels;
    m_renderer.BeginAnalysis(&m_workPara, m_work.wfx.nSamplesPerSec, channels);
    m_plotted.Begin(m_workPara.bySType, m_work.wfx.nSamplesPerSec, m_workPara.byAvgMode != ZV_AVG_OFF);
    bool drew = m_ch0.AnalyseFrame(m_work, m_work.hdr.lpData) == 1;
    if (drew && m_ch0.BlockSize() > 0)
        m_blockPoints = m_ch0.BlockSize();
    if (channels > 1 && !m_stop.load())
        drew = (m_ch1.AnalyseFrame(m_work, m_work.hdr.lpData + m_work.wfx.wBitsPerSample / 8) == 1)
            || drew;
    return drew;
}
