#include "SweepMeasurement.h"

#include "AudioDevices.h"
#include "PaLibrary.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// Recording starts this long before the sweep and goes on this long after its
// tail, for the devices' latency.
constexpr double kLeadSeconds = 0.25;
constexpr double kLatencySeconds = 0.75;
// The output's buffering, at least. A sweep is not interactive, and the short
// buffers a device suggests run dry on a busy machine, more so when a sound
// server resamples (44.1 kHz through a 48 kHz sink): every gap spoils the sweep.
constexpr double kOutputLatency = 0.25;

// The process's hold on PortAudio, shared with the capture strip's input.
struct stPaSession {
    bool ok = false;
    stPaSession()
    {
        std::lock_guard lock(PaMutex());
        ok = AcquirePaLocked() == paNoError;
    }
    ~stPaSession()
    {
        if (ok) {
            std::lock_guard lock(PaMutex());
            ReleasePaLocked();
        }
    }
};

struct stStream {
    PaStream* p = nullptr;
    ~stStream()
    {
        if (p) {
            std::lock_guard lock(PaMutex());
            Pa_AbortStream(p);
            Pa_CloseStream(p);
        }
    }
};

std::string DeviceText(const std::string& name)
{
    return name.empty() ? std::string("the default device") : "\"" + name + "\"";
}

} // namespace

CSweepMeasurement::~CSweepMeasurement()
{
    Stop();
    Wait();
}

bool CSweepMeasurement::Start(const stMeasureRequest& request, std::function<void(stMeasureOutcome)> onDone,
                              std::string& error)
{
    if (m_bRunning.load()) {
        error = "a measurement is already running";
        return false;
    }
    Wait();
    if (std::string why = CheckSweepShape(request.sweep); !why.empty()) {
        error = why;
        return false;
    }
    if (request.bReferenceA && request.nChannel == 0) {
        error = "channel A is the reference; measure channel B";
        return false;
    }
    m_stop.store(false);
    m_progress.store(0.0);
    m_bRunning.store(true);
    m_worker = std::thread(&CSweepMeasurement::Run, this, request, std::move(onDone));
    return true;
}

void CSweepMeasurement::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop.store(true);
    }
    m_event.notify_all();
}

void CSweepMeasurement::Wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

void CSweepMeasurement::Run(stMeasureRequest request, std::function<void(stMeasureOutcome)> onDone)
{
    stMeasureOutcome o;
    try {
        o = Measure(request);
    } catch (const std::bad_alloc&) {
        o.outcome = eResponseOutcome::BadInput;
        o.message = "not enough memory for a sweep of this length";
    }
    m_progress.store(1.0);
    m_bRunning.store(false);
    if (onDone)
        onDone(std::move(o));
}

int CSweepMeasurement::OutputCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                      unsigned long flags, void* user)
{
    auto* self = static_cast<CSweepMeasurement*>(user);
    auto* out = static_cast<float*>(output);
    // A gap while the sweep itself plays spoils it; in the silence around it, it does no harm.
    const std::size_t now = self->m_played.load(std::memory_order_relaxed);
    if ((flags & paOutputUnderflow) && now >= self->m_sweepFrom && now < self->m_sweepTo)
        self->m_glitches.fetch_add(1, std::memory_order_relaxed);
    const std::size_t ch = static_cast<std::size_t>(self->m_playChannels);
    const std::size_t total = self->m_play.size() / ch;
    const std::size_t at = self->m_played.load(std::memory_order_relaxed);
    if (at == 0 && self->m_outputStart.load(std::memory_order_relaxed) == kNotYet)
        self->m_outputStart.store(self->m_captured.load(std::memory_order_acquire), std::memory_order_relaxed);
    const std::size_t n = at < total ? std::min<std::size_t>(frames, total - at) : 0;
    if (n)
        std::memcpy(out, self->m_play.data() + at * ch, n * ch * sizeof(float));
    std::memset(out + n * ch, 0, (frames - n) * ch * sizeof(float));
    self->m_played.store(at + n, std::memory_order_relaxed);
    return paContinue;
}

int CSweepMeasurement::InputCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                     unsigned long flags, void* user)
{
    auto* self = static_cast<CSweepMeasurement*>(user);
    const std::size_t played = self->m_played.load(std::memory_order_relaxed);
    if ((flags & (paInputOverflow | paInputUnderflow)) && played >= self->m_sweepFrom && played < self->m_sweepLate)
        self->m_glitches.fetch_add(1, std::memory_order_relaxed);
    const std::size_t ch = static_cast<std::size_t>(self->m_recordChannels);
    const std::size_t total = self->m_recorded.size() / ch;
    const std::size_t at = self->m_captured.load(std::memory_order_relaxed);
    const std::size_t n = std::min<std::size_t>(frames, total - at);
    if (input && n)
        std::memcpy(self->m_recorded.data() + at * ch, input, n * ch * sizeof(float));
    self->m_captured.store(at + n, std::memory_order_release);
    if (at + n >= total) {
        self->m_event.notify_all();
        return paComplete;
    }
    return paContinue;
}

stMeasureOutcome CSweepMeasurement::Measure(const stMeasureRequest& q)
{
    stMeasureOutcome o;
    auto fail = [&o](eResponseOutcome e, std::string text, bool bNoOutput = false) {
        o.outcome = e;
        o.message = std::move(text);
        o.bNoOutput = bNoOutput;
        return o;
    };
    const stSweepShape& s = q.sweep;
    const std::vector<double> sweep = MakeSweep(s);
    const auto lead = static_cast<std::size_t>(kLeadSeconds * s.dwRate);

    stPaSession session;
    if (!session.ok)
        return fail(eResponseOutcome::BadInput, "the audio library could not start", true);
    // The input chosen in the capture strip and the output chosen in the panel
    // (empty: the system's default). Both output channels carry the sweep (a
    // wire from either reaches input A); two input channels when the device has them.
    CStreamTarget inTarget, outTarget;
    {
        std::lock_guard lock(PaMutex());
        PaError found = outTarget.ResolveLocked(false, q.strOutput, 2, paFloat32);
        if (found == paInvalidChannelCount)
            found = outTarget.ResolveLocked(false, q.strOutput, 1, paFloat32);
        if (found != paNoError)
            return fail(eResponseOutcome::BadInput,
                        q.strOutput.empty() ? std::string("there is no output device to play the sweep on")
                                            : "the output device " + DeviceText(q.strOutput) + " is not present",
                        true);
        found = inTarget.ResolveLocked(true, q.strInput, 2, paFloat32);
        if (found == paInvalidChannelCount)
            found = inTarget.ResolveLocked(true, q.strInput, 1, paFloat32);
        if (found != paNoError)
            return fail(eResponseOutcome::BadInput,
                        q.strInput.empty() ? std::string("there is no input device to record the sweep")
                                           : "the input device " + DeviceText(q.strInput) + " is not present");
    }
    m_playChannels = outTarget.params.channelCount;
    m_play.assign((lead + sweep.size()) * m_playChannels, 0.0f);
    for (std::size_t i = 0; i < sweep.size(); ++i)
        for (int c = 0; c < m_playChannels; ++c)
            m_play[(lead + i) * m_playChannels + c] = static_cast<float>(sweep[i]);
    m_recordChannels = inTarget.params.channelCount;
    if (m_recordChannels < 2 && (q.nChannel == 1 || q.bReferenceA))
        return fail(eResponseOutcome::BadInput, "the input device has only one channel: measure channel A against the sweep");
    const std::size_t recordFrames = lead + sweep.size() + static_cast<std::size_t>(kLatencySeconds * s.dwRate);
    m_recorded.assign(recordFrames * m_recordChannels, 0.0f);
    m_played.store(0);
    m_captured.store(0);
    m_glitches.store(0);
    m_sweepFrom = lead;
    m_sweepTo = lead + s.SweepFrames();
    m_sweepLate = m_sweepTo + static_cast<std::size_t>(kLatencySeconds * s.dwRate);
    m_outputStart.store(kNotYet);

    PaStreamParameters in = inTarget.params;
    PaStreamParameters out = outTarget.params;
    out.suggestedLatency = std::max(out.suggestedLatency, kOutputLatency);
    // One stream each way: a full-duplex stream through a sound server loses
    // input blocks. The output notes how far the recording had come when it
    // began, which places the sweep on the recording's time line.
    stStream inStream, outStream;
    std::unique_lock paLock(PaMutex());
    PaError e = Pa_OpenStream(&inStream.p, &in, nullptr, s.dwRate, paFramesPerBufferUnspecified, paClipOff,
                              &CSweepMeasurement::InputCallback, this);
    if (e != paNoError) {
        inStream.p = nullptr;
        return fail(eResponseOutcome::BadInput,
                    std::string("the input device refuses to record at this rate: ") + Pa_GetErrorText(e));
    }
    e = Pa_OpenStream(&outStream.p, nullptr, &out, s.dwRate, paFramesPerBufferUnspecified, paClipOff,
                      &CSweepMeasurement::OutputCallback, this);
    if (e != paNoError) {
        outStream.p = nullptr;
        return fail(eResponseOutcome::BadInput,
                    std::string("the output device refuses to play the sweep: ") + Pa_GetErrorText(e), true);
    }
    paLock.unlock();
    if (Pa_StartStream(inStream.p) != paNoError)
        return fail(eResponseOutcome::BadInput, "the input device does not start");
    // The output begins once the first input block is in: the recording's
    // time line then starts before the sweep, and the marker of the output's
    // start never lies after its true place.
    {
        std::unique_lock lock(m_mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!m_stop.load() && m_captured.load(std::memory_order_acquire) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return fail(eResponseOutcome::BadInput, "the input device delivers no samples");
            m_event.wait_for(lock, std::chrono::milliseconds(5));
        }
    }
    if (Pa_StartStream(outStream.p) != paNoError)
        return fail(eResponseOutcome::BadInput, "the output device does not start", true);
    if (onStreamsStarted)
        onStreamsStarted();

    // Wait for the recording to fill, a stop, or a device that stopped delivering.
    {
        std::unique_lock lock(m_mutex);
        std::size_t lastCount = 0;
        auto lastChange = std::chrono::steady_clock::now();
        while (!m_stop.load()) {
            const std::size_t got = m_captured.load(std::memory_order_acquire);
            m_progress.store(0.9 * static_cast<double>(got) / static_cast<double>(recordFrames));
            if (got >= recordFrames)
                break;
            const auto now = std::chrono::steady_clock::now();
            if (got != lastCount) {
                lastCount = got;
                lastChange = now;
            } else if (now - lastChange > std::chrono::seconds(3)) {
                return fail(eResponseOutcome::BadInput, "the input device stopped delivering samples");
            }
            m_event.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    if (m_stop.load())
        return fail(eResponseOutcome::Stopped, "stopped");
    Pa_StopStream(outStream.p);
    Pa_StopStream(inStream.p);
    if (m_glitches.load() > 0)
        return fail(eResponseOutcome::BadInput,
                    "the sound card lost samples while the sweep played (the computer was too busy); measure again");

    // The analysis on the recorded channels.
    std::vector<double> measured(recordFrames), reference;
    for (std::size_t i = 0; i < recordFrames; ++i)
        measured[i] = m_recorded[i * m_recordChannels + q.nChannel];
    if (q.bReferenceA) {
        reference.resize(recordFrames);
        for (std::size_t i = 0; i < recordFrames; ++i)
            reference[i] = m_recorded[i * m_recordChannels];
    }
    m_recorded = {};
    m_play = {};
    // The sweep as played, placed where it left the output on the recording's
    // time line, so the delay is the round trip through the devices.
    std::vector<double> played;
    if (!q.bReferenceA) {
        const std::size_t start = std::min(m_outputStart.load(), recordFrames) + lead;
        played.assign(start + sweep.size(), 0.0);
        std::copy(sweep.begin(), sweep.end(), played.begin() + static_cast<std::ptrdiff_t>(start));
    }
    stResponseRequest a;
    a.shape = s;
    a.reference = q.bReferenceA ? &reference : &played;
    a.recording = &measured;
    a.cChannel = static_cast<char>('A' + q.nChannel);
    a.nSmoothing = q.nSmoothing;
    a.stop = &m_stop;
    const stResponseOutcome r = AnalyseResponse(a, o.result);
    // Against the sweep, the two streams' clocks are not tied together: where
    // the sweep left the output is known only to a block or so, and the delay
    // read is no latency.
    o.result.bDelayIsLatency = q.bReferenceA;
    o.outcome = r.outcome;
    o.message = r.message;
    return o;
}
