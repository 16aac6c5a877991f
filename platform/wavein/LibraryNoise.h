// Keeps the sound libraries' own chatter off the terminal while PortAudio probes
// them: ALSA reports every PCM of its configuration that names an absent card,
// and PortAudio's JACK probe reports that no JACK server runs. Neither is an
// error of ours; our own messages still go to standard error.
//
// While a CQuietAudioLibraries lives, ALSA's error handler and JACK's error and
// info functions drop their text; the last one to go puts the libraries' own
// handlers back (so no hook into this code outlives it, even when this code is
// a plug-in that is unloaded later). The hooks are found in the libraries that
// PortAudio has loaded; a library that is not loaded is left alone. Callers
// hold the wave-input layer's PortAudio lock, so one thread at a time.
#pragma once

class CQuietAudioLibraries {
public:
    CQuietAudioLibraries();
    ~CQuietAudioLibraries();
    CQuietAudioLibraries(const CQuietAudioLibraries&) = delete;
    CQuietAudioLibraries& operator=(const CQuietAudioLibraries&) = delete;
};

// PortAudio's ALSA code reports every failed call of a stream that breaks under
// it (a sound server that dies, a card that is unplugged) as "Expression '...'
// failed in 'src/hostapi/...'" on standard error, through a debug-print hook
// that the library does not export. While PortAudio is initialised, the
// process's standard-error stream is a filter that drops those lines and passes
// every other one through unchanged; the stream before it is put back when
// PortAudio is terminated, so nothing of this code stays in use after a plug-in
// holding it is unloaded. Called under the wave-input layer's PortAudio lock.
void FilterPortAudioDebugOutput(bool on);
// Whether a line of standard error is PortAudio's debug print.
bool IsPortAudioDebugLine(const char* text, unsigned long length);
