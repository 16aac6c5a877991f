// Wave input over PortAudio: the default input device with buffers that the
// caller prepares, queues and gets back filled, one completion call per buffer.
//
// Threads. The PortAudio callback only copies samples into a lock-free ring.
// Each open device has a completion thread of its own that moves the ring's bytes
// into the queued buffers, in queue order, and calls the completion procedure
// with ZV_WIM_DATA for every buffer it completes (the "device's completion
// thread"). The procedure may call WaveInAddBuffer, WaveInStop, WaveInReset and
// WaveInClose on its own device from there. Every other function may run on any
// thread; the caller keeps one thread driving a device at a time.
//
// Results are 0 on success and an error code otherwise, never an exception.
#pragma once
#include "ZvTypes.h"

#include <cstdint>
#include <string>
#include <vector>

using MMRESULT = std::uint32_t;
using HWAVEIN = struct ZvWaveInDevice*;

constexpr MMRESULT ZV_MMSYSERR_NOERROR = 0;
constexpr MMRESULT ZV_MMSYSERR_ERROR = 1;
constexpr MMRESULT ZV_MMSYSERR_BADDEVICEID = 2;   // no input device
constexpr MMRESULT ZV_MMSYSERR_ALLOCATED = 4;     // the device is busy
constexpr MMRESULT ZV_MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT ZV_MMSYSERR_NODRIVER = 6;      // the audio library did not start
constexpr MMRESULT ZV_MMSYSERR_NOMEM = 7;
constexpr MMRESULT ZV_MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT ZV_WAVERR_BADFORMAT = 32;      // the device refuses the format
constexpr MMRESULT ZV_WAVERR_STILLPLAYING = 33;   // the buffer is still queued
constexpr MMRESULT ZV_WAVERR_UNPREPARED = 34;
constexpr MMRESULT ZV_WAVERR_DEVICELOST = 35;     // the device stopped delivering

// Messages to the completion procedure.
constexpr std::uint32_t ZV_WIM_OPEN = 0x3BE;    // from WaveInOpen, on its caller's thread
constexpr std::uint32_t ZV_WIM_CLOSE = 0x3BF;   // from WaveInClose, on its caller's thread
constexpr std::uint32_t ZV_WIM_DATA = 0x3C0;    // a buffer is done; param1 is its header
// The recording device stopped delivering: the stream ended by itself (the
// device failed or went away) or no input arrived for seconds (stalled). Sent
// once per start, on the completion thread; param1 is ZV_WAVERR_DEVICELOST.
// Queued buffers stay queued until the client stops, resets or closes.
constexpr std::uint32_t ZV_WIM_ERROR = 0x3C1;

// Completion procedure: device, message, instance value, param1, param2 (0).
using PFN_WAVEINPROC = void (*)(HWAVEIN hwi, std::uint32_t uMsg, std::uintptr_t dwInstance,
                                std::uintptr_t dwParam1, std::uintptr_t dwParam2);

// Opens the default input device with an integer PCM format: 8-bit unsigned,
// 16-bit signed or 24-bit signed packed in three bytes (see PcmSample.h), 1 or 2
// channels, nBlockAlign and nAvgBytesPerSec consistent with them. A format the
// device does not take is ZV_WAVERR_BADFORMAT; no input device at all is
// ZV_MMSYSERR_BADDEVICEID. The device is not recording yet.
MMRESULT WaveInOpen(HWAVEIN* phwi, const stWaveFormat* pwfx, PFN_WAVEINPROC pfnProc,
                    std::uintptr_t dwInstance);
// The same with the input device named as in AudioInputDevices (empty: the
// default); a name no device has is ZV_MMSYSERR_BADDEVICEID.
MMRESULT WaveInOpenDevice(HWAVEIN* phwi, const std::string& strDevice, const stWaveFormat* pwfx,
                          PFN_WAVEINPROC pfnProc, std::uintptr_t dwInstance);
// Whether WaveInOpen would accept the format now, without opening anything for long.
MMRESULT WaveInQueryFormat(const stWaveFormat* pwfx);
MMRESULT WaveInQueryDeviceFormat(const std::string& strDevice, const stWaveFormat* pwfx);

// Header operations; cbwh is sizeof(stWaveHdr). A buffer is prepared once, then
// queued any number of times; it belongs to the device from WaveInAddBuffer until
// it comes back through ZV_WIM_DATA with ZV_WHDR_DONE set.
MMRESULT WaveInPrepareHeader(HWAVEIN hwi, stWaveHdr* pwh, std::uint32_t cbwh);
MMRESULT WaveInUnprepareHeader(HWAVEIN hwi, stWaveHdr* pwh, std::uint32_t cbwh);
MMRESULT WaveInAddBuffer(HWAVEIN hwi, stWaveHdr* pwh, std::uint32_t cbwh);

// Starts recording into the queued buffers.
MMRESULT WaveInStart(HWAVEIN hwi);
// Stops recording; the buffer being filled comes back with what it holds, the
// empty ones stay queued.
MMRESULT WaveInStop(HWAVEIN hwi);
// Stops recording and gives every queued buffer back as done. When it returns,
// the completion calls for those buffers have returned too.
MMRESULT WaveInReset(HWAVEIN hwi);
// Closes the device; ZV_WAVERR_STILLPLAYING while buffers are queued. When it
// returns, no completion call is running or will run (unless it is called from
// the completion procedure itself, which then finishes normally).
MMRESULT WaveInClose(HWAVEIN hwi);

// Number of input devices the audio library sees (input channels above 0).
int WaveInDeviceCount();

struct stWaveInDeviceInfo {
    int nIndex = 0;
    std::string strName;
    std::string strHostApi;
    int nMaxInputChannels = 0;
    double dDefaultSampleRate = 0.0;
    bool bDefault = false;
};
// The input devices, in the library's order; empty when there are none.
std::vector<stWaveInDeviceInfo> WaveInDevices();

// Diagnostics of an open device: bytes the audio callback had to drop because
// the ring was full (nobody queued buffers fast enough). 0 for a bad handle.
std::uint64_t WaveInDroppedBytes(HWAVEIN hwi);
// Audio callbacks in which the audio library reported lost input (overflow).
std::uint64_t WaveInOverflows(HWAVEIN hwi);
// Diagnostics: how many users hold the audio library started (open devices and
// streams whose timed-out stop has not returned yet), and how many stops of a
// stream are still running on their helper threads.
int WaveInLibraryUsers();
int WaveInStopsInFlight();
