/*
 * Keeps the generator's record under a mutex and feeds a publishing thread that turns it into
 * frames. Changes from the panel or the hub merge into m_para, and Handoff copies the derived wave
 * settings into m_pending with a flag that the thread consumes before its next frame. SetActive
 * wakes the thread, which publishes frame after frame on the FrameDue schedule and keeps a copy of
 * the last frame's bytes for LastFrame. It goes on until it is deactivated or the destructor sets
 * m_bStop.
 */
#include "GeneratorSource.h"

#include "CalibrationRule.h"
#include "GeneratorRecord.h"
#include "SystemCommand.h"

#include <cmath>
#include <cstring>

using Clock = std::chrono::steady_clock;

CGeneratorSource::CGeneratorSource()
{
    m_frame.bySource = ZV_SOURCE_GENERATOR;
    m_para = GeneratorDefaults();   // stored keys replace it when read
    // The pending flag is set before the thread starts, so the first frame of the first run uses
    // these settings and not the synthesiser's own.
    m_pending = WaveSettingsOf(m_para);
    m_bPending = true;
    m_thread = std::thread([this] { Run(); });
}

CGeneratorSource::~CGeneratorSource()
{
    AttachTo(nullptr);
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that the thread's wait predicate cannot miss it; join then waits
        // out any frame still being published.
        m_bStop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_frame.hdr.lpData = nullptr;   // the buffer is ours, not the record's
}

stGeneratorPara CGeneratorSource::Para() const
{
    std::lock_guard lock(m_mutex);
    return m_para;
}

void CGeneratorSource::Handoff()
{
    m_pending = WaveSettingsOf(m_para);
    m_bPending = true;
}

stWaveCheck CGeneratorSource::Change(const stGeneratorPara& para, int channel)
{
    stWaveCheck check;
    {
        std::lock_guard lock(m_mutex);
        ApplyGeneratorValues(m_para, para);
        // The check runs on the whole merged record, not only on the changed values, so a new rate
        // is judged together with the frequencies already set.
        CheckWaveSettings(WaveSettingsOf(m_para), check);
        Handoff();
    }
    // The store is written after the lock is released, so the publishing thread is not held up by
    // it; the new settings reach the synthesiser at the thread's next frame.
    WriteGeneratorPara(para, channel);
    m_wake.notify_all();
    return check;
}

void CGeneratorSource::RestoreDefaults()
{
    const stGeneratorPara defaults = GeneratorDefaults();
    {
        std::lock_guard lock(m_mutex);
        m_para = defaults;
        Handoff();
    }
    WriteGeneratorPara(defaults, 0);
    WriteGeneratorPara(defaults, 1);
}

void CGeneratorSource::Reload()
{
    stGeneratorPara para = Para();
    // An all-ones mask asks the reads for every key; the copy is swapped in under the lock only at
    // the end.
    para.dwMask = 0xFFFFFFFFu;
    MigrateCalibrationRule(para.strSection, -30.0, 30.0);
    ReadGeneratorPara(para, 0);
    ReadGeneratorPara(para, 1);
    std::lock_guard lock(m_mutex);
    m_para = para;
    Handoff();
}

void CGeneratorSource::Update(void* pMessage)
{
    const auto* pHeader = static_cast<const stMsgHeader*>(pMessage);
    if (pHeader->byClass != ZV_MSG_PARAMETER)
        return;   // frames, this source's own included
    bool bReloaded = false;
    switch (pHeader->byKind) {
    case ZV_KIND_SYSTEM: {
        const int command = ApplySystemCommand(pMessage);
        // Only reset and reload change the record; any other system command returns here without
        // waking the thread or calling onRecordChanged.
        if (command == ZV_SYSCMD_RESET)
            RestoreDefaults();
        else if (command == ZV_SYSCMD_RELOAD) {
            Reload();
            bReloaded = true;
        } else
            return;
        break;
    }
    case ZV_KIND_CAPTURE: {
        const auto* p = static_cast<const stCapturePara*>(pMessage);
        // Only a capture message carrying the take-channels command moves the source: the
        // generator's channel value starts publishing, and any other value stops it.
        if (p->wCommand & CapCmd::TakeChannels)
            SetActive(p->wChannels == ZV_CHANNELS_GENERATOR);
        return;
    }
    case ZV_KIND_GENERATOR: {
        // The host has already stored what it sends; only the values change here.
        const auto* p = static_cast<const stGeneratorPara*>(pMessage);
        std::lock_guard lock(m_mutex);
        ApplyGeneratorValues(m_para, *p);
        Handoff();
        break;
    }
    default:
        return;
    }
    m_wake.notify_all();
    if (onRecordChanged)
        onRecordChanged(bReloaded);
}

void CGeneratorSource::SetActive(bool bActive)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_active.load() == bActive)
            return;
        // Stored under the mutex so the thread's wait predicate, checked under the same mutex,
        // sees the change.
        m_active.store(bActive);
    }
    m_wake.notify_all();
}

bool CGeneratorSource::LastFrame(std::vector<double>& values, int& channels, std::uint32_t& rate) const
{
    std::lock_guard lock(m_lastMutex);
    if (m_last.empty())
        return false;
    channels = m_lastFormat.nChannels;
    rate = m_lastFormat.nSamplesPerSec;
    values.clear();
    if (m_lastFormat.wBitsPerSample == 8) {
        for (std::uint8_t b : m_last)
            values.push_back((b - 128) / 127.0);
    } else if (m_lastFormat.wBitsPerSample == 24) {
        for (std::size_t i = 0; i + 2 < m_last.size(); i += 3) {
            const std::uint32_t u = m_last[i] | (std::uint32_t(m_last[i + 1]) << 8) |
                                    (std::uint32_t(m_last[i + 2]) << 16);
            // Shifting the 24-bit value to the top of 32 bits and back extends its sign: bytes FF
            // FF FF give 0xFFFFFF, then -1, so -1/8388607.
            values.push_back((static_cast<std::int32_t>(u << 8) >> 8) / 8388607.0);
        }
    } else {
        for (std::size_t i = 0; i + 1 < m_last.size(); i += 2) {
            const auto s = static_cast<std::int16_t>(m_last[i] | (m_last[i + 1] << 8));
            values.push_back(s / 32767.0);
        }
    }
    return true;
}

Clock::time_point CGeneratorSource::FrameDue(Clock::time_point& start, std::uint64_t k, Clock::time_point now)
{
    // Example: k = 5 with now 2.0 s after start. Frame 5 was due at 0.5 s, 1.5 s ago, so start
    // moves forward 1.5 s and the frame is due now; frame 6 is then due 2.1 s after the old start.
    const auto offset = std::chrono::microseconds(100000 * k);
    // After a stall of more than a second (a suspended machine, a debugger) the
    // schedule starts again from now instead of sending the missed frames in
    // one burst.
    if (now - (start + offset) > std::chrono::seconds(1))
        start = now - offset;
    return start + offset;
}

void CGeneratorSource::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_bStop) {
        if (!m_active.load()) {
            m_wake.wait(lock, [&] { return m_bStop || m_active.load(); });
            continue;
        }
        // A new run: frame k is due at start + k tenths.
        Clock::time_point start = Clock::now();
        std::uint64_t k = 0;
        while (!m_bStop && m_active.load()) {
            // New settings are taken only here, between frames, so each frame is generated with
            // one set of settings.
            if (m_bPending) {
                m_synth.SetSettings(m_pending);
                m_bPending = false;
            }
            // The mutex is released while publishing, so the user-interface thread can change the
            // record or call Para while a frame is generated and notified.
            lock.unlock();
            Publish(k);
            lock.lock();
            ++k;
            const auto due = CGeneratorSource::FrameDue(start, k, Clock::now());
            // Wakes early only on stop or deactivation; a notify for any other reason finds the
            // predicate false, and the wait goes on until the frame is due.
            m_wake.wait_until(lock, due, [&] { return m_bStop || !m_active.load() || Clock::now() >= due; });
        }
        std::lock_guard last(m_lastMutex);
        // Clearing the copy at the end of a run makes LastFrame report false until the next run
        // publishes.
        m_last.clear();
    }
}

void CGeneratorSource::Publish(std::uint64_t k)
{
    const stWaveSettings& s = m_synth.Settings();
    const std::size_t nFrames = CWaveSynth::FramesInTenth(s.dwRate, k);
    const std::size_t nBytes = nFrames * m_synth.BytesPerFrame();
    if (m_buffer.size() < nBytes)
        m_buffer.resize(nBytes);
    m_synth.Generate(m_buffer.data(), nFrames);

    stWaveFormat& w = m_frame.wfx;
    w.wFormatTag = ZV_WAVE_FORMAT_PCM;
    w.nChannels = s.wChannels;
    w.nSamplesPerSec = s.dwRate;
    w.wBitsPerSample = s.wBits;
    w.nBlockAlign = static_cast<std::uint16_t>(m_synth.BytesPerFrame());
    w.nAvgBytesPerSec = s.dwRate * w.nBlockAlign;
    w.cbSize = 0;
    m_frame.hdr = stWaveHdr{};
    m_frame.hdr.lpData = reinterpret_cast<char*>(m_buffer.data());
    m_frame.hdr.dwBufferLength = static_cast<std::uint32_t>(nBytes);
    m_frame.hdr.dwBytesRecorded = static_cast<std::uint32_t>(nBytes);
    m_frame.hdr.dwFlags = ZV_WHDR_DONE;
    for (int c = 0; c < 2; ++c) {
        const stWaveChannel& ch = s.channel[c];
        // A channel beyond the channel count, or one whose type is neither periodic nor noise,
        // reports type 0.
        const bool bPeriodic = c < s.wChannels && ch.wType >= ZV_WAVE_SINE && ch.wType <= ZV_WAVE_SAWTOOTH;
        const bool bNoise = c < s.wChannels && ch.wType == ZV_WAVE_NOISE;
        m_frame.wGenType[c] = bPeriodic || bNoise ? ch.wType : 0;
        // Noise has no frequency to report.
        m_frame.dwGenFreq[c] = bPeriodic ? static_cast<std::uint32_t>(std::lround(ch.dFrequency)) : 0;
    }
    {
        std::lock_guard last(m_lastMutex);
        m_last.assign(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(nBytes));
        m_lastFormat = w;
    }
    if (CAControl* hub = Control()) {
        hub->Notify(&m_frame);
        m_published.fetch_add(1);
    }
}
