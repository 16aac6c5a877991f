// The cost of one published frame: 0.1 s of samples, 192 kHz stereo, through
// the synthesiser (per wave type and resolution) and through the hub source's
// whole path (synthesis, frame record, copy for the page, Notify to an observer).
#include "GeneratorSource.h"
#include "WaveSynth.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

void BM_SynthTenth(benchmark::State& state)
{
    stWaveSettings s;
    s.dwRate = 192000;
    s.wBits = static_cast<std::uint16_t>(state.range(1));
    s.wChannels = 2;
    s.channel[0].wType = static_cast<std::uint16_t>(state.range(0));
    s.channel[1].wType = static_cast<std::uint16_t>(state.range(0));
    s.channel[1].dFrequency = 1234.5;
    CWaveSynth synth(s);
    const std::size_t frames = 19200;
    std::vector<std::uint8_t> out(frames * synth.BytesPerFrame());
    for (auto _ : state) {
        synth.Generate(out.data(), frames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * frames * 2);
}
BENCHMARK(BM_SynthTenth)->ArgsProduct({{1, 2, 3, 4, 5}, {8, 16}})->Unit(benchmark::kMicrosecond);

// A consumer as the instruments are: copies every frame under its own lock.
class CCopyingObserver : public CAObserver {
public:
    void Update(void* pMessage) override
    {
        const auto* h = static_cast<const stMsgHeader*>(pMessage);
        if (h->byClass != ZV_MSG_DATAFRAME)
            return;
        std::lock_guard lock(m_mutex);
        m_copy.CopyFrom(*static_cast<const stDataFrame*>(pMessage));
        ++m_frames;
        m_cv.notify_all();
    }
    void WaitFor(std::uint64_t n)
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_frames >= n; });
    }
    std::uint64_t Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    stDataFrame m_copy;
    std::uint64_t m_frames = 0;
};

// One second of the real publishing thread at 192 kHz stereo, 16 bits, with a
// copying consumer: the process's CPU time against the wall clock is the share
// of one core that generating and publishing take.
void BM_PublishOneSecond(benchmark::State& state)
{
    CDataControl hub;
    CGeneratorSource source;
    CCopyingObserver consumer;
    source.AttachTo(&hub);
    consumer.AttachTo(&hub);
    stGeneratorPara para;
    para.dwMask = GenMask::SampleRate | GenMask::Type | GenMask::Frequency;
    para.dwSampleRate = 192000;
    para.wType[0] = static_cast<std::uint16_t>(state.range(0));
    para.wType[1] = ZV_WAVE_SQUARE;
    para.nFrequency[1] = 375;
    hub.Notify(&para);   // taken as a message: the values change, nothing is stored
    stCapturePara choose;
    choose.wCommand = CapCmd::TakeChannels;
    for (auto _ : state) {
        const std::uint64_t first = consumer.Frames();
        choose.wChannels = ZV_CHANNELS_GENERATOR;
        hub.Notify(&choose);
        consumer.WaitFor(first + 10);
        choose.wChannels = 2;
        hub.Notify(&choose);
    }
    consumer.AttachTo(nullptr);
}
BENCHMARK(BM_PublishOneSecond)->Arg(ZV_WAVE_SINE)->Arg(ZV_WAVE_NOISE)->MeasureProcessCPUTime()->UseRealTime()
    ->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
