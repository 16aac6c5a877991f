/*
 * Builds the response instrument's control strip and runs one measurement at a time from it. The
 * constructor creates and lays out the controls, then Retext fills their texts and list items and
 * Load copies the model's settings into them. m_bLoading is set during both, so the change
 * handlers stay quiet; at other times each handler writes its edit into the shared stResponseModel
 * and the store through Store. Measure hands a request built from the settings to m_measurement,
 * and a 100 ms timer copies its progress into the model. The worker's outcome comes back as a
 * queued call to Finish, which updates the model and the message, and onChanged tells the page
 * after each such change.
 */
#include "ResponsePanel.h"

#include "OutputDeviceList.h"
#include "AudioDevices.h"
#include "FlowLayout.h"
#include "HelpLauncher.h"
#include "ResponseModel.h"
#include "SEComboBox.h"
#include "Spineditctrl.h"
#include "TextTable.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The eight label keys, indexed like m_label, kTipKeys and the controls arrays in the constructor
// and Retext.
const char* const kLabelKeys[] = {"F1", "F2", "Length", "Level", "Reference", "Channel", "Smoothing", "View"};
// Item order fixes the stored value: nReference 1 is the choice StartMeasurement reads as a
// channel-A reference.
const char* const kReferenceKeys[] = {"Sweep", "Channel A"};
// nChannel 0 is channel A, which StartMeasurement refuses to measure against a channel-A
// reference.
const char* const kChannelKeys[] = {"Channel A", "Channel B"};
// The chosen index is mapped through kSmoothingChoices before it is stored, not stored as is.
const char* const kSmoothingKeys[] = {"None", "1/48 octave", "1/24 octave", "1/12 octave", "1/6 octave", "1/3 octave"};
const char* const kViewKeys[] = {"Magnitude", "Phase", "Impulse", "Step", "ETC", "Group delay", "Distortion"};
// Tooltips and status-bar prompts of the controls, in the order of kLabelKeys.
const char* const kTipKeys[] = {"IDLNG_RSP_TIP_F1",        "IDLNG_RSP_TIP_F2",      "IDLNG_RSP_TIP_LENGTH",
                                "IDLNG_RSP_TIP_LEVEL",     "IDLNG_RSP_TIP_REFERENCE", "IDLNG_RSP_TIP_CHANNEL",
                                "IDLNG_RSP_TIP_SMOOTHING", "IDLNG_RSP_TIP_VIEW"};

// Looks a text up by key, so labels and messages follow the host's language at each Retext.
QString T(const char* key)
{
    return LookupText(QString::fromLatin1(key));
}

// Builds one spin control with range lo..hi, a step, a display format and preset entries; its
// width stays between 80 and 100 pixels.
CSpineditctrl* MakeSpin(QWidget* parent, const char* name, double lo, double hi, double step, const char* format,
                        std::initializer_list<const char*> presets)
{
    auto* s = new CSpineditctrl(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->SetMinimum(lo);
    s->SetMaximum(hi);
    s->SetStep(step);
    s->SetDisplayFormat(QString::fromLatin1(format));
    for (const char* p : presets)
        s->AddPreset(QString::fromLatin1(p));
    s->setMinimumWidth(80);
    s->setMaximumWidth(100);
    return s;
}

template <std::size_t N>
void FillBox(CSEComboBox* box, const char* const (&keys)[N])
{
    // Refills a box with translated items and keeps its selection. clear() and the first addItem
    // both move the current index, which is why Retext holds m_bLoading around this. A box that
    // was empty keeps index -1 until Load selects an item.
    const int keep = box->currentIndex();
    box->clear();
    for (const char* k : keys)
        box->addItem(T(k));
    box->setCurrentIndex(keep);
}

} // namespace

// Retext must fill the combo boxes before Load can select items in them, and the size is set after
// both so the texts count.
CResponsePanel::CResponsePanel(stResponseModel* pModel, QWidget* pParent) : QWidget(pParent), m_pModel(pModel)
{
    setObjectName(QStringLiteral("ResponsePanel"));
    // Label and control pairs flow into rows for the width the panel gets: the
    // sweep (F1, F2, length, level), what is measured and shown, the output,
    // then Measure with its progress bar; a message wraps on below them.
    auto* flow = new CFlowLayout(this, 8, 3);
    flow->setContentsMargins(6, 3, 6, 3);
    for (int i = 0; i < 8; ++i) {
        m_label[i] = new QLabel(this);
        m_label[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // F2's 96 kHz limit is only a starting value: Load lowers it to half the capture rate.
    m_f1 = MakeSpin(this, "F1", 1, 20000, 1, "%g Hz", {"10 Hz", "20 Hz", "50 Hz", "100 Hz"});
    m_f2 = MakeSpin(this, "F2", 100, 96000, 100, "%g Hz", {"10000 Hz", "20000 Hz", "22000 Hz", "40000 Hz"});
    m_length = MakeSpin(this, "Length", 1, 30, 1, "%g s", {"1 s", "2 s", "5 s", "10 s", "20 s", "30 s"});
    m_level = MakeSpin(this, "Level", -40, 0, 1, "%g dBFS", {"-40 dBFS", "-20 dBFS", "-12 dBFS", "-6 dBFS", "0 dBFS"});
    m_reference = new CSEComboBox(this);
    m_reference->setObjectName(QStringLiteral("Reference"));
    m_channel = new CSEComboBox(this);
    m_channel->setObjectName(QStringLiteral("Channel"));
    m_smoothing = new CSEComboBox(this);
    m_smoothing->setObjectName(QStringLiteral("Smoothing"));
    m_view = new CSEComboBox(this);
    m_view->setObjectName(QStringLiteral("View"));
    QWidget* controls[8] = {m_f1, m_f2, m_length, m_level, m_reference, m_channel, m_smoothing, m_view};
    // A label and its control share one group number, 0 to 7, so they stay together; the output is
    // group 8, Measure 9 and the message 10.
    for (int i = 0; i < 8; ++i) {
        controls[i]->setFixedHeight(24);
        flow->AddToGroup(m_label[i], i);
        flow->AddToGroup(controls[i], i);
    }
    // The output the sweep plays on; the input is the capture strip's.
    m_outputLabel = new QLabel(this);
    m_outputLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_output = new QComboBox(this);
    m_output->setObjectName(QStringLiteral("Output"));
    // The box sizes itself to 12 characters rather than to its longest device name, so a long name
    // does not widen the row.
    m_output->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_output->setMinimumContentsLength(12);
    m_output->setFixedHeight(24);
    // eventFilter sees the box's presses and key presses and refreshes the device list before it
    // opens.
    m_output->installEventFilter(this);
    flow->AddToGroup(m_outputLabel, 8);
    flow->AddToGroup(m_output, 8);
    // Measure and its progress, one above the other.
    auto* measureBox = new QWidget(this);
    measureBox->setObjectName(QStringLiteral("MeasureBox"));
    auto* column = new QVBoxLayout(measureBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_measure = new QPushButton(measureBox);
    m_measure->setObjectName(QStringLiteral("Measure"));
    m_measure->setMinimumWidth(96);
    m_measure->setFixedHeight(28);
    column->addWidget(m_measure);
    m_progress = new QProgressBar(measureBox);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setFixedHeight(8);
    m_progress->setTextVisible(false);
    column->addWidget(m_progress);
    flow->AddToGroup(measureBox, 9);
    // The whole message is shown, wrapped to the width there is; it is also
    // its tooltip and stands above the plot.
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setWordWrap(true);
    flow->AddToGroup(m_message, 10);

    // Connects a spin to one double field of the settings through a pointer to member; while
    // m_bLoading is set, the value is only shown and not stored.
    auto spinChange = [this](CSpineditctrl* spin, double stResponseSettings::*field) {
        QObject::connect(spin, &CSpineditctrl::ValueChanged, this, [this, field](double v) {
            if (m_bLoading)
                return;
            m_pModel->settings.*field = v;
            Store();
        });
    };
    spinChange(m_f1, &stResponseSettings::dF1);
    spinChange(m_f2, &stResponseSettings::dF2);
    spinChange(m_length, &stResponseSettings::dSeconds);
    spinChange(m_level, &stResponseSettings::dLevelDb);
    // An index of -1, which a box reports while it is cleared or empty, is ignored and never
    // reaches the settings.
    auto boxChange = [this](CSEComboBox* box, auto&& take) {
        QObject::connect(box, &QComboBox::currentIndexChanged, this, [this, take](int i) {
            if (m_bLoading || i < 0)
                return;
            take(i);
            Store();
        });
    };
    boxChange(m_reference, [this](int i) { m_pModel->settings.nReference = i; });
    boxChange(m_channel, [this](int i) { m_pModel->settings.nChannel = i; });
    // Load searches the same table to turn the stored value back into an index.
    boxChange(m_smoothing, [this](int i) { m_pModel->settings.nSmoothing = kSmoothingChoices[i]; });
    boxChange(m_view, [this](int i) { m_pModel->settings.nView = i; });
    // activated fires only on a user's choice, not when FillOutputs rebuilds the list, so a
    // refresh alone never rewrites the stored output. The item's data is stored, not its text.
    QObject::connect(m_output, &QComboBox::activated, this, [this](int) {
        if (m_bLoading)
            return;
        m_pModel->settings.strOutput = m_output->currentData().toString();
        Store();
    });
    QObject::connect(m_measure, &QPushButton::clicked, this, [this] {
        if (Measuring())
            StopMeasurement();
        else
            StartMeasurement();
    });
    // Polls the worker ten times a second; a progress of 0.456 shows as lround(45.6) = 46 percent.
    // The timer runs only between StartMeasurement and Finish.
    m_tick.setInterval(100);
    QObject::connect(&m_tick, &QTimer::timeout, this, [this] {
        m_pModel->dProgress = m_measurement.Progress();
        m_progress->setValue(static_cast<int>(std::lround(100 * m_pModel->dProgress)));
        Changed();
    });
    Retext();
    Load();
    // Alone (before the host places it) the panel takes one row of the width it needs.
    resize(sizeHint().width(), heightForWidth(sizeHint().width()));
}

CResponsePanel::~CResponsePanel()
{
    // Stop asks the worker to end and Wait blocks until it has, so no thread still uses
    // m_measurement once the members go. A queued Finish that is still pending finds its QPointer
    // null and does nothing.
    m_measurement.Stop();
    m_measurement.Wait();
}

void CResponsePanel::Load()
{
    // Keeps the controls' change signals from writing back what is only being shown.
    m_bLoading = true;
    const stResponseSettings& s = m_pModel->settings;
    const std::uint32_t rate = CaptureRateSetting();
    // F2's reach follows the capture rate: at 48000 Hz its maximum is 24000 Hz.
    m_f2->SetMaximum(0.5 * rate);
    m_f1->SetValue(s.dF1);
    // F2 comes from the sweep built for this rate, not straight from the stored dF2.
    m_f2->SetValue(s.Sweep(rate).dF2);
    m_length->SetValue(s.dSeconds);
    m_level->SetValue(s.dLevelDb);
    m_reference->setCurrentIndex(s.nReference);
    m_channel->setCurrentIndex(s.nChannel);
    // A stored smoothing value that is not in kSmoothingChoices falls back to index 0.
    int smoothing = 0;
    for (int i = 0; i < static_cast<int>(std::size(kSmoothingChoices)); ++i)
        if (kSmoothingChoices[i] == s.nSmoothing)
            smoothing = i;
    m_smoothing->setCurrentIndex(smoothing);
    m_view->setCurrentIndex(s.nView);
    FillOutputs();
    m_bLoading = false;
    // Called once the flag is down, so the page redraws with the loaded settings.
    Changed();
}

void CResponsePanel::FillOutputs()
{
    // The stored output is passed so the list can select it; Retext later gives item 0 the same
    // "Default device" text.
    FillOutputDeviceList(m_output, m_pModel->settings.strOutput, T("Default device"));
}

bool CResponsePanel::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // The list is read again when it opens: devices come and go.
    if (pWatched == m_output && !Measuring() &&
        (pEvent->type() == QEvent::MouseButtonPress || pEvent->type() == QEvent::KeyPress))
        FillOutputs();
    // The event is not consumed, so the box still opens its now refreshed list; during a
    // measurement the list is left as it was.
    return QWidget::eventFilter(pWatched, pEvent);
}

QString CResponsePanel::DevicesText() const
{
    // An empty output or input name is shown as "Default device".
    const QString out = m_pModel->settings.strOutput, in = CaptureDeviceSetting();
    // The translated format must keep two %s, filled with the output and then the input. Both are
    // passed as UTF-8, which is how QString::asprintf reads %s.
    const QByteArray format =
        LookupFormat(QStringLiteral("IDLNG_RSP_DEVICES"), QStringLiteral("Output: %s, input: %s")).toUtf8();
    return QString::asprintf(format.constData(), (out.isEmpty() ? T("Default device") : out).toUtf8().constData(),
                             (in.isEmpty() ? T("Default device") : in).toUtf8().constData());
}

void CResponsePanel::Retext()
{
    // Held while the boxes are refilled, since FillBox moves their indexes.
    m_bLoading = true;
    for (int i = 0; i < 8; ++i)
        m_label[i]->setText(T(kLabelKeys[i]));
    m_outputLabel->setText(T("Output"));
    // Only item 0 is retexted; device names are not translated.
    m_output->setItemText(0, T("Default device"));
    m_output->setToolTip(T("IDLNG_RSP_TIP_OUTPUT"));
    m_output->setStatusTip(T("IDLNG_RSP_TIP_OUTPUT"));
    FillBox(m_reference, kReferenceKeys);
    FillBox(m_channel, kChannelKeys);
    FillBox(m_smoothing, kSmoothingKeys);
    FillBox(m_view, kViewKeys);
    QWidget* controls[8] = {m_f1, m_f2, m_length, m_level, m_reference, m_channel, m_smoothing, m_view};
    for (int i = 0; i < 8; ++i) {
        // Spins and boxes are told apart by dynamic_cast because each type has its own SetTipText
        // and SetPrompt.
        if (auto* spin = dynamic_cast<CSpineditctrl*>(controls[i])) {
            spin->SetTipText(T(kTipKeys[i]));
            spin->SetPrompt(T(kTipKeys[i]));
        } else if (auto* box = dynamic_cast<CSEComboBox*>(controls[i])) {
            box->SetTipText(T(kTipKeys[i]));
            box->SetPrompt(T(kTipKeys[i]));
        }
    }
    // The text follows the state, so a language change during a measurement still shows Stop.
    m_measure->setText(Measuring() ? T("Stop") : T("Measure"));
    m_measure->setToolTip(T("IDLNG_RSP_TIP_MEASURE"));
    m_measure->setStatusTip(T("IDLNG_RSP_TIP_MEASURE"));
    m_bLoading = false;
}

void CResponsePanel::Store()
{
    stResponseSettings& s = m_pModel->settings;
    // F2 stays far enough above F1 to be measured and within the rate's reach.
    const std::uint32_t rate = CaptureRateSetting();
    // Only a positive F2 is checked. For example, at 48000 Hz with kMinimumSweepRatio × F1 =
    // 30000, F2 becomes min(30000, 24000) = 24000, the half-rate limit, even though that stays
    // below the ratio.
    if (s.dF2 > 0.0 && s.dF2 < kMinimumSweepRatio * s.dF1) {
        s.dF2 = std::min(kMinimumSweepRatio * s.dF1, 0.5 * rate);
        // The spin shows the corrected value so the control and the model agree.
        m_f2->SetValue(s.dF2);
    }
    // The store gets the settings after the correction.
    WriteResponseSettings(s);
    Changed();
}

void CResponsePanel::Changed()
{
    // Does nothing until the host sets onChanged.
    if (onChanged)
        onChanged();
}

bool CResponsePanel::Measuring() const
{
    // The flag lives in the model, so the plug-in's export sees the same state.
    return m_pModel->bMeasuring;
}

QString CResponsePanel::Message() const
{
    return m_message->text();
}

void CResponsePanel::ShowMessage(const QString& text, bool bProblem)
{
    // The text is also its tooltip, so a long message can be read in full. A problem is copied to
    // strProblem, and a plain message clears it.
    m_message->setText(text);
    m_message->setToolTip(text);
    m_message->setStyleSheet(bProblem ? QStringLiteral("color: #c03020;") : QString());
    m_pModel->strProblem = bProblem ? text : QString();
    Changed();
}

bool CResponsePanel::StartMeasurement()
{
    // A second start while one runs is refused without a message.
    if (Measuring())
        return false;
    const stResponseSettings& s = m_pModel->settings;
    stMeasureRequest q;
    q.sweep = s.Sweep(CaptureRateSetting());
    q.bReferenceA = s.nReference == 1;
    q.nChannel = s.nChannel;
    q.nSmoothing = s.nSmoothing;
    q.strOutput = s.strOutput.toStdString();
    q.strInput = CaptureDeviceSetting().toStdString();
    // Measuring channel A against a reference taken from channel A would compare the channel with
    // itself, so the request is refused before Start is called.
    if (q.bReferenceA && q.nChannel == 0) {
        ShowMessage(T("IDLNG_RSP_REFERENCE_IS_A"), true);
        return false;
    }
    // self turns null if the panel is destroyed; both the worker-side check and the queued one
    // test it before touching the panel.
    QPointer<CResponsePanel> self(this);
    std::string error;
    // Failure comes back as false plus the error text; the model is marked as measuring only after
    // success.
    const bool bStarted = m_measurement.Start(
        q,
        [self](stMeasureOutcome o) {
            // On the worker thread: hand the outcome to the panel's thread.
            if (self)
                QMetaObject::invokeMethod(self.data(), [self, o = std::move(o)]() mutable {
                    if (self)
                        self->Finish(std::move(o));
                }, Qt::QueuedConnection);
        },
        error);
    if (!bStarted) {
        ShowMessage(T("IDLNG_RSP_FAILED") + QStringLiteral(" ") + QString::fromStdString(error), true);
        return false;
    }
    // Reset before the timer starts, so the first tick begins from 0.
    m_pModel->bMeasuring = true;
    m_pModel->dProgress = 0.0;
    m_progress->setValue(0);
    m_measure->setText(T("Stop"));
    ShowMessage(T("IDLNG_RSP_MEASURING") + QStringLiteral("  ") + DevicesText(), false);
    m_tick.start();
    return true;
}

void CResponsePanel::StopMeasurement()
{
    // Only asks the worker to stop; the button, timer and model change when an outcome reaches
    // Finish.
    if (Measuring())
        m_measurement.Stop();
}

void CResponsePanel::Finish(stMeasureOutcome o)
{
    // The tick stops first, so a late poll cannot overwrite the final progress; Wait then ends the
    // worker thread, leaving it idle for the next Start.
    m_tick.stop();
    m_measurement.Wait();
    m_pModel->bMeasuring = false;
    m_measure->setText(T("Measure"));
    // A full bar appears only for a good result; any other outcome clears it.
    m_progress->setValue(o.outcome == eResponseOutcome::Ok ? 100 : 0);
    switch (o.outcome) {
    case eResponseOutcome::Ok:
        // The result replaces the old one and is saved as the last result, which the plug-in's
        // LoadModel reads back.
        m_pModel->result = std::move(o.result);
        SaveLastResult(*m_pModel->result);
        ShowMessage(DevicesText(), false);
        break;
    case eResponseOutcome::Stopped:
        ShowMessage(T("IDLNG_RSP_STOPPED"), false);
        break;
    case eResponseOutcome::Silent:
        ShowMessage(T("IDLNG_RSP_SILENT") + QStringLiteral("  ") + DevicesText(), true);
        break;
    case eResponseOutcome::NoSweep:
        ShowMessage(T("IDLNG_RSP_NO_SWEEP") + QStringLiteral("  ") + DevicesText(), true);
        break;
    case eResponseOutcome::BadInput:
        // When the sweep could not be played, the worker's reason goes into the %s of one
        // sentence, followed by the devices.
        if (o.bNoOutput) {
            // One sentence with the reason: the reason says what is missing.
            const QByteArray format =
                LookupFormat(QStringLiteral("IDLNG_RSP_NO_OUTPUT"), QStringLiteral("The sweep cannot be played: %s."))
                    .toUtf8();
            ShowMessage(QString::asprintf(format.constData(), o.message.c_str()) + QStringLiteral("  ") +
                            DevicesText(),
                        true);
        } else {
            ShowMessage(T("IDLNG_RSP_FAILED") + QStringLiteral(" ") + QString::fromStdString(o.message) +
                            QStringLiteral("  ") + DevicesText(),
                        true);
        }
        break;
    }
    // A failed measurement leaves nothing on show: the earlier curves under its
    // message would read as its result. A stopped one keeps them, as it says.
    if (o.outcome != eResponseOutcome::Ok && o.outcome != eResponseOutcome::Stopped) {
        // Changed is called again because ShowMessage ran before the result was cleared.
        m_pModel->result.reset();
        Changed();
    }
    // Runs once the model is final, once per finished measurement.
    if (onFinished)
        onFinished();
}

void CResponsePanel::keyPressEvent(QKeyEvent* pEvent)
{
    // Escape is consumed only during a measurement; otherwise it goes on to the base class.
    if (pEvent->key() == Qt::Key_Escape && Measuring()) {
        StopMeasurement();
        return;
    }
    if (pEvent->key() == Qt::Key_F1) {
        // F1 opens this instrument's help topic, whose name is itself looked up by key.
        ShowHelpTopic(T("IDLNG_RSP_HELPTOPIC"));
        return;
    }
    QWidget::keyPressEvent(pEvent);
}
