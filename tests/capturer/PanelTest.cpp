// The capturer's top strip: the user's actions against the messages on the hub
// and the keys in the settings file; the stored values it loads; a failed start
// and a lost device.
#include "PanelFixture.h"

#include "CaptureMessages.h"

#include <functional>

using namespace captest;

namespace {

using Panel = CTamselTopCtl;
// Section of the store that holds the capture keys Channels, SamplesPerSec and BitsPerSample.
const QString kCap = QStringLiteral("AudioCapturer");
// Section of the store that holds the trigger keys TriggerChannel, TriggerMode, TriggerEdge,
// TrigValue and TrigDelay.
const QString kTrig = QStringLiteral("Trigger");
// Mask carried by the capture messages for start, stop and channel changes; a rate change carries
// 2 and a bits change carries 4 instead.
constexpr std::uint32_t kAll = 0xFFFFFFFFu;

// One message the action must put on the hub, compared by position with what the recorder took.
struct Expect {
    int nKind;
    std::uint16_t wCommand;   // kind 1
    std::uint32_t dwMask;
    // The test body compares nValue only for capture messages, against the recorded channel count;
    // for trigger rows only the kind and mask are checked here.
    std::uint32_t nValue;     // kind 1: channels; kind 5: the changed value (level in 1/200)
};

// One row of the action table: a setup, one user action, and everything that action must produce.
struct ActionCase {
    const char* name;
    // May be null; the test then starts from the freshly built Stopped strip.
    std::function<void(PanelTest&)> before;    // brings the strip into its starting state
    std::function<void(PanelTest&)> action;
    std::vector<Expect> messages;
    // The state expected after the action; the test also requires the capture to run exactly when
    // this is Running.
    Panel::State state;
    // In the table this is 1 for every Running or Generator row and 0 for every Stopped row.
    int nButtonState;
    std::vector<std::pair<QString, QString>> keys;   // section/key=text written by the action
    // Keys that must be absent from the file, each paired with the reason printed on failure.
    std::vector<std::pair<QString, QString>> unwritten;
};

// Each row gets a new fixture, so each row has its own temporary folder, store, hub and strip.
class PanelActions : public PanelTest, public ::testing::WithParamInterface<ActionCase> {
};

} // namespace

TEST_P(PanelActions, SendTheMessagesAndWriteTheKeys)
{
    const ActionCase& c = GetParam();
    // The paced FIFO device must exist before the strip is built, so Start can really open it.
    UsePacedDevice();
    MakePanel();
    if (c.before)
        c.before(*this);
    // Drops the messages sent by the setup (for example the start click), so only the action's
    // messages are compared.
    m_recorder.Take();
    c.action(*this);
    const std::vector<stSeen> seen = m_recorder.Take();
    // ASSERT rather than EXPECT, so the loop below never indexes past either vector.
    ASSERT_EQ(seen.size(), c.messages.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        EXPECT_EQ(seen[i].nKind, c.messages[i].nKind);
        EXPECT_EQ(seen[i].dwMask, c.messages[i].dwMask);
        if (seen[i].nKind == ZV_KIND_CAPTURE) {
            EXPECT_EQ(seen[i].wCommand, c.messages[i].wCommand);
            EXPECT_EQ(seen[i].nChannels, c.messages[i].nValue);
        }
    }
    EXPECT_EQ(m_panel->CurrentState(), c.state);
    EXPECT_EQ(m_panel->ButtonState(), c.nButtonState);
    // Checks the capture object itself and not only the displayed state.
    EXPECT_EQ(m_panel->Capture().IsRunning(), c.state == Panel::Running)
        << "the sound card records exactly in the Running state";
    // A path is split at its first slash: "AudioCapturer/Channels" gives section "AudioCapturer"
    // and key "Channels"; a missing key reads as "(none)", so it shows up as a text mismatch.
    for (const auto& [path, text] : c.keys)
        EXPECT_EQ(Stored(path.section('/', 0, 0), path.section('/', 1)).value_or("(none)"), text)
            << path.toStdString();
    // Stored gives nullopt only when the file has no such key at all.
    for (const auto& [path, why] : c.unwritten)
        EXPECT_FALSE(Stored(path.section('/', 0, 0), path.section('/', 1))) << why.toStdString();
}

namespace {

void Start(PanelTest& t);
void Generator(PanelTest& t);

// Gives the table's functions and lambdas a single name for each user action on the fixture; Enter
// converts the Latin-1 literal to a QString.
struct Access {
    static void Click(PanelTest& t) { t.ClickStartStop(); }
    static void Pick(PanelTest& t, int nId, int nIndex) { t.Choose(nId, nIndex); }
    static void Enter(PanelTest& t, int nId, const char* text) { t.Type(nId, QString::fromLatin1(text)); }
};

// One click from Stopped gives Running with one capture message (the StartWithAAndB row).
void Start(PanelTest& t)
{
    Access::Click(t);
}
// Entry 0 of the channel list is the Generator; the table expects the Generator state after it,
// whether capture was running or stopped.
void Generator(PanelTest& t)
{
    Access::Pick(t, Panel::IDC_CHANNELS, 0);
}

// Channel entries 0, 1 and 2 carry 0, 1 and 2 channels and store that index. Rate entry 4 stores
// 48000 and bits entry 0 stores 8. Changing either while stopped only writes the key; while
// running it also sends one capture message, with mask 2 or 4. Each trigger field has its own
// one-bit mask: channel 1, mode 2, edge 4, level 8, delay 16. A level of 50 is stored as 50 / 200
// = 0.250000, and a delay of -300.7 is stored as -300.
const ActionCase kActions[] = {
    {"StartWithAAndB", nullptr, Start, {{1, 39, kAll, 2}}, Panel::Running, 1, {},
     {{"AudioCapturer/Channels", "a click writes nothing"}}},
    {"StopAfterStart", Start, [](PanelTest& t) { Access::Click(t); }, {{1, 16, kAll, 2}},
     Panel::Stopped, 0, {}, {}},
    {"GeneratorWhileRunning", Start, Generator, {{1, 23, kAll, 0}}, Panel::Generator, 1,
     {{"AudioCapturer/Channels", "0"}}, {}},
    {"GeneratorWhileRunningThenA", [](PanelTest& t) { Start(t); Generator(t); },
     [](PanelTest& t) { Access::Pick(t, Panel::IDC_CHANNELS, 1); }, {{1, 55, kAll, 1}},
     Panel::Running, 1, {{"AudioCapturer/Channels", "1"}}, {}},
    {"GeneratorWhileStopped", nullptr, Generator, {{1, 7, kAll, 0}}, Panel::Generator, 1,
     {{"AudioCapturer/Channels", "0"}}, {}},
    {"GeneratorWhileStoppedThenAAndB", Generator,
     [](PanelTest& t) { Access::Pick(t, Panel::IDC_CHANNELS, 2); }, {{1, 7, kAll, 2}},
     Panel::Stopped, 0, {{"AudioCapturer/Channels", "2"}}, {}},
    {"AWhileRunning", Start, [](PanelTest& t) { Access::Pick(t, Panel::IDC_CHANNELS, 1); },
     {{1, 55, kAll, 1}}, Panel::Running, 1, {{"AudioCapturer/Channels", "1"}}, {}},
    {"RateWhileStopped", nullptr, [](PanelTest& t) { Access::Pick(t, Panel::IDC_RATE, 4); }, {},
     Panel::Stopped, 0, {{"AudioCapturer/SamplesPerSec", "48000"}}, {}},
    {"RateWhileRunning", Start, [](PanelTest& t) { Access::Pick(t, Panel::IDC_RATE, 4); },
     {{1, 55, 2, 2}}, Panel::Running, 1, {{"AudioCapturer/SamplesPerSec", "48000"}}, {}},
    {"BitsWhileStopped", nullptr, [](PanelTest& t) { Access::Pick(t, Panel::IDC_BITS, 0); }, {},
     Panel::Stopped, 0, {{"AudioCapturer/BitsPerSample", "8"}}, {}},
    {"BitsWhileRunning", Start, [](PanelTest& t) { Access::Pick(t, Panel::IDC_BITS, 0); },
     {{1, 55, 4, 2}}, Panel::Running, 1, {{"AudioCapturer/BitsPerSample", "8"}}, {}},
    {"TriggerChannel", nullptr, [](PanelTest& t) { Access::Pick(t, Panel::IDC_TRIGCHANNEL, 1); },
     {{5, 0, 1, 1}}, Panel::Stopped, 0, {{"Trigger/TriggerChannel", "1"}}, {}},
    {"TriggerModeWhileRunning", Start,
     [](PanelTest& t) { Access::Pick(t, Panel::IDC_TRIGMODE, 2); }, {{5, 0, 2, 2}},
     Panel::Running, 1, {{"Trigger/TriggerMode", "2"}}, {}},
    {"TriggerEdge", nullptr, [](PanelTest& t) { Access::Pick(t, Panel::IDC_TRIGEDGE, 3); },
     {{5, 0, 4, 3}}, Panel::Stopped, 0, {{"Trigger/TriggerEdge", "3"}}, {}},
    {"TriggerLevelFifty", nullptr,
     [](PanelTest& t) { Access::Enter(t, Panel::IDC_TRIGVALUE, "50"); }, {{5, 0, 8, 50}},
     Panel::Stopped, 0, {{"Trigger/TrigValue", "0.250000"}}, {}},
    {"TriggerDelay", Start,
     [](PanelTest& t) { Access::Enter(t, Panel::IDC_TRIGDELAY, "-300.7"); }, {{5, 0, 16, 0}},
     Panel::Running, 1, {{"Trigger/TrigDelay", "-300"}}, {}},
};

} // namespace

// Each row's name becomes the suffix of its test name, for example
// Table/PanelActions.SendTheMessagesAndWriteTheKeys/StartWithAAndB, so the names must stay unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Table, PanelActions, ::testing::ValuesIn(kActions),
                         [](const auto& info) { return std::string(info.param.name); });

// The values the trigger messages carry, beside the masks the table checks.
TEST_F(PanelTest, TriggerMessagesCarryTheChosenValues)
{
    // No device is set up: trigger changes send their messages while the strip is Stopped.
    MakePanel();
    Type(Panel::IDC_TRIGVALUE, QStringLiteral("50"));
    Choose(Panel::IDC_TRIGEDGE, 4);
    Type(Panel::IDC_TRIGDELAY, QStringLiteral("-300.7"));
    const std::vector<stSeen> seen = m_recorder.Take();
    // One message per action, in the order the three actions ran.
    ASSERT_EQ(seen.size(), 3u);
    // Exact double equality holds because 0.25 is exactly representable in binary.
    EXPECT_EQ(seen[0].dTrigValue, 0.25) << "50 % is a quarter: percent / 200";
    EXPECT_EQ(seen[1].byTrigEdge, 4);
    EXPECT_EQ(seen[2].nTrigDelay, -300) << "truncated toward zero";
    // The strip's own trigger message keeps the last level, not only the message that was sent.
    EXPECT_EQ(m_panel->TriggerMessage().dTrigValue, 0.25);
}

// A stored fraction comes back as the percentage it was stored from.
TEST_F(PanelTest, EveryWholePercentageSurvivesStoreAndLoad)
{
    MakePanel();
    auto* level = Control<CSpineditctrl>(Panel::IDC_TRIGVALUE);
    // Every step writes the key through the handler and reads it back through Reload; the ASSERT
    // stops at the first percentage that does not come back unchanged.
    for (int p = -100; p <= 100; ++p) {
        m_panel->OnTrigValue(p);   // what the spin edit's event does
        m_panel->Reload();
        ASSERT_EQ(level->GetValue(), p) << "stored as " << Stored(kTrig, "TrigValue")->toStdString();
    }
    // Discards the 201 handler messages from the loop, so the last check sees only what loading
    // sends.
    m_recorder.Take();
    // A shown value is the stored fraction times 200, truncated toward zero: 0.1234 gives 24.68
    // and shows 24, -0.1234 shows -24, and 0.000001 gives 0.0002 and shows 0.
    struct Case { const char* stored; int shown; };
    const Case cases[] = {
        {"0.1234", 24},      // 24.68 is truncated
        {"-0.1234", -24},
        {"0.145000", 29},    // 0.145 * 200 is 28.999999999999996 in binary
        {"0.285000", 57},
        {"-0.290000", -58},
        {"0.000001", 0},
    };
    for (const Case& c : cases) {
        Store(kTrig, "TrigValue", QString::fromLatin1(c.stored));
        m_panel->Reload();
        EXPECT_EQ(level->GetValue(), c.shown) << c.stored;
    }
    // Reload only updates the controls; it puts no message on the hub.
    EXPECT_TRUE(m_recorder.Take().empty()) << "loading sends nothing";
}

// Stored values that match no list entry fall back to 44100 Hz and 16 bits on screen and in the
// start message, and the store keeps them until the user changes the value.
TEST_F(PanelTest, StoredFormatThatMatchesNoEntryShowsTheDefault)
{
    Store(kCap, "SamplesPerSec", "12345");
    Store(kCap, "BitsPerSample", "32");
    UsePacedDevice();
    MakePanel();
    EXPECT_EQ(Control<CSEComboBox>(Panel::IDC_RATE)->currentText(), "44100");
    EXPECT_EQ(Control<CSEComboBox>(Panel::IDC_BITS)->currentText(), "16");
    EXPECT_EQ(Stored(kCap, "SamplesPerSec"), "12345") << "the store is left alone";
    ClickStartStop();
    const std::vector<stSeen> seen = m_recorder.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].nRate, 44100u);
    EXPECT_EQ(seen[0].nBits, 16);
    EXPECT_EQ(m_panel->CurrentState(), Panel::Running);
    // Rate entry 10 is 8000, as the stored key then shows.
    Choose(Panel::IDC_RATE, 10);   // the user's change is stored
    EXPECT_EQ(Stored(kCap, "SamplesPerSec"), "8000");
}

// A stored index outside 0 to 2 shows entry 2; text that does not parse reads as 0 and so selects
// the Generator.
TEST_F(PanelTest, StoredChannelsOutsideTheListTakeTheDefault)
{
    struct Case { const char* stored; int shown; };
    // "abc" reads as 0 like every profile integer; 3 and -1 are no entry.
    const Case cases[] = {{"0", 0}, {"1", 1}, {"3", 2}, {"-1", 2}, {"abc", 0}, {"65535", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store(kCap, "Channels", QString::fromLatin1(c.stored));
        // Builds a new strip that loads the value just stored; the strip is reset at the end of
        // each pass.
        MakePanel();
        EXPECT_EQ(Control<CSEComboBox>(Panel::IDC_CHANNELS)->currentIndex(), c.shown);
        // The host's channel request re-applies the selection: never "no selection".
        m_panel->OnChannelSelect();
        // Exactly one message, whose channel count equals the shown index (0, 1 or 2).
        const std::vector<stSeen> seen = m_recorder.Take();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].nChannels, c.shown);
        // Destroys this pass's strip before the next one is built.
        m_panel.reset();
    }
}

// A start with nothing stored writes nothing: the host's re-application of the
// channel selection (the generator asks for it at every start) is no user's
// change. Picking an entry is, and is kept.
TEST_F(PanelTest, OnlyTheUsersChannelChoiceIsStored)
{
    MakePanel();
    // The host's channel request and a reload must not create any key in an empty store.
    m_panel->OnChannelSelect();
    m_panel->Reload();
    EXPECT_EQ(Stored(kCap, "Channels"), std::nullopt);
    EXPECT_EQ(Stored(kCap, "SamplesPerSec"), std::nullopt);
    // Only a pick from the list writes the Channels key.
    Choose(Panel::IDC_CHANNELS, 1);
    EXPECT_EQ(Stored(kCap, "Channels"), "1");
}

// "Reset all" while the Generator is chosen: the defaults show "A & B" and Start
// works again (the button was left disabled).
TEST_F(PanelTest, ResetAllInTheGeneratorStateEnablesStart)
{
    UsePacedDevice();
    MakePanel();
    // Running first, so choosing the Generator below happens while capture runs.
    ClickStartStop();
    Choose(Panel::IDC_CHANNELS, 0);
    ASSERT_EQ(m_panel->CurrentState(), Panel::Generator);
    // Stores a value that differs from the default, so the check below can see reset write "0"
    // over it.
    Store(kTrig, "TrigDelay", "77");
    stSystemCmd reset;
    reset.dwFlags = ZV_SYSCMD_COMMAND_VALID;
    reset.byCommand = ZV_SYSCMD_RESET;
    m_recorder.Take();
    // The reset command reaches the strip through the hub, like any system command.
    m_hub.Notify(&reset);
    EXPECT_TRUE(m_recorder.Take().empty()) << "loading sends nothing";
    EXPECT_EQ(Control<CSEComboBox>(Panel::IDC_CHANNELS)->currentIndex(), 2);
    // Reset writes the defaults to the store as well as to the controls.
    EXPECT_EQ(Stored(kCap, "Channels"), "2");
    EXPECT_EQ(Stored(kTrig, "TrigDelay"), "0");
    EXPECT_EQ(m_panel->CurrentState(), Panel::Stopped);
    EXPECT_EQ(m_panel->ButtonState(), 0);
    ClickStartStop();
    EXPECT_EQ(m_panel->CurrentState(), Panel::Running);
    EXPECT_TRUE(m_panel->Capture().IsRunning());
}

// Retext refills every list and text from the current language section, keeps the selected indexes
// and must not trigger any selection handler.
TEST_F(PanelTest, LanguageChangeRefillsTheListsAndKeepsTheChoices)
{
    MakePanel();
    // Picks entries other than the defaults, so the kept indexes prove something.
    Choose(Panel::IDC_TRIGMODE, 2);
    Choose(Panel::IDC_CHANNELS, 1);
    auto* mode = Control<CSEComboBox>(Panel::IDC_TRIGMODE);
    EXPECT_EQ(mode->itemText(0), "None");
    m_recorder.Take();
    SetLanguageSection(QStringLiteral("AudioCapturer_Chs"));
    m_panel->Retext();
    EXPECT_TRUE(m_recorder.Take().empty()) << "refilling the lists runs no handler";
    EXPECT_EQ(mode->currentIndex(), 2);
    EXPECT_EQ(mode->itemText(0), QString::fromUtf8("自由运行"));
    EXPECT_EQ(Control<CSEComboBox>(Panel::IDC_CHANNELS)->currentIndex(), 1);
    EXPECT_EQ(Control<CSEComboBox>(Panel::IDC_CHANNELS)->itemText(0), QString::fromUtf8("信号发生器"));
    EXPECT_EQ(Control<CSEComboBox>(Panel::IDC_CHANNELS)->Hover().TipText(), QString::fromUtf8("通道数"));
    EXPECT_EQ(Control<QLabel>(Panel::IDC_LABEL_TRIGGER)->text(), QString::fromUtf8("触发"));
    EXPECT_EQ(Control<QWidget>(Panel::IDC_STARTSTOP)->toolTip(), QString::fromUtf8("开始"));
}

// The first start triggers on "Auto", appended after the kept modes 0 to 2; a
// stored mode is kept, and "Reset all" goes back to Auto. The lists name what
// each entry does, in every language.
TEST_F(PanelTest, FirstStartTriggersOnAutoAndTheListsSayWhatTheyDo)
{
    MakePanel();
    auto* mode = Control<CSEComboBox>(Panel::IDC_TRIGMODE);
    auto* edge = Control<CSEComboBox>(Panel::IDC_TRIGEDGE);
    ASSERT_EQ(mode->count(), 4);
    EXPECT_EQ(mode->currentIndex(), ZV_TRIGMODE_AUTO);
    EXPECT_EQ(m_panel->TriggerMessage().byTriggerMode, ZV_TRIGMODE_AUTO);
    // Showing the default does not write the key.
    EXPECT_FALSE(Stored(kTrig, "TriggerMode")) << "showing the default stores nothing";
    struct Lang {
        const char* section;
        QStringList modes, edges;
    };
    const Lang langs[] = {
        {"AudioCapturer_Eng", {"Free run", "Normal", "Single", "Auto"},
         {"Rising edge", "Falling edge", "Either edge", "Step up/down", "Step either way"}},
        {"AudioCapturer_Chs", {QString::fromUtf8("自由运行"), QString::fromUtf8("普通"), QString::fromUtf8("单次"), QString::fromUtf8("自动触发")},
         {QString::fromUtf8("上升沿"), QString::fromUtf8("下降沿"), QString::fromUtf8("双沿"), QString::fromUtf8("跳变"), QString::fromUtf8("双向跳变")}},
        {"AudioCapturer_Cht", {QString::fromUtf8("自由執行"), QString::fromUtf8("一般"), QString::fromUtf8("單次"), QString::fromUtf8("自動觸發")},
         {QString::fromUtf8("上升緣"), QString::fromUtf8("下降緣"), QString::fromUtf8("雙緣"), QString::fromUtf8("跳變"), QString::fromUtf8("雙向跳變")}},
    };
    for (const Lang& l : langs) {
        SetLanguageSection(QString::fromLatin1(l.section));
        m_panel->Retext();
        QStringList modes, edges;
        for (int i = 0; i < mode->count(); ++i)
            modes << mode->itemText(i);
        for (int i = 0; i < edge->count(); ++i)
            edges << edge->itemText(i);
        EXPECT_EQ(modes, l.modes) << l.section;
        EXPECT_EQ(edges, l.edges) << l.section;
        // No mode's name is the start of another's: free run and Auto read apart.
        for (const QString& a : modes)
            for (const QString& b : modes)
                EXPECT_TRUE(&a == &b || !b.startsWith(a)) << l.section << ": \"" << a.toStdString()
                                                        << "\" reads like \"" << b.toStdString() << "\"";
        // Changing the language keeps the selected Auto entry.
        EXPECT_EQ(mode->currentIndex(), ZV_TRIGMODE_AUTO) << l.section;
    }
    // A stored mode takes precedence over the Auto default on Reload.
    Store(kTrig, "TriggerMode", "0");
    m_panel->Reload();
    EXPECT_EQ(mode->currentIndex(), 0) << "a stored free run is kept";
    m_panel->RestoreDefaults();
    EXPECT_EQ(mode->currentIndex(), ZV_TRIGMODE_AUTO);
    EXPECT_EQ(Stored(kTrig, "TriggerMode"), "3");
}

// No input device: the strip does not claim to record. It is back to Stopped,
// every observer hears the stop, and the user reads why.
TEST_F(PanelTest, FailedStartReturnsToStoppedAndTellsWhy)
{
    DefineNoDevice(m_dir);
    MakePanel();
    // The failure text printed to standard error is captured here so it can be checked below.
    testing::internal::CaptureStderr();
    ClickStartStop();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::vector<stSeen> seen = m_recorder.Take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].wCommand, CapCmd::StartPressed);
    EXPECT_EQ(seen[1].wCommand, CapCmd::StopPressed);
    EXPECT_EQ(m_panel->CurrentState(), Panel::Stopped);
    EXPECT_EQ(m_panel->ButtonState(), 0);
    EXPECT_FALSE(m_panel->Capture().IsRunning());
    // The expected text comes from the language table, so the check follows the table's wording.
    const QString text = LookupText(QStringLiteral("IDLNG_CAPTURE_NODEVICE"));
    ASSERT_TRUE(text.startsWith("Capture did not start")) << "the English text of the table";
    ASSERT_NE(m_panel->MessageBox(), nullptr);
    EXPECT_TRUE(m_panel->MessageBox()->isVisible());
    EXPECT_EQ(m_panel->MessageBox()->text(), text);
    EXPECT_NE(err.find(text.toStdString()), std::string::npos) << err;

    // A device appears: the next Start records.
    UsePacedDevice();
    ClickStartStop();
    EXPECT_EQ(m_panel->CurrentState(), Panel::Running);
    EXPECT_TRUE(WaitUntil([&] { return m_recorder.Frames() >= 2; }));
}

// The same while capture restarts with a new format, and when leaving the
// Generator resumes capture: no state may claim a recording that does not run.
TEST_F(PanelTest, FailedRestartAndResumeReturnToStopped)
{
    UsePacedDevice();
    MakePanel();
    ClickStartStop();
    Choose(Panel::IDC_CHANNELS, 0);   // Generator while running: resume later
    DefineNoDevice(m_dir);
    // Captured only to keep the failure print out of the test output; its contents are not
    // checked.
    testing::internal::CaptureStderr();
    Choose(Panel::IDC_CHANNELS, 1);   // resumes: the device is gone
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_panel->CurrentState(), Panel::Stopped);
    EXPECT_FALSE(m_panel->IsResumeFlag());
    EXPECT_EQ(m_panel->ButtonState(), 0);
}

// Each start-failure code, in each language, must map to a non-empty text that does not begin with
// the IDLNG_ prefix used by the lookup keys.
TEST(CaptureMessages, EveryStartFailureHasAText)
{
    // No strip or store is built here; only the language table is used.
    SetLanguageFilePath(QStringLiteral(ZV_OUT_DIR "/mmlng.dat"));
    for (const char* lang : {"AudioCapturer_Eng", "AudioCapturer_Chs", "AudioCapturer_Cht"}) {
        SetLanguageSection(QString::fromLatin1(lang));
        for (MMRESULT r : {ZV_MMSYSERR_BADDEVICEID, ZV_MMSYSERR_ALLOCATED, ZV_WAVERR_BADFORMAT,
                           ZV_MMSYSERR_NODRIVER, ZV_MMSYSERR_NOMEM, ZV_MMSYSERR_ERROR}) {
            const QString text = StartFailureText(r);
            EXPECT_FALSE(text.startsWith("IDLNG_")) << lang << " " << r;
            EXPECT_FALSE(text.isEmpty());
        }
        EXPECT_TRUE(StartFailureText(ZV_MMSYSERR_ERROR).contains("1")) << "names the code";
        EXPECT_FALSE(DeviceLostText().startsWith("IDLNG_"));
    }
}

// The device stops delivering while capture runs (the FIFO's writer stalls):
// the strip returns to Stopped with a message, and a later Start records again.
TEST_F(PanelTest, LostDeviceReturnsToStoppedAndALaterStartWorks)
{
    // The FIFO is paced at 8000 Hz and the rate list is set to match, so the strip opens the
    // device in the same format the pacer writes.
    UsePacedDevice(8000);
    MakePanel();
    Choose(Panel::IDC_RATE, 10);   // 8000
    ClickStartStop();
    ASSERT_TRUE(WaitUntil([&] { return m_recorder.Frames() >= 2; }));
    m_recorder.Take();
    testing::internal::CaptureStderr();
    // Stalling the writer cuts off the data while capture is still open.
    m_pacer->Stall(true);
    // Waits up to 20 s, longer than the 15 s default, for the strip to notice that no data is
    // arriving.
    const bool bStopped = WaitUntil([&] { return m_panel->CurrentState() == Panel::Stopped; }, 20000);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bStopped) << "the lost device was not noticed";
    EXPECT_FALSE(m_panel->Capture().IsRunning());
    EXPECT_EQ(m_panel->ButtonState(), 0);
    const std::vector<stSeen> seen = m_recorder.Take();
    // Only the stop goes on the hub; no other message arrives after the stall.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wCommand, CapCmd::StopPressed) << "every observer hears the stop";
    ASSERT_NE(m_panel->MessageBox(), nullptr);
    EXPECT_EQ(m_panel->MessageBox()->text(), DeviceLostText());
    EXPECT_NE(err.find(DeviceLostText().toStdString()), std::string::npos);

    m_pacer->Stall(false);
    // Counts the frames so far, so frames from the new start can be told apart from earlier ones.
    const std::size_t n = m_recorder.Frames();
    ClickStartStop();
    EXPECT_EQ(m_panel->CurrentState(), Panel::Running);
    // Three new frames show that data flows again after the restart.
    EXPECT_TRUE(WaitUntil([&] { return m_recorder.Frames() >= n + 3; }));
    // Stops capture before teardown.
    ClickStartStop();
}
