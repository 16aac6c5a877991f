// The sound devices a user can choose: PortAudio's devices in the library's
// order, then the sources (or sinks) of a running PulseAudio or PipeWire server
// by their descriptions, the monitors of its outputs included. A server device
// is opened through ALSA's "pulse" device with the server's name of it.
//
// A device is kept in the settings by its name; the index is its place in the
// list, which the command line accepts too. Every function may run on any thread.
#pragma once
#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <string>
#include <vector>

struct stAudioDevice {
    int nIndex = 0;               // place in the list
    std::string strName;          // shown to the user and kept in the settings
    std::string strHostApi;       // PortAudio's host API, or "PulseAudio" for a server device
    std::string strServerName;    // the server's own name of a server device, else empty
    int nPaIndex = -1;            // PortAudio's device index; -1 for a server device
    int nMaxChannels = 0;
    double dDefaultRate = 0.0;
    bool bDefault = false;        // the system's default of its direction
    bool bMonitor = false;        // a server source that monitors an output
};

std::vector<stAudioDevice> AudioInputDevices();
std::vector<stAudioDevice> AudioOutputDevices();

// The entry of the list whose name equals the text, else the entry whose index
// the text spells (decimal digits only); null when neither.
const stAudioDevice* FindAudioDevice(const std::vector<stAudioDevice>& list,
                                     const std::string& strNameOrIndex);

// PortAudio's stream parameters for a device; the object must stay where it is
// while the parameters are in use (they point into it).
class CStreamTarget {
public:
    CStreamTarget() = default;
    CStreamTarget(const CStreamTarget&) = delete;
    CStreamTarget& operator=(const CStreamTarget&) = delete;

    // With PortAudio held: the named device of the direction (empty: the
    // default), channels and sample format. Returns paNoError, paNoDevice when
    // there is no such device (or no default), paInvalidChannelCount when the
    // device has fewer channels.
    PaError ResolveLocked(bool bInput, const std::string& strDevice, int nChannels,
                          PaSampleFormat format);

    PaStreamParameters params{};

private:
    std::string m_strAlsa;
    PaAlsaStreamInfo m_alsaInfo{};
};

// The sources or sinks of a running sound server; empty when none runs. Only
// the list; exposed for tests.
std::vector<stAudioDevice> SoundServerDevices(bool bInput);
