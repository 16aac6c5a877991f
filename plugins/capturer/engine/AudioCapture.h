// CAudioCapture: the sound-card capture engine. Two buffers circulate between
// the default input device and one delivery target, which gets each completed
// buffer synchronously on the device's completion thread; the buffer then goes
// straight back to the device.
//
// Threads. OpenDevice, CloseDevice and the destructor run on the controlling
// (user-interface) thread; a delivery target may also call them from within a
// delivery, on the completion thread. The open and started flags are what the
// two threads look at. A delivery and the release of the buffers never overlap:
// CloseDevice waits for a delivery in progress on another thread, and a buffer
// released from within its own delivery is freed once that delivery returns.
#pragma once
#include "WaveIn.h"
#include "ZvTypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// Message code, user value, reserved 0, the completed buffer header.
using PFN_DELIVERY = void (*)(std::uint32_t uMsg, void* pUser, std::uintptr_t dwReserved,
                              stWaveHdr* pHdr);

constexpr std::uint32_t ZV_WM_USER = 1024;   // the message code of every delivery
// The device stopped delivering (failed, removed or stalled): the target gets this
// code once, with the error in the reserved argument and no header. Nothing more
// comes until the device is closed and opened again.
constexpr std::uint32_t ZV_WM_DEVICE_LOST = ZV_WM_USER + 1;

class CAudioCapture {
public:
    CAudioCapture() = default;
    CAudioCapture(const CAudioCapture&) = delete;
    CAudioCapture& operator=(const CAudioCapture&) = delete;
    // Stops recording, closes the device, then waits for a delivery still running.
    virtual ~CAudioCapture();

    // Keeps the target, user value and divisor, then opens the device.
    MMRESULT StartDelivery(PFN_DELIVERY pfnTarget, void* pUser, std::uint32_t nSamplesPerSec,
                           std::uint16_t wBitsPerSample, std::uint16_t nChannels,
                           std::uint32_t nBuffersPerSec);
    // Opens the chosen input with two buffers of a 1/divisor second each and
    // starts recording. The result is the first failure of the open, of either
    // buffer or of the start, else 0. Does nothing (0) while the open flag is
    // set, also after a failed open: CloseDevice must run before the next attempt.
    MMRESULT OpenDevice(std::uint32_t nSamplesPerSec, std::uint16_t wBitsPerSample,
                        std::uint16_t nChannels);
    // The input device the next open uses, by name (empty: the default input).
    void SetDevice(const std::string& strDevice) { m_strDevice = strDevice; }
    const std::string& Device() const { return m_strDevice; }
    // Releases buffers and device; 0 when it was not open, else the close result.
    MMRESULT CloseDevice();

    // Returns once no delivery runs on another thread: one that closed the
    // device from within itself may still be finishing after CloseDevice.
    void WaitForDelivery();

    // The completion procedure registered with the device.
    static void WaveInCallback(HWAVEIN hwi, std::uint32_t uMsg, std::uintptr_t dwInstance,
                               std::uintptr_t dwParam1, std::uintptr_t dwParam2);

    bool IsOpen() const { return m_bOpen.load() != 0; }
    bool IsStarted() const { return m_bStarted.load() != 0; }
    std::uint32_t BufferSize() const { return m_dwBufferSize; }
    const stWaveFormat& Format() const { return m_wfx; }
    HWAVEIN Handle() const { return m_hWaveIn; }
    bool HasBuffer(int nSlot) const { return m_pHdr[nSlot & 1] != nullptr; }

private:
    MMRESULT StartRecording();
    void StopRecording();
    void DeviceLost(MMRESULT nError);
    void ReleaseSlot(int nSlot, bool bOnDeliveryThread);

    stWaveHdr* m_pHdr[2] = {nullptr, nullptr};
    HWAVEIN m_hWaveIn = nullptr;
    std::uint32_t m_dwBufferSize = 0;
    stWaveFormat m_wfx{};
    PFN_DELIVERY m_pfnTarget = nullptr;
    void* m_pUser = nullptr;
    std::uint32_t m_nBuffersPerSec = 10;
    std::string m_strDevice;
    std::atomic<std::uint8_t> m_bOpen{0};
    std::atomic<std::uint8_t> m_bStarted{0};

    // Held across a delivery; CloseDevice takes it once to wait for a delivery
    // running on another thread.
    std::mutex m_delivery;
    // Serialises opening with the teardown of CloseDevice.
    std::mutex m_control;
    std::atomic<std::thread::id> m_deliveryThread{};
    stWaveHdr* m_pInDelivery = nullptr;   // the header of the delivery running now
    stWaveHdr* m_pRetired = nullptr;      // released during its own delivery, freed after it
    std::atomic<std::uint32_t> m_nGeneration{0};   // counts closes
};
