#include "WaveIn.h"

#include "AudioDevices.h"
#include "KeepLoaded.h"
#include "LibraryNoise.h"
#include "PaLibrary.h"
#include "SpscByteRing.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

struct ZvWaveInDevice {
    // Fixed from the open on.
    stWaveFormat wfx{};
    PFN_WAVEINPROC pfnProc = nullptr;
    std::uintptr_t dwInstance = 0;
    std::size_t nBlockAlign = 0;
    // 24-bit recording: the stream delivers 32-bit samples, which the callback
    // packs into their top three bytes (see PaFormatOf).
    bool bPack24 = false;
    std::unique_ptr<CSpscByteRing> pRing;
    PaStream* pStream = nullptr;
    std::thread::id workerId;

    // Shared with the audio callback, which takes no lock.
    std::atomic<bool> bAccept{false};
    std::atomic<std::uint64_t> nDropped{0};
    std::atomic<std::uint64_t> nOverflows{0};   // callbacks that reported lost input
    // Set by PortAudio's stream-finished call when the stream ended while we
    // still accepted input: the device failed or went away.
    std::atomic<bool> bEndedByItself{false};

    // Serialises start and stop of the stream between controlling threads.
    std::mutex streamMutex;

    // Guarded by m: the queue, the ring's reader side and the states below.
    std::mutex m;
    std::condition_variable cv;
    stWaveHdr* pHead = nullptr;
    stWaveHdr* pTail = nullptr;
    std::deque<stWaveHdr*> returned;   // given back by a reset, not yet delivered
    bool bRecording = false;
    bool bFlushPartial = false;        // a stop asks for the partly filled buffer
    bool bQuit = false;
    bool bInCallback = false;
    bool bStreamRunning = false;
    bool bStreamStuck = false;         // a stop of the stream has not come back
    bool bCloseWhenFree = false;       // closed while stuck: the stop closes the stream
    bool bLost = false;                // the device stopped delivering; told once
    std::chrono::steady_clock::time_point lastData;   // last time input was seen
    std::uint64_t nArrived = 0;        // input bytes seen by then (written or dropped)
    std::thread worker;
};

namespace {
int g_nPaRefs = 0;   // guarded by PaMutex
}

// These locks outlive static clean-up: a stop that timed out may return from
// PortAudio while the process is exiting and still take them.
std::mutex& PaMutex()
{
    static auto* m = new std::mutex;
    return *m;
}
PaError AcquirePaLocked()
{
    if (g_nPaRefs == 0) {
        const CQuietAudioLibraries quiet;   // the probe of every host API and device
        const PaError e = Pa_Initialize();
        if (e != paNoError)
            return e;
        FilterPortAudioDebugOutput(true);
    }
    ++g_nPaRefs;
    return paNoError;
}

void ReleasePaLocked()
{
    if (g_nPaRefs > 0 && --g_nPaRefs == 0) {
        const CQuietAudioLibraries quiet;
        Pa_Terminate();
        FilterPortAudioDebugOutput(false);
    }
}


namespace {

// How long a stop of the stream may take before the device counts as stuck. A
// stream whose device blocks (a stalled pipe, a hung server) never returns from
// PortAudio's stop; the device is then given up instead of hanging the caller.
constexpr auto kStopTimeout = 1500ms;
// A stop of a device already known to be lost is not waited for that long.
constexpr auto kLostStopTimeout = 50ms;
// The audio callback never signals: while recording, the completion thread looks
// at the ring this often.
constexpr auto kPollPeriod = 4ms;
// A recording device that delivers nothing at all for this long counts as lost
// (unplugged, a hung server, a blocked pipe). Generous: the delivery period is
// 0.1 s and a sound server may take a while to start a stream.
constexpr auto kStallTimeout = 3s;

// Raised at static clean-up, under the library lock: a stop that comes back
// later then leaves PortAudio to the exit.
std::atomic<bool> g_bExiting{false};
std::atomic<int> g_nStopsInFlight{0};
struct ExitMark {
    ~ExitMark()
    {
        // A close of a stream whose stop has just come back may hold the lock;
        // one that hangs inside the audio library is not waited for.
        bool bLocked = PaMutex().try_lock();
        for (int i = 0; !bLocked && i < 1000; ++i) {
            std::this_thread::sleep_for(1ms);
            bLocked = PaMutex().try_lock();
        }
        g_bExiting = true;
        // PortAudio left initialised (a stream that never stopped): standard
        // error must not stay on a filter whose code is about to be unloaded.
        // Without the lock it stays: the hung stop has kept this code loaded.
        if (bLocked) {
            FilterPortAudioDebugOutput(false);
            PaMutex().unlock();
        }
    }
} g_exitMark;

std::mutex& RegistryMutex()
{
    static auto* m = new std::mutex;
    return *m;
}
std::map<ZvWaveInDevice*, std::shared_ptr<ZvWaveInDevice>>& Registry()
{
    static auto* devices = new std::map<ZvWaveInDevice*, std::shared_ptr<ZvWaveInDevice>>;
    return *devices;
}

std::shared_ptr<ZvWaveInDevice> Lookup(HWAVEIN hwi)
{
    std::lock_guard lock(RegistryMutex());
    auto it = Registry().find(hwi);
    return it == Registry().end() ? nullptr : it->second;
}

MMRESULT MapPaError(PaError e)
{
    switch (e) {
    case paNoError:
        return ZV_MMSYSERR_NOERROR;
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paInvalidChannelCount:
    case paBadIODeviceCombination:
        return ZV_WAVERR_BADFORMAT;
    case paDeviceUnavailable:
        return ZV_MMSYSERR_ALLOCATED;
    case paInsufficientMemory:
        return ZV_MMSYSERR_NOMEM;
    case paInvalidDevice:
    case paNoDevice:
        return ZV_MMSYSERR_BADDEVICEID;
    case paNotInitialized:
        return ZV_MMSYSERR_NODRIVER;
    default:
        return ZV_MMSYSERR_ERROR;
    }
}

bool FormatValid(const stWaveFormat& f)
{
    if (f.wFormatTag != ZV_WAVE_FORMAT_PCM)
        return false;
    if (f.nChannels < 1 || f.nChannels > 2)
        return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16 && f.wBitsPerSample != 24)
        return false;
    if (f.nSamplesPerSec == 0 || f.nSamplesPerSec > 1000000)
        return false;
    const unsigned align = f.nChannels * (f.wBitsPerSample / 8u);
    return f.nBlockAlign == align && f.nAvgBytesPerSec == align * f.nSamplesPerSec;
}

// PortAudio's sample format of a frame width. 24 bits are recorded as 32-bit
// integers, the format sound cards deliver natively (a device delivering packed
// 24-bit samples is converted by the library or the driver), and packed into
// three bytes in the callback: the frames carry 24 bits packed.
PaSampleFormat PaFormatOf(int bits)
{
    return bits == 8 ? paUInt8 : bits == 16 ? paInt16 : paInt32;
}

// Writes 32-bit samples into the ring as their top three bytes, a piece at a
// time through a small buffer on the stack. Like a plain write, all of them or
// none: a block that does not fit is counted dropped, so the ring never holds
// part of a sample frame.
void WritePacked24(ZvWaveInDevice& d, const void* pInput, std::size_t nSamples)
{
    if (d.pRing->Writable() < 3 * nSamples) {
        d.nDropped.fetch_add(3 * nSamples, std::memory_order_relaxed);
        return;
    }
    constexpr std::size_t kPiece = 256;
    unsigned char packed[kPiece * 3];
    const auto* in = static_cast<const unsigned char*>(pInput);
    for (std::size_t done = 0; done < nSamples;) {
        const std::size_t n = std::min(kPiece, nSamples - done);
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char* s = in + 4 * (done + i);   // little-endian: bytes 1..3 are the top
            packed[3 * i] = s[1];
            packed[3 * i + 1] = s[2];
            packed[3 * i + 2] = s[3];
        }
        d.pRing->Write(packed, 3 * n);   // fits: checked above
        done += n;
    }
}

// The named input device's parameters for the format (empty name: the default
// input); PortAudio held. With bProbe, the device is asked whether it takes the
// format. (The open itself does not probe: ALSA answers a probe with its largest
// buffer, which can be hundreds of megabytes on a plug-in device; the open asks
// for a small one.)
MMRESULT InputLocked(const std::string& strDevice, const stWaveFormat& f, CStreamTarget& in,
                     bool bProbe)
{
    const PaError resolved =
        in.ResolveLocked(true, strDevice, f.nChannels, PaFormatOf(f.wBitsPerSample));
    if (resolved == paInvalidChannelCount)
        return ZV_WAVERR_BADFORMAT;
    if (resolved != paNoError)
        return ZV_MMSYSERR_BADDEVICEID;
    if (!bProbe)
        return ZV_MMSYSERR_NOERROR;
    const CQuietAudioLibraries quiet;
    const PaError e = Pa_IsFormatSupported(&in.params, nullptr, f.nSamplesPerSec);
    if (e == paFormatIsSupported)
        return ZV_MMSYSERR_NOERROR;
    const MMRESULT r = MapPaError(e);
    // Anything else the probe says about a valid PCM format means the device won't take it.
    return r == ZV_MMSYSERR_ERROR ? ZV_WAVERR_BADFORMAT : r;
}

// The real-time callback: no lock, no allocation, no I/O.
int PaInput(const void* pInput, void*, unsigned long nFrames, const PaStreamCallbackTimeInfo*,
            PaStreamCallbackFlags flags, void* pUser)
{
    auto* d = static_cast<ZvWaveInDevice*>(pUser);
    if (flags & paInputOverflow)
        d->nOverflows.fetch_add(1, std::memory_order_relaxed);
    if (!pInput || !d->bAccept.load(std::memory_order_acquire))
        return paContinue;
    if (d->bPack24) {
        WritePacked24(*d, pInput, nFrames * d->wfx.nChannels);
    } else {
        const std::size_t n = nFrames * d->nBlockAlign;
        if (!d->pRing->Write(pInput, n))
            d->nDropped.fetch_add(n, std::memory_order_relaxed);
    }
    return paContinue;
}

// PortAudio's stream-finished call: after our own stop, or when the stream ended
// by itself (the host API's thread hit an error: device removed, server gone).
void PaFinished(void* pUser)
{
    auto* d = static_cast<ZvWaveInDevice*>(pUser);
    if (d->bAccept.load(std::memory_order_acquire))
        d->bEndedByItself.store(true, std::memory_order_release);
}

// bLate: the close of a stop that hung and came back; at exit it does nothing.
void CloseStream(ZvWaveInDevice& d, bool bLate = false)
{
    std::lock_guard lock(PaMutex());
    if (bLate && g_bExiting.load())
        return;
    if (d.pStream) {
        const CQuietAudioLibraries quiet;
        Pa_CloseStream(d.pStream);
        d.pStream = nullptr;
        ReleasePaLocked();
    }
}

// A stop left running on its helper thread returns into this code whenever the
// device lets go, maybe after the library that holds this code (a plug-in) has
// been closed: from the first such stop on, the library stays loaded.
void KeepThisCodeLoaded()
{
    static std::once_flag once;
    std::call_once(once, [] { KeepLibraryLoaded(reinterpret_cast<const void*>(&KeepThisCodeLoaded)); });
}

// Stops the stream (caller holds streamMutex). The stop runs on a helper thread
// so that a device that never returns cannot hang the caller.
void StopStream(const std::shared_ptr<ZvWaveInDevice>& d)
{
    d->bAccept.store(false, std::memory_order_release);
    {
        std::lock_guard lock(d->m);
        if (!d->bStreamRunning || d->bStreamStuck)
            return;
        d->bStreamRunning = false;
    }
    auto bDone = std::make_shared<bool>(false);   // guarded by d->m
    ++g_nStopsInFlight;
    std::thread stopper([d, bDone] {
        Pa_AbortStream(d->pStream);
        bool bClose = false;
        {
            std::lock_guard lock(d->m);
            *bDone = true;
            d->bStreamStuck = false;
            bClose = d->bCloseWhenFree;
            d->bCloseWhenFree = false;
            d->cv.notify_all();
        }
        // A device closed while its stop hung is released now; at process exit
        // PortAudio is left to the system.
        if (bClose)
            CloseStream(*d, true);
        --g_nStopsInFlight;
    });
    std::unique_lock lock(d->m);
    const auto timeout = d->bLost ? std::chrono::milliseconds(kLostStopTimeout) : kStopTimeout;
    if (d->cv.wait_for(lock, timeout, [&] { return *bDone; })) {
        // Joined, not left to finish alone: the library may be closed right after
        // this returns, and the helper still has the end of its code to run.
        lock.unlock();
        stopper.join();
        return;
    }
    d->bStreamStuck = true;
    lock.unlock();
    KeepThisCodeLoaded();
    stopper.detach();
}

void Unqueue(ZvWaveInDevice& d, stWaveHdr* h)
{
    d.pHead = h->lpNext;
    if (!d.pHead)
        d.pTail = nullptr;
    h->lpNext = nullptr;
    h->dwFlags = (h->dwFlags & ~ZV_WHDR_INQUEUE) | ZV_WHDR_DONE;
}

// The next buffer to give back, or null; d.m held.
stWaveHdr* TakeDone(ZvWaveInDevice& d)
{
    if (!d.returned.empty()) {
        stWaveHdr* h = d.returned.front();
        d.returned.pop_front();
        return h;
    }
    while (stWaveHdr* h = d.pHead) {
        const std::uint32_t room = h->dwBufferLength - h->dwBytesRecorded;
        const std::size_t got = d.pRing->Read(h->lpData + h->dwBytesRecorded, room);
        h->dwBytesRecorded += static_cast<std::uint32_t>(got);
        if (h->dwBytesRecorded >= h->dwBufferLength) {
            Unqueue(d, h);
            return h;
        }
        if (got < room)
            break;
    }
    if (d.bFlushPartial) {
        d.bFlushPartial = false;
        if (d.pHead && d.pHead->dwBytesRecorded > 0) {
            stWaveHdr* h = d.pHead;
            Unqueue(d, h);
            return h;
        }
    }
    return nullptr;
}

void Deliver(ZvWaveInDevice& d, stWaveHdr* h)
{
    if (d.pfnProc)
        d.pfnProc(&d, ZV_WIM_DATA, d.dwInstance, reinterpret_cast<std::uintptr_t>(h), 0);
}

// Whether the recording device has gone quiet or ended; d.m held. Input counts
// as it arrives, also when no buffer is queued for it or the ring had no room.
bool DeviceLost(ZvWaveInDevice& d)
{
    if (d.bLost || !d.bRecording || !d.bStreamRunning)
        return false;
    if (d.bEndedByItself.load(std::memory_order_acquire))
        return true;
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t arrived =
        d.pRing->Written() + d.nDropped.load(std::memory_order_relaxed);
    if (arrived != d.nArrived) {
        d.nArrived = arrived;
        d.lastData = now;
    }
    return now - d.lastData > kStallTimeout;
}

void CompletionThread(std::shared_ptr<ZvWaveInDevice> d)
{
    std::unique_lock lock(d->m);
    while (!d->bQuit) {
        if (DeviceLost(*d)) {
            // Told once; the client stops or closes the device in answer.
            d->bLost = true;
            d->bAccept.store(false, std::memory_order_release);
            d->bInCallback = true;
            lock.unlock();
            if (d->pfnProc)
                d->pfnProc(d.get(), ZV_WIM_ERROR, d->dwInstance, ZV_WAVERR_DEVICELOST, 0);
            lock.lock();
            d->bInCallback = false;
            d->cv.notify_all();
            continue;
        }
        stWaveHdr* h = TakeDone(*d);
        if (!h) {
            // Nothing can arrive while the stream is not recording: sleep until
            // a call on the device wakes this thread.
            if (d->bRecording && !d->bLost)
                d->cv.wait_for(lock, kPollPeriod);
            else
                d->cv.wait(lock);
            continue;
        }
        d->bInCallback = true;
        lock.unlock();
        Deliver(*d, h);
        lock.lock();
        d->bInCallback = false;
        d->cv.notify_all();
    }
}

MMRESULT CheckHeader(stWaveHdr* pwh, std::uint32_t cbwh)
{
    return (!pwh || cbwh != sizeof(stWaveHdr)) ? ZV_MMSYSERR_INVALPARAM : ZV_MMSYSERR_NOERROR;
}

} // namespace

MMRESULT WaveInOpen(HWAVEIN* phwi, const stWaveFormat* pwfx, PFN_WAVEINPROC pfnProc,
                    std::uintptr_t dwInstance)
{
    return WaveInOpenDevice(phwi, std::string(), pwfx, pfnProc, dwInstance);
}

MMRESULT WaveInOpenDevice(HWAVEIN* phwi, const std::string& strDevice, const stWaveFormat* pwfx,
                          PFN_WAVEINPROC pfnProc, std::uintptr_t dwInstance)
{
    if (!phwi || !pwfx)
        return ZV_MMSYSERR_INVALPARAM;
    *phwi = nullptr;
    if (!FormatValid(*pwfx))
        return ZV_WAVERR_BADFORMAT;

    auto d = std::make_shared<ZvWaveInDevice>();
    d->wfx = *pwfx;
    d->pfnProc = pfnProc;
    d->dwInstance = dwInstance;
    d->nBlockAlign = pwfx->nBlockAlign;
    d->bPack24 = pwfx->wBitsPerSample == 24;
    // Two seconds of sound: room for the completion thread to fall behind.
    d->pRing = std::make_unique<CSpscByteRing>(
        std::max<std::size_t>(65536, 2 * static_cast<std::size_t>(pwfx->nAvgBytesPerSec)));
    {
        std::lock_guard lock(PaMutex());
        if (AcquirePaLocked() != paNoError)
            return ZV_MMSYSERR_NODRIVER;
        CStreamTarget in;
        MMRESULT r = InputLocked(strDevice, *pwfx, in, false);
        if (r == ZV_MMSYSERR_NOERROR) {
            const CQuietAudioLibraries quiet;   // our own result says what went wrong
            r = MapPaError(Pa_OpenStream(&d->pStream, &in.params, nullptr, pwfx->nSamplesPerSec,
                                         paFramesPerBufferUnspecified, paClipOff | paDitherOff,
                                         &PaInput, d.get()));
        }
        if (r == ZV_MMSYSERR_NOERROR)
            Pa_SetStreamFinishedCallback(d->pStream, &PaFinished);
        if (r != ZV_MMSYSERR_NOERROR) {
            d->pStream = nullptr;
            ReleasePaLocked();
            return r;
        }
    }
    d->worker = std::thread(CompletionThread, d);
    d->workerId = d->worker.get_id();
    {
        std::lock_guard lock(RegistryMutex());
        Registry()[d.get()] = d;
    }
    *phwi = d.get();
    if (pfnProc)
        pfnProc(d.get(), ZV_WIM_OPEN, dwInstance, 0, 0);
    return ZV_MMSYSERR_NOERROR;
}

MMRESULT WaveInQueryFormat(const stWaveFormat* pwfx)
{
    return WaveInQueryDeviceFormat(std::string(), pwfx);
}

MMRESULT WaveInQueryDeviceFormat(const std::string& strDevice, const stWaveFormat* pwfx)
{
    if (!pwfx)
        return ZV_MMSYSERR_INVALPARAM;
    if (!FormatValid(*pwfx))
        return ZV_WAVERR_BADFORMAT;
    std::lock_guard lock(PaMutex());
    if (AcquirePaLocked() != paNoError)
        return ZV_MMSYSERR_NODRIVER;
    CStreamTarget in;
    const MMRESULT r = InputLocked(strDevice, *pwfx, in, true);
    ReleasePaLocked();
    return r;
}

MMRESULT WaveInPrepareHeader(HWAVEIN hwi, stWaveHdr* pwh, std::uint32_t cbwh)
{
    const auto d = Lookup(hwi);
    if (!d)
        return ZV_MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = CheckHeader(pwh, cbwh))
        return r;
    if (!pwh->lpData || pwh->dwBufferLength == 0)
        return ZV_MMSYSERR_INVALPARAM;
    std::lock_guard lock(d->m);
    if (pwh->dwFlags & ZV_WHDR_INQUEUE)
        return ZV_WAVERR_STILLPLAYING;
    pwh->dwFlags |= ZV_WHDR_PREPARED;
    return ZV_MMSYSERR_NOERROR;
}

MMRESULT WaveInUnprepareHeader(HWAVEIN hwi, stWaveHdr* pwh, std::uint32_t cbwh)
{
    const auto d = Lookup(hwi);
    if (!d)
        return ZV_MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = CheckHeader(pwh, cbwh))
        return r;
    std::lock_guard lock(d->m);
    if (pwh->dwFlags & ZV_WHDR_INQUEUE)
        return ZV_WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~ZV_WHDR_PREPARED;
    return ZV_MMSYSERR_NOERROR;
}

MMRESULT WaveInAddBuffer(HWAVEIN hwi, stWaveHdr* pwh, std::uint32_t cbwh)
{
    const auto d = Lookup(hwi);
    if (!d)
        return ZV_MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = CheckHeader(pwh, cbwh))
        return r;
    std::lock_guard lock(d->m);
    if (!(pwh->dwFlags & ZV_WHDR_PREPARED))
        return ZV_WAVERR_UNPREPARED;
    if (pwh->dwFlags & ZV_WHDR_INQUEUE)
        return ZV_WAVERR_STILLPLAYING;
    pwh->dwFlags = (pwh->dwFlags & ~ZV_WHDR_DONE) | ZV_WHDR_INQUEUE;
    pwh->dwBytesRecorded = 0;
    pwh->lpNext = nullptr;
    if (d->pTail)
        d->pTail->lpNext = pwh;
    else
        d->pHead = pwh;
    d->pTail = pwh;
    d->cv.notify_all();
    return ZV_MMSYSERR_NOERROR;
}

MMRESULT WaveInStart(HWAVEIN hwi)
{
    const auto d = Lookup(hwi);
    if (!d)
        return ZV_MMSYSERR_INVALHANDLE;
    std::lock_guard control(d->streamMutex);
    {
        std::lock_guard lock(d->m);
        if (d->bRecording)
            return ZV_MMSYSERR_NOERROR;
        if (d->bStreamStuck)
            return ZV_MMSYSERR_ERROR;
    }
    d->bEndedByItself.store(false, std::memory_order_release);
    d->bAccept.store(true, std::memory_order_release);
    // "Not stopped" is no start either: the stream is in a state we did not put
    // it in, and nothing says it records.
    const PaError e = Pa_StartStream(d->pStream);
    if (e != paNoError) {
        d->bAccept.store(false, std::memory_order_release);
        return MapPaError(e) == ZV_MMSYSERR_NOERROR ? ZV_MMSYSERR_ERROR : MapPaError(e);
    }
    std::lock_guard lock(d->m);
    d->bRecording = true;
    d->bStreamRunning = true;
    d->bFlushPartial = false;
    d->bLost = false;
    d->lastData = std::chrono::steady_clock::now();
    d->cv.notify_all();
    return ZV_MMSYSERR_NOERROR;
}

MMRESULT WaveInStop(HWAVEIN hwi)
{
    const auto d = Lookup(hwi);
    if (!d)
        return ZV_MMSYSERR_INVALHANDLE;
    std::lock_guard control(d->streamMutex);
    StopStream(d);
    std::lock_guard lock(d->m);
    if (d->bRecording) {
        d->bRecording = false;
        d->bFlushPartial = true;
        d->cv.notify_all();
    }
    return ZV_MMSYSERR_NOERROR;
}

MMRESULT WaveInReset(HWAVEIN hwi)
{
    const auto d = Lookup(hwi);
    if (!d)
        return ZV_MMSYSERR_INVALHANDLE;
    {
        std::lock_guard control(d->streamMutex);
        StopStream(d);
    }
    std::unique_lock lock(d->m);
    d->bRecording = false;
    d->bFlushPartial = false;
    d->pRing->Discard();
    while (stWaveHdr* h = d->pHead) {
        Unqueue(*d, h);
        d->returned.push_back(h);
    }
    if (std::this_thread::get_id() == d->workerId) {
        // Called from a completion call: give the buffers back from here.
        while (!d->returned.empty()) {
            stWaveHdr* h = d->returned.front();
            d->returned.pop_front();
            lock.unlock();
            Deliver(*d, h);
            lock.lock();
        }
        return ZV_MMSYSERR_NOERROR;
    }
    d->cv.notify_all();
    d->cv.wait(lock, [&] { return d->returned.empty() && !d->bInCallback; });
    return ZV_MMSYSERR_NOERROR;
}

MMRESULT WaveInClose(HWAVEIN hwi)
{
    auto d = Lookup(hwi);
    if (!d)
        return ZV_MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(d->m);
        if (d->pHead)
            return ZV_WAVERR_STILLPLAYING;
    }
    {
        std::lock_guard lock(RegistryMutex());
        if (Registry().erase(hwi) == 0)
            return ZV_MMSYSERR_INVALHANDLE;   // another thread closed it meanwhile
    }
    {
        std::lock_guard control(d->streamMutex);
        StopStream(d);
    }
    {
        std::lock_guard lock(d->m);
        d->bQuit = true;
        d->cv.notify_all();
    }
    if (std::this_thread::get_id() == d->workerId)
        d->worker.detach();   // it ends when the completion call that got here returns
    else
        d->worker.join();
    bool bCloseNow = true;
    {
        std::lock_guard lock(d->m);
        if (d->bStreamStuck) {
            d->bCloseWhenFree = true;
            bCloseNow = false;
        }
    }
    if (bCloseNow)
        CloseStream(*d);
    if (d->pfnProc)
        d->pfnProc(hwi, ZV_WIM_CLOSE, d->dwInstance, 0, 0);
    return ZV_MMSYSERR_NOERROR;
}

int WaveInDeviceCount()
{
    std::lock_guard lock(PaMutex());
    if (AcquirePaLocked() != paNoError)
        return 0;
    int nInputs = 0;
    const int n = Pa_GetDeviceCount();
    for (int i = 0; i < n; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->maxInputChannels > 0)
            ++nInputs;
    }
    ReleasePaLocked();
    return nInputs;
}

std::vector<stWaveInDeviceInfo> WaveInDevices()
{
    std::vector<stWaveInDeviceInfo> list;
    std::lock_guard lock(PaMutex());
    if (AcquirePaLocked() != paNoError)
        return list;
    const PaDeviceIndex def = Pa_GetDefaultInputDevice();
    const int n = Pa_GetDeviceCount();
    for (int i = 0; i < n; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || info->maxInputChannels <= 0)
            continue;
        stWaveInDeviceInfo e;
        e.nIndex = i;
        e.strName = info->name ? info->name : "";
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        e.strHostApi = api && api->name ? api->name : "";
        e.nMaxInputChannels = info->maxInputChannels;
        e.dDefaultSampleRate = info->defaultSampleRate;
        e.bDefault = i == def;
        list.push_back(std::move(e));
    }
    ReleasePaLocked();
    return list;
}

std::uint64_t WaveInDroppedBytes(HWAVEIN hwi)
{
    const auto d = Lookup(hwi);
    return d ? d->nDropped.load(std::memory_order_relaxed) : 0;
}

std::uint64_t WaveInOverflows(HWAVEIN hwi)
{
    const auto d = Lookup(hwi);
    return d ? d->nOverflows.load(std::memory_order_relaxed) : 0;
}

int WaveInLibraryUsers()
{
    std::lock_guard lock(PaMutex());
    return g_nPaRefs;
}

int WaveInStopsInFlight()
{
    return g_nStopsInFlight.load();
}
