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
