// The capture engine's state rules and buffer handling, on real PortAudio capture.
#include "AudioCapture.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace captest;
using namespace std::chrono_literals;

namespace {

// A delivery target that keeps a copy of what each delivery carried.
struct Target {
    // Guards data, lengths and headers, which Deliver fills on the delivery thread while the test
    // thread reads them through WaitFor, Count and Length.
    std::mutex m;
    std::condition_variable cv;
    // One copy per delivery of the dwBytesRecorded bytes the header carried, in delivery order, so
    // the recording does not depend on the engine's buffer after Deliver returns.
    std::vector<std::vector<char>> data;
    std::vector<std::uint32_t> lengths;
    // The header pointers, kept only to compare identities between deliveries; they are never
    // dereferenced later.
    std::vector<stWaveHdr*> headers;
    // Called before the lock is taken and before the copy. A hook that sleeps or calls back into
    // the engine therefore holds no lock, and the header is still inside its delivery.
    std::function<void(stWaveHdr*)> during;   // runs inside the delivery

    // Has the callback signature StartDelivery takes. pUser is the Target passed with it, and each
    // call is checked to carry ZV_WM_USER and a zero reserved word.
    static void Deliver(std::uint32_t uMsg, void* pUser, std::uintptr_t reserved, stWaveHdr* pHdr)
    {
        auto* self = static_cast<Target*>(pUser);
        EXPECT_EQ(uMsg, ZV_WM_USER);
        EXPECT_EQ(reserved, 0u);
        if (self->during)
            self->during(pHdr);
        std::lock_guard lock(self->m);
        self->data.emplace_back(pHdr->lpData, pHdr->lpData + pHdr->dwBytesRecorded);
        self->lengths.push_back(pHdr->dwBufferLength);
        self->headers.push_back(pHdr);
        // Wakes any WaitFor, whose predicate counts data, so the push must come first.
        self->cv.notify_all();
    }
    bool WaitFor(std::size_t n)
    {
        std::unique_lock lock(m);
        // False if fewer than n deliveries came within 10 seconds, so a stalled device fails the
        // test instead of hanging it.
        return cv.wait_for(lock, 10s, [&] { return data.size() >= n; });
    }
    std::size_t Count()
    {
        std::lock_guard lock(m);
        return data.size();
    }
    std::uint32_t Length(std::size_t i)
    {
        std::lock_guard lock(m);
        // at() throws for an index not yet delivered instead of reading past the end.
        return lengths.at(i);
    }
};

class AudioCaptureFile : public ::testing::Test {
protected:
    // Writes dSeconds of noise in the given format and points the test device at it. For example,
    // 44100 Hz, 16 bits, 2 channels and 1.2 s give 52920 frames of 4 bytes, 211680 bytes in all.
    // That is twelve 17640-byte buffers.
    void Define(int nRate, int nBits, int nChannels, double dSeconds = 1.2)
    {
        const std::size_t n = static_cast<std::size_t>(dSeconds * nRate) * nChannels * nBits / 8;
        // The seed mixes rate, bits and channels, so each format reads different noise.
        m_source = NoiseBytes(n, static_cast<std::uint32_t>(nRate * 3 + nBits + nChannels));
        DefineFileDevice(m_dir, WriteRaw(m_dir + "/source.raw", m_source), nRate, nBits, nChannels);
    }
    // A fresh temp directory per fixture keeps one test's device definition away from the next.
    std::string m_dir = MakeTempDir();
    std::vector<char> m_source;
};

} // namespace

TEST_F(AudioCaptureFile, BufferSizeIsTheIntegerDivisionOfTheByteRate)
{
    // Each nSize is nRate × nChannels × nBits / 8, divided by the 10 passed to StartDelivery and
    // truncated. For example, 11025 × 1 byte gives 1102, and 11025 × 2 bytes = 22050 gives 2205,
    // which is not a whole number of 2-byte frames.
    struct Case {
        std::uint32_t nRate;
        std::uint16_t nBits, nChannels;
        std::uint32_t nSize;
    } cases[] = {
        {192000, 16, 2, 76800}, {44100, 16, 2, 17640}, {8000, 16, 2, 3200},
        {11025, 16, 1, 2205},   // 1102.5 sample frames: not trimmed to whole frames
        {11025, 8, 1, 1102},    // 1102.5 bytes truncated
        {6000, 8, 2, 1200},
        // The rest of the capturer's rate list, two channels of 16 bits.
        {96000, 16, 2, 38400}, {88200, 16, 2, 35280}, {64000, 16, 2, 25600},
        {48000, 16, 2, 19200}, {32000, 16, 2, 12800}, {22050, 16, 2, 8820},
        {16000, 16, 2, 6400},
    };
    for (const Case& c : cases) {
        // 0.3 s of source is enough, since each case waits for one delivery only.
        Define(static_cast<int>(c.nRate), c.nBits, c.nChannels, 0.3);
        CAudioCapture engine;
        Target t;
        // The final 10 is the divisor of the byte rate, so each buffer holds a tenth of a second;
        // 0 is success.
        ASSERT_EQ(engine.StartDelivery(&Target::Deliver, &t, c.nRate, c.nBits, c.nChannels, 10), 0u)
            << c.nRate;
        EXPECT_EQ(engine.BufferSize(), c.nSize) << c.nRate;
        const stWaveFormat& f = engine.Format();
        EXPECT_EQ(Val(f.wFormatTag), ZV_WAVE_FORMAT_PCM);
        EXPECT_EQ(Val(f.nBlockAlign), c.nChannels * c.nBits / 8);
        // The average byte rate is the block size times the rate, e.g. 4 × 44100 = 176400.
        EXPECT_EQ(Val(f.nAvgBytesPerSec), f.nBlockAlign * c.nRate);
        EXPECT_EQ(Val(f.cbSize), 0);
        EXPECT_TRUE(engine.IsOpen());
        EXPECT_TRUE(engine.IsStarted());
        // Both buffer slots exist once delivery has started.
        EXPECT_TRUE(engine.HasBuffer(0) && engine.HasBuffer(1));
        ASSERT_TRUE(t.WaitFor(1));
        // The delivered header's length matches BufferSize.
        EXPECT_EQ(t.Length(0), c.nSize);
        // One close clears the open and started flags, both buffers and the handle.
        EXPECT_EQ(engine.CloseDevice(), 0u);
        EXPECT_FALSE(engine.IsOpen());
        EXPECT_FALSE(engine.IsStarted());
        EXPECT_FALSE(engine.HasBuffer(0) || engine.HasBuffer(1));
        EXPECT_EQ(engine.Handle(), nullptr);
    }
}

TEST_F(AudioCaptureFile, DeliversTheSourceBufferAfterBufferThroughBothSlots)
{
    Define(44100, 16, 2);
    CAudioCapture engine;
    Target t;
    ASSERT_EQ(engine.StartDelivery(&Target::Deliver, &t, 44100, 16, 2, 10), 0u);
    // Ten deliveries of 17640 bytes use 176400 of the 211680 source bytes, so the file does not
    // run out first.
    ASSERT_TRUE(t.WaitFor(10));
    engine.CloseDevice();
    std::vector<char> got;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(t.lengths[i], 17640u);
        ASSERT_EQ(t.data[i].size(), 17640u);
        got.insert(got.end(), t.data[i].begin(), t.data[i].end());
    }
    // Joined in delivery order, the buffers must equal the start of the source byte for byte:
    // nothing lost, repeated or reordered.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), m_source.begin()));
    // Two buffers circulate: the same two headers take turns.
    EXPECT_NE(t.headers[0], t.headers[1]);
    EXPECT_EQ(t.headers[0], t.headers[2]);
    EXPECT_EQ(t.headers[1], t.headers[3]);
}

TEST_F(AudioCaptureFile, SecondOpenWithoutCloseOpensNothing)
{
    Define(44100, 16, 2, 0.3);
    CAudioCapture engine;
    ASSERT_EQ(engine.OpenDevice(44100, 16, 2), 0u);
    HWAVEIN h = engine.Handle();
    ASSERT_NE(h, nullptr);
    // A second open while open answers 0 but changes nothing: the handle and the 44100 Hz format
    // stay.
    EXPECT_EQ(engine.OpenDevice(8000, 8, 1), 0u);
    EXPECT_EQ(engine.Handle(), h);
    EXPECT_EQ(Val(engine.Format().nSamplesPerSec), 44100u);
    EXPECT_EQ(engine.CloseDevice(), 0u);
    // Closed: a close makes no device call and answers 0.
    EXPECT_EQ(engine.CloseDevice(), 0u);
}

TEST_F(AudioCaptureFile, FailedOpenKeepsTheOpenFlagUntilClosed)
{
    DefineNoDevice(m_dir);
    CAudioCapture engine;
    Target t;
    // With no device defined, StartDelivery returns the device's error code.
    EXPECT_EQ(engine.StartDelivery(&Target::Deliver, &t, 44100, 16, 2, 10), ZV_MMSYSERR_BADDEVICEID);
    // The open flag is up although the device refused, and no buffers were made.
    EXPECT_TRUE(engine.IsOpen());
    EXPECT_FALSE(engine.IsStarted());
    EXPECT_FALSE(engine.HasBuffer(0) || engine.HasBuffer(1));
    // A device appears, but the open flag is still up: the second open tries nothing.
    Define(44100, 16, 2);
    EXPECT_EQ(engine.OpenDevice(44100, 16, 2), 0u);
    // The handle stays null because this open made no device call.
    EXPECT_EQ(engine.Handle(), nullptr);
    // The close of the never-opened device reports the device's error.
    EXPECT_EQ(engine.CloseDevice(), ZV_MMSYSERR_INVALHANDLE);
    // The close drops the flag even though it reported an error.
    EXPECT_FALSE(engine.IsOpen());
    // Now the open tries again, and sound flows.
    EXPECT_EQ(engine.OpenDevice(44100, 16, 2), 0u);
    EXPECT_NE(engine.Handle(), nullptr);
    // Deliveries reach t again, so the delivery target given to the failed StartDelivery is still
    // in use after the close and the plain OpenDevice.
    ASSERT_TRUE(t.WaitFor(2));
    EXPECT_EQ(engine.CloseDevice(), 0u);
}

TEST_F(AudioCaptureFile, RefusedFormatIsTheDevicesErrorCode)
{
    Define(44100, 16, 2, 0.3);
    CAudioCapture engine;
    // The device refuses 32-bit samples with its own code, and the open flag is left up as after
    // any failed open.
    EXPECT_EQ(engine.OpenDevice(44100, 32, 2), ZV_WAVERR_BADFORMAT);
    EXPECT_TRUE(engine.IsOpen());
    EXPECT_FALSE(engine.IsStarted());
    // Closing after the refused open reports nonzero, like the close at the no-device case.
    EXPECT_NE(engine.CloseDevice(), 0u);
    // A divisor of 0 would divide by zero: refused, and nothing is opened.
    EXPECT_EQ(engine.StartDelivery(nullptr, nullptr, 44100, 16, 2, 0), ZV_MMSYSERR_INVALPARAM);
    // The zero divisor is checked before any device call, so no handle appears.
    EXPECT_EQ(engine.Handle(), nullptr);
    engine.CloseDevice();
}

TEST_F(AudioCaptureFile, CompletionAfterTheOpenFlagIsClearedIsDropped)
{
    Define(44100, 16, 2, 0.3);
    CAudioCapture engine;
    Target t;
    ASSERT_EQ(engine.StartDelivery(&Target::Deliver, &t, 44100, 16, 2, 10), 0u);
    ASSERT_TRUE(t.WaitFor(1));
    engine.CloseDevice();
    const std::size_t n = t.Count();
    // A late completion of a buffer: neither delivered nor queued again.
    std::vector<char> data(64);
    stWaveHdr late{};
    late.lpData = data.data();
    late.dwBufferLength = 64;
    // Calls the static callback as the device would: the engine's address as the instance word and
    // the fake header as the parameter. With the open flag cleared, it must neither deliver nor
    // queue the header again.
    CAudioCapture::WaveInCallback(nullptr, ZV_WIM_DATA, reinterpret_cast<std::uintptr_t>(&engine),
                                  reinterpret_cast<std::uintptr_t>(&late), 0);
    EXPECT_EQ(t.Count(), n);
    // dwFlags unchanged at 0 shows the header was not handed back to the device.
    EXPECT_EQ(late.dwFlags, 0u);
    // Open and close notifications are never delivered.
    ASSERT_EQ(engine.OpenDevice(44100, 16, 2), 0u);
    // An open notification carrying a header pointer must not count as a delivery.
    CAudioCapture::WaveInCallback(engine.Handle(), ZV_WIM_OPEN,
                                  reinterpret_cast<std::uintptr_t>(&engine),
                                  reinterpret_cast<std::uintptr_t>(&late), 0);
    engine.CloseDevice();
    std::this_thread::sleep_for(50ms);
    // Counts 50 ms after the close and again 100 ms later; the two must match.
    const std::size_t nAfter = t.Count();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(t.Count(), nAfter) << "no delivery after CloseDevice returned";
}

TEST_F(AudioCaptureFile, CloseWaitsForTheDeliveryInProgress)
{
    Define(44100, 16, 2);
    CAudioCapture engine;
    Target t;
    std::atomic<int> nEntered{0};
    std::atomic<bool> bLeft{false};
    std::atomic<long> nSum{0};
    // nEntered++ yields 1 only on the second delivery. That one sleeps 200 ms so the main thread's
    // CloseDevice begins while it runs, then reads the buffer.
    t.during = [&](stWaveHdr* pHdr) {
        if (nEntered++ != 1)
            return;
        std::this_thread::sleep_for(200ms);
        // Reads the whole buffer after the close has begun: the buffer must still exist.
        long sum = 0;
        for (std::uint32_t i = 0; i < pHdr->dwBytesRecorded; ++i)
            sum += static_cast<unsigned char>(pHdr->lpData[i]);
        nSum = sum;
        bLeft = true;
    };
    ASSERT_EQ(engine.StartDelivery(&Target::Deliver, &t, 44100, 16, 2, 10), 0u);
    // Spins until the second delivery is inside the hook, so the close below overlaps it.
    while (nEntered < 2)
        std::this_thread::sleep_for(1ms);
    engine.CloseDevice();
    // bLeft is set last in the hook, so it is true only if CloseDevice waited for that delivery to
    // return.
    EXPECT_TRUE(bLeft) << "CloseDevice returned while the delivery was still running";
    // A positive sum shows the hook read real noise bytes from the buffer after the close began.
    EXPECT_GT(nSum.load(), 0);
}

TEST_F(AudioCaptureFile, CloseAndReopenFromWithinADelivery)
{
    Define(44100, 16, 2);
    CAudioCapture engine;
    Target t;
    std::atomic<int> n{0};
    std::atomic<bool> bReadAfterClose{false};
    // n counts deliveries. The second closes the engine from inside its own delivery, and the
    // third, after the main thread reopens, closes it again.
    t.during = [&](stWaveHdr* pHdr) {
        const int i = n++;
        if (i == 1) {
            // This CloseDevice runs inside the very delivery a close waits for; the test needs it
            // to return, which bReadAfterClose confirms.
            engine.CloseDevice();
            // The header being delivered stays valid until this delivery returns.
            volatile char c = pHdr->lpData[pHdr->dwBufferLength - 1];
            (void)c;
            bReadAfterClose = true;
        } else if (i == 2) {
            engine.CloseDevice();
        }
    };
    ASSERT_EQ(engine.StartDelivery(&Target::Deliver, &t, 44100, 16, 2, 10), 0u);
    // Deliver records a delivery only after the hook returns, so two recorded means the closing
    // hook has finished.
    ASSERT_TRUE(t.WaitFor(2));
    EXPECT_TRUE(bReadAfterClose);
    EXPECT_FALSE(engine.IsOpen());
    // The main thread opens it again: deliveries resume (and the next one closes it).
    ASSERT_EQ(engine.OpenDevice(44100, 16, 2), 0u);
    ASSERT_TRUE(t.WaitFor(3));
    // Waits up to about a second for the third delivery's close to drop the open flag.
    for (int i = 0; i < 500 && engine.IsOpen(); ++i)
        std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(engine.IsOpen());
}

TEST_F(AudioCaptureFile, DestructionWhileRecording)
{
    Define(44100, 16, 2);
    Target t;
    {
        // Declared after t, so the engine is destroyed while t still exists and deliveries can
        // still reach it.
        CAudioCapture engine;
        ASSERT_EQ(engine.StartDelivery(&Target::Deliver, &t, 44100, 16, 2, 10), 0u);
        ASSERT_TRUE(t.WaitFor(1));
    }
    // Once the destructor has returned, no delivery follows in the next 50 ms.
    const std::size_t n = t.Count();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(t.Count(), n);
}
