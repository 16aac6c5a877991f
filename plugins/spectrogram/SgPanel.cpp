/*
 * Builds the spectrogram's control panel and keeps it in step with the shared settings record. The
 * constructor makes six combo boxes, three spin edits and three checkable buttons, stores each
 * one's numeric id in its object name, and wires its signal through a lambda carrying that id to
 * OnCombo, OnSpin or OnButton. Every handler edits the record through Change, which edits and
 * clamps it under the settings lock, saves only the masked keys and then tells the display.
 * RefreshControls works the other way, copying a snapshot of the record into the controls, and
 * Retext rebuilds texts and list entries from the text table.
 */
#include "SgPanel.h"

#include "FlowLayout.h"
#include "HelpLauncher.h"
#include "SEComboBox.h"
#include "SgColourMaps.h"
#include "SgShow.h"
#include "Spineditctrl.h"
#include "TextTable.h"
#include "WindowFunctions.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>
#include <initializer_list>
#include <cmath>

namespace {
QString T(const char* key)
{
    return LookupText(QString::fromLatin1(key));
}

// A stored value is the item's position in its list, so reordering these lists changes what saved
// indices mean; sources and colour maps go through T, channels and overlaps are shown as written.
const char* const kSources[] = {"Sound Card", "Generator"};
const char* const kChannels[] = {"A", "B", "A & B"};
const char* const kOverlaps[] = {"0 %", "50 %", "75 %", "87.5 %"};
const char* const kMapKeys[] = {"IDLNG_SG_MAP_INFERNO", "IDLNG_SG_MAP_VIRIDIS", "IDLNG_SG_MAP_GRAY",
                                "IDLNG_SG_MAP_RAINBOW", "IDLNG_SG_MAP_CIVIDIS"};
const char* const kSpanPresets[] = {"600", "300", "120", "60", "30", "20", "10", "5", "2", "1"};
// Order matches m_labels: the first seven belong to the first seven controls of the flow loop, the
// last two to Low and High.
const char* const kLabelKeys[] = {"Source", "Channel", "Point", "Overlap", "Window",
                                  "Colour map", "Time span", "Low", "High"};
} // namespace

// The hover helper sees each event first; an event it handles never reaches QPushButton.
bool CSgButton::event(QEvent* pEvent)
{
    if (m_hover.HandleEvent(this, pEvent))
        return true;
    return QPushButton::event(pEvent);
}

// Order matters here: controls are made and named before the layout uses them, lists are filled
// before RefreshControls selects indices in them, and signals are connected last so nothing done
// during setup reaches the change handlers.
CSgPanel::CSgPanel(CSgSettings& settings, CSgShow* pShow, QWidget* pParent)
    : QWidget(pParent), m_settings(settings), m_pShow(pShow)
{
    m_source = new CSEComboBox(this);
    m_channel = new CSEComboBox(this);
    m_point = new CSEComboBox(this);
    m_overlap = new CSEComboBox(this);
    m_window = new CSEComboBox(this);
    m_map = new CSEComboBox(this);
    m_span = new CSpineditctrl(this);
    m_low = new CSpineditctrl(this);
    m_high = new CSpineditctrl(this);
    m_log = new CSgButton(this);
    m_auto = new CSgButton(this);
    m_pause = new CSgButton(this);
    for (CSgButton* b : {m_log, m_auto, m_pause})
        b->setCheckable(true);
    for (QLabel*& l : m_labels) {
        l = new QLabel(this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // The id, as decimal text in the object name, is read back by the connect loops below to bind
    // it into each signal's lambda.
    const std::pair<QWidget*, int> ids[] = {
        {m_source, kSource}, {m_channel, kChannel}, {m_point, kPoint},   {m_overlap, kOverlap},
        {m_window, kWindow}, {m_span, kSpan},       {m_log, kLogFrequency}, {m_auto, kAutoRange},
        {m_low, kLowDb},     {m_high, kHighDb},     {m_map, kColourMap}, {m_pause, kPause}};
    for (const auto& [w, id] : ids)
        w->setObjectName(QString::number(id));

    // Label and control pairs that flow into rows for the width the panel gets:
    // what is analysed, then how it is shown, then the level range and the pause
    // button.
    auto* flow = new CFlowLayout(this, 6, 2);
    flow->setContentsMargins(6, 3, 6, 3);
    QWidget* const controls[] = {m_source, m_channel, m_point, m_overlap, m_window, m_map,
                                 m_span, m_log, m_auto, m_low, m_high, m_pause};
    // Label and control share group i so they stay together in one row. Buttons carry their own
    // text and get no label, and because two buttons sit at positions 7 and 8 the label index
    // drops by two after them: Low at i = 9 takes label 7, High at i = 10 takes label 8.
    for (int i = 0; i < 12; ++i) {
        const bool button = controls[i] == m_log || controls[i] == m_auto || controls[i] == m_pause;
        const int label = i < 7 ? i : i - 2;   // the label list skips the buttons
        if (!button)
            flow->AddToGroup(m_labels[label], i);
        flow->AddToGroup(controls[i], i);
    }
    for (CSEComboBox* c : {m_source, m_channel, m_point, m_overlap, m_window, m_map})
        c->setMinimumWidth(110);
    for (CSpineditctrl* s : {m_span, m_low, m_high})
        s->setMinimumWidth(90);
    for (QWidget* w : std::initializer_list<QWidget*>{m_source, m_channel, m_point, m_overlap, m_window, m_map,
                                                      m_span, m_low, m_high, m_log, m_auto, m_pause})
        w->setFixedHeight(24);

    m_span->SetMinimum(ZV_SG_SPAN_MIN);
    m_span->SetMaximum(ZV_SG_SPAN_MAX);
    m_span->SetStep(2);
    m_span->SetStepKind(3);
    m_span->SetDisplayFormat(QStringLiteral("%g s"));
    for (const char* p : kSpanPresets)
        m_span->AddPreset(QString::fromLatin1(p));
    for (CSpineditctrl* s : {m_low, m_high}) {
        s->SetMinimum(ZV_SG_DB_MIN);
        s->SetMaximum(ZV_SG_DB_MAX);
        s->SetStep(10);
        s->SetStepKind(1);
        s->SetDisplayFormat(QStringLiteral("%g dB"));
        for (const char* p : {"20", "0", "-20", "-40", "-60", "-80", "-100", "-120", "-140", "-160"})
            s->AddPreset(QString::fromLatin1(p));
    }
    ApplyTexts();
    FillLists();
    RefreshControls();
    // The first size is the preferred width with the height the flow layout needs for its rows at
    // that width.
    resize(sizeHint().width(), heightForWidth(sizeHint().width()));

    // activated fires only on a user's choice, so setCurrentIndex calls from RefreshControls or
    // FillLists never start a change.
    for (CSEComboBox* c : {m_source, m_channel, m_point, m_overlap, m_window, m_map}) {
        const int id = c->objectName().toInt();
        QObject::connect(c, &QComboBox::activated, this, [this, id](int i) { OnCombo(id, i); });
    }
    for (CSpineditctrl* s : {m_span, m_low, m_high}) {
        const int id = s->objectName().toInt();
        QObject::connect(s, &CSpineditctrl::ValueChanged, this, [this, id](double v) { OnSpin(id, v); });
    }
    for (CSgButton* b : {m_log, m_auto, m_pause}) {
        const int id = b->objectName().toInt();
        QObject::connect(b, &QPushButton::clicked, this, [this, id](bool c) { OnButton(id, c); });
    }
}

CSEComboBox* CSgPanel::Combo(int id) const
{
    switch (id) {
    case kSource: return m_source;
    case kChannel: return m_channel;
    case kPoint: return m_point;
    case kOverlap: return m_overlap;
    case kWindow: return m_window;
    case kColourMap: return m_map;
    default: return nullptr;
    }
}

CSpineditctrl* CSgPanel::Spin(int id) const
{
    return id == kSpan ? m_span : id == kLowDb ? m_low : id == kHighDb ? m_high : nullptr;
}

CSgButton* CSgPanel::Button(int id) const
{
    return id == kLogFrequency ? m_log : id == kAutoRange ? m_auto : id == kPause ? m_pause : nullptr;
}

void CSgPanel::ApplyTexts()
{
    for (int i = 0; i < 9; ++i)
        m_labels[i]->setText(T(kLabelKeys[i]));
    struct Tip {
        QWidget* w;
        const char *tip, *prompt;
    };
    const Tip tips[] = {
        {m_source, "IDLNG_SG_TOOLTIP_SOURCE", "IDLNG_SG_PROMPT_SOURCE"},
        {m_channel, "IDLNG_SG_TOOLTIP_CHANNEL", "IDLNG_SG_PROMPT_CHANNEL"},
        {m_point, "IDLNG_SG_TOOLTIP_POINT", "IDLNG_SG_PROMPT_POINT"},
        {m_overlap, "IDLNG_SG_TOOLTIP_OVERLAP", "IDLNG_SG_PROMPT_OVERLAP"},
        {m_window, "IDLNG_SG_TOOLTIP_WINDOW", "IDLNG_SG_PROMPT_WINDOW"},
        {m_map, "IDLNG_SG_TOOLTIP_MAP", "IDLNG_SG_PROMPT_MAP"},
        {m_span, "IDLNG_SG_TOOLTIP_SPAN", "IDLNG_SG_PROMPT_SPAN"},
        {m_low, "IDLNG_SG_TOOLTIP_LOW", "IDLNG_SG_PROMPT_LOW"},
        {m_high, "IDLNG_SG_TOOLTIP_HIGH", "IDLNG_SG_PROMPT_HIGH"},
        {m_log, "IDLNG_SG_TOOLTIP_LOGFREQ", "IDLNG_SG_PROMPT_LOGFREQ"},
        {m_auto, "IDLNG_SG_TOOLTIP_AUTO", "IDLNG_SG_PROMPT_AUTO"},
        {m_pause, "IDLNG_SG_TOOLTIP_PAUSE", "IDLNG_SG_PROMPT_PAUSE"},
    };
    // The three control kinds have separate tip and prompt setters, so each entry is cast to its
    // kind; an entry matching none is skipped.
    for (const Tip& t : tips) {
        if (auto* c = dynamic_cast<CSEComboBox*>(t.w)) {
            c->SetTipText(T(t.tip));
            c->SetPrompt(T(t.prompt));
        } else if (auto* s = dynamic_cast<CSpineditctrl*>(t.w)) {
            s->SetTipText(T(t.tip));
            s->SetPrompt(T(t.prompt));
        } else if (auto* b = dynamic_cast<CSgButton*>(t.w)) {
            b->SetTipText(T(t.tip));
            b->SetPrompt(T(t.prompt));
        }
    }
    m_log->setText(T("Log frequency"));
    m_auto->setText(T("Auto range"));
    m_pause->setText(T("Pause"));
}

void CSgPanel::FillLists()
{
    // The old index is put back only if it is still in range for the new list, so a language
    // change keeps the user's choice.
    auto fill = [](CSEComboBox* box, const QStringList& items) {
        const int selection = box->currentIndex();
        box->clear();
        box->addItems(items);
        if (selection >= 0 && selection < items.size())
            box->setCurrentIndex(selection);
    };
    QStringList sources, channels, points, overlaps, windows, maps;
    for (const char* s : kSources)
        sources << T(s);
    for (const char* c : kChannels)
        channels << QString::fromLatin1(c);
    // One entry per power of two from ZV_SG_POINT_MIN up to ZV_SG_POINT_MAX; position k stands for
    // ZV_SG_POINT_MIN << k, the value OnCombo writes.
    for (int n = ZV_SG_POINT_MIN; n <= ZV_SG_POINT_MAX; n *= 2)
        points << QString::number(n);
    for (const char* o : kOverlaps)
        overlaps << QString::fromLatin1(o);
    for (int w = 0; w < ZV_WINDOW_COUNT; ++w)
        windows << T(WindowName(w));
    for (const char* m : kMapKeys)
        maps << T(m);
    fill(m_source, sources);
    fill(m_channel, channels);
    fill(m_point, points);
    fill(m_overlap, overlaps);
    fill(m_window, windows);
    fill(m_map, maps);
}

void CSgPanel::RefreshControls()
{
    const stSpectrogramPara p = m_settings.Snapshot();
    m_source->setCurrentIndex(p.bySource);
    m_channel->setCurrentIndex(p.byChannel);
    // Point count back to list position as round(log2(nPoint)) − 8, so 1024 points give 10 − 8 =
    // 2; this agrees with OnCombo's ZV_SG_POINT_MIN << index when that minimum is 2^8.
    m_point->setCurrentIndex(static_cast<int>(std::lround(std::log2(static_cast<double>(p.nPoint)))) - 8);
    m_overlap->setCurrentIndex(p.byOverlap);
    m_window->setCurrentIndex(p.byWindow);
    m_map->setCurrentIndex(p.byColourMap);
    m_span->SetValue(p.fSpan);
    m_low->SetValue(p.fLowDb);
    m_high->SetValue(p.fHighDb);
    m_log->setChecked(p.byLogFrequency != 0);
    m_auto->setChecked(p.byAutoRange != 0);
    m_low->setEnabled(p.byAutoRange == 0);
    m_high->setEnabled(p.byAutoRange == 0);
    // Pause lives in the intake, not in the settings record, so it is read from the display and
    // never saved; with no display it shows unchecked.
    m_pause->setChecked(m_pShow && m_pShow->Intake().Paused());
}

// The source combo is greyed on every call, even when it already shows the source; only a real
// change goes on to OnCombo, which saves the key and notifies the display as a user's choice
// would.
void CSgPanel::FollowSource(int source)
{
    m_source->setEnabled(false);
    if (m_source->currentIndex() == source)
        return;
    m_source->setCurrentIndex(source);
    OnCombo(kSource, source);
}

void CSgPanel::Retext()
{
    ApplyTexts();
    FillLists();
    updateGeometry();   // texts of another length may need other rows
}

template <typename ChangeFn>
void CSgPanel::Change(std::uint32_t mask, ChangeFn change)
{
    // The lock covers only the edit, the clamp and the copy. Saving and the display's
    // SettingsChanged run after the guard is released, and SettingsChanged takes the same settings
    // lock itself. Only the keys in mask are written, from the copy.
    stSpectrogramPara copy;
    {
        std::lock_guard guard(m_settings.Lock());
        change(m_settings.Para());
        ClampToRanges(m_settings.Para());
        copy = m_settings.Para();
    }
    copy.Save(mask);
    if (m_pShow)
        m_pShow->SettingsChanged();
}

void CSgPanel::OnCombo(int id, int index)
{
    if (index < 0)
        return;
    switch (id) {
    case kSource:
        Change(SgMask::Source, [&](stSpectrogramPara& p) { p.bySource = static_cast<std::uint8_t>(index); });
        break;
    case kChannel:
        Change(SgMask::Channel, [&](stSpectrogramPara& p) { p.byChannel = static_cast<std::uint8_t>(index); });
        break;
    case kPoint:
        Change(SgMask::Point, [&](stSpectrogramPara& p) { p.nPoint = ZV_SG_POINT_MIN << index; });
        break;
    case kOverlap:
        Change(SgMask::Overlap, [&](stSpectrogramPara& p) { p.byOverlap = static_cast<std::uint8_t>(index); });
        break;
    case kWindow:
        Change(SgMask::Window, [&](stSpectrogramPara& p) { p.byWindow = static_cast<std::uint8_t>(index); });
        break;
    case kColourMap:
        Change(SgMask::ColourMap, [&](stSpectrogramPara& p) { p.byColourMap = static_cast<std::uint8_t>(index); });
        break;
    default:
        break;
    }
}

void CSgPanel::OnSpin(int id, double value)
{
    if (!std::isfinite(value))
        return;
    switch (id) {
    case kSpan:
        Change(SgMask::Span, [&](stSpectrogramPara& p) { p.fSpan = value; });
        break;
    case kLowDb:
    case kHighDb:
        // The other end moves along when the two would cross.
        Change(SgMask::LowDb | SgMask::HighDb, [&](stSpectrogramPara& p) {
            // Low is capped so a high above it still fits in the range, then high is pushed up
            // when needed: with high at −20, a low of −15 makes high −15 + ZV_SG_DB_MIN_SPAN.
            // Raising high works the mirror way, pulling low down.
            if (id == kLowDb) {
                p.fLowDb = std::min(value, ZV_SG_DB_MAX - ZV_SG_DB_MIN_SPAN);
                p.fHighDb = std::max(p.fHighDb, p.fLowDb + ZV_SG_DB_MIN_SPAN);
            } else {
                p.fHighDb = std::max(value, ZV_SG_DB_MIN + ZV_SG_DB_MIN_SPAN);
                p.fLowDb = std::min(p.fLowDb, p.fHighDb - ZV_SG_DB_MIN_SPAN);
            }
        });
        // Both spin edits are reloaded, since the other end or the clamp may have moved a value
        // away from what was typed.
        RefreshControls();
        break;
    default:
        break;
    }
}

void CSgPanel::OnButton(int id, bool checked)
{
    switch (id) {
    case kLogFrequency:
        Change(SgMask::LogFrequency, [&](stSpectrogramPara& p) { p.byLogFrequency = checked ? 1 : 0; });
        break;
    case kAutoRange:
        Change(SgMask::AutoRange, [&](stSpectrogramPara& p) { p.byAutoRange = checked ? 1 : 0; });
        m_low->setEnabled(!checked);
        m_high->setEnabled(!checked);
        break;
    case kPause:
        // Pause goes to the display only and is not saved; the repaint adds or removes the Paused
        // text in the readout.
        if (m_pShow) {
            m_pShow->SetPaused(checked);
            m_pShow->update();
        }
        break;
    default:
        break;
    }
}

bool CSgPanel::event(QEvent* pEvent)
{
    // F1 anywhere in the panel opens its help topic and is consumed; every other event goes on to
    // QWidget.
    if (pEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_F1) {
        ShowHelpTopic(T("IDLNG_SG_HELPTOPIC"));
        return true;
    }
    return QWidget::event(pEvent);
}
