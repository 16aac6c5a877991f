// The wave-input layer against real PortAudio capture from test-defined ALSA devices.
#include "SpscByteRing.h"
#include "TestDevice.h"
#include "AudioDevices.h"
#include "WaveIn.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

using namespace captest;
using namespace std::chrono_literals;

namespace {

// Builds a PCM format whose derived fields agree with rate, bits and channels. For example, 44100
// Hz, 16 bits, stereo gives a 4-byte block and 176400 bytes per second.
stWaveFormat Pcm(std::uint32_t nRate, std::uint16_t nBits, std::uint16_t nChannels)
{
    stWaveFormat f;
    f.wFormatTag = ZV_WAVE_FORMAT_PCM;
    f.nChannels = nChannels;
    f.nSamplesPerSec = nRate;
    f.wBitsPerSample = nBits;
    f.nBlockAlign = static_cast<std::uint16_t>(nChannels * nBits / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * nRate;
    return f;
}

// Collects completed buffers; the test queues and owns them.
struct Collector {
    std::mutex m;
    std::condition_variable cv;
    std::vector<stWaveHdr*> done;
    std::vector<std::uint32_t> messages;

    // Completion procedure. inst is the Collector address given to the open, and for ZV_WIM_DATA
    // p1 is the finished header. Every message is logged in order under the mutex, because the
    // test reads done and messages on its own thread while this may be called from another.
    static void Proc(HWAVEIN, std::uint32_t uMsg, std::uintptr_t inst, std::uintptr_t p1, std::uintptr_t)
    {
        auto* self = reinterpret_cast<Collector*>(inst);
        std::lock_guard lock(self->m);
        self->messages.push_back(uMsg);
        if (uMsg == ZV_WIM_DATA)
            self->done.push_back(reinterpret_cast<stWaveHdr*>(p1));
        self->cv.notify_all();
    }
    bool WaitFor(std::size_t n, std::chrono::milliseconds timeout = 5000ms)
    {
        std::unique_lock lock(m);
        // Returns true once n buffers have come back, and false after the timeout, so a test fails
        // instead of hanging.
        return cv.wait_for(lock, timeout, [&] { return done.size() >= n; });
    }
};

// A buffer and its header. lpData points into data, which is never resized, so it stays valid as
// long as the Buffer lives. The library keeps the header's address, so a Buffer must not move
// while it is queued.
struct Buffer {
    std::vector<char> data;
    stWaveHdr hdr{};
    explicit Buffer(std::size_t n) : data(n)
    {
        hdr.lpData = data.data();
        hdr.dwBufferLength = static_cast<std::uint32_t>(n);
    }
};

} // namespace

TEST(SpscByteRing, WrapsAroundAndRefusesWhatDoesNotFit)
{
    CSpscByteRing ring(16);
    ASSERT_EQ(ring.Capacity(), 16u);
    char in[16], out[16];
    std::iota(in, in + 16, 1);
    // Move the positions so that the next block straddles the end of the storage.
    ASSERT_TRUE(ring.Write(in, 12));
    ASSERT_EQ(ring.Read(out, 12), 12u);
    ASSERT_TRUE(ring.Write(in, 10));
    EXPECT_FALSE(ring.Write(in, 7)) << "all or nothing: 7 bytes do not fit into 6";
    EXPECT_EQ(ring.Readable(), 10u);
    // Asking for 16 bytes returns only the 10 that are readable, in the order they were written.
    ASSERT_EQ(ring.Read(out, 16), 10u);
    EXPECT_EQ(std::vector<char>(out, out + 10), std::vector<char>(in, in + 10));
    // Discard drops the bytes not yet read.
    ring.Write(in, 5);
    ring.Discard();
    EXPECT_EQ(ring.Readable(), 0u);
}

TEST(SpscByteRing, OneWriterOneReaderKeepTheSequence)
{
    CSpscByteRing ring(256);   // wraps around hundreds of times
    constexpr std::uint32_t kCount = 30000;
    // Writes seven consecutive counters per 28-byte block and retries a full ring until the whole
    // block fits.
    std::thread writer([&] {
        std::uint32_t n = 0;
        while (n < kCount) {
            std::uint32_t block[7];
            for (auto& v : block)
                v = n++;
            while (!ring.Write(block, sizeof block))
                std::this_thread::yield();
        }
    });
    std::uint32_t expect = 0;
    // The writer stops only after a whole block. 30000 values are 4285 blocks plus 5, so it writes
    // 4286 blocks, or 30002 values.
    constexpr std::uint32_t kTotal = (kCount + 6) / 7 * 7;   // the writer ends on a whole block
    unsigned char carry[4];
    std::size_t nCarry = 0;
    while (expect < kTotal) {
        unsigned char buf[103];   // not a multiple of 4: values straddle reads
        const std::size_t got = ring.Read(buf, sizeof buf);
        if (got == 0)
            std::this_thread::yield();
        // The carry rebuilds each 4-byte value across reads that split it. memcpy reads it in the
        // same byte order the writer used.
        for (std::size_t i = 0; i < got; ++i) {
            carry[nCarry++] = buf[i];
            if (nCarry == 4) {
                std::uint32_t v;
                std::memcpy(&v, carry, 4);
                // Each value must be exactly the next counter, so a lost, doubled or reordered
                // byte fails here.
                ASSERT_EQ(v, expect);
                ++expect;
                nCarry = 0;
            }
        }
    }
    writer.join();
}

TEST(WaveIn, RefusesFormatsItCannotRecord)
{
    // Checked before any device is asked, so no device is needed.
    struct Case {
        const char* what;
        stWaveFormat f;
    };
    std::vector<Case> cases;
    // Each case starts from a valid 44100 Hz, 16-bit stereo format and changes one thing.
    auto add = [&](const char* what, auto change) {
        stWaveFormat f = Pcm(44100, 16, 2);
        change(f);
        cases.push_back({what, f});
    };
    add("format tag", [](stWaveFormat& f) { f.wFormatTag = 3; });
    add("three channels", [](stWaveFormat& f) { f = Pcm(44100, 16, 3); });
    add("no channel", [](stWaveFormat& f) { f.nChannels = 0; });
    add("32 bits", [](stWaveFormat& f) { f = Pcm(44100, 32, 2); });
    add("12 bits", [](stWaveFormat& f) { f = Pcm(44100, 12, 2); });
    // 24-bit samples come packed in three bytes, never in a 32-bit container.
    add("24 bits in four bytes", [](stWaveFormat& f) {
        f = Pcm(44100, 24, 2);
        f.nBlockAlign = 8;
        f.nAvgBytesPerSec = 8 * 44100;
    });
    add("rate 0", [](stWaveFormat& f) { f = Pcm(0, 16, 2); });
    // A 2-byte block disagrees with the 4 bytes of a 16-bit stereo frame.
    add("block align", [](stWaveFormat& f) { f.nBlockAlign = 2; });
    add("bytes per second", [](stWaveFormat& f) { f.nAvgBytesPerSec += 1; });
    for (const Case& c : cases) {
        // The handle starts non-null so the next check shows that a failed open clears it.
        HWAVEIN h = reinterpret_cast<HWAVEIN>(1);
        EXPECT_EQ(WaveInOpen(&h, &c.f, nullptr, 0), ZV_WAVERR_BADFORMAT) << c.what;
        EXPECT_EQ(h, nullptr) << c.what;
        EXPECT_EQ(WaveInQueryFormat(&c.f), ZV_WAVERR_BADFORMAT) << c.what;
    }
}

TEST(WaveIn, BadHandlesAndArgumentsFailWithoutEffect)
{
    stWaveHdr hdr{};
    char data[8];
    hdr.lpData = data;
    hdr.dwBufferLength = 8;
    // Tries a null handle and the address of a header, which is not an open handle.
    for (HWAVEIN h : {static_cast<HWAVEIN>(nullptr), reinterpret_cast<HWAVEIN>(&hdr)}) {
        EXPECT_EQ(WaveInPrepareHeader(h, &hdr, sizeof hdr), ZV_MMSYSERR_INVALHANDLE);
        EXPECT_EQ(WaveInAddBuffer(h, &hdr, sizeof hdr), ZV_MMSYSERR_INVALHANDLE);
        EXPECT_EQ(WaveInUnprepareHeader(h, &hdr, sizeof hdr), ZV_MMSYSERR_INVALHANDLE);
        EXPECT_EQ(WaveInStart(h), ZV_MMSYSERR_INVALHANDLE);
        EXPECT_EQ(WaveInStop(h), ZV_MMSYSERR_INVALHANDLE);
        EXPECT_EQ(WaveInReset(h), ZV_MMSYSERR_INVALHANDLE);
        EXPECT_EQ(WaveInClose(h), ZV_MMSYSERR_INVALHANDLE);
    }
    // None of the calls touched the header, so its flags are still zero.
    EXPECT_EQ(hdr.dwFlags, 0u);
    EXPECT_EQ(WaveInOpen(nullptr, nullptr, nullptr, 0), ZV_MMSYSERR_INVALPARAM);
}

TEST(WaveIn, NoDeviceAtAll)
{
    const std::string dir = MakeTempDir();
    DefineNoDevice(dir);
    // With ALSA pointed at a missing card, the count and the list must both show no input.
    EXPECT_EQ(WaveInDeviceCount(), 0);
    EXPECT_TRUE(WaveInDevices().empty());
    const stWaveFormat f = Pcm(44100, 16, 2);
    HWAVEIN h = nullptr;
    EXPECT_EQ(WaveInOpen(&h, &f, nullptr, 0), ZV_MMSYSERR_BADDEVICEID);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(WaveInQueryFormat(&f), ZV_MMSYSERR_BADDEVICEID);
}

class WaveInFile : public ::testing::Test {
protected:
    void Define(int nRate, int nBits, int nChannels, double dSeconds)
    {
        // The duration in whole frames, then in bytes. For example, 8000 Hz, 16-bit stereo for one
        // second is 8000 frames of 4 bytes, or 32000 bytes. The seed mixes in the format so each
        // format gets its own noise.
        const std::size_t n = static_cast<std::size_t>(dSeconds * nRate) * nChannels * nBits / 8;
        m_source = NoiseBytes(n, static_cast<std::uint32_t>(nRate + nBits + nChannels));
        DefineFileDevice(m_dir, WriteRaw(m_dir + "/source.raw", m_source), nRate, nBits, nChannels);
    }
    // Each test gets a fresh folder when the fixture is constructed.
    std::string m_dir = MakeTempDir();
    std::vector<char> m_source;
};

TEST_F(WaveInFile, ListsTheOneDeviceAsDefault)
{
    Define(44100, 16, 2, 0.1);
    EXPECT_EQ(WaveInDeviceCount(), 1);
    const auto list = WaveInDevices();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].bDefault);
    EXPECT_EQ(list[0].strName, "default");
}

TEST_F(WaveInFile, BuffersComeBackInQueueOrderHoldingTheSource)
{
    Define(8000, 16, 2, 1.0);
    const stWaveFormat f = Pcm(8000, 16, 2);
    Collector c;
    HWAVEIN h = nullptr;
    ASSERT_EQ(WaveInOpen(&h, &f, &Collector::Proc, reinterpret_cast<std::uintptr_t>(&c)), 0u);
    // Sizes not a multiple of the block: the bytes still run on without a gap.
    Buffer b[3] = {Buffer(3001), Buffer(3200), Buffer(1799)};
    // 3001 + 3200 + 1799 = 8000 bytes, a quarter second. 3001 is not a multiple of the 4-byte
    // frame, so one frame is split between the first two buffers.
    for (Buffer& x : b) {
        ASSERT_EQ(WaveInPrepareHeader(h, &x.hdr, sizeof x.hdr), 0u);
        ASSERT_EQ(WaveInAddBuffer(h, &x.hdr, sizeof x.hdr), 0u);
        EXPECT_EQ(x.hdr.dwFlags, ZV_WHDR_PREPARED | ZV_WHDR_INQUEUE);
    }
    // A queued buffer can neither be added again nor unprepared, and a handle with queued buffers
    // cannot be closed.
    EXPECT_EQ(WaveInAddBuffer(h, &b[0].hdr, sizeof b[0].hdr), ZV_WAVERR_STILLPLAYING);
    EXPECT_EQ(WaveInUnprepareHeader(h, &b[0].hdr, sizeof b[0].hdr), ZV_WAVERR_STILLPLAYING);
    EXPECT_EQ(WaveInClose(h), ZV_WAVERR_STILLPLAYING);
    ASSERT_EQ(WaveInStart(h), 0u);
    // Nothing is recorded until WaveInStart. The three buffers must then come back in the order
    // they were queued.
    ASSERT_TRUE(c.WaitFor(3));
    std::vector<char> got;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(c.done[i], &b[i].hdr);
        EXPECT_EQ(b[i].hdr.dwFlags, ZV_WHDR_PREPARED | ZV_WHDR_DONE);
        // Each buffer is filled whole before the next one is begun.
        EXPECT_EQ(b[i].hdr.dwBytesRecorded, b[i].hdr.dwBufferLength);
        got.insert(got.end(), b[i].data.begin(), b[i].data.end());
    }
    // Joined together, the buffers equal the source from its first byte, with no gap at the split
    // frame.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), m_source.begin()));
    EXPECT_EQ(WaveInReset(h), 0u);
    for (Buffer& x : b)
        EXPECT_EQ(WaveInUnprepareHeader(h, &x.hdr, sizeof x.hdr), 0u);
    EXPECT_EQ(WaveInClose(h), 0u);
    // The log must open with ZV_WIM_OPEN and end with ZV_WIM_CLOSE.
    EXPECT_EQ(c.messages.front(), ZV_WIM_OPEN);
    EXPECT_EQ(c.messages.back(), ZV_WIM_CLOSE);
}

TEST_F(WaveInFile, UnpreparedBufferIsRefused)
{
    Define(8000, 8, 1, 0.1);
    const stWaveFormat f = Pcm(8000, 8, 1);
    HWAVEIN h = nullptr;
    ASSERT_EQ(WaveInOpen(&h, &f, nullptr, 0), 0u);
    Buffer b(100);
    // A buffer must be prepared before it is added. Prepare refuses a header size other than
    // sizeof(stWaveHdr) and a zero-length buffer.
    EXPECT_EQ(WaveInAddBuffer(h, &b.hdr, sizeof b.hdr), ZV_WAVERR_UNPREPARED);
    EXPECT_EQ(WaveInPrepareHeader(h, &b.hdr, 32), ZV_MMSYSERR_INVALPARAM) << "wrong header size";
    Buffer empty(0);
    EXPECT_EQ(WaveInPrepareHeader(h, &empty.hdr, sizeof empty.hdr), ZV_MMSYSERR_INVALPARAM);
    EXPECT_EQ(WaveInClose(h), 0u);
}

TEST_F(WaveInFile, ResetGivesEveryQueuedBufferBackBeforeItReturns)
{
    Define(8000, 16, 1, 0.5);
    const stWaveFormat f = Pcm(8000, 16, 1);
    Collector c;
    HWAVEIN h = nullptr;
    ASSERT_EQ(WaveInOpen(&h, &f, &Collector::Proc, reinterpret_cast<std::uintptr_t>(&c)), 0u);
    Buffer b[2] = {Buffer(1000), Buffer(1000)};
    for (Buffer& x : b) {
        WaveInPrepareHeader(h, &x.hdr, sizeof x.hdr);
        WaveInAddBuffer(h, &x.hdr, sizeof x.hdr);
    }
    // Not started: nothing is recorded, the reset returns both as done and empty.
    ASSERT_EQ(WaveInReset(h), 0u);
    {
        // done is read under the collector's mutex because Proc writes it.
        std::lock_guard lock(c.m);
        ASSERT_EQ(c.done.size(), 2u);
    }
    for (Buffer& x : b) {
        // Each buffer is done and out of the queue, and holds no bytes.
        EXPECT_EQ(x.hdr.dwFlags & (ZV_WHDR_DONE | ZV_WHDR_INQUEUE), ZV_WHDR_DONE);
        EXPECT_EQ(x.hdr.dwBytesRecorded, 0u);
    }
    EXPECT_EQ(WaveInClose(h), 0u);
}

TEST_F(WaveInFile, EightBitStereoIsRecordedUnsigned)
{
    Define(22050, 8, 2, 0.5);
    const stWaveFormat f = Pcm(22050, 8, 2);
    Collector c;
    HWAVEIN h = nullptr;
    ASSERT_EQ(WaveInOpen(&h, &f, &Collector::Proc, reinterpret_cast<std::uintptr_t>(&c)), 0u);
    // 22050 Hz, 8-bit stereo is 44100 bytes per second, so 4410 bytes is a tenth of a second.
    Buffer b(4410);
    WaveInPrepareHeader(h, &b.hdr, sizeof b.hdr);
    WaveInAddBuffer(h, &b.hdr, sizeof b.hdr);
    WaveInStart(h);
    ASSERT_TRUE(c.WaitFor(1));
    // The source is a U8 device, so equal bytes show that the samples arrive unsigned.
    EXPECT_TRUE(std::equal(b.data.begin(), b.data.end(), m_source.begin()));
    WaveInReset(h);
    EXPECT_EQ(WaveInClose(h), 0u);
}

// Devices by name: the list holds every input the configuration defines, each
// opens by its name and records its own source, and a name no device has is
// "no such device". One delivers 32-bit samples, recorded at 24 bits: their top
// three bytes, packed.
TEST(WaveInNamed, EachInputOpensByItsName)
{
    const std::string dir = MakeTempDir();
    // a is one second of 16-bit mono, and b32 is one second of 32-bit stereo.
    const std::vector<char> a = NoiseBytes(8000 * 2, 31), b32 = NoiseBytes(8000 * 4 * 2, 32);
    std::vector<char> b;
    // Keeps bytes 1 to 3 of each little-endian 32-bit sample, its top three bytes, which is what
    // the 24-bit recording must hold.
    for (std::size_t i = 0; i < b32.size(); i += 4)
        b.insert(b.end(), b32.begin() + static_cast<long>(i) + 1, b32.begin() + static_cast<long>(i) + 4);
    // DefineNamedDevices writes "default" as pcm.!default, which overrides ALSA's own default.
    // deskmic reads b32 as 32-bit samples.
    DefineNamedDevices(dir, {{"default", WriteRaw(dir + "/a.raw", a), 8000, 16, 1},
                             {"deskmic", WriteRaw(dir + "/b.raw", b32), 8000, 32, 2}});
    const auto list = AudioInputDevices();
    const stAudioDevice* mic = FindAudioDevice(list, "deskmic");
    ASSERT_NE(mic, nullptr);
    EXPECT_FALSE(mic->bDefault);
    // The device's index, written as a decimal string, finds the same entry, while "99" must match
    // no index.
    EXPECT_EQ(FindAudioDevice(list, std::to_string(mic->nIndex)), mic) << "found by its number too";
    EXPECT_EQ(FindAudioDevice(list, "nosuch"), nullptr);
    EXPECT_EQ(FindAudioDevice(list, "99"), nullptr);

    struct Case {
        const char* name;
        stWaveFormat f;
        const std::vector<char>* source;
    } cases[] = {{"deskmic", Pcm(8000, 24, 2), &b}, {"", Pcm(8000, 16, 1), &a}, {"default", Pcm(8000, 16, 1), &a}};
    for (const Case& c : cases) {
        EXPECT_EQ(WaveInQueryDeviceFormat(c.name, &c.f), 0u) << c.name;
        Collector col;
        HWAVEIN h = nullptr;
        ASSERT_EQ(WaveInOpenDevice(&h, c.name, &c.f, &Collector::Proc, reinterpret_cast<std::uintptr_t>(&col)), 0u)
            << c.name;
        // Sizes the buffer at a tenth of a second: 4800 bytes for 24-bit stereo at 8000 Hz (6-byte
        // frames), or 1600 bytes for 16-bit mono.
        Buffer buf(c.f.nAvgBytesPerSec / 10);
        WaveInPrepareHeader(h, &buf.hdr, sizeof buf.hdr);
        WaveInAddBuffer(h, &buf.hdr, sizeof buf.hdr);
        WaveInStart(h);
        ASSERT_TRUE(col.WaitFor(1)) << c.name;
        EXPECT_TRUE(std::equal(buf.data.begin(), buf.data.end(), c.source->begin())) << c.name;
        WaveInReset(h);
        EXPECT_EQ(WaveInClose(h), 0u);
    }
    const stWaveFormat f = Pcm(8000, 16, 1);
    HWAVEIN h = nullptr;
    EXPECT_EQ(WaveInOpenDevice(&h, "nosuch", &f, nullptr, 0), ZV_MMSYSERR_BADDEVICEID);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(WaveInQueryDeviceFormat("nosuch", &f), ZV_MMSYSERR_BADDEVICEID);
}

TEST(WaveInPaced, StopGivesBackThePartlyFilledBufferAndKeepsTheEmptyOnes)
{
    const std::string dir = MakeTempDir();
    // The pacer creates the FIFO before the device definition points at it, and then writes 8000
    // frames a second into it.
    CFifoPacer pacer(dir + "/fifo", 8000, 16, 1);
    DefineFileDevice(dir, dir + "/fifo", 8000, 16, 1);
    const stWaveFormat f = Pcm(8000, 16, 1);
    Collector c;
    HWAVEIN h = nullptr;
    ASSERT_EQ(WaveInOpen(&h, &f, &Collector::Proc, reinterpret_cast<std::uintptr_t>(&c)), 0u);
    // Ten seconds of room: the pacer cannot fill the first buffer before the stop.
    Buffer big(160000), next(1000);
    for (Buffer* b : {&big, &next}) {
        WaveInPrepareHeader(h, &b->hdr, sizeof b->hdr);
        WaveInAddBuffer(h, &b->hdr, sizeof b->hdr);
    }
    ASSERT_EQ(WaveInStart(h), 0u);
    // 4000 frames is half a second written, so the big buffer, sized at 160000 bytes or ten
    // seconds of 16-bit mono, holds some data but is far from full when the stop comes.
    while (pacer.FramesWritten() < 4000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(WaveInStop(h), 0u);
    // The caller may close the library that holds this code as soon as the stop returns.
    EXPECT_EQ(WaveInStopsInFlight(), 0) << "the stop's helper was still running";
    // The stop must hand back the partly filled buffer, and only that one.
    ASSERT_TRUE(c.WaitFor(1));
    {
        std::lock_guard lock(c.m);
        ASSERT_EQ(c.done.size(), 1u);
        EXPECT_EQ(c.done[0], &big.hdr);
    }
    EXPECT_GT(big.hdr.dwBytesRecorded, 0u);
    EXPECT_LT(big.hdr.dwBytesRecorded, big.hdr.dwBufferLength);
    EXPECT_EQ(big.hdr.dwFlags & (ZV_WHDR_DONE | ZV_WHDR_INQUEUE), ZV_WHDR_DONE);
    EXPECT_EQ(next.hdr.dwFlags & ZV_WHDR_INQUEUE, ZV_WHDR_INQUEUE) << "the empty buffer stays queued";
    EXPECT_EQ(WaveInReset(h), 0u);
    // The reset then hands back the still-queued empty buffer as done.
    EXPECT_EQ(next.hdr.dwFlags & (ZV_WHDR_DONE | ZV_WHDR_INQUEUE), ZV_WHDR_DONE);
    EXPECT_EQ(WaveInClose(h), 0u);
}

// A device whose data stops (the FIFO's writer stalls, so the device's read
// blocks): the completion procedure hears of it once, the close comes back at
// once, and when the device lets go later, the stream and the audio library are
// released; no stop is left running.
TEST(WaveInPaced, StalledDeviceIsReportedOnceAndReleasedWhenItLetsGo)
{
    const std::string dir = MakeTempDir();
    // The pacer is held by pointer so it can be destroyed mid-test to end the stall.
    auto pacer = std::make_unique<CFifoPacer>(dir + "/fifo", 8000, 16, 2);
    DefineFileDevice(dir, dir + "/fifo", 8000, 16, 2);
    const stWaveFormat f = Pcm(8000, 16, 2);
    Collector c;
    HWAVEIN h = nullptr;
    // The count must start at zero, because the test later waits for it to return to zero.
    ASSERT_EQ(WaveInLibraryUsers(), 0);
    ASSERT_EQ(WaveInOpen(&h, &f, &Collector::Proc, reinterpret_cast<std::uintptr_t>(&c)), 0u);
    std::vector<Buffer> buffers;
    // Reserving first keeps the Buffers from moving while their headers are queued.
    buffers.reserve(4);
    for (int i = 0; i < 4; ++i) {
        // 3200 bytes is 800 frames of 16-bit stereo, a tenth of a second.
        buffers.emplace_back(3200);
        WaveInPrepareHeader(h, &buffers.back().hdr, sizeof(stWaveHdr));
        WaveInAddBuffer(h, &buffers.back().hdr, sizeof(stWaveHdr));
    }
    ASSERT_EQ(WaveInStart(h), 0u);
    // Two completions show that data is flowing before the pacer stalls the FIFO.
    ASSERT_TRUE(c.WaitFor(2));
    pacer->Stall(true);
    auto errors = [&] {
        std::lock_guard lock(c.m);
        return std::count(c.messages.begin(), c.messages.end(), ZV_WIM_ERROR);
    };
    const auto t0 = std::chrono::steady_clock::now();
    // Polls for up to 20 seconds for the first ZV_WIM_ERROR message.
    while (errors() == 0 && std::chrono::steady_clock::now() - t0 < 20s)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(errors(), 1) << "the stall was not reported";
    // Another half second must bring no second report.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(errors(), 1) << "told once";

    // The stop of the hung stream is not waited for long: the device is known lost.
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_EQ(WaveInReset(h), 0u);
    EXPECT_EQ(WaveInClose(h), 0u);
    // Reset and close together must take under 1.2 seconds even though the device's read is still
    // blocked.
    EXPECT_LT(std::chrono::steady_clock::now() - t1, 1200ms) << "the close waited for the hung device";
    EXPECT_EQ(WaveInLibraryUsers(), 1) << "the hung stream still holds the library";

    pacer.reset();   // the writer goes: the device's read returns, its stop too
    const auto t2 = std::chrono::steady_clock::now();
    // Polls for up to 20 seconds for the hung stream's stop to finish and for the last library
    // reference to drop.
    while ((WaveInLibraryUsers() != 0 || WaveInStopsInFlight() != 0) &&
           std::chrono::steady_clock::now() - t2 < 20s)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(WaveInStopsInFlight(), 0);
    EXPECT_EQ(WaveInLibraryUsers(), 0) << "the stream and its library reference were left behind";
}

// A stop is no loss: stopping and starting again reports nothing.
TEST(WaveInPaced, StopAndStartReportNoLoss)
{
    const std::string dir = MakeTempDir();
    CFifoPacer pacer(dir + "/fifo", 8000, 16, 2);
    DefineFileDevice(dir, dir + "/fifo", 8000, 16, 2);
    const stWaveFormat f = Pcm(8000, 16, 2);
    Collector c;
    HWAVEIN h = nullptr;
    ASSERT_EQ(WaveInOpen(&h, &f, &Collector::Proc, reinterpret_cast<std::uintptr_t>(&c)), 0u);
    Buffer a(3200), b(3200);
    for (Buffer* x : {&a, &b}) {
        WaveInPrepareHeader(h, &x->hdr, sizeof x->hdr);
        WaveInAddBuffer(h, &x->hdr, sizeof x->hdr);
    }
    ASSERT_EQ(WaveInStart(h), 0u);
    // Stops after the first buffer is done, leaving the second one queued.
    ASSERT_TRUE(c.WaitFor(1));
    ASSERT_EQ(WaveInStop(h), 0u);
    std::this_thread::sleep_for(3500ms);   // longer than a stall would take to be told
    {
        std::lock_guard lock(c.m);
        // The stop must not have logged a ZV_WIM_ERROR message.
        EXPECT_EQ(std::count(c.messages.begin(), c.messages.end(), ZV_WIM_ERROR), 0);
    }
    EXPECT_EQ(WaveInReset(h), 0u);
    EXPECT_EQ(WaveInClose(h), 0u);
}
