/*
 * Builds and runs the generator's settings panel: per-channel wave controls in a grid, the common
 * settings, a playback switch with an output device list, and a message line. Each control edit
 * copies the source's current parameters, sets one mask bit and the changed field, and passes the
 * copy to Change. Change lets the source apply and check them, asks for confirmation when playback
 * would become loud, pushes the settings to running playback and repaints the parent. Load copies
 * the source's parameters back into the controls with m_bLoading set, so the list handlers skip
 * those changes. Retext refills the translated lists under the same flag.
 */
#include "GeneratorPanel.h"

#include "OutputDeviceList.h"
#include "GeneratorRecord.h"
#include "GeneratorSource.h"
#include "AudioDevices.h"
#include "FlowLayout.h"
#include "HelpLauncher.h"
#include "ProfileApp.h"
#include "SEComboBox.h"
#include "Spineditctrl.h"
#include "TextTable.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusTipEvent>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by wave type, so the order follows the type numbering.
const char* const kWaveKeys[] = {"Off", "Sine", "Square", "Triangle", "Sawtooth", "White Noise"};
// The draw-type list and the bit sets its entries stand for.
const char* const kDrawKeys[] = {"Line", "Sine", "Point", "Line and Point", "Sine and Point"};
// Entry i of the draw list stands for kDrawBits[i]: 2 is the line, 4 the band-limited curve, 1 the
// points. Combinations are ORed, so Line and Point is 3.
const std::uint8_t kDrawBits[] = {2, 4, 1, 3, 5};

QString T(const char* key)
{
    return LookupText(QString::fromLatin1(key));
}

// Playback above -6 dBFS was confirmed in this session (the process).
bool g_loudConfirmed = false;

// The highest peak the playing channels reach against full scale, with the
// calibration applied.
double LoudestAmplitude(const stGeneratorPara& p)
{
    // Only channels below wChannel that are not Off (type 0) count, each amplitude capped at 1,
    // and a non-finite amplitude is left out. The calibration is a gain in dB: dScope 0.5 with
    // dCalibration 6 gives 0.5 × 10^(6/20) ≈ 0.998. A non-finite calibration counts as 0 dB.
    double loudest = 0.0;
    for (int c = 0; c < 2 && c < p.wChannel; ++c)
        if (p.wType[c] != 0 && std::isfinite(p.dScope[c]))
            loudest = std::max(loudest, std::min(p.dScope[c], 1.0));
    return loudest * (std::isfinite(p.dCalibration) ? std::pow(10.0, p.dCalibration / 20.0) : 1.0);
}

// Whether playback of p may go on: quiet enough, confirmed before in this
// session, or confirmed now. Loud playback may harm loudspeakers and ears.
bool LoudPlaybackAllowed(QWidget* parent, const stGeneratorPara& p)
{
    // Once the user has answered yes, this returns before asking, so the flag stays true for the
    // process. A no leaves it false, so the next loud setting asks again.
    if (g_loudConfirmed || LoudestAmplitude(p) <= ZV_GEN_CONFIRM_AMPLITUDE)
        return true;
    QMessageBox ask(QMessageBox::Warning, T("IDLNG_GEN_LOUD_TITLE"), T("IDLNG_GEN_LOUD_QUESTION"),
                    QMessageBox::Yes | QMessageBox::No, parent);
    ask.setObjectName(QStringLiteral("GeneratorLoudPlayback"));
    // No is the default button, so pressing Enter declines.
    ask.setDefaultButton(QMessageBox::No);
    g_loudConfirmed = ask.exec() == QMessageBox::Yes;
    return g_loudConfirmed;
}

// Creates a spin edit with a range, step, printf-style display format and preset entries, between
// 70 and 86 pixels wide.
CSpineditctrl* MakeSpin(QWidget* parent, double lo, double hi, double step, const char* format,
                        std::initializer_list<const char*> presets)
{
    auto* s = new CSpineditctrl(parent);
    s->SetMinimum(lo);
    s->SetMaximum(hi);
    s->SetStep(step);
    s->SetDisplayFormat(QString::fromLatin1(format));
    for (const char* p : presets)
        s->AddPreset(QString::fromLatin1(p));
    s->setMinimumWidth(70);
    s->setMaximumWidth(86);
    return s;
}

} // namespace

CGeneratorPanel::CGeneratorPanel(CGeneratorSource* pSource, QWidget* pParent)
    : QWidget(pParent), m_pSource(pSource)
{
    setObjectName(QStringLiteral("GeneratorPanel"));
    // The two channels' controls form one block; the common settings follow it
    // in groups that flow into further rows where the width runs out.
    auto* flow = new CFlowLayout(this, 8, 2);
    flow->setContentsMargins(6, 2, 6, 2);
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("GeneratorChannels"));
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(2);
    // Headings sit in row 0, columns 1 to 5. Row c + 1 holds channel c, with its label in column
    // 0.
    for (int i = 0; i < 5; ++i) {
        m_head[i] = new QLabel(this);
        grid->addWidget(m_head[i], 0, i + 1);
    }
    for (int c = 0; c < 2; ++c) {
        m_channelLabel[c] = new QLabel(this);
        grid->addWidget(m_channelLabel[c], c + 1, 0);
        m_type[c] = new CSEComboBox(this);
        grid->addWidget(m_type[c], c + 1, 1);
        // Frequency in whole hertz from 1. Load narrows the maximum to half the sample rate
        // through FitFrequencyRange.
        m_freq[c] = MakeSpin(this, 1, 96000, 1, "%g Hz", {"50 Hz", "100 Hz", "375 Hz", "440 Hz", "1000 Hz",
                                                           "3000 Hz", "10000 Hz"});
        m_amp[c] = MakeSpin(this, 0, 1, 0.01, "%.3f", {"1.000", "0.500", "0.100", "0.010"});
        m_duty[c] = MakeSpin(this, 0, 1, 0.01, "%.2f", {"0.10", "0.25", "0.50", "0.75"});
        // The degree sign reads the same in every language.
        m_phase[c] = MakeSpin(this, 0, 360, 1, "%g", {});
        m_phase[c]->SetDisplayFormat(QStringLiteral("%g\u00B0"));
        for (int deg : {0, 45, 90, 180, 270})
            m_phase[c]->AddPreset(QString::number(deg) + QChar(0x00B0));
        // Named after their settings keys, for tests and accessibility tools.
        const QString n = QString::number(c + 1);
        m_type[c]->setObjectName(QStringLiteral("Type") + n);
        m_freq[c]->setObjectName(QStringLiteral("Frequency") + n);
        m_amp[c]->setObjectName(QStringLiteral("Scope") + n);
        m_duty[c]->setObjectName(QStringLiteral("DutyCycle") + n);
        m_phase[c]->setObjectName(QStringLiteral("Phase") + n);
        grid->addWidget(m_freq[c], c + 1, 2);
        grid->addWidget(m_amp[c], c + 1, 3);
        grid->addWidget(m_duty[c], c + 1, 4);
        grid->addWidget(m_phase[c], c + 1, 5);

        // The index is the wave type itself, since Retext fills the list from kWaveKeys in order;
        // the -1 a cleared list reports is ignored. EnableChannel runs after Change and reads the
        // parameters the source kept.
        QObject::connect(m_type[c], &QComboBox::currentIndexChanged, this, [this, c](int i) {
            if (m_bLoading || i < 0)
                return;
            stGeneratorPara p = m_pSource->Para();
            p.dwMask = GenMask::Type;
            p.wType[c] = static_cast<std::uint16_t>(i);
            Change(p, c);
            EnableChannel(c);
        });
        QObject::connect(m_freq[c], &CSpineditctrl::ValueChanged, this, [this, c](double v) {
            stGeneratorPara p = m_pSource->Para();
            p.dwMask = GenMask::Frequency;
            // The rounded value is written back, so the field shows what is stored: 440.6 becomes
            // 441.
            p.nFrequency[c] = static_cast<std::int32_t>(std::lround(v));   // whole hertz, as stored
            m_freq[c]->SetValue(p.nFrequency[c]);
            Change(p, c);
        });
        QObject::connect(m_amp[c], &CSpineditctrl::ValueChanged, this, [this, c](double v) {
            stGeneratorPara p = m_pSource->Para();
            p.dwMask = GenMask::Scope;
            p.dScope[c] = v;
            Change(p, c);
        });
        QObject::connect(m_duty[c], &CSpineditctrl::ValueChanged, this, [this, c](double v) {
            stGeneratorPara p = m_pSource->Para();
            p.dwMask = GenMask::DutyCycle;
            p.dDutyCycle[c] = v;
            Change(p, c);
        });
        QObject::connect(m_phase[c], &CSpineditctrl::ValueChanged, this, [this, c](double v) {
            stGeneratorPara p = m_pSource->Para();
            p.dwMask = GenMask::Phase;
            p.dPhase[c] = v;
            Change(p, c);
        });
    }

    // The common settings stand right of the channels, two rows of them.
    m_rate = new CSEComboBox(this);
    // Entries follow GeneratorRates() in order, so the rate handler and Load map indices to rates
    // and back.
    for (std::uint32_t r : GeneratorRates())
        m_rate->addItem(QString::number(r));
    m_bits = new CSEComboBox(this);
    m_bits->addItem(QStringLiteral("8"));
    m_bits->addItem(QStringLiteral("16"));
    m_bits->addItem(QStringLiteral("24"));
    m_channels = new CSEComboBox(this);
    m_channels->addItem(QStringLiteral("1"));
    m_channels->addItem(QStringLiteral("2"));
    m_zoom = MakeSpin(this, 0.1, 50, 2, "%g", {"0.5", "1", "2", "5", "10"});
    m_zoom->SetStepKind(3);
    m_zoom->setMinimumWidth(56);
    m_drawType = new CSEComboBox(this);
    m_rate->setObjectName(QStringLiteral("SampleRate"));
    m_bits->setObjectName(QStringLiteral("Bits"));
    m_channels->setObjectName(QStringLiteral("Channel"));
    m_zoom->setObjectName(QStringLiteral("Zoom"));
    m_drawType->setObjectName(QStringLiteral("DrawType"));
    // The lists are as wide as their longest entry in the language shown.
    for (QComboBox* box : {static_cast<QComboBox*>(m_rate), static_cast<QComboBox*>(m_bits),
                           static_cast<QComboBox*>(m_channels), static_cast<QComboBox*>(m_drawType),
                           static_cast<QComboBox*>(m_type[0]), static_cast<QComboBox*>(m_type[1])})
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The channel grid is group 0. Each place call puts a new label and its control into the next
    // group.
    flow->AddToGroup(block, 0);
    int group = 0;
    auto place = [&](QLabel*& label, QWidget* w, int, int) {
        label = new QLabel(this);
        ++group;
        flow->AddToGroup(label, group);
        flow->AddToGroup(w, group);
    };
    place(m_rateLabel, m_rate, 0, 6);
    place(m_bitsLabel, m_bits, 0, 8);
    place(m_channelsLabel, m_channels, 1, 6);
    place(m_zoomLabel, m_zoom, 1, 8);
    place(m_drawLabel, m_drawType, 2, 6);
    m_playbackBox = new QCheckBox(this);
    m_playbackBox->setObjectName(QStringLiteral("GeneratorPlayback"));
    // The playback switch and the output list share one group.
    flow->AddToGroup(m_playbackBox, ++group);
    m_output = new CSEComboBox(this);
    m_output->setObjectName(QStringLiteral("GeneratorOutput"));
    m_output->setFixedWidth(120);
    {
        // A device name kept in the profile becomes a second, selected entry. Entry 0, the default
        // device, carries empty data. Playback gets the kept name, which is empty for the default.
        const QString kept = ProfileOwner()->GetProfileString(QStringLiteral("SignalGenerator"),
                                                              QStringLiteral("OutputDevice"), QString());
        m_output->addItem(T("Default device"), QString());
        if (!kept.isEmpty()) {
            m_output->addItem(kept, kept);
            m_output->setCurrentIndex(1);
        }
        m_playback.SetDevice(kept.toStdString());
    }
    // The list is refilled from the system's devices only when it is clicked or receives a key,
    // through eventFilter.
    m_output->installEventFilter(this);
    QObject::connect(m_output, &QComboBox::activated, this, [this] { OnOutputChosen(); });
    flow->AddToGroup(m_output, group);
    // Problems show after the settings, on a row of their own where the text is
    // long, and in full in the tooltip and the status bar.
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("GeneratorMessage"));
    m_message->setStyleSheet(QStringLiteral("color: #a01010"));
    m_message->setWordWrap(true);
    flow->AddToGroup(m_message, ++group);

    // Change first applies the new rate. Then each channel's frequency is re-read and, if above
    // half the new rate, lowered to it: at 22050 Hz a 15000 Hz channel becomes 11025 Hz. Load then
    // refreshes every control, including the frequency maximum.
    QObject::connect(m_rate, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_bLoading || i < 0)
            return;
        stGeneratorPara p = m_pSource->Para();
        p.dwMask = GenMask::SampleRate;
        p.dwSampleRate = GeneratorRates()[static_cast<std::size_t>(i)];
        Change(p, -1);
        // A frequency above the new half rate comes down to it, and is stored so.
        for (int c = 0; c < 2; ++c) {
            stGeneratorPara q = m_pSource->Para();
            if (q.nFrequency[c] > static_cast<std::int32_t>(q.dwSampleRate / 2)) {
                q.dwMask = GenMask::Frequency;
                q.nFrequency[c] = static_cast<std::int32_t>(q.dwSampleRate / 2);
                Change(q, c);
            }
        }
        Load();
    });
    QObject::connect(m_bits, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_bLoading || i < 0)
            return;
        stGeneratorPara p = m_pSource->Para();
        p.dwMask = GenMask::Bits;
        // Index 0, 1 and 2 stand for 8, 16 and 24 bits.
        p.wBits = i == 0 ? 8 : (i == 1 ? 16 : 24);
        Change(p, -1);
    });
    QObject::connect(m_channels, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_bLoading || i < 0)
            return;
        stGeneratorPara p = m_pSource->Para();
        p.dwMask = GenMask::Channel;
        // Index 0 is one channel and index 1 two. Load follows so that channel B's controls are
        // enabled or disabled to match.
        p.wChannel = static_cast<std::uint16_t>(i + 1);
        Change(p, -1);
        Load();
    });
    QObject::connect(m_zoom, &CSpineditctrl::ValueChanged, this, [this](double v) {
        stGeneratorPara p = m_pSource->Para();
        p.dwMask = GenMask::Zoom;
        p.dZoom = v;
        Change(p, -1);
    });
    QObject::connect(m_drawType, &QComboBox::currentIndexChanged, this, [this](int i) {
        // An index above 4 has no entry in kDrawBits and is ignored.
        if (m_bLoading || i < 0 || i >= 5)
            return;
        stGeneratorPara p = m_pSource->Para();
        p.dwMask = GenMask::DrawType;
        p.byDrawType = kDrawBits[i];
        Change(p, -1);
    });
    QObject::connect(m_playbackBox, &QCheckBox::toggled, this, [this](bool on) { OnPlayback(on); });

    Retext();
    Load();
    // Height comes from heightForWidth at the preferred width, because the flow layout's height
    // depends on how many rows it wraps into.
    resize(sizeHint().width(), heightForWidth(sizeHint().width()));
}

CGeneratorPanel::~CGeneratorPanel()
{
    // Playback stops before the members are destroyed.
    m_playback.Stop();
}

namespace {
// Why playback stopped, in one sentence: the reason names the device.
QString PlaybackOffText(const std::string& reason)
{
    QString text = LookupText(QStringLiteral("IDLNG_GEN_PLAYBACK_FAILED"));
    const QString why = QString::fromStdString(reason);
    // The reason replaces the %s placeholder in the translated text. A translation without it gets
    // the reason appended in parentheses.
    if (!text.contains(QStringLiteral("%s")))
        return text + QStringLiteral(" (") + why + QLatin1Char(')');   // a text without its place
    return text.replace(QStringLiteral("%s"), why);
}
} // namespace

// Applies para through the source; channel is -1 for common settings. The first error of the
// returned check is shown, otherwise the message line is cleared. While playing, loudness is
// judged on the parameters the source kept, not on para, so its adjustments count. Running
// playback then receives the new settings, and the parent widget is asked to repaint.
void CGeneratorPanel::Change(const stGeneratorPara& para, int channel)
{
    const stWaveCheck check = m_pSource->Change(para, channel);
    m_message->clear();
    if (!check.Ok())
        ShowProblem(T("IDLNG_GEN_SETTINGS_ADJUSTED") + QLatin1Char(' ') + QString::fromStdString(check.errors.front()));
    if (m_playback.Playing() && !LoudPlaybackAllowed(this, m_pSource->Para())) {
        // Raised above -6 dBFS while playing, and not confirmed: playback stops.
        m_playback.Stop();
        // Signals are blocked so unchecking does not call OnPlayback, which would stop playback a
        // second time.
        QSignalBlocker block(m_playbackBox);
        m_playbackBox->setChecked(false);
    }
    if (m_playback.Playing()) {
        std::string error;
        if (!m_playback.SetSettings(WaveSettingsOf(m_pSource->Para()), error)) {
            QSignalBlocker block(m_playbackBox);
            m_playbackBox->setChecked(false);
            ShowProblem(PlaybackOffText(error));
        }
    }
    if (parentWidget())
        parentWidget()->update();
}


// Turning off just stops. Turning on first needs the loudness check, then starts with the source's
// current settings. On refusal or failure the box is unchecked with signals blocked, so this
// handler is not re-entered. OnOutputChosen also calls this to start on a new device.
void CGeneratorPanel::OnPlayback(bool bOn)
{
    if (!bOn) {
        m_playback.Stop();
        return;
    }
    if (!LoudPlaybackAllowed(this, m_pSource->Para())) {
        QSignalBlocker block(m_playbackBox);
        m_playbackBox->setChecked(false);
        return;
    }
    std::string error;
    if (!m_playback.Start(WaveSettingsOf(m_pSource->Para()), error)) {
        QSignalBlocker block(m_playbackBox);
        m_playbackBox->setChecked(false);
        ShowProblem(PlaybackOffText(error));
        return;
    }
    // A successful start clears any earlier message, including a settings note.
    m_message->clear();
}

bool CGeneratorPanel::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // The list is refilled before the press or key is passed on, so it opens with the current
    // devices; the event is not consumed.
    if (pWatched == m_output &&
        (pEvent->type() == QEvent::MouseButtonPress || pEvent->type() == QEvent::KeyPress))
        FillOutputs();
    return QWidget::eventFilter(pWatched, pEvent);
}

void CGeneratorPanel::FillOutputs()
{
    // The current entry's device name and the default entry's text go to the refill.
    FillOutputDeviceList(m_output, m_output->currentData().toString(), T("Default device"));
}

void CGeneratorPanel::OnOutputChosen()
{
    // The choice is saved in the profile at once and handed to playback. While playing,
    // OnPlayback(true) runs again, including the loudness check.
    const QString name = m_output->currentData().toString();
    ProfileOwner()->WriteProfileString(QStringLiteral("SignalGenerator"), QStringLiteral("OutputDevice"), name);
    m_playback.SetDevice(name.toStdString());
    if (m_playback.Playing())
        OnPlayback(true);
}

void CGeneratorPanel::ShowProblem(const QString& text)
{
    m_message->setText(text);
    m_message->setToolTip(text);
    updateGeometry();   // the message may need another row
    // The status tip is sent to the top-level window, where a status bar can show it.
    QStatusTipEvent tip(text);
    QCoreApplication::sendEvent(window(), &tip);
}

void CGeneratorPanel::keyPressEvent(QKeyEvent* pEvent)
{
    // F1 opens the help topic and is not passed on.
    if (pEvent->key() == Qt::Key_F1) {
        ShowHelpTopic(T("IDLNG_GEN_HELPTOPIC"));
        return;
    }
    QWidget::keyPressEvent(pEvent);
}

QString CGeneratorPanel::Message() const
{
    return m_message->text();
}

void CGeneratorPanel::FitFrequencyRange()
{
    const stGeneratorPara p = m_pSource->Para();
    // The frequency maximum is half the current rate, at least 1: 44100 Hz gives 22050.
    for (int c = 0; c < 2; ++c)
        m_freq[c]->SetMaximum(std::max<double>(1.0, p.dwSampleRate / 2));
}

// Copies the source's parameters into every control with m_bLoading set. A value without a list
// entry becomes index -1, an empty selection. The settings are then checked again and running
// playback receives them.
void CGeneratorPanel::Load()
{
    m_bLoading = true;
    const stGeneratorPara p = m_pSource->Para();
    FitFrequencyRange();
    for (int c = 0; c < 2; ++c) {
        // Types above ZV_WAVE_NOISE have no entry and show empty.
        m_type[c]->setCurrentIndex(p.wType[c] <= ZV_WAVE_NOISE ? p.wType[c] : -1);
        m_freq[c]->SetValue(p.nFrequency[c]);
        m_amp[c]->SetValue(p.dScope[c]);
        m_duty[c]->SetValue(p.dDutyCycle[c]);
        m_phase[c]->SetValue(p.dPhase[c]);
        EnableChannel(c);
    }
    const auto& rates = GeneratorRates();
    const auto it = std::find(rates.begin(), rates.end(), p.dwSampleRate);
    m_rate->setCurrentIndex(it == rates.end() ? -1 : static_cast<int>(it - rates.begin()));
    m_bits->setCurrentIndex(p.wBits == 8 ? 0 : p.wBits == 16 ? 1 : p.wBits == 24 ? 2 : -1);
    m_channels->setCurrentIndex(p.wChannel == 1 || p.wChannel == 2 ? p.wChannel - 1 : -1);
    m_zoom->SetValue(p.dZoom);
    int draw = -1;
    // Only an exact match of byDrawType selects an entry; other bit combinations leave the list
    // empty.
    for (int i = 0; i < 5; ++i)
        if (kDrawBits[i] == p.byDrawType)
            draw = i;
    m_drawType->setCurrentIndex(draw);
    m_bLoading = false;

    stWaveCheck check;
    CheckWaveSettings(WaveSettingsOf(p), check);
    m_message->clear();
    // Unlike Change, this shows a note when there is no error.
    if (!check.Ok() || !check.notes.empty())
        ShowProblem(T("IDLNG_GEN_SETTINGS_ADJUSTED") + QLatin1Char(' ') +
                    QString::fromStdString(check.Ok() ? check.notes.front() : check.errors.front()));
    if (m_playback.Playing()) {
        std::string error;
        if (!m_playback.SetSettings(WaveSettingsOf(p), error)) {
            QSignalBlocker block(m_playbackBox);
            m_playbackBox->setChecked(false);
            ShowProblem(PlaybackOffText(error));
        }
    }
}

// A channel's controls are enabled only where its wave uses them: the duty cycle
// for the square wave, frequency and phase for the periodic waves, the amplitude
// for every wave but Off; a channel beyond the channel count uses none.
void CGeneratorPanel::EnableChannel(int c)
{
    const stGeneratorPara p = m_pSource->Para();
    // wChannel is the count: channel 0 is in use with 1 or 2 channels, channel 1 only with 2.
    const bool bUsed = c < p.wChannel;
    const std::uint16_t type = p.wType[c];
    const bool bPeriodic = type >= ZV_WAVE_SINE && type <= ZV_WAVE_SAWTOOTH;
    m_type[c]->setEnabled(bUsed);
    m_channelLabel[c]->setEnabled(bUsed);
    m_freq[c]->setEnabled(bUsed && bPeriodic);
    m_phase[c]->setEnabled(bUsed && bPeriodic);
    // type <= ZV_WAVE_NOISE keeps the amplitude disabled for a type the list does not have.
    m_amp[c]->setEnabled(bUsed && type != ZV_WAVE_OFF && type <= ZV_WAVE_NOISE);
    m_duty[c]->setEnabled(bUsed && type == ZV_WAVE_SQUARE);
}

// Sets every translated text. The wave and draw lists are cleared and refilled with m_bLoading
// set, and each selected index is restored, so the handlers skip both the clear and the
// reselection. Entry 0 of the output list is renamed in place and keeps its empty data.
void CGeneratorPanel::Retext()
{
    const char* heads[] = {"Wave", "Frequency", "Amplitude", "Duty Cycle", "Phase"};
    for (int i = 0; i < 5; ++i)
        m_head[i]->setText(T(heads[i]));
    m_bLoading = true;
    for (int c = 0; c < 2; ++c) {
        m_channelLabel[c]->setText(T(c == 0 ? "Channel A" : "Channel B"));
        const int keep = m_type[c]->currentIndex();
        m_type[c]->clear();
        for (const char* k : kWaveKeys)
            m_type[c]->addItem(T(k));
        m_type[c]->setCurrentIndex(keep);
        m_type[c]->SetTipText(T("Wave"));
        m_freq[c]->SetTipText(T("Frequency"));
        m_amp[c]->SetTipText(T("Amplitude"));
        m_duty[c]->SetTipText(T("Duty Cycle"));
        m_phase[c]->SetTipText(T("Phase"));
    }
    const int keep = m_drawType->currentIndex();
    m_drawType->clear();
    for (const char* k : kDrawKeys)
        m_drawType->addItem(T(k));
    m_drawType->setCurrentIndex(keep);
    m_bLoading = false;
    m_rateLabel->setText(T("Sample Rate"));
    m_bitsLabel->setText(T("Bits"));
    m_channelsLabel->setText(T("Channels"));
    m_zoomLabel->setText(T("Zoom"));
    m_drawLabel->setText(T("Draw Type"));
    m_playbackBox->setText(T("Playback"));
    m_playbackBox->setToolTip(T("IDLNG_GEN_PROMPT_PLAYBACK"));
    m_output->setItemText(0, T("Default device"));
    m_output->SetTipText(T("Output device"));
    updateGeometry();   // texts of another length may need other rows
}
