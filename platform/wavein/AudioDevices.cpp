/*
 * Builds the lists of sound devices a user can pick and turns a picked name back into PortAudio
 * stream parameters. PortAudio's own devices are read under the shared PortAudio lock. When
 * PortAudio has an ALSA host API, the sources or sinks that a PulseAudio server reports are
 * appended; they come from a short query on a private mainloop. Each entry's index is its place in
 * the merged list, and FindAudioDevice accepts either a name or that index.
 * CStreamTarget::ResolveLocked maps a name to a PortAudio device index, or to an ALSA "pulse:"
 * device string held inside the object.
 */
#include "AudioDevices.h"

#include "PaLibrary.h"

#include <pa_linux_alsa.h>
#ifdef ZV_HAVE_LIBPULSE
#include <pulse/pulseaudio.h>
#endif

#include <chrono>
#include <cstring>
#include <map>

namespace {

#ifdef ZV_HAVE_LIBPULSE
// State shared by the callbacks and the loop in SoundServerDevices. The callbacks run from inside
// the loop's own dispatch calls, so everything stays on one thread. nPending counts the replies
// still owed.
struct PulseQuery {
    bool bInput = true;
    bool bReady = false;
    bool bFailed = false;
    int nPending = 0;
    std::string strDefault;
    std::vector<stAudioDevice> list;
};

// Only raises flags; the polling loop reads them, and sends its requests once bReady is set.
void OnContextState(pa_context* c, void* user)
{
    auto* q = static_cast<PulseQuery*>(user);
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        q->bReady = true;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        q->bFailed = true;
        break;
    default:
        break;
    }
}

// Counts its reply as done even when info is null, so the loop can still finish.
void OnServerInfo(pa_context*, const pa_server_info* info, void* user)
{
    auto* q = static_cast<PulseQuery*>(user);
    if (info) {
        const char* name = q->bInput ? info->default_source_name : info->default_sink_name;
        q->strDefault = name ? name : "";
    }
    --q->nPending;
}

// Shared by sources and sinks, whose info structs both carry a name, a description and a
// sample_spec. A nonzero eol ends the list and settles its one pending reply. An empty description
// falls back to the server's name.
template <typename Info>
void Take(PulseQuery* q, const Info* info, int eol, bool bMonitor)
{
    if (eol) {
        --q->nPending;
        return;
    }
    if (!info || !info->name)
        return;
    stAudioDevice d;
    d.strServerName = info->name;
    d.strName = info->description && *info->description ? info->description : info->name;
    d.strHostApi = "PulseAudio";
    d.nMaxChannels = info->sample_spec.channels;
    d.dDefaultRate = info->sample_spec.rate;
    d.bMonitor = bMonitor;
    q->list.push_back(std::move(d));
}

// A source counts as a monitor when it monitors a sink.
void OnSource(pa_context*, const pa_source_info* info, int eol, void* user)
{
    Take(static_cast<PulseQuery*>(user), info, eol,
         info && info->monitor_of_sink != PA_INVALID_INDEX);
}

void OnSink(pa_context*, const pa_sink_info* info, int eol, void* user)
{
    Take(static_cast<PulseQuery*>(user), info, eol, false);
}
#endif

} // namespace

std::vector<stAudioDevice> SoundServerDevices(bool bInput)
{
    std::vector<stAudioDevice> out;
#ifdef ZV_HAVE_LIBPULSE
    PulseQuery q;
    q.bInput = bInput;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return out;
    pa_context* ctx = pa_context_new(pa_mainloop_get_api(loop), "Halvercorn Zentavia");
    if (!ctx) {
        pa_mainloop_free(loop);
        return out;
    }
    // Registered before connecting, so no state change is missed.
    pa_context_set_state_callback(ctx, &OnContextState, &q);
    // No server is started for a list: without one there is nothing to list.
    if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        // A server that does not answer within two seconds counts as absent.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Requests go out only once. nPending starts at 2, one for the server info and one for the
        // list; a request that could not be sent settles its share at once.
        bool bAsked = false;
        while (!q.bFailed && std::chrono::steady_clock::now() < deadline) {
            if (q.bReady && !bAsked) {
                bAsked = true;
                q.nPending = 2;
                if (pa_operation* o = pa_context_get_server_info(ctx, &OnServerInfo, &q))
                    pa_operation_unref(o);
                else
                    --q.nPending;
                pa_operation* o = bInput ? pa_context_get_source_info_list(ctx, &OnSource, &q)
                                         : pa_context_get_sink_info_list(ctx, &OnSink, &q);
                if (o)
                    pa_operation_unref(o);
                else
                    --q.nPending;
            }
            if (bAsked && q.nPending <= 0)
                break;
            // Each pass blocks for at most 100 ms (100000 µs) in poll, so the deadline is checked
            // about ten times a second.
            if (pa_mainloop_prepare(loop, 100000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
        // Only a complete answer is kept; after a timeout or failure the result is empty, even if
        // some entries had arrived.
        if (bAsked && q.nPending <= 0) {
            // Descriptions that repeat carry the server's name as well.
            std::map<std::string, int> seen;
            for (const stAudioDevice& d : q.list)
                ++seen[d.strName];
            for (stAudioDevice& d : q.list) {
                if (seen[d.strName] > 1)
                    d.strName += " (" + d.strServerName + ")";
                d.bDefault = d.strServerName == q.strDefault;
            }
            out = std::move(q.list);
        }
        // Disconnects only after a successful connect; the context and loop are released on every
        // path.
        pa_context_disconnect(ctx);
    }
    pa_context_unref(ctx);
    pa_mainloop_free(loop);
#else
    (void)bInput;
#endif
    return out;
}

namespace {

// Takes the lock in two separate scopes and calls SoundServerDevices with the lock released, so
// the query of up to two seconds does not hold PaMutex.
std::vector<stAudioDevice> ListDevices(bool bInput)
{
    std::vector<stAudioDevice> list;
    {
        std::lock_guard lock(PaMutex());
        if (AcquirePaLocked() == paNoError) {
            const PaDeviceIndex def =
                bInput ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
            const int n = Pa_GetDeviceCount();
            // A null info counts as zero channels and is skipped, like a device without channels
            // in this direction.
            for (int i = 0; i < n; ++i) {
                const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
                const int channels =
                    info ? (bInput ? info->maxInputChannels : info->maxOutputChannels) : 0;
                if (channels <= 0)
                    continue;
                stAudioDevice d;
                d.nPaIndex = i;
                d.strName = info->name ? info->name : "";
                const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
                d.strHostApi = api && api->name ? api->name : "";
                d.nMaxChannels = channels;
                d.dDefaultRate = info->defaultSampleRate;
                // When there is no default (paNoDevice), no entry is marked.
                d.bDefault = i == def;
                list.push_back(std::move(d));
            }
            ReleasePaLocked();
        }
    }
    // The server's devices are opened through ALSA's "pulse" device, which only
    // the ALSA host API reaches.
    bool bAlsa = false;
    {
        std::lock_guard lock(PaMutex());
        if (AcquirePaLocked() == paNoError) {
            bAlsa = Pa_HostApiTypeIdToHostApiIndex(paALSA) >= 0;
            ReleasePaLocked();
        }
    }
    if (bAlsa) {
        for (stAudioDevice& d : SoundServerDevices(bInput)) {
            d.bDefault = false;   // PortAudio's default stays the one marked
            list.push_back(std::move(d));
        }
    }
    // Indices are set after the merge, so server entries follow PortAudio's: with 3 PortAudio
    // inputs and 2 server sources, the server ones get 3 and 4.
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i].nIndex = static_cast<int>(i);
    return list;
}

} // namespace

std::vector<stAudioDevice> AudioInputDevices()
{
    return ListDevices(true);
}

std::vector<stAudioDevice> AudioOutputDevices()
{
    return ListDevices(false);
}

const stAudioDevice* FindAudioDevice(const std::vector<stAudioDevice>& list,
                                     const std::string& strNameOrIndex)
{
    // A name match wins, so a device named "2" is found before the entry with index 2.
    for (const stAudioDevice& d : list)
        if (d.strName == strNameOrIndex)
            return &d;
    // At most six digits keeps stoi from overflowing; empty text, signs and spaces are rejected.
    // Example: "007" selects index 7.
    if (strNameOrIndex.empty() || strNameOrIndex.size() > 6 ||
        strNameOrIndex.find_first_not_of("0123456789") != std::string::npos)
        return nullptr;
    const int n = std::stoi(strNameOrIndex);
    for (const stAudioDevice& d : list)
        if (d.nIndex == n)
            return &d;
    return nullptr;
}

// Looks for PortAudio devices first, taking the lowest index whose name matches and which has
// channels in this direction. An empty name means the direction's default.
PaError CStreamTarget::ResolveLocked(bool bInput, const std::string& strDevice, int nChannels,
                                     PaSampleFormat format)
{
    params = PaStreamParameters{};
    params.channelCount = nChannels;
    params.sampleFormat = format;
    params.hostApiSpecificStreamInfo = nullptr;
    PaDeviceIndex dev = paNoDevice;
    if (strDevice.empty()) {
        dev = bInput ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    } else {
        const int n = Pa_GetDeviceCount();
        for (int i = 0; i < n && dev == paNoDevice; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            const int channels =
                info ? (bInput ? info->maxInputChannels : info->maxOutputChannels) : 0;
            if (channels > 0 && info->name && strDevice == info->name)
                dev = i;
        }
    }
    // The chosen device is checked again for channels, the default included, and gets its high
    // suggested latency.
    if (dev != paNoDevice) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(dev);
        const int channels = info ? (bInput ? info->maxInputChannels : info->maxOutputChannels) : 0;
        if (channels < 1)
            return paNoDevice;
        if (channels < nChannels)
            return paInvalidChannelCount;
        params.device = dev;
        params.suggestedLatency =
            bInput ? info->defaultHighInputLatency : info->defaultHighOutputLatency;
        return paNoError;
    }
    // An empty name that found no default gives paNoDevice, with no server fallback.
    if (strDevice.empty() || Pa_HostApiTypeIdToHostApiIndex(paALSA) < 0)
        return paNoDevice;
    // A sound server's device, by its description.
    for (const stAudioDevice& d : SoundServerDevices(bInput)) {
        if (d.strName != strDevice)
            continue;
        // params points at m_alsaInfo, and its deviceString points into m_strAlsa. Both live in
        // this object, so it must stay put while params is used. The latency is fixed at 0.1 s.
        m_strAlsa = "pulse:" + d.strServerName;
        PaAlsaStreamInfo* alsa = &m_alsaInfo;
        PaAlsa_InitializeStreamInfo(alsa);
        alsa->deviceString = m_strAlsa.c_str();
        params.device = paUseHostApiSpecificDeviceSpecification;
        params.hostApiSpecificStreamInfo = alsa;
        params.suggestedLatency = 0.1;
        return paNoError;
    }
    return paNoDevice;
}
