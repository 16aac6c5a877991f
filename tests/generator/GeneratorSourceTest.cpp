// The generator's hub source through a real hub, and its settings record in a
// real settings file in a temporary configuration folder.
#include "GeneratorRecord.h"
#include "GeneratorSource.h"
#include "ProfileApp.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The configuration folder is set before anything opens the store.
const fs::path& ConfigDir()
{
    // The lambda runs once, on the first call. mkdtemp fills in the XXXXXX of the buffer in place
    // and creates the folder. A failure aborts, because no test could run without the folder. The
    // third argument of setenv overwrites any XDG_CONFIG_HOME already set, so the settings store
    // is looked up under this folder.
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "zv-generator-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        setenv("XDG_CONFIG_HOME", tmpl.c_str(), 1);
        return fs::path(tmpl);
    }();
    return dir;
}
// Binding a namespace-scope reference makes ConfigDir run during static initialisation, before
// main. That is before any test or the code under test opens the store. Nothing reads the
// reference.
[[maybe_unused]] const fs::path& kConfig = ConfigDir();

// Its TearDown runs once, after every test of the program has finished, and deletes the temporary
// folder with everything in it.
struct RemoveConfig : testing::Environment {
    void TearDown() override { fs::remove_all(ConfigDir()); }
};
// Registered during static initialisation. Google Test takes ownership of the environment object.
[[maybe_unused]] testing::Environment* const kRemove = testing::AddGlobalTestEnvironment(new RemoveConfig);

// Opens the store's INI file by its full path under the temporary folder, so tests can read and
// write the keys the generator uses directly.
QSettings StoreFile()
{
    return QSettings(QString::fromStdString((ConfigDir() / "Halvercorn" / "Halvercorn Zentavia.conf").string()),
                     QSettings::IniFormat);
}

// clear drops every key, and sync writes the emptied file at once. Another QSettings on the same
// file then finds no keys left by an earlier test.
void ClearStore()
{
    QSettings s = StoreFile();
    s.clear();
    s.sync();
}

// Copies every generator frame it sees.
class CFrameLog : public CAObserver {
public:
    // Everything a test checks is copied out of the message, so it can still be read after Update
    // has returned.
    struct Entry {
        stWaveFormat wfx;
        std::uint16_t type[2];
        std::uint32_t freq[2];
        std::vector<char> bytes;
        // Arrival time, used by the frame-rate test.
        std::chrono::steady_clock::time_point when;
    };
    // Every message is read first as a header. Only data frames are cast to the full frame type.
    // Each frame is appended under the mutex, and any waiting WaitFor is woken.
    void Update(void* pMessage) override
    {
        const auto* h = static_cast<const stMsgHeader*>(pMessage);
        if (h->byClass != ZV_MSG_DATAFRAME)
            return;
        const auto* f = static_cast<const stDataFrame*>(pMessage);
        std::lock_guard lock(m_mutex);
        sources.push_back(f->bySource);
        // The payload copy is exactly dwBytesRecorded bytes taken from lpData.
        entries.push_back({f->wfx, {f->wGenType[0], f->wGenType[1]}, {f->dwGenFreq[0], f->dwGenFreq[1]},
                           std::vector<char>(f->hdr.lpData, f->hdr.lpData + f->hdr.dwBytesRecorded),
                           std::chrono::steady_clock::now()});
        m_cv.notify_all();
    }
    // Returns true once at least n frames have arrived, or false if the limit passes first.
    // Because a predicate is used, frames that arrived before the call count, and spurious wakeups
    // are ignored.
    bool WaitFor(std::size_t n, std::chrono::seconds limit = 10s)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return entries.size() >= n; });
    }
    std::size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return entries.size();
    }
    // Returns a copy, so the caller can go through it while the generator keeps appending.
    std::vector<Entry> Take()
    {
        std::lock_guard lock(m_mutex);
        return entries;
    }
    // Holds one entry per frame, in arrival order.
    std::vector<std::uint8_t> sources;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Entry> entries;
};

// Sends a capture-parameter message through the hub. The channel count together with the command
// decides whether the generator becomes the source, as the first test shows.
void ChooseSource(CAControl& hub, std::uint16_t channels, std::uint16_t command = CapCmd::NewFormat)
{
    stCapturePara p;
    p.wCommand = command;
    p.wChannels = channels;
    hub.Notify(&p);
}

// Reads little-endian signed 16-bit samples. An odd trailing byte is dropped. The low byte goes
// through uint8_t so that its sign cannot spill into the high byte, while the high byte keeps the
// sign of char. For example, bytes 0x00, 0x80 give -32768.
std::vector<std::int16_t> Samples16(const std::vector<char>& bytes)
{
    std::vector<std::int16_t> v(bytes.size() / 2);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) | (bytes[2 * i + 1] << 8));
    return v;
}

class SourceTest : public testing::Test {
protected:
    // The store is cleared before the generator attaches, so keys left by an earlier test cannot
    // change the parameters it starts with.
    void SetUp() override
    {
        ClearStore();
        source.AttachTo(&hub);
        log.AttachTo(&hub);
    }
    CDataControl hub;
    CGeneratorSource source;   // before the log: its thread ends first
    CFrameLog log;
};

TEST_F(SourceTest, PublishesOnlyWhileGeneratorIsTheSource)
{
    // Gives a running generator time to publish. A zero count then shows that it waits to be
    // chosen.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(log.Count(), 0u) << "nothing before the capturer chooses the generator";
    ChooseSource(hub, ZV_CHANNELS_GENERATOR, CapCmd::ToGenerator);
    ASSERT_TRUE(log.WaitFor(3));
    EXPECT_TRUE(source.Publishing());
    // A stop without the channel bit leaves the choice alone.
    ChooseSource(hub, 2, CapCmd::StopPressed);
    // This count is taken after the stop. Two more frames must still arrive.
    const std::size_t before = log.Count();
    ASSERT_TRUE(log.WaitFor(before + 2));
    // "A" ends it.
    ChooseSource(hub, 1, CapCmd::NewFormat);
    // The 200 ms lets a frame already on its way land before the baseline is taken. The next 500
    // ms spans several tenths, so a source still publishing would add frames.
    std::this_thread::sleep_for(200ms);
    const std::size_t stopped = log.Count();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(log.Count(), stopped) << "no frame after the source went back to the sound card";
    EXPECT_FALSE(source.Publishing());
    // Every frame seen, in all phases of the test, must be tagged as coming from the generator.
    for (std::uint8_t s : log.sources)
        EXPECT_EQ(s, ZV_SOURCE_GENERATOR);
}

TEST_F(SourceTest, FramesAreTenthsWithTheDescriptionAndJoinSeamlessly)
{
    stGeneratorPara p;
    // Only fields whose bit is in the mask are applied, as the calibration test below relies on.
    p.dwMask = GenMask::SampleRate | GenMask::Channel | GenMask::Type | GenMask::Frequency | GenMask::Scope;
    // 11025 / 10 = 1102.5, so the frames alternate between 1102 and 1103.
    p.dwSampleRate = 11025;   // tenths of 1102 and 1103 frames in turn
    p.wChannel = 2;
    p.wType[0] = ZV_WAVE_SINE;
    p.wType[1] = ZV_WAVE_SAWTOOTH;
    p.nFrequency[0] = 441;
    p.nFrequency[1] = 110;
    p.dScope[0] = 0.9;
    p.dScope[1] = 0.3;
    ASSERT_TRUE(source.Change(p, 0).Ok());
    ChooseSource(hub, ZV_CHANNELS_GENERATOR);
    // Six frames give three of each length.
    ASSERT_TRUE(log.WaitFor(6));
    ChooseSource(hub, 2);
    const auto frames = log.Take();
    std::vector<std::int16_t> joined;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const auto& f = frames[k];
        EXPECT_EQ(f.wfx.nChannels, 2);
        EXPECT_EQ(f.wfx.nSamplesPerSec, 11025u);
        EXPECT_EQ(f.wfx.wBitsPerSample, 16);
        EXPECT_EQ(f.wfx.nBlockAlign, 4);
        EXPECT_EQ(f.type[0], ZV_WAVE_SINE);
        EXPECT_EQ(f.type[1], ZV_WAVE_SAWTOOTH);
        EXPECT_EQ(f.freq[0], 441u);
        EXPECT_EQ(f.freq[1], 110u);
        // Each sample is 16-bit, and there are two channels, so every sample frame takes 4 bytes.
        // Frame k therefore holds FramesInTenth(11025, k) × 4 bytes, which is 4408 or 4412.
        EXPECT_EQ(f.bytes.size(), CWaveSynth::FramesInTenth(11025, k) * 4) << "frame " << k;
        const auto s = Samples16(f.bytes);
        joined.insert(joined.end(), s.begin(), s.end());
    }
    // The published stream is the synthesiser's stream, without a gap or a repeat.
    CWaveSynth reference(WaveSettingsOf(source.Para()));
    std::vector<std::uint8_t> bytes(joined.size() * 2);
    reference.Generate(bytes.data(), joined.size() / 2);
    EXPECT_EQ(joined, Samples16(std::vector<char>(bytes.begin(), bytes.end())));
}

TEST_F(SourceTest, KeepsTenFramesASecond)
{
    ChooseSource(hub, ZV_CHANNELS_GENERATOR);
    // 21 frames span 20 tenths. The 20 s limit allows for a slow machine.
    ASSERT_TRUE(log.WaitFor(21, 20s));
    const auto frames = log.Take();
    // Frame k is due k tenths after the first; a loaded machine may be late,
    // but never early and never running ahead.
    const auto span = frames[20].when - frames[0].when;
    // Twenty tenths are 2000 ms. The 100 ms margin absorbs jitter in when the log stamps an
    // arrival, and 6 s catches a source that stalls.
    EXPECT_GE(span, 1900ms);
    EXPECT_LT(span, 6s);
}

TEST_F(SourceTest, NoiseAndOffCarryNoFrequencyAndMonoNoChannelB)
{
    stGeneratorPara p;
    // No SampleRate bit is set, so the rate stays as it was.
    p.dwMask = GenMask::Channel | GenMask::Type | GenMask::Frequency;
    p.wChannel = 1;
    p.wType[0] = ZV_WAVE_NOISE;
    p.wType[1] = ZV_WAVE_SINE;
    p.nFrequency[0] = 500;
    source.Change(p, 0);
    ChooseSource(hub, ZV_CHANNELS_GENERATOR);
    ASSERT_TRUE(log.WaitFor(1));
    ChooseSource(hub, 2);
    // The description is read from the first frame.
    const auto f = log.Take().front();
    EXPECT_EQ(f.wfx.nChannels, 1);
    EXPECT_EQ(f.type[0], ZV_WAVE_NOISE);
    EXPECT_EQ(f.freq[0], 0u);
    EXPECT_EQ(f.type[1], 0) << "one channel: B carries no description";
    EXPECT_EQ(f.freq[1], 0u);
}

TEST_F(SourceTest, HostCalibrationTakesOnlyItsOwnValue)
{
    // The options dialog's message: mask 512, whatever else it holds.
    stGeneratorPara host;
    // Only the calibration bit is set. The frequency and type filled in beside it must not be
    // applied.
    host.dwMask = GenMask::Calibration;
    host.dCalibration = -6.0;
    host.nFrequency[0] = 50;
    host.wType[0] = ZV_WAVE_SQUARE;
    bool refreshed = false;
    source.onRecordChanged = [&](bool) { refreshed = true; };
    hub.Notify(&host);
    EXPECT_TRUE(refreshed);
    // 1000 and sine are the parameters after the store was cleared in SetUp. They show that the
    // host's other fields were ignored.
    const stGeneratorPara now = source.Para();
    EXPECT_EQ(now.dCalibration, -6.0);
    EXPECT_EQ(now.nFrequency[0], 1000);
    EXPECT_EQ(now.wType[0], ZV_WAVE_SINE);
    EXPECT_FALSE(StoreFile().contains("SignalGenerator/Calibration")) << "the host stores it itself";

    // The first start's sine (0.1 of full scale) at -6 dB: an amplitude
    // factor of 10^(-6/20).
    ChooseSource(hub, ZV_CHANNELS_GENERATOR);
    // 10^(-0.3) = 10^(-6/20) ≈ 0.5012. The expected peak is 32767 × 0.1 × 0.5012 ≈ 1642. The
    // margin of 2 allows for rounding and for where the samples fall on the crest. Only the first
    // frame is examined.
    ASSERT_TRUE(log.WaitFor(1));
    ChooseSource(hub, 2);
    int peak = 0;
    for (std::int16_t s : Samples16(log.Take().front().bytes))
        peak = std::max<int>(peak, s);
    EXPECT_NEAR(peak, 32767 * 0.1 * std::pow(10.0, -0.3), 2);
}

TEST_F(SourceTest, ChangeWritesOneKeyPerChange)
{
    // channel is the argument to Change, where -1 means none. Channel 0 writes keys ending in 1,
    // and channel 1 writes keys ending in 2. keys lists every key expected in the group after that
    // one change.
    struct Case { std::uint32_t mask; int channel; std::vector<const char*> keys; };
    const Case cases[] = {
        {GenMask::Type | GenMask::Phase, -1, {}},   // channel keys without a channel: none
        {GenMask::Frequency, 1, {"Frequency2"}},
        {GenMask::SampleRate, -1, {"SampleRate"}},
        {GenMask::Zoom, 0, {"Zoom"}},
        {GenMask::Phase, 0, {"Phase1"}},   // the last: its value is checked below
    };
    for (const Case& c : cases) {
        // The store is emptied for each case, so only the keys written by that single Change
        // remain. Frequency B and phase A are set every time, but only masked fields reach the
        // file.
        ClearStore();
        stGeneratorPara p;
        p.dwMask = c.mask;
        p.nFrequency[1] = 880;
        p.dPhase[0] = 12.5;
        source.Change(p, c.channel);
        QSettings s = StoreFile();
        s.beginGroup("SignalGenerator");
        QStringList expected;
        for (const char* k : c.keys)
            expected << k;
        // childKeys has no fixed order, so both lists are sorted before they are compared.
        QStringList got = s.childKeys();
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected) << "mask " << c.mask;
    }
    QSettings s = StoreFile();
    // Doubles are stored as text with six decimals, so 12.5 becomes "12.500000".
    EXPECT_EQ(s.value("SignalGenerator/Phase1").toString(), "12.500000");
}

TEST_F(SourceTest, ResetWritesTheDefaultsAndReloadReadsTheStore)
{
    {
        // The block scope ends this QSettings after sync, before the reload reads the file. Some
        // values are written as numbers and some as text.
        QSettings s = StoreFile();
        s.setValue("SignalGenerator/Type2", 4);
        s.setValue("SignalGenerator/Frequency1", 375);
        s.setValue("SignalGenerator/Scope2", "0.250000");
        s.setValue("SignalGenerator/Calibration", "3.000000");
        s.setValue("SignalGenerator/CalibrationRule", 20);
        s.setValue("SignalGenerator/SampleRate", 48000);
        s.sync();
    }
    stSystemCmd reload;
    // The valid flag is set along with the command.
    reload.dwFlags = ZV_SYSCMD_COMMAND_VALID;
    reload.byCommand = ZV_SYSCMD_RELOAD;
    hub.Notify(&reload);
    stGeneratorPara p = source.Para();
    EXPECT_EQ(p.wType[1], 4);
    EXPECT_EQ(p.nFrequency[0], 375);
    EXPECT_EQ(p.dScope[1], 0.25);
    EXPECT_EQ(p.dCalibration, 3.0);
    EXPECT_EQ(p.dwSampleRate, 48000u);
    EXPECT_EQ(p.nFrequency[1], 1000) << "a missing key keeps its value";

    stSystemCmd reset;
    reset.dwFlags = ZV_SYSCMD_COMMAND_VALID;
    reset.byCommand = ZV_SYSCMD_RESET;
    hub.Notify(&reset);
    p = source.Para();
    EXPECT_EQ(p.wType[1], 1);
    EXPECT_EQ(p.dCalibration, 0.0);
    EXPECT_EQ(p.dScope[0], 0.1) << "a reset plays at -20 dBFS";
    EXPECT_EQ(p.dScope[1], 0.1);
    QSettings s = StoreFile();
    s.beginGroup("SignalGenerator");
    // 12 + 16 + 1 = 29 keys.
    EXPECT_EQ(s.childKeys().size(), 12 + 2 * 8 + 1) << "every key of both channels, and the calibration's rule";
    EXPECT_EQ(s.value("Type2").toInt(), 1);
    EXPECT_EQ(s.value("Calibration").toString(), "0.000000");
    EXPECT_EQ(s.value("BackgroundColor").toInt(), 16443110);
    EXPECT_EQ(s.value("VOffset2").toString(), "-0.250000");

    // A command value that is neither leaves everything alone.
    stSystemCmd odd;
    odd.dwFlags = ZV_SYSCMD_COMMAND_VALID;
    odd.byCommand = 7;
    // From here on, any refresh counts as a failure.
    source.onRecordChanged = [](bool) { ADD_FAILURE() << "no refresh for an unknown command"; };
    hub.Notify(&odd);
}

// A first start plays at -20 dBFS on both channels; a calibration stored under
// the old power rule is read once as the same factor on amplitudes.
TEST_F(SourceTest, FirstStartIsQuietAndAnOldCalibrationKeepsItsFactor)
{
    // These are the parameters from the store cleared in SetUp.
    EXPECT_EQ(source.Para().dScope[0], 0.1);
    EXPECT_EQ(source.Para().dScope[1], 0.1);
    {
        QSettings s = StoreFile();
        // No CalibrationRule key is written. 4.5 dB on the power rule is the factor 10^0.45, which
        // is 20 × 0.45 = 9 dB on the amplitude rule.
        s.setValue("SignalGenerator/Calibration", "4.500000");
        s.sync();
    }
    stSystemCmd reload;
    reload.dwFlags = ZV_SYSCMD_COMMAND_VALID;
    reload.byCommand = ZV_SYSCMD_RELOAD;
    hub.Notify(&reload);
    EXPECT_EQ(source.Para().dCalibration, 9.0) << "10^(4.5/10) is 10^(9/20)";
    EXPECT_EQ(source.Para().dScope[0], 0.1) << "no stored amplitude: the first start's";
    // A second reload must not convert again, which would give 18. The rule key checked below is
    // what marks the value as already converted.
    hub.Notify(&reload);
    EXPECT_EQ(source.Para().dCalibration, 9.0) << "converted once";
    EXPECT_EQ(StoreFile().value("SignalGenerator/CalibrationRule").toInt(), 20);
}

TEST(GeneratorSchedule, FramesKeepTheClockAndAStallRestartsIt)
{
    using C = std::chrono::steady_clock;
    // A time point at the clock's epoch. Every case time is an offset from it.
    const C::time_point t0{};
    // k is the frame index, now is the time since start, due is the expected due time, and moved
    // says whether FrameDue must shift start.
    struct Case { std::uint64_t k; std::chrono::milliseconds now; std::chrono::milliseconds due; bool moved; };
    const Case cases[] = {
        {1, 5ms, 100ms, false},                 // on time: the next tenth
        {36000, 3599990ms, 3600000ms, false},   // an hour on: exactly k tenths, no drift
        {10, 1500ms, 1000ms, false},            // half a second late: due at once, and catching up
        {10, 2000ms, 1000ms, false},            // a second late: still catching up
        {10, 2001ms, 2001ms, true},             // over a second late: starts again from now
    };
    for (const Case& c : cases) {
        C::time_point start = t0;
        // start is passed by reference, and FrameDue moves it only in the stall case.
        const auto due = CGeneratorSource::FrameDue(start, c.k, t0 + c.now);
        EXPECT_EQ(due, t0 + c.due) << "frame " << c.k << " at " << c.now.count() << " ms";
        EXPECT_EQ(start != t0, c.moved);
        if (c.moved) {
            C::time_point again = start;
            // After the restart, the next frame is due one tenth after now, not counted from t0.
            EXPECT_EQ(CGeneratorSource::FrameDue(again, c.k + 1, t0 + c.now), t0 + c.now + 100ms)
                << "then one tenth after another";
        }
    }
}

TEST(GeneratorRecord, ChannelArgumentPicksTheKeys)
{
    ClearStore();
    stGeneratorPara p;
    p.dwMask = GenMask::Type | GenMask::Bits;
    // With channel 1, both Bits and Type2 are written. With -1, the channel key Type is skipped
    // and only Bits is written again. The result is exactly Bits and Type2.
    WriteGeneratorPara(p, 1);
    WriteGeneratorPara(p, -1);
    QSettings s = StoreFile();
    s.beginGroup("SignalGenerator");
    QStringList got = s.childKeys();
    got.sort();
    EXPECT_EQ(got, QStringList({"Bits", "Type2"}));
}

} // namespace
