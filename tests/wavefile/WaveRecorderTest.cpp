// The WAV recorder on a real hub, fed from a thread of its own as the capture
// thread feeds it, writing real files that libsndfile reads back.
#include "../common/TempDir.h"
#include "DataFrame.h"
#include "Observer.h"
#include "PcmSample.h"
#include "WaveRecorder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The filling disk's room: a WAV header, 10000 stereo 16-bit frames and half a frame.
constexpr std::int64_t kCapacity = 44 + 4 * 10000 + 2;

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

// The raw value of sample number n (all channels counted): spread over the whole
// range and different from its neighbours, so that a lost, doubled or swapped
// block shows.
std::int32_t RawValue(std::int64_t n, int bits)
{
    const std::uint32_t h = static_cast<std::uint32_t>(n) * 2654435761u + 12345u;
    if (bits == 8)
        return static_cast<std::int32_t>(h >> 24);
    if (bits == 16)
        return static_cast<std::int16_t>(h >> 16);
    return static_cast<std::int32_t>(h << 0) >> 8;
}

// What libsndfile's int reading gives for a raw value: the sample scaled to 32 bits.
std::int32_t AsReadInt(std::int32_t raw, int bits)
{
    if (bits == 8)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(raw - 128) << 24);
    if (bits == 16)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) << 16);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) << 8);
}

// A producer that publishes frames the way the capturer does: one record,
// its buffer valid only during Notify, on a thread that is not the test's.
class Producer {
public:
    explicit Producer(CAControl& hub) : m_hub(hub) {}
    // Publishes frames of the given sizes (in sample frames) on a new thread and
    // waits for it; returns the number of samples published.
    void Publish(const stWaveFormat& wfx, std::initializer_list<int> frameCounts,
                 std::uint8_t source = ZV_SOURCE_SOUNDCARD)
    {
        std::thread t([&] {
            for (int count : frameCounts) {
                const int samples = count * wfx.nChannels;
                std::vector<char> buf(static_cast<std::size_t>(samples) * (wfx.wBitsPerSample / 8));
                for (int i = 0; i < samples; ++i)
                    ZvWriteSample(buf.data() + i * (wfx.wBitsPerSample / 8), wfx.wBitsPerSample,
                                  RawValue(m_next + i, wfx.wBitsPerSample));
                if (source == ZV_SOURCE_SOUNDCARD)
                    m_next += samples;
                stDataFrame frame;
                frame.bySource = source;
                frame.wfx = wfx;
                frame.hdr.lpData = buf.data();
                frame.hdr.dwBufferLength = static_cast<std::uint32_t>(buf.size());
                frame.hdr.dwBytesRecorded = static_cast<std::uint32_t>(buf.size());
                m_hub.Notify(&frame);
                frame.hdr.lpData = nullptr;
            }
        });
        t.join();
    }
    std::int64_t Samples() const { return m_next; }

private:
    CAControl& m_hub;
    std::int64_t m_next = 0;
};

struct WavContents {
    bool opened = false;
    SF_INFO info{};
    std::vector<std::int32_t> samples;
};

WavContents ReadWav(const std::string& path)
{
    WavContents c;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &c.info);
    if (!f)
        return c;
    c.opened = true;
    c.samples.resize(static_cast<std::size_t>(c.info.frames * c.info.channels));
    c.samples.resize(static_cast<std::size_t>(sf_read_int(f, c.samples.data(),
                                                          static_cast<sf_count_t>(c.samples.size()))));
    sf_close(f);
    return c;
}

// Checks that the file holds exactly the first `samples` published samples.
void ExpectSamples(const WavContents& c, std::int64_t samples, int bits)
{
    ASSERT_EQ(static_cast<std::int64_t>(c.samples.size()), samples);
    for (std::int64_t i = 0; i < samples; ++i)
        ASSERT_EQ(c.samples[i], AsReadInt(RawValue(i, bits), bits)) << "sample " << i;
}

// The recorder's events, waited for rather than slept on.
class EventLog {
public:
    CWaveRecorder::EventFn Handler()
    {
        return [this](const stRecordEvent& e) {
            std::lock_guard guard(m_lock);
            m_events.push_back(e);
            m_changed.notify_all();
        };
    }
    // Waits (up to a generous limit) for an event that satisfies pred.
    bool WaitFor(const std::function<bool(const stRecordEvent&)>& pred, stRecordEvent* out = nullptr)
    {
        std::unique_lock guard(m_lock);
        const bool found = m_changed.wait_for(guard, std::chrono::seconds(30), [&] {
            for (const auto& e : m_events)
                if (pred(e)) {
                    if (out)
                        *out = e;
                    return true;
                }
            return false;
        });
        return found;
    }
    int Count(stRecordEvent::EKind kind)
    {
        std::lock_guard guard(m_lock);
        return static_cast<int>(std::count_if(m_events.begin(), m_events.end(),
                                              [&](const auto& e) { return e.kind == kind; }));
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<stRecordEvent> m_events;
};

// Counts the frames the hub delivers after the recorder: capture goes on.
struct FrameCounter : CAObserver {
    std::atomic<int> frames{0};
    void Update(void* p) override
    {
        if (static_cast<stMsgHeader*>(p)->byClass == ZV_MSG_DATAFRAME)
            ++frames;
    }
};

struct FormatCase { int bits; int channels; int subFormat; };

class RecorderFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RecorderFormats, WritesEverySoundCardSampleInOrderAtTheCaptureFormat)
{
    const FormatCase fc = GetParam();
    TempDir dir;
    CDataControl hub;
    CWaveRecorder rec;
    const std::string path = dir.File("take.wav");
    std::string error;
    ASSERT_TRUE(rec.Start(&hub, path, error)) << error;
    const stWaveFormat wfx = Format(fc.bits, fc.channels, 44100);
    Producer p(hub);
    p.Publish(wfx, {4410, 1, 333, 4410});
    // Generator frames and an empty frame are not the capture: none in the file.
    p.Publish(wfx, {100}, ZV_SOURCE_GENERATOR);
    {
        stDataFrame empty;
        empty.wfx = wfx;
        hub.Notify(&empty);
    }
    p.Publish(wfx, {2000});
    EXPECT_EQ(rec.Stop(), ERecordStop::None);
    EXPECT_EQ(hub.Count(), 0) << "the recorder leaves the hub";

    const WavContents c = ReadWav(path);
    ASSERT_TRUE(c.opened) << sf_strerror(nullptr);
    EXPECT_EQ(c.info.format, SF_FORMAT_WAV | fc.subFormat);
    EXPECT_EQ(c.info.channels, fc.channels);
    EXPECT_EQ(c.info.samplerate, 44100);
    EXPECT_EQ(c.info.frames, 4410 + 1 + 333 + 4410 + 2000);
    EXPECT_EQ(rec.FramesWritten(), c.info.frames);
    EXPECT_NEAR(rec.SecondsWritten(), c.info.frames / 44100.0, 1e-9);
    ExpectSamples(c, p.Samples(), fc.bits);
}

INSTANTIATE_TEST_SUITE_P(Widths, RecorderFormats,
                         ::testing::Values(FormatCase{8, 1, SF_FORMAT_PCM_U8},
                                           FormatCase{8, 2, SF_FORMAT_PCM_U8},
                                           FormatCase{16, 1, SF_FORMAT_PCM_16},
                                           FormatCase{16, 2, SF_FORMAT_PCM_16},
                                           FormatCase{24, 1, SF_FORMAT_PCM_24},
                                           FormatCase{24, 2, SF_FORMAT_PCM_24}),
                         [](const auto& info) {
                             return std::to_string(info.param.bits) + "bit" +
                                    (info.param.channels == 1 ? "Mono" : "Stereo");
                         });

TEST(Recorder, TheHeaderIsRewrittenWhileRecordingSoTheFileOpensAsItGrows)
{
    TempDir dir;
    CDataControl hub;
    CWaveRecorder rec;
    EventLog log;
    rec.SetEventHandler(log.Handler());
    rec.SetHeaderInterval(200);
    const std::string path = dir.File("growing.wav");
    std::string error;
    ASSERT_TRUE(rec.Start(&hub, path, error)) << error;
    const stWaveFormat wfx = Format(16, 2, 48000);
    Producer p(hub);
    for (int round = 1; round <= 3; ++round) {
        p.Publish(wfx, {4800, 4800});
        const std::int64_t frames = p.Samples() / 2;
        // The header tells every frame handed in so far, without a stop.
        ASSERT_TRUE(log.WaitFor([&](const stRecordEvent& e) {
            return e.kind == stRecordEvent::HeaderWritten && e.frames == frames;
        })) << "round " << round;
        const WavContents c = ReadWav(path);
        ASSERT_TRUE(c.opened);
        EXPECT_EQ(c.info.frames, frames);
        ExpectSamples(c, p.Samples(), 16);
        EXPECT_TRUE(rec.IsRecording());
    }
    EXPECT_EQ(rec.Stop(), ERecordStop::None);
    EXPECT_EQ(log.Count(stRecordEvent::Stopped), 0);
}

// ---- a recording killed with SIGKILL

// The child: records paced sound-card frames of 0.1 s at 48 kHz into the file
// named by ZV_KILLED_RECORDING, as a capture would, and after every frame tells
// its parent on standard output how many sample frames it has handed over, until
// it is killed. It runs before main, so nothing else of the test program runs.
constexpr std::uint32_t kKillRate = 48000;
[[maybe_unused]] const bool kKilledChild = [] {
    const char* path = std::getenv("ZV_KILLED_RECORDING");
    if (!path)
        return false;
    CDataControl hub;
    CWaveRecorder rec;
    std::string error;
    if (!rec.Start(&hub, path, error)) {
        std::fprintf(stderr, "cannot record: %s\n", error.c_str());
        std::_Exit(2);
    }
    const stWaveFormat wfx = Format(16, 2, kKillRate);
    Producer p(hub);
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < 600; ++i) {   // a minute at most, should the parent vanish
        p.Publish(wfx, {static_cast<int>(kKillRate / 10)});
        std::printf("%lld\n", static_cast<long long>(p.Samples() / 2));
        std::fflush(stdout);
        // The pace of a sound card: a frame every 0.1 s.
        next += std::chrono::milliseconds(100);
        std::this_thread::sleep_until(next);
    }
    std::_Exit(3);
}();

TEST(RecorderKilled, AKilledRecordingLosesAtMostAQuarterSecond)
{
    TempDir dir;
    const std::string path = dir.File("killed.wav");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("ZV_KILLED_RECORDING", path.c_str(), 1);
        ::execl("/proc/self/exe", "wavefile_recorder_tests", "--gtest_list_tests", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(out[1]);
    // Kill it once it has handed over 4.0 s, as in the reported loss: just
    // before a header rewrite of a once-a-second rhythm.
    FILE* in = ::fdopen(out[0], "r");
    ASSERT_NE(in, nullptr);
    long long handed = 0;
    const long long killAt = 4 * kKillRate;
    char line[64];
    while (handed < killAt && std::fgets(line, sizeof line, in))
        handed = std::atoll(line);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::fclose(in);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recording child ended by itself";
    ASSERT_GE(handed, killAt);

    const WavContents c = ReadWav(path);
    ASSERT_TRUE(c.opened) << "a killed recording leaves a readable file";
    const long long kept = c.info.frames;
    const double lost = static_cast<double>(handed - kept) / kKillRate;
    RecordProperty("lost_ms", static_cast<int>(lost * 1000));
    EXPECT_LE(lost, 0.25) << "the header tells " << kept << " of " << handed << " frames";
    EXPECT_GE(lost, 0.0);
    ExpectSamples(c, kept * 2, 16);
}

TEST(Recorder, AFolderThatCannotBeWrittenIsToldAtTheStartAndLeavesTheHubAlone)
{
    TempDir dir;
    const std::string notAFolder = dir.Write("plain", "x");
    CDataControl hub;
    CWaveRecorder rec;
    for (const std::string& path : {notAFolder + "/take.wav", dir.File("missing/take.wav")}) {
        std::string error;
        EXPECT_FALSE(rec.Start(&hub, path, error)) << path;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(rec.IsActive());
        EXPECT_EQ(hub.Count(), 0);
    }
    EXPECT_EQ(rec.Stop(), ERecordStop::None);
}

TEST(Recorder, ARecordingWithoutFramesLeavesNoFile)
{
    TempDir dir;
    CDataControl hub;
    CWaveRecorder rec;
    const std::string path = dir.File("nothing.wav");
    std::string error;
    ASSERT_TRUE(rec.Start(&hub, path, error));
    EXPECT_EQ(rec.Stop(), ERecordStop::None);
    EXPECT_FALSE(fs::exists(path));
}

TEST(Recorder, AFullDeviceStopsTheRecordingWithTheCauseAndIsNotRemoved)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CDataControl hub;
    CWaveRecorder rec;
    EventLog log;
    rec.SetEventHandler(log.Handler());
    std::string error;
    ASSERT_TRUE(rec.Start(&hub, "/dev/full", error)) << error;
    Producer p(hub);
    p.Publish(Format(16, 2, 48000), {480});
    stRecordEvent stopped;
    ASSERT_TRUE(log.WaitFor([](const auto& e) { return e.kind == stRecordEvent::Stopped; }, &stopped));
    EXPECT_EQ(stopped.reason, ERecordStop::WriteFailed);
    EXPECT_EQ(stopped.message, std::strerror(ENOSPC));
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_EQ(rec.Stop(), ERecordStop::WriteFailed);
    EXPECT_TRUE(fs::exists("/dev/full"));
}

// A real file on a disk that fills up after a number of bytes: writes that
// would make it longer fail as ENOSPC does; rewriting what is there works.
class FillingSink : public IWaveSink {
public:
    FillingSink(std::unique_ptr<IWaveSink> file, std::int64_t capacity)
        : m_file(std::move(file)), m_capacity(capacity) {}
    std::int64_t Write(const void* data, std::int64_t bytes) override
    {
        const std::int64_t room = std::max<std::int64_t>(0, m_capacity - m_file->Tell());
        const std::int64_t n = std::min(room, bytes);
        const std::int64_t done = n > 0 ? m_file->Write(data, n) : 0;
        if (done < bytes)
            m_error = std::strerror(ENOSPC);
        return done;
    }
    std::int64_t Seek(std::int64_t o, int w) override { return m_file->Seek(o, w); }
    std::int64_t Tell() override { return m_file->Tell(); }
    std::int64_t Length() override { return m_file->Length(); }
    std::int64_t Read(void* d, std::int64_t b) override { return m_file->Read(d, b); }
    bool Close() override { return m_file->Close() && m_error.empty(); }
    std::string Error() const override { return m_error.empty() ? m_file->Error() : m_error; }

private:
    std::unique_ptr<IWaveSink> m_file;
    std::int64_t m_capacity;
    std::string m_error;
};

TEST(Recorder, ADiskThatFillsUpStopsTheRecordingAndKeepsWhatWasWritten)
{
    TempDir dir;
    CDataControl hub;
    FrameCounter after;
    CWaveRecorder rec;
    EventLog log;
    rec.SetEventHandler(log.Handler());
    rec.SetSinkFactory([](const std::string& path, std::string& error) -> std::unique_ptr<IWaveSink> {
        auto file = OpenWaveFileSink(path, error);
        return file ? std::make_unique<FillingSink>(std::move(file), kCapacity) : nullptr;
    });
    const std::string path = dir.File("full.wav");
    std::string error;
    ASSERT_TRUE(rec.Start(&hub, path, error)) << error;
    after.AttachTo(&hub);
    Producer p(hub);
    p.Publish(Format(16, 2, 48000), {4000, 4000, 4000, 4000});
    stRecordEvent stopped;
    ASSERT_TRUE(log.WaitFor([](const auto& e) { return e.kind == stRecordEvent::Stopped; }, &stopped));
    EXPECT_EQ(stopped.reason, ERecordStop::WriteFailed);
    EXPECT_EQ(stopped.message, std::strerror(ENOSPC));
    // Capture goes on: the frames still reach the other observers.
    p.Publish(Format(16, 2, 48000), {100});
    EXPECT_EQ(after.frames.load(), 5);
    EXPECT_EQ(rec.Stop(), ERecordStop::WriteFailed);

    const WavContents c = ReadWav(path);
    ASSERT_TRUE(c.opened) << "the header tells what was written";
    EXPECT_EQ(c.info.frames, 10000);
    EXPECT_EQ(rec.FramesWritten(), 10000);
    ExpectSamples(c, 20000, 16);
}

TEST(Recorder, AFormatChangeEndsTheFileBeforeTheChange)
{
    TempDir dir;
    CDataControl hub;
    CWaveRecorder rec;
    EventLog log;
    rec.SetEventHandler(log.Handler());
    const std::string path = dir.File("change.wav");
    std::string error;
    ASSERT_TRUE(rec.Start(&hub, path, error));
    Producer p(hub);
    p.Publish(Format(16, 2, 48000), {4800, 4800});
    const std::int64_t before = p.Samples();
    p.Publish(Format(16, 2, 44100), {4410});
    stRecordEvent stopped;
    ASSERT_TRUE(log.WaitFor([](const auto& e) { return e.kind == stRecordEvent::Stopped; }, &stopped));
    EXPECT_EQ(stopped.reason, ERecordStop::FormatChanged);
    EXPECT_NE(stopped.message.find("44100 Hz"), std::string::npos) << stopped.message;
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_EQ(rec.Stop(), ERecordStop::FormatChanged);
    const WavContents c = ReadWav(path);
    ASSERT_TRUE(c.opened);
    EXPECT_EQ(c.info.samplerate, 48000);
    ExpectSamples(c, before, 16);
}

TEST(Recorder, EveryKindOfFormatChangeStops)
{
    const stWaveFormat base = Format(16, 2, 48000);
    for (const stWaveFormat& changed : {Format(24, 2, 48000), Format(16, 1, 48000), Format(16, 2, 96000)}) {
        TempDir dir;
        CDataControl hub;
        CWaveRecorder rec;
        std::string error;
        ASSERT_TRUE(rec.Start(&hub, dir.File("c.wav"), error));
        Producer p(hub);
        p.Publish(base, {100});
        p.Publish(changed, {100});
        EXPECT_EQ(rec.Stop(), ERecordStop::FormatChanged)
            << changed.wBitsPerSample << " bits " << changed.nChannels << " channels " << changed.nSamplesPerSec;
    }
}

// A disk that stalls: writes wait until the test opens the gate.
class StallingSink : public IWaveSink {
public:
    StallingSink(std::unique_ptr<IWaveSink> file, std::mutex& m, std::condition_variable& cv, bool& open)
        : m_file(std::move(file)), m_lock(m), m_cv(cv), m_open(open) {}
    std::int64_t Write(const void* data, std::int64_t bytes) override
    {
        std::unique_lock guard(m_lock);
        m_cv.wait(guard, [this] { return m_open; });
        return m_file->Write(data, bytes);
    }
    std::int64_t Seek(std::int64_t o, int w) override { return m_file->Seek(o, w); }
    std::int64_t Tell() override { return m_file->Tell(); }
    std::int64_t Length() override { return m_file->Length(); }
    std::int64_t Read(void* d, std::int64_t b) override { return m_file->Read(d, b); }
    bool Close() override { return m_file->Close(); }
    std::string Error() const override { return m_file->Error(); }

private:
    std::unique_ptr<IWaveSink> m_file;
    std::mutex& m_lock;
    std::condition_variable& m_cv;
    bool& m_open;
};

TEST(Recorder, ADiskThatCannotKeepUpStopsTheRecordingInsteadOfDroppingFrames)
{
    TempDir dir;
    CDataControl hub;
    CWaveRecorder rec;
    EventLog log;
    rec.SetEventHandler(log.Handler());
    std::mutex gateLock;
    std::condition_variable gateCv;
    bool gateOpen = false;
    rec.SetSinkFactory([&](const std::string& path, std::string& error) -> std::unique_ptr<IWaveSink> {
        auto file = OpenWaveFileSink(path, error);
        return file ? std::make_unique<StallingSink>(std::move(file), gateLock, gateCv, gateOpen) : nullptr;
    });
    rec.SetQueueLimit(4 * 1000 * 3);   // three frames of 1000 sample frames
    const std::string path = dir.File("stall.wav");
    std::string error;
    ASSERT_TRUE(rec.Start(&hub, path, error));
    Producer p(hub);
    // The writer is stuck in the first write; the capture thread is not: all
    // six frames are handed over and the publishing thread returns.
    p.Publish(Format(16, 2, 48000), {1000, 1000, 1000, 1000, 1000, 1000});
    EXPECT_FALSE(rec.IsRecording()) << "the overflow stopped the recording";
    {
        std::lock_guard guard(gateLock);
        gateOpen = true;
    }
    gateCv.notify_all();
    stRecordEvent stopped;
    ASSERT_TRUE(log.WaitFor([](const auto& e) { return e.kind == stRecordEvent::Stopped; }, &stopped));
    EXPECT_EQ(stopped.reason, ERecordStop::Overflow);
    EXPECT_EQ(rec.Stop(), ERecordStop::Overflow);
    // What came before the overflow is in the file, whole and in order.
    const WavContents c = ReadWav(path);
    ASSERT_TRUE(c.opened);
    EXPECT_GE(c.info.frames, 3000);
    EXPECT_LE(c.info.frames, 4000);
    ExpectSamples(c, c.info.frames * 2, 16);
}

TEST(Recorder, StopsAndRestartsIntoANewFile)
{
    TempDir dir;
    CDataControl hub;
    CWaveRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.Start(&hub, dir.File("one.wav"), error));
    std::string second;
    EXPECT_FALSE(rec.Start(&hub, dir.File("two.wav"), second)) << "one recording at a time";
    Producer p(hub);
    p.Publish(Format(8, 1, 8000), {800});
    EXPECT_EQ(rec.Stop(), ERecordStop::None);
    ASSERT_TRUE(rec.Start(&hub, dir.File("two.wav"), error));
    Producer q(hub);
    q.Publish(Format(24, 2, 96000), {960});
    EXPECT_EQ(rec.Stop(), ERecordStop::None);
    const WavContents one = ReadWav(dir.File("one.wav"));
    const WavContents two = ReadWav(dir.File("two.wav"));
    EXPECT_EQ(one.info.frames, 800);
    EXPECT_EQ(two.info.frames, 960);
    ExpectSamples(two, q.Samples(), 24);
}

} // namespace
