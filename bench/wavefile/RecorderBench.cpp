// The WAV recorder's cost: what the capture thread pays to hand one 0.1 s
// frame to the recorder (the copy into the queue), with the writer thread
// emptying the queue into a sink that keeps nothing; and the whole path from
// frames to a finished file on the temporary folder's disk.
#include "DataFrame.h"
#include "Observer.h"
#include "WaveRecorder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// Takes every byte and keeps only the length, so the disk is out of the figure.
class CNullSink : public IWaveSink {
public:
    std::int64_t Write(const void*, std::int64_t bytes) override
    {
        m_pos += bytes;
        m_length = std::max(m_length, m_pos);
        return bytes;
    }
    std::int64_t Seek(std::int64_t offset, int whence) override
    {
        m_pos = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m_pos + offset : m_length + offset;
        return m_pos;
    }
    std::int64_t Tell() override { return m_pos; }
    std::int64_t Length() override { return m_length; }
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    bool Close() override { return true; }
    std::string Error() const override { return {}; }

private:
    std::int64_t m_pos = 0;
    std::int64_t m_length = 0;
};

stWaveFormat Format(int bits, int channels, std::uint32_t rate)
{
    stWaveFormat f;
    f.wFormatTag = ZV_WAVE_FORMAT_PCM;
    f.nChannels = static_cast<std::uint16_t>(channels);
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = static_cast<std::uint16_t>(bits);
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// A 0.1 s frame of the format, as the capturer publishes it.
struct Frame {
    explicit Frame(const stWaveFormat& wfx)
        : bytes(static_cast<std::size_t>(wfx.nAvgBytesPerSec / 10))
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 31);
        frame.wfx = wfx;
        frame.hdr.lpData = bytes.data();
        frame.hdr.dwBytesRecorded = static_cast<std::uint32_t>(bytes.size());
    }
    ~Frame() { frame.hdr.lpData = nullptr; }
    std::vector<char> bytes;
    stDataFrame frame;
};

// args: sample rate, bits
void BM_HandOffOneTenthSecond(benchmark::State& state)
{
    const stWaveFormat wfx = Format(static_cast<int>(state.range(1)), 2,
                                    static_cast<std::uint32_t>(state.range(0)));
    Frame f(wfx);
    CDataControl hub;
    CWaveRecorder rec;
    rec.SetSinkFactory([](const std::string&, std::string&) { return std::make_unique<CNullSink>(); });
    rec.SetQueueLimit(std::size_t(1) << 30);   // the writer may lag a burst; no stop
    std::string error;
    if (!rec.Start(&hub, "null.wav", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
        hub.Notify(&f.frame);
    const bool stillRecording = rec.IsRecording();
    rec.Stop();
    if (!stillRecording)
        state.SkipWithError("the recording stopped");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * f.bytes.size());
}
BENCHMARK(BM_HandOffOneTenthSecond)->Args({48000, 16})->Args({192000, 24})->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

// args: sample rate, bits. Ten seconds of audio per iteration, to a real file.
void BM_TenSecondsToAFile(benchmark::State& state)
{
    const stWaveFormat wfx = Format(static_cast<int>(state.range(1)), 2,
                                    static_cast<std::uint32_t>(state.range(0)));
    Frame f(wfx);
    CDataControl hub;
    const std::string path =
        (std::filesystem::temp_directory_path() / "zv-recorder-bench.wav").string();
    for (auto _ : state) {
        CWaveRecorder rec;
        std::string error;
        if (!rec.Start(&hub, path, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        for (int i = 0; i < 100; ++i)
            hub.Notify(&f.frame);
        if (rec.Stop() != ERecordStop::None)
            state.SkipWithError("the recording stopped by itself");
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 100 * f.bytes.size());
}
BENCHMARK(BM_TenSecondsToAFile)->Args({48000, 16})->Args({192000, 24})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
