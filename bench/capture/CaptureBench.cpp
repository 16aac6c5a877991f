// Cost of publishing one completed capture buffer: from the engine's delivery
// (CDataCapture::OnBuffer) to the return of the hub's Notify, with the capturer
// and three observers in the hub that each copy the frame under their own lock
// and wake their worker, as the instruments do. Plus the audio callback's share:
// one ring write of a host buffer, and the completion thread's fill of a buffer.
#include "CaptureParams.h"
#include "DataCapture.h"
#include "SpscByteRing.h"
#include "TestDevice.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace {

class CCopyingObserver : public CAObserver {
public:
    void Update(void* pMessage) override
    {
        auto* pHeader = static_cast<stMsgHeader*>(pMessage);
        if (pHeader->byClass != ZV_MSG_DATAFRAME)
            return;
        std::lock_guard lock(m_mutex);
        m_copy.CopyFrom(*static_cast<stDataFrame*>(pMessage));
        m_bFresh = true;
        m_wake.notify_one();
    }
    const stDataFrame& Copy() const { return m_copy; }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    stDataFrame m_copy;
    bool m_bFresh = false;
};

void BM_BufferToNotifyReturn(benchmark::State& state)
{
    const auto nRate = static_cast<std::uint32_t>(state.range(0));
    const int nObservers = static_cast<int>(state.range(1));
    // No device: the engine keeps the format it tried, the capturer counts as
    // running, and the bench hands it buffers the way the completion thread does.
    const std::string dir = captest::MakeTempDir();
    captest::DefineNoDevice(dir);
    CDataControl hub;
    CDataCapture capture;
    capture.AttachTo(&hub);
    std::vector<std::unique_ptr<CCopyingObserver>> observers;
    for (int i = 0; i < nObservers; ++i) {
        observers.push_back(std::make_unique<CCopyingObserver>());
        observers.back()->AttachTo(&hub);
    }
    stCapturePara start;
    start.wCommand = CapCmd::StartPressed;
    start.dwSamplesPerSec = nRate;
    hub.Notify(&start);

    const std::uint32_t nSize = nRate * 4 / 10;
    std::vector<char> data = captest::NoiseBytes(nSize, 3);
    stWaveHdr hdr{};
    hdr.lpData = data.data();
    hdr.dwBufferLength = nSize;
    hdr.dwBytesRecorded = nSize;
    hdr.dwFlags = ZV_WHDR_DONE | ZV_WHDR_PREPARED;
    for (auto _ : state)
        CDataCapture::OnBuffer(ZV_WM_USER, &capture, 0, &hdr);
    if (nObservers && observers[0]->Copy().hdr.dwBytesRecorded != nSize)
        state.SkipWithError("the frame did not reach the observers");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * nSize * nObservers);
    state.counters["buffer_bytes"] = nSize;
}
BENCHMARK(BM_BufferToNotifyReturn)
    ->Args({192000, 3})
    ->Args({192000, 0})
    ->Args({44100, 3})
    ->Unit(benchmark::kMicrosecond);

// The audio callback's whole work per host buffer is one all-or-nothing ring
// write; timed together with the matching read, which keeps the ring from filling.
void BM_CallbackRingWriteAndRead(benchmark::State& state)
{
    const auto nBytes = static_cast<std::size_t>(state.range(0));
    CSpscByteRing ring(2 * 768000);
    std::vector<char> block(nBytes, 1), sink(nBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring.Write(block.data(), nBytes));
        benchmark::DoNotOptimize(ring.Read(sink.data(), nBytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * nBytes);
}
BENCHMARK(BM_CallbackRingWriteAndRead)->Arg(512 * 4)->Arg(4096 * 4);

// The completion thread's share: filling one 0.1 s buffer of 192000 Hz stereo from the ring.
void BM_RingToBuffer(benchmark::State& state)
{
    const std::size_t nSize = 76800;
    CSpscByteRing ring(2 * 768000);
    std::vector<char> block(nSize, 2), buffer(nSize);
    for (auto _ : state) {
        state.PauseTiming();
        ring.Write(block.data(), nSize);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ring.Read(buffer.data(), nSize));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * nSize);
}
BENCHMARK(BM_RingToBuffer);

} // namespace

BENCHMARK_MAIN();
