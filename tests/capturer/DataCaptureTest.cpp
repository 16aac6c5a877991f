// Capture control and frame publication through a real hub and real capture.
#include "CaptureFixtures.h"
#include "ProfileApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

using namespace captest;
using namespace std::chrono_literals;

namespace {

// Each test has a hub with the capturer and then the recorder attached, so the recorder sees every
// frame the capturer publishes.
class DataCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_capture.AttachTo(&m_hub);
        m_recorder.AttachTo(&m_hub);
    }
    void TearDown() override
    {
        // Frames end before the test's own observers' hooks go out of scope.
        SendCapture(m_hub, CapCmd::StopPressed);
    }
    void DefineFile(int nRate, int nBits, int nChannels, double dSeconds = 1.2)
    {
        // The same size rule as the engine tests, with a different seed formula. For example, 8000
        // Hz, 8 bits, mono and 0.5 s give 4000 bytes.
        const std::size_t n = static_cast<std::size_t>(dSeconds * nRate) * nChannels * nBits / 8;
        m_source = NoiseBytes(n, static_cast<std::uint32_t>(nRate + 7 * nBits + nChannels));
        DefineFileDevice(m_dir, WriteRaw(m_dir + "/source.raw", m_source), nRate, nBits, nChannels);
    }
    std::string m_dir = MakeTempDir();
    std::vector<char> m_source;
    CDataControl m_hub;
    CDataCapture m_capture;       // before the recorder: frames stop before it goes
    CFrameRecorder m_recorder;
};

// One capture format; the parameterised test below runs each through start, ten frames and stop.
struct FormatCase {
    std::uint32_t nRate;
    std::uint16_t nBits, nChannels;
};

class PublishedSamples : public DataCaptureTest, public ::testing::WithParamInterface<FormatCase> {
};

} // namespace

TEST_P(PublishedSamples, EqualTheSourceFrameAfterFrame)
{
    const FormatCase c = GetParam();
    DefineFile(static_cast<int>(c.nRate), c.nBits, c.nChannels);
    // StartPressed carries NewFormat and Start, so the rate, bits and channels are taken before
    // the device opens.
    SendCapture(m_hub, CapCmd::StartPressed, c.nRate, c.nBits, c.nChannels);
    // The start is done by the time Notify returns, so running and the result are checked at once.
    ASSERT_TRUE(m_capture.IsRunning());
    ASSERT_EQ(m_capture.LastStartResult(), 0u);
    ASSERT_TRUE(m_recorder.WaitFor(10));
    SendCapture(m_hub, CapCmd::StopPressed);
    // A tenth of a second of bytes, e.g. 44100 × 2 × 2 / 10 = 17640, or 6000 × 1 × 1 / 10 = 600.
    const std::uint32_t nLength = c.nRate * c.nChannels * (c.nBits / 8) / 10;
    for (std::size_t i = 0; i < 10; ++i) {
        const stDataFrame& f = m_recorder.Frame(i);
        EXPECT_EQ(f.byClass, ZV_MSG_DATAFRAME);
        EXPECT_EQ(f.bySource, ZV_SOURCE_SOUNDCARD);
        EXPECT_EQ(Val(f.wfx.nChannels), c.nChannels);
        EXPECT_EQ(Val(f.wfx.nSamplesPerSec), c.nRate);
        EXPECT_EQ(Val(f.wfx.wBitsPerSample), c.nBits);
        // The frame carries only these three format fields.
        EXPECT_EQ(Val(f.wfx.wFormatTag), 0);
        EXPECT_EQ(Val(f.wfx.nAvgBytesPerSec), 0u);
        EXPECT_EQ(Val(f.wfx.nBlockAlign), 0);
        EXPECT_EQ(f.hdr.dwBufferLength, nLength);
        EXPECT_EQ(f.hdr.dwBytesRecorded, nLength);
        // Sound-card frames carry no generator wave types.
        EXPECT_EQ(f.wGenType[0] | f.wGenType[1], 0);
    }
    const std::vector<char> got = m_recorder.Bytes(0, 10);
    ASSERT_EQ(got.size(), 10u * nLength);
    // Ten frames back to back must equal the start of the source.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), m_source.begin()));
}

INSTANTIATE_TEST_SUITE_P(Formats, PublishedSamples,
                         ::testing::Values(FormatCase{44100, 8, 1}, FormatCase{44100, 8, 2},
                                           FormatCase{44100, 16, 1}, FormatCase{44100, 16, 2},
                                           FormatCase{192000, 16, 2}, FormatCase{6000, 8, 1}),
                         [](const auto& info) {
                             // Names each case by its format, e.g. 44100Hz16bit2ch.
                             return std::to_string(info.param.nRate) + "Hz" +
                                    std::to_string(info.param.nBits) + "bit" +
                                    std::to_string(info.param.nChannels) + "ch";
                         });

TEST_F(DataCaptureTest, DefaultsAndStateCommands)
{
    DefineFile(44100, 16, 2, 0.5);
    EXPECT_FALSE(m_capture.IsRunning());
    EXPECT_EQ(Val(m_capture.FrameFormat().nChannels), 2);
    EXPECT_EQ(Val(m_capture.FrameFormat().nSamplesPerSec), 44100u);
    EXPECT_EQ(Val(m_capture.FrameFormat().wBitsPerSample), 16);

    // Stop while idle, and a message without command bits: nothing changes.
    SendCapture(m_hub, CapCmd::StopPressed);
    // Command 0 carries no bits, so even the format values are not taken: FrameFormat stays at
    // 44100 Hz.
    SendCapture(m_hub, 0, 8000, 8, 1);
    EXPECT_FALSE(m_capture.IsRunning());
    EXPECT_FALSE(m_capture.Engine().IsOpen());
    EXPECT_EQ(Val(m_capture.FrameFormat().nSamplesPerSec), 44100u);

    // Two starts without a stop open one device.
    SendCapture(m_hub, CapCmd::StartPressed);
    const HWAVEIN h = m_capture.Engine().Handle();
    ASSERT_NE(h, nullptr);
    // A start while running takes the new values into FrameFormat, but the open engine keeps its
    // handle and 44100 Hz format.
    SendCapture(m_hub, CapCmd::StartPressed, 8000, 8, 1);
    EXPECT_EQ(m_capture.Engine().Handle(), h);
    EXPECT_EQ(Val(m_capture.FrameFormat().nSamplesPerSec), 8000u) << "values are taken, the start does nothing";
    EXPECT_EQ(Val(m_capture.Engine().Format().nSamplesPerSec), 44100u);

    SendCapture(m_hub, CapCmd::StopPressed);
    EXPECT_FALSE(m_capture.IsRunning());
    // The stop closes the engine as well as ending the run.
    EXPECT_FALSE(m_capture.Engine().IsOpen());
}

TEST_F(DataCaptureTest, RestartWhileIdleOpensWithTheNewFormat)
{
    DefineFile(8000, 8, 1, 0.5);
    // Restart is NewFormat, Stop and Start. Idle, the stop has nothing to do and the start opens
    // at 8000 Hz, 8 bits, mono: 8000 × 1 / 10 = 800 bytes.
    SendCapture(m_hub, CapCmd::Restart, 8000, 8, 1);
    EXPECT_TRUE(m_capture.IsRunning());
    EXPECT_EQ(Val(m_capture.Engine().Format().nSamplesPerSec), 8000u);
    EXPECT_EQ(Val(m_capture.Engine().Format().wBitsPerSample), 8);
    EXPECT_EQ(m_capture.Engine().BufferSize(), 800u);
    ASSERT_TRUE(m_recorder.WaitFor(1));
    // Restart while running: closed and opened again with the new values.
    DefineFile(8000, 16, 2, 0.5);
    SendCapture(m_hub, CapCmd::Restart, 8000, 16, 2);
    // 8000 × 2 channels × 2 bytes / 10 = 3200, set before Notify returns.
    EXPECT_EQ(m_capture.Engine().BufferSize(), 3200u);
    const std::size_t n = m_recorder.Count();
    ASSERT_TRUE(m_recorder.WaitFor(n + 2));
    // A frame published after the restart returned carries the new length and two channels.
    EXPECT_EQ(m_recorder.Frame(n + 1).hdr.dwBufferLength, 3200u);
    EXPECT_EQ(Val(m_recorder.Frame(n + 1).wfx.nChannels), 2);
}

TEST_F(DataCaptureTest, GeneratorChosenWhileCapturingStopsTheSoundCard)
{
    DefineFile(44100, 16, 2, 0.5);
    SendCapture(m_hub, CapCmd::StartPressed);
    ASSERT_TRUE(m_recorder.WaitFor(1));
    // ToGenerator is NewFormat and Stop. The channel value sent for the generator leaves
    // FrameFormat at 0 channels, and the stop closes the engine.
    SendCapture(m_hub, CapCmd::ToGenerator, 44100, 16, ZV_CHANNELS_GENERATOR);
    EXPECT_EQ(Val(m_capture.FrameFormat().nChannels), 0);
    EXPECT_FALSE(m_capture.IsRunning());
    EXPECT_FALSE(m_capture.Engine().IsOpen());
    const std::size_t n = m_recorder.Count();
    // No frame arrives in the 100 ms after the stop.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(m_recorder.Count(), n) << "no frame after the stop";
}

TEST_F(DataCaptureTest, IgnoresDataFramesAndTriggerMessages)
{
    stDataFrame frame;
    frame.bySource = ZV_SOURCE_GENERATOR;
    frame.wfx.nChannels = 1;
    // A data frame handed straight to Update is ignored, as are trigger and show records through
    // the hub; nothing starts and the format keeps 2 channels.
    m_capture.Update(&frame);
    stTriggerPara trigger;
    trigger.byTriggerChannel = 1;
    trigger.dTrigValue = 0.5;
    m_hub.Notify(&trigger);
    stShowPara show;
    m_hub.Notify(&show);
    EXPECT_FALSE(m_capture.IsRunning());
    EXPECT_EQ(Val(m_capture.FrameFormat().nChannels), 2);
}

TEST_F(DataCaptureTest, SystemCommandsAndTheChannelRequestReachThePanel)
{
    // With no panel yet, the requests are dropped without harm.
    stSystemCmd reload;
    reload.dwFlags = ZV_SYSCMD_COMMAND_VALID;
    reload.byCommand = ZV_SYSCMD_RELOAD;
    // No panel is set yet, so the reload has nowhere to go.
    m_hub.Notify(&reload);

    CPanelSpy panel;
    m_capture.SetPanel(&panel);
    // Outlives the test: it stays the profile owner of this process.
    static CSettingsProfile owner(QStringLiteral("zv-capture-test"));
    // Each case gives the flags, command and owner sent, and how many restores and reloads the
    // panel must see.
    struct Case {
        std::uint32_t dwFlags;
        std::uint8_t byCommand;
        CProfileApp* pOwner;
        int nRestore, nReload;
    } cases[] = {
        {ZV_SYSCMD_COMMAND_VALID | ZV_SYSCMD_OWNER_VALID, ZV_SYSCMD_RELOAD, &owner, 0, 1},
        {ZV_SYSCMD_COMMAND_VALID, ZV_SYSCMD_RESET, nullptr, 1, 0},
        {ZV_SYSCMD_COMMAND_VALID, 7, nullptr, 0, 0},                    // unknown command
        {ZV_SYSCMD_OWNER_VALID, ZV_SYSCMD_RESET, nullptr, 0, 0},        // command not valid
    };
    for (const Case& c : cases) {
        // Fresh counters for each case.
        panel = CPanelSpy{};
        stSystemCmd cmd;
        cmd.dwFlags = c.dwFlags;
        cmd.byCommand = c.byCommand;
        cmd.pOwner = c.pOwner;
        m_hub.Notify(&cmd);
        EXPECT_EQ(panel.nRestore, c.nRestore) << c.dwFlags << "/" << int(c.byCommand);
        EXPECT_EQ(panel.nReload, c.nReload) << c.dwFlags << "/" << int(c.byCommand);
        // After the first case the owner is &owner, and the later null owners leave it there.
        EXPECT_EQ(ProfileOwner(), &owner) << "a null owner is ignored";
    }
    EXPECT_FALSE(m_capture.Engine().IsOpen()) << "the commands themselves neither open nor close";

    stGeneratorPara gen;
    gen.wState = 0;
    m_hub.Notify(&gen);
    EXPECT_EQ(panel.nChannelSelect, 0);
    // Only a record carrying the reapply state asks the panel to reselect channels; state 0 did
    // not.
    gen.wState = ZV_GENSTATE_REAPPLY_CHANNELS;
    m_hub.Notify(&gen);
    EXPECT_EQ(panel.nChannelSelect, 1);
    // Detached before the local panel goes out of scope, since the hub and capturer outlive it.
    m_capture.SetPanel(nullptr);
}

TEST_F(DataCaptureTest, NoDeviceThenALaterStartTriesAgain)
{
    DefineNoDevice(m_dir);
    SendCapture(m_hub, CapCmd::StartPressed);
    EXPECT_FALSE(m_capture.IsRunning()) << "a start the device refused leaves the capturer idle";
    EXPECT_FALSE(m_capture.Engine().IsOpen()) << "and the engine closed, so the next start tries again";
    // The refused start keeps the device's error code for the caller.
    EXPECT_EQ(m_capture.LastStartResult(), ZV_MMSYSERR_BADDEVICEID);
    // A stop after the failed start finds nothing running and publishes nothing.
    SendCapture(m_hub, CapCmd::StopPressed);
    EXPECT_FALSE(m_capture.IsRunning());
    EXPECT_EQ(m_recorder.Count(), 0u);

    DefineFile(44100, 16, 2);
    // With a device defined again, the next start opens it, and its first three frames match the
    // source.
    SendCapture(m_hub, CapCmd::StartPressed);
    EXPECT_EQ(m_capture.LastStartResult(), 0u);
    ASSERT_TRUE(m_recorder.WaitFor(3));
    const std::vector<char> got = m_recorder.Bytes(0, 3);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), m_source.begin()));
}

TEST_F(DataCaptureTest, PacedFramesArriveInOrderWithNoneLost)
{
    // The device reads a fifo that the pacer writes, rather than a plain file.
    CFifoPacer pacer(m_dir + "/fifo", 44100, 16, 2);
    DefineFileDevice(m_dir, m_dir + "/fifo", 44100, 16, 2);
    SendCapture(m_hub, CapCmd::StartPressed);
    ASSERT_EQ(m_capture.LastStartResult(), 0u);
    ASSERT_TRUE(m_recorder.WaitFor(8));
    SendCapture(m_hub, CapCmd::StopPressed);
    const std::size_t n = m_recorder.Count();
    for (std::size_t i = 0; i < n; ++i) {
        // Every paced frame is a whole tenth of a second: 17640 bytes, all recorded.
        EXPECT_EQ(m_recorder.Frame(i).hdr.dwBufferLength, 17640u);
        EXPECT_EQ(m_recorder.Frame(i).hdr.dwBytesRecorded, 17640u);
    }
    // -1 from FirstGap16 is the pass value for the run of 16-bit stereo samples across all
    // recorded frames.
    EXPECT_EQ(FirstGap16(m_recorder.Bytes(0, n), 2), -1);
}

TEST_F(DataCaptureTest, StopAndDestroyWhileAnObserverIsSlow)
{
    DefineFile(44100, 16, 2);
    std::atomic<int> nInside{0};
    std::atomic<long> nChecksum{0};
    // Every frame's hook sleeps 150 ms and then sums the samples, so the stop below arrives while
    // the first frame is inside the hook.
    m_recorder.m_onFrame = [&](stDataFrame& f) {
        ++nInside;
        std::this_thread::sleep_for(150ms);
        // Reads the frame's samples after the stop has begun on the main thread.
        long sum = 0;
        for (std::uint32_t i = 0; i < f.hdr.dwBytesRecorded; ++i)
            sum += static_cast<unsigned char>(f.hdr.lpData[i]);
        nChecksum += sum;
    };
    SendCapture(m_hub, CapCmd::StartPressed);
    while (nInside == 0)
        std::this_thread::sleep_for(1ms);
    SendCapture(m_hub, CapCmd::StopPressed);
    // Exactly one frame: the stop waited for the frame being read to finish and be copied, and
    // started no other.
    EXPECT_EQ(m_recorder.Count(), 1u) << "the stop waited for the frame being read";
    EXPECT_FALSE(m_capture.Engine().IsOpen());

    // Destruction while capturing, with the slow observer inside its Update.
    CDataControl hub;
    CFrameRecorder slow;
    std::atomic<int> nSlowInside{0};
    slow.m_onFrame = [&](stDataFrame& f) {
        ++nSlowInside;
        std::this_thread::sleep_for(150ms);
        volatile char c = f.hdr.lpData[f.hdr.dwBytesRecorded - 1];
        (void)c;
    };
    {
        // Destroyed at the end of the block while slow's hook is still sleeping, so the destructor
        // must wait for that frame and then leave the hub.
        CDataCapture capture;
        capture.AttachTo(&hub);
        slow.AttachTo(&hub);
        SendCapture(hub, CapCmd::StartPressed);
        while (nSlowInside == 0)
            std::this_thread::sleep_for(1ms);
    }
    // Only slow remains attached to hub.
    EXPECT_EQ(hub.Count(), 1) << "the capturer left the hub";
    // The frame being delivered during destruction was still recorded, and no other came.
    EXPECT_EQ(slow.Count(), 1u);
    EXPECT_GT(nChecksum.load(), 0);
}

TEST_F(DataCaptureTest, StopSentFromInsideAnObserverOnTheCompletionThread)
{
    DefineFile(44100, 16, 2);
    std::atomic<int> n{0};
    m_recorder.m_onFrame = [&](stDataFrame&) {
        // The third frame's hook sends the stop from inside Update, on the completion thread.
        if (++n == 3)
            SendCapture(m_hub, CapCmd::StopPressed);
    };
    SendCapture(m_hub, CapCmd::StartPressed);
    ASSERT_TRUE(m_recorder.WaitFor(3));
    // The stop runs on the completion thread: wait for it (a loaded machine may
    // take its time), with an end only so that a hang fails instead of blocking.
    for (int i = 0; i < 60000 && m_capture.IsRunning(); ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(m_capture.IsRunning());
    EXPECT_FALSE(m_capture.Engine().IsOpen());
    std::this_thread::sleep_for(50ms);
    // Three: the frame whose hook sent the stop is still copied after the hook returns, and no
    // frame follows it.
    EXPECT_EQ(m_recorder.Count(), 3u);
    // And the main thread can start it again.
    SendCapture(m_hub, CapCmd::StartPressed);
    // A stop from the completion thread leaves the capturer able to start again from the main
    // thread.
    EXPECT_TRUE(m_capture.Engine().IsOpen());
    SendCapture(m_hub, CapCmd::StopPressed);
}

TEST_F(DataCaptureTest, DestroyedWhileTheDeliveryThatStoppedItIsStillRunning)
{
    DefineFile(44100, 16, 2);
    CDataControl hub;
    // stopper is attached before after, so after gets the same frame once stopper's Update
    // returns.
    CFrameRecorder stopper, after;
    std::atomic<bool> bSent{false};
    std::atomic<long> nSum{0};
    auto capture = std::make_unique<CDataCapture>();
    capture->AttachTo(&hub);
    stopper.AttachTo(&hub);
    after.AttachTo(&hub);
    stopper.m_onFrame = [&](stDataFrame& f) {
        // exchange lets only the first frame's hook act.
        if (bSent.exchange(true))
            return;
        SendCapture(hub, CapCmd::StopPressed);
        // The main thread sees the capture stopped and destroys it meanwhile.
        std::this_thread::sleep_for(100ms);
        long sum = 0;
        for (std::uint32_t i = 0; i < f.hdr.dwBytesRecorded; ++i)
            sum += static_cast<unsigned char>(f.hdr.lpData[i]);
        nSum = sum;
    };
    SendCapture(hub, CapCmd::StartPressed);
    // Waits until the stop is sent and the capturer reports stopped, while stopper is still
    // sleeping inside the frame.
    while (!bSent || capture->IsRunning())
        std::this_thread::sleep_for(1ms);
    capture.reset();   // waits for the delivery: the frame is still being walked
    // after's Update still ran on that frame once stopper returned, with the capturer already
    // destroyed.
    EXPECT_EQ(after.Count(), 1u) << "the observer after the stopper still got the frame";
    EXPECT_GT(nSum.load(), 0);
}

TEST_F(DataCaptureTest, StartStopAndRestartHammeredWhileFramesFlow)
{
    // The file device delivers as fast as it is read, so frames are in flight at
    // every command. The restarts switch between two formats.
    DefineFile(8000, 16, 2, 2.0);
    std::atomic<int> nBad{0};
    // Checks length against the frame's own format. For example, 8000 × 2 × 2 / 10 = 3200 for
    // 16-bit stereo, and 11025 × 1 × 1 / 10 = 1102 for 8-bit mono.
    m_recorder.m_onFrame = [&](stDataFrame& f) {
        // Every frame is whole, and the format it carries is the one its bytes have.
        const std::uint32_t nLength =
            f.wfx.nSamplesPerSec * f.wfx.nChannels * (f.wfx.wBitsPerSample / 8) / 10;
        if (f.hdr.dwBufferLength != nLength || f.hdr.dwBytesRecorded != nLength || !f.hdr.lpData)
            ++nBad;
        // Touches the last byte, so a frame whose buffer has gone fails here rather than passing.
        volatile char c = f.hdr.lpData[f.hdr.dwBytesRecorded - 1];
        (void)c;
    };
    // A fixed seed repeats the same sleeps of 0 to 14 ms on every run.
    std::mt19937 rng(5);
    for (int i = 0; i < 40; ++i) {
        SendCapture(m_hub, CapCmd::StartPressed, 8000, 16, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 15));
        // Odd rounds restart into 11025 Hz, 8 bits, mono; the next round's start takes 8000 Hz, 16
        // bits, stereo again through NewFormat.
        if (i % 2)
            SendCapture(m_hub, CapCmd::Restart, 11025, 8, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 15));
        SendCapture(m_hub, CapCmd::StopPressed);
    }
    const std::size_t n = m_recorder.Count();
    EXPECT_GT(n, 40u) << "frames flowed while the commands came";
    EXPECT_EQ(nBad.load(), 0);
    // A final start after the hammering still delivers three more frames.
    SendCapture(m_hub, CapCmd::StartPressed, 8000, 16, 2);
    ASSERT_TRUE(m_recorder.WaitFor(n + 3));
}

TEST_F(DataCaptureTest, StalledDeviceStopsDeliveringAndStopAndStartStillWork)
{
    CFifoPacer pacer(m_dir + "/fifo", 8000, 16, 2);
    DefineFileDevice(m_dir, m_dir + "/fifo", 8000, 16, 2);
    SendCapture(m_hub, CapCmd::StartPressed);
    ASSERT_TRUE(m_recorder.WaitFor(2));
    // The pacer stops feeding the fifo, so the device has no new data.
    pacer.Stall(true);
    // The ring runs dry: deliveries end.
    std::size_t n = m_recorder.Count();
    // Polls every 100 ms, for up to 5 seconds, until the count stops changing.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(100ms);
        const std::size_t now = m_recorder.Count();
        if (now == n)
            break;
        n = now;
    }
    EXPECT_EQ(m_recorder.Count(), n);
    SendCapture(m_hub, CapCmd::StopPressed);   // must come back although the device hangs
    EXPECT_FALSE(m_capture.Engine().IsOpen());
    // Feeding resumes, and a new start must deliver frames again.
    pacer.Stall(false);
    SendCapture(m_hub, CapCmd::StartPressed);
    ASSERT_TRUE(m_recorder.WaitFor(n + 2));
    SendCapture(m_hub, CapCmd::StopPressed);
}

// A stalled device while capturing: the panel hears of it once, on the
// completion thread, naming the start it belongs to; frames have stopped.
TEST_F(DataCaptureTest, LostDeviceIsReportedToThePanelWithItsStart)
{
    // CaptureLost is called on the completion thread, so the spy records under its own mutex and
    // signals the test thread.
    struct LossSpy : CPanelSpy {
        void CaptureLost(unsigned nSession, std::uint32_t nError) override
        {
            std::lock_guard lock(m);
            sessions.push_back(nSession);
            errors.push_back(nError);
            onThread = std::this_thread::get_id();
            cv.notify_all();
        }
        std::mutex m;
        std::condition_variable cv;
        std::vector<unsigned> sessions;
        std::vector<std::uint32_t> errors;
        std::thread::id onThread;
    } panel;
    m_capture.SetPanel(&panel);
    CFifoPacer pacer(m_dir + "/fifo", 8000, 16, 2);
    DefineFileDevice(m_dir, m_dir + "/fifo", 8000, 16, 2);
    SendCapture(m_hub, CapCmd::StartPressed, 8000);
    ASSERT_TRUE(m_recorder.WaitFor(2));
    pacer.Stall(true);
    {
        std::unique_lock lock(panel.m);
        ASSERT_TRUE(panel.cv.wait_for(lock, 20s, [&] { return !panel.sessions.empty(); }));
        // The report names the capturer's current start through Session().
        EXPECT_EQ(panel.sessions[0], m_capture.Session());
        EXPECT_EQ(panel.errors[0], ZV_WAVERR_DEVICELOST);
        // The report comes from a thread other than the test's.
        EXPECT_NE(panel.onThread, std::this_thread::get_id());
    }
    const std::size_t n = m_recorder.Count();
    std::this_thread::sleep_for(300ms);
    // No frames arrive in the 300 ms after the loss.
    EXPECT_EQ(m_recorder.Count(), n);
    SendCapture(m_hub, CapCmd::StopPressed);
    EXPECT_FALSE(m_capture.Engine().IsOpen());
    std::lock_guard lock(panel.m);
    // One report only, even after the stop.
    EXPECT_EQ(panel.sessions.size(), 1u);
    // Detached before the local panel goes out of scope.
    m_capture.SetPanel(nullptr);
}
