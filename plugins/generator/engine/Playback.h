// Plays the generator's signal on the chosen (or the default) output device through
// PortAudio, continuously: the device's callback asks for samples and the
// synthesiser writes them straight into the device's buffer, so the output
// has no gaps however the rest of the program is loaded.
//
// Threads: Start, Stop and SetSettings on one controlling thread (the
// user-interface thread); the callback runs on PortAudio's thread, takes new
// settings only when it gets the lock without waiting, and never allocates.
#pragma once
#include "WaveSynth.h"

#include <atomic>
#include <mutex>
#include <string>

class CPlayback {
public:
    CPlayback() = default;
    CPlayback(const CPlayback&) = delete;
    CPlayback& operator=(const CPlayback&) = delete;
    ~CPlayback();

    // Opens the default output with the settings' rate, bits and channels and
    // starts playing from the beginning of the stream. On failure returns false
    // and a message saying why (no output device, the device refuses the
    // format, ...); nothing stays open.
    bool Start(const stWaveSettings& settings, std::string& error);
    void Stop();
    bool Playing() const { return m_pStream != nullptr; }
    // The output device the next start opens, by name as AudioOutputDevices
    // lists it (empty: the system's default output). A name no device has makes
    // the start fail with a message that says so.
    void SetDevice(const std::string& strDevice) { m_strDevice = strDevice; }
    const std::string& Device() const { return m_strDevice; }
    // New wave values; a new rate, resolution or channel count reopens the device.
    bool SetSettings(const stWaveSettings& settings, std::string& error);

    // Sample frames handed to the device so far.
    std::uint64_t FramesPlayed() const { return m_played.load(); }

private:
    static int Callback(const void*, void* output, unsigned long frames,
                        const struct PaStreamCallbackTimeInfo*, unsigned long, void* user);
    void Fill(void* output, unsigned long frames);

    void* m_pStream = nullptr;   // PaStream
    bool m_bInitialised = false;
    CWaveSynth m_synth;          // the callback's
    stWaveSettings m_opened;     // the format the device was opened with
    std::mutex m_mutex;          // m_pending, m_bPending
    stWaveSettings m_pending;
    std::atomic<bool> m_bPending{false};
    std::atomic<std::uint64_t> m_played{0};
    std::string m_strDevice;
};
