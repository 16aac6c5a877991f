/*
 * Drives a PortAudio output stream whose callback fills the device's buffers from a synthesiser
 * that only the callback uses while the stream runs. Start initialises the library, resolves the
 * device, and opens and starts the stream. Stop undoes whichever of these steps happened.
 * SetSettings either hands wave values over through m_pending or restarts the stream for a new
 * format.
 */
#include "Playback.h"

#include "AudioDevices.h"

#include <portaudio.h>

CPlayback::~CPlayback()
{
    Stop();
}

int CPlayback::Callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        unsigned long, void* user)
{
    static_cast<CPlayback*>(user)->Fill(output, frames);
    return paContinue;
}

void CPlayback::Fill(void* output, unsigned long frames)
{
    if (m_bPending.load(std::memory_order_acquire)) {
        // The callback never blocks: if the controlling thread holds the mutex, the flag stays set
        // and the new settings are taken on a later callback.
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (lock.owns_lock()) {
            m_synth.SetSettings(m_pending);
            m_bPending.store(false, std::memory_order_release);
        }
    }
    m_synth.Generate(static_cast<std::uint8_t*>(output), frames);
    m_played.fetch_add(frames, std::memory_order_relaxed);
}

bool CPlayback::Start(const stWaveSettings& settings, std::string& error)
{
    // A running stream is closed first, so Start also serves as a restart from the stream's
    // beginning.
    Stop();
    stWaveCheck check;
    const stWaveSettings s = CheckWaveSettings(settings, check);
    if (!check.Ok()) {
        error = check.errors.front();
        return false;
    }
    if (Pa_Initialize() != paNoError) {
        error = "the audio library could not start";
        return false;
    }
    // Set at once so that every failure path below also terminates the library through Stop.
    m_bInitialised = true;
    CStreamTarget target;
    const PaError found = target.ResolveLocked(false, m_strDevice, s.wChannels,
                                               s.wBits == 8 ? paUInt8 : s.wBits == 16 ? paInt16 : paInt24);
    if (found != paNoError) {
        if (found == paInvalidChannelCount)
            error = "the output device has too few channels";
        else if (m_strDevice.empty())
            error = "there is no output device";
        else
            error = "the output device \"" + m_strDevice + "\" is not present";
        Stop();
        return false;
    }
    const PaStreamParameters& out = target.params;
    m_synth = CWaveSynth(s);
    m_opened = s;
    // Settings left pending from an earlier stream are dropped; the new synthesiser was built from
    // the settings just checked.
    m_bPending.store(false);
    m_played.store(0);
    PaStream* stream = nullptr;
    PaError e = Pa_OpenStream(&stream, nullptr, &out, s.dwRate, paFramesPerBufferUnspecified,
                              paClipOff | paPrimeOutputBuffersUsingStreamCallback,
                              &CPlayback::Callback, this);
    if (e == paNoError) {
        e = Pa_StartStream(stream);
        // A stream that opened but would not start is closed here, before Stop terminates the
        // library.
        if (e != paNoError)
            Pa_CloseStream(stream);
    }
    if (e != paNoError) {
        error = std::string("the output device refuses to play: ") + Pa_GetErrorText(e);
        Stop();
        return false;
    }
    m_pStream = stream;
    return true;
}

void CPlayback::Stop()
{
    if (m_pStream) {
        auto* stream = static_cast<PaStream*>(m_pStream);
        Pa_StopStream(stream);
        Pa_CloseStream(stream);
        m_pStream = nullptr;
    }
    if (m_bInitialised) {
        Pa_Terminate();
        m_bInitialised = false;
    }
}

bool CPlayback::SetSettings(const stWaveSettings& settings, std::string& error)
{
    // Without a playing stream nothing is kept; the next Start takes its settings anew.
    if (!m_pStream)
        return true;
    if (settings.dwRate != m_opened.dwRate || settings.wBits != m_opened.wBits ||
        settings.wChannels != m_opened.wChannels)
        return Start(settings, error);
    std::lock_guard lock(m_mutex);
    m_pending = settings;
    m_bPending.store(true, std::memory_order_release);
    return true;
}
