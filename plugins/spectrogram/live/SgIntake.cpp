/*
 * Takes audio records from the publishing thread and turns them into spectrogram columns on a
 * worker thread of its own. OnFrame filters each record, copies its whole sample frames into a
 * Chunk and queues it under m_queueLock. The worker swaps out the whole queue, applies changed
 * settings first, then feeds each channel's samples through its CSgStream, CSgLevels and into the
 * picture under m_pictureLock. The worker starts lazily on the first accepted record, and Stop
 * joins it. Pauses, drops and format changes set a restart mark, so blocks never span a gap.
 */
#include "SgIntake.h"

#include <algorithm>
#include <cstring>

namespace {
// A record must hold at least one whole frame: stereo 16-bit needs 2 × 2 = 4 bytes.
bool Usable(const stDataFrame& r)
{
    const auto& f = r.wfx;
    if (r.byClass != ZV_MSG_DATAFRAME || (f.nChannels != 1 && f.nChannels != 2)
        || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || f.nSamplesPerSec == 0)
        return false;
    const std::size_t frameBytes = static_cast<std::size_t>(f.nChannels) * (f.wBitsPerSample / 8);
    return r.hdr.lpData && r.hdr.dwBytesRecorded >= frameBytes;
}

// Only these three fields decide whether the stream continues; a change in any of them starts the
// picture over in Process.
bool SameFormat(const stWaveFormat& a, const stWaveFormat& b)
{
    return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec
        && a.wBitsPerSample == b.wBitsPerSample;
}

// The pane an input channel is shown in, -1 when it is not shown.
int PaneOf(int channel, std::uint8_t shown)
{
    // With both channels shown, channel 0 is pane 0 and channel 1 is pane 1. Otherwise only the
    // channel whose index equals `shown` is drawn, always in pane 0.
    if (shown == ZV_SG_CHANNEL_BOTH)
        return channel;
    return channel == shown ? 0 : -1;
}
} // namespace

CSgIntake::CSgIntake(CSgSettings& settings, Callbacks callbacks)
    : m_settings(settings), m_callbacks(std::move(callbacks))
{
    // m_settingsChanged starts true, so the worker's first wake also runs Apply with the settings
    // then current.
    m_para = m_settings.Snapshot();
}

CSgIntake::~CSgIntake()
{
    // The worker uses the members, so it must be joined before they are destroyed.
    Stop();
}

void CSgIntake::OnFrame(const stDataFrame& r)
{
    if (!Usable(r))
        return;
    if (m_paused.load()) {
        std::lock_guard guard(m_queueLock);
        // The dropped records leave a gap, so the next queued chunk restarts the blocks.
        m_restartNext = true;
        return;
    }
    {
        // The user-interface thread changes Para() under this lock, so the source is read under it
        // too.
        std::lock_guard guard(m_settings.Lock());
        if (r.bySource != m_settings.Para().bySource)
            return;
    }
    {
        // m_stop is checked while m_startLock is held. Stop takes m_startLock after setting
        // m_stop, so either it finds a thread to join or no thread is created.
        std::lock_guard guard(m_startLock);
        if (!m_started) {
            {
                std::lock_guard q(m_queueLock);
                if (m_stop)
                    return;
            }
            try {
                m_worker = std::thread(&CSgIntake::WorkerLoop, this);
            } catch (const std::system_error&) {
                return;   // no thread now; the next record tries again
            }
            m_started = true;
        }
    }
    const std::size_t frameBytes = static_cast<std::size_t>(r.wfx.nChannels) * (r.wfx.wBitsPerSample / 8);
    // A trailing partial frame is discarded: 1026 bytes of stereo 16-bit give 256 frames, or 1024
    // bytes.
    const std::size_t frames = r.hdr.dwBytesRecorded / frameBytes;
    const std::size_t bytes = frames * frameBytes;
    Chunk c;
    {
        std::lock_guard guard(m_queueLock);
        if (m_stop)
            return;
        if (m_queuedBytes + bytes > kQueueLimit) {
            // The worker is far behind: leave a gap rather than grow without end.
            ++m_dropped;
            m_restartNext = true;
            return;
        }
        // A recycled buffer from the worker avoids an allocation per record; the copy itself runs
        // outside the lock.
        if (!m_spare.empty()) {
            c.bytes.swap(m_spare.back());
            m_spare.pop_back();
        }
        // The bytes are counted before the copy so the limit holds while it runs; a failed
        // allocation takes them back.
        m_queuedBytes += bytes;
    }
    try {
        c.bytes.resize(bytes);
    } catch (const std::bad_alloc&) {
        std::lock_guard guard(m_queueLock);
        m_queuedBytes -= bytes;
        ++m_dropped;
        m_restartNext = true;
        return;
    }
    // The sender keeps the record unchanged until Notify returns.
    std::memcpy(c.bytes.data(), r.hdr.lpData, bytes);
    c.wfx = r.wfx;
    c.source = r.bySource;
    c.frames = static_cast<std::int64_t>(frames);
    {
        std::lock_guard guard(m_queueLock);
        // The chunk takes the pending restart mark and clears it, so exactly one chunk carries it.
        c.restart = m_restartNext;
        m_restartNext = false;
        // m_accepted grows under the same lock as the push, so WaitUntilDone never counts frames
        // that are not yet queued.
        m_accepted += c.frames;
        m_queue.push_back(std::move(c));
    }
    m_wake.notify_one();
}

void CSgIntake::SettingsChanged()
{
    {
        std::lock_guard guard(m_queueLock);
        // The worker reads the settings itself through Snapshot on its next wake.
        m_settingsChanged = true;
    }
    m_wake.notify_one();
}

void CSgIntake::SetPlotSize(int width, int height)
{
    std::lock_guard guard(m_pictureLock);
    // The pane count is kept; only Apply changes it.
    m_picture.Resize(m_picture.Panes(), width, height);
}

void CSgIntake::SetPaused(bool paused)
{
    std::lock_guard guard(m_queueLock);
    // Only the change from paused to running marks a restart.
    if (!paused && m_paused.load())
        m_restartNext = true;
    m_paused = paused;
}

void CSgIntake::Stop()
{
    {
        std::lock_guard guard(m_queueLock);
        // m_stop is set under the queue lock so the worker's wait predicate cannot miss it.
        m_stop = true;
    }
    m_wake.notify_all();
    std::lock_guard guard(m_startLock);
    if (m_worker.joinable())
        m_worker.join();
    std::lock_guard q(m_queueLock);
    // Nothing will finish the queued samples: count them as done for waiters.
    for (const Chunk& c : m_queue)
        m_done += c.frames;
    m_queue.clear();
    m_doneEvent.notify_all();
}

bool CSgIntake::WaitUntilDone(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_queueLock);
    // m_done and m_accepted only change under m_queueLock, which this wait holds, so no
    // notification is missed.
    return m_doneEvent.wait_for(lock, limit, [this] { return m_done.load() >= m_accepted.load(); });
}

void CSgIntake::ResetStreams()
{
    for (int c = 0; c < 2; ++c) {
        m_streams[c].Reset();
        // A new stream counts its samples from 0. The origin maps them back to the frames taken
        // since the format began: after 48000 frames, the stream's sample 0 is frame 48000.
        m_origin[c] = m_taken[c];
        m_blocks[c] = 0;
    }
}

void CSgIntake::Apply(const stSpectrogramPara& para)
{
    const stSpectrogramPara old = m_para;
    // A stream with no point set yet means Apply has never run.
    const bool first = !m_streams[0].Point();
    m_para = para;
    const int point = std::clamp(para.nPoint, ZV_SG_POINT_MIN, ZV_SG_POINT_MAX);
    const int hop = HopSize(point, para.byOverlap);
    // Streams are rebuilt only when the block size or hop changes. A colour or range change keeps
    // partly filled blocks.
    if (first || point != m_streams[0].Point() || hop != m_streams[0].Hop()) {
        for (CSgStream& s : m_streams)
            s.Configure(point, hop);
        ResetStreams();
    }
    m_levels.Configure(point, para.byWindow);
    m_binLevels.assign(static_cast<std::size_t>(m_levels.Bins()), kSgFloorDb);
    const int panes = para.byChannel == ZV_SG_CHANNEL_BOTH ? 2 : 1;
    m_panes = panes;
    m_span = para.fSpan;
    // These atomics publish the applied values for the user-interface thread.
    m_log = para.byLogFrequency != 0;
    std::lock_guard guard(m_pictureLock);
    m_picture.Resize(panes, m_picture.Width(), m_picture.Height());
    // What the rows or the panes mean changed: start a new picture.
    if (!first
        && (old.bySource != para.bySource || old.byChannel != para.byChannel
            || old.byLogFrequency != para.byLogFrequency))
        m_picture.Clear();
    m_picture.SetTime(para.fSpan, m_rate.load());
    m_picture.SetStyle({para.byColourMap, para.byAutoRange != 0, para.fLowDb, para.fHighDb});
}

void CSgIntake::Process(const Chunk& c)
{
    // A new format resets the frame counts, the streams and the rate, and starts an empty picture.
    // A restart mark only resets the streams.
    if (!m_haveFormat || !SameFormat(c.wfx, m_format)) {
        m_haveFormat = true;
        m_format = c.wfx;
        m_taken[0] = m_taken[1] = 0;
        ResetStreams();
        m_rate = c.wfx.nSamplesPerSec;
        std::lock_guard guard(m_pictureLock);
        m_picture.Clear();
        m_picture.SetTime(m_para.fSpan, c.wfx.nSamplesPerSec);
    } else if (c.restart) {
        ResetStreams();
    }
    // Chunks queued before the source setting changed are skipped here.
    if (c.source != m_para.bySource)
        return;
    const int channels = c.wfx.nChannels;
    const int bytes = c.wfx.wBitsPerSample / 8;
    const std::size_t frames = static_cast<std::size_t>(c.frames);
    const bool logarithmic = m_para.byLogFrequency != 0;
    const int point = m_streams[0].Point();
    m_samples.resize(frames);
    for (int ch = 0; ch < channels; ++ch) {
        const int pane = PaneOf(ch, m_para.byChannel);
        if (pane < 0) {
            // A hidden channel still advances its frame count, so both channels stay aligned to
            // the same origin.
            m_taken[ch] += c.frames;
            continue;
        }
        // Samples are interleaved: channel ch starts ch × bytes in and repeats every frame.
        const auto* raw = reinterpret_cast<const unsigned char*>(c.bytes.data()) + ch * bytes;
        const std::size_t stride = static_cast<std::size_t>(channels * bytes);
        if (bytes == 1) {
            for (std::size_t i = 0; i < frames; ++i)
                m_samples[i] = (raw[i * stride] - 128) / 128.0;
        } else {
            for (std::size_t i = 0; i < frames; ++i) {
                std::int16_t v;
                // memcpy reads the 16-bit value without assuming the buffer is aligned.
                std::memcpy(&v, raw + i * stride, 2);
                m_samples[i] = v / 32768.0;
            }
        }
        const std::int64_t origin = m_origin[ch];
        m_streams[ch].Push(m_samples.data(), frames, [&](const double* block, std::int64_t first) {
            m_levels.Compute(block, m_binLevels.data());
            std::lock_guard guard(m_pictureLock);
            // The block's centre in frames since the format began: with origin 0, first 512 and
            // point 1024, it is 1536.
            m_picture.AddBlock(pane, m_binLevels.data(), point, logarithmic, origin + first + point / 2);
        });
        m_blocks[ch] = m_streams[ch].Blocks();
        m_taken[ch] += c.frames;
    }
    // A mono format advances the second channel's count too, so both counts stay equal.
    for (int ch = channels; ch < 2; ++ch)
        m_taken[ch] += c.frames;
}

void CSgIntake::WorkerLoop()
{
    for (;;) {
        std::deque<Chunk> batch;
        bool apply = false;
        {
            std::unique_lock lock(m_queueLock);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty() || m_settingsChanged; });
            // Stop wins over queued chunks, and Stop counts those as done.
            if (m_stop)
                break;
            batch.swap(m_queue);
            // The whole queue was taken, so nothing is counted against the limit any more.
            m_queuedBytes = 0;
            apply = m_settingsChanged;
            m_settingsChanged = false;
        }
        // Settings are applied before the batch, so all of its samples use them.
        if (apply)
            Apply(m_settings.Snapshot());
        std::int64_t frames = 0;
        for (const Chunk& c : batch) {
            Process(c);
            frames += c.frames;
        }
        {
            std::lock_guard guard(m_pictureLock);
            // The automatic range is recomputed once per batch, not per block, because a change
            // recolours every pixel.
            m_picture.UpdateAutoRange();
        }
        {
            std::lock_guard guard(m_queueLock);
            m_done += frames;
            for (Chunk& c : batch)
                if (m_spare.size() < 64)
                    m_spare.push_back(std::move(c.bytes));
        }
        m_doneEvent.notify_all();
        // exchange(true) returns the earlier value, so a redraw is posted only when none is
        // pending; DrawHandled clears the flag.
        if (m_callbacks.drawn && !m_drawPending.exchange(true))
            m_callbacks.drawn();
    }
}
