// The analyzer panel's averaging, hold and figure controls: a further block of
// two-row columns to the right of the display controls, in the same style.
#include "LumetraCtl.h"

#include "SAAverage.h"
#include "SAMeasure.h"
#include "SAShow.h"
#include "SEComboBox.h"
#include "Spineditctrl.h"
#include "TextTable.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace {
// The index of each entry is stored as byAvgMode; RefreshMeasureControls shows entry 0 for a
// stored value of 4 or more.
const char* const kAvgModes[] = {"IDLNG_AVG_OFF", "IDLNG_AVG_FIFO", "IDLNG_AVG_EXP",
                                 "IDLNG_AVG_INFINITE"};
// The index is stored as byAvgKind; 0 or 1.
const char* const kAvgKinds[] = {"IDLNG_AVG_POWER", "IDLNG_AVG_COMPLEX"};
// The index is stored as byWeighting; from 0 to 2.
const char* const kWeightings[] = {"IDLNG_WEIGHT_Z", "IDLNG_WEIGHT_A", "IDLNG_WEIGHT_C"};

QString Tm(const char* key)
{
    return LookupText(QString::fromLatin1(key));
}

// Like FillList in the display file: the selected index survives the refill when it is still in
// range, and every key is translated.
void Refill(CSEComboBox* box, const char* const* keys, int count)
{
    const int selection = box->currentIndex();
    box->clear();
    for (int i = 0; i < count; ++i)
        box->addItem(Tm(keys[i]));
    if (selection >= 0 && selection < count)
        box->setCurrentIndex(selection);
}

// The button keeps only a reference to the panel's hover tip, so the panel deletes it before that
// member goes (see the destructor).
class CResetButton : public QPushButton {
public:
    CResetButton(QWidget* parent, CHoverTip& hover) : QPushButton(parent), m_hover(hover) {}

protected:
    bool event(QEvent* e) override
    {
        // An event the shared hover tip consumes never reaches QPushButton.
        if (m_hover.HandleEvent(this, e))
            return true;
        return QPushButton::event(e);
    }

private:
    CHoverTip& m_hover;
};
} // namespace

CLumetraCtl::~CLumetraCtl()
{
    // The children are deleted after the panel's members; the Reset button's
    // events while it goes would reach m_resetHover after it went.
    delete m_reset;
    m_reset = nullptr;
}

void CLumetraCtl::CreateMeasureControls()
{
    m_measure = new CSACheckButton(this);
    m_reset = new CResetButton(this, m_resetHover);
    m_avgMode = new CSEComboBox(this);
    m_avgKind = new CSEComboBox(this);
    m_avgCount = new CSpineditctrl(this);
    m_avgTau = new CSpineditctrl(this);
    m_peakHold = new CSACheckButton(this);
    m_minHold = new CSACheckButton(this);
    m_peakDecay = new CSpineditctrl(this);
    m_minDecay = new CSpineditctrl(this);
    m_weighting = new CSEComboBox(this);
    m_harmonics = new CSpineditctrl(this);
    m_bandLo = new CSpineditctrl(this);
    m_bandHi = new CSpineditctrl(this);
    // A group of its own after the display controls: switch and reset,
    // averaging, holds and decay, weighting and harmonics, band.
    const Column columns[] = {
        {m_measure, m_reset, kMeasure, kReset, 44, 12, 12, 1},
        {m_avgMode, m_avgKind, kAvgMode, kAvgKind, 56, 13, 13, 1},
        {m_avgCount, m_avgTau, kAvgCount, kAvgTau, 42, 13, 13, 1},
        {m_peakHold, m_minHold, kPeakHold, kMinHold, 44, 12, 12, 1},
        {m_peakDecay, m_minDecay, kPeakDecay, kMinDecay, 46, 13, 13, 1},
        {m_weighting, m_harmonics, kWeighting, kHarmonics, 38, 13, 13, 1},
        {m_bandLo, m_bandHi, kBandLo, kBandHi, 50, 13, 13, 1},
    };
    for (const Column& c : columns)
        AddColumn(c);

    struct Spin {
        CSpineditctrl* s;
        double lo, hi, step;
        int kind;
        const char* format;
        std::initializer_list<const char*> presets;
    };
    // Each entry sets the spin edit's range, step, step kind, %g display format and preset texts.
    // The lower band bound starts at 0 and the upper at 1.
    const Spin spins[] = {
        {m_avgCount, ZV_AVG_COUNT_MIN, ZV_AVG_COUNT_MAX, 1, 0, "%g",
         {"2", "4", "8", "16", "32", "64", "128", "256"}},
        {m_avgTau, ZV_AVG_TAU_MIN, ZV_AVG_TAU_MAX, 1.25, 3, "%g s",
         {"0.1", "0.3", "1", "3", "10", "30", "60"}},
        {m_peakDecay, 0, ZV_HOLD_DECAY_MAX, 1, 0, "%g dB/s", {"0", "1", "3", "10", "30", "100"}},
        {m_minDecay, 0, ZV_HOLD_DECAY_MAX, 1, 0, "%g dB/s", {"0", "1", "3", "10", "30", "100"}},
        {m_harmonics, ZV_HARMONICS_MIN, ZV_HARMONICS_MAX, 1, 0, "H%g", {"2", "3", "5", "9", "20"}},
        {m_bandLo, 0, 100000, 1.25, 3, "%g Hz", {"10", "20", "22.4", "100", "400"}},
        {m_bandHi, 1, 100000, 1.25, 3, "%g Hz", {"4000", "8000", "20000", "22400", "80000"}},
    };
    for (const Spin& sp : spins) {
        sp.s->SetMinimum(sp.lo);
        sp.s->SetMaximum(sp.hi);
        sp.s->SetStep(sp.step);
        sp.s->SetStepKind(static_cast<unsigned char>(sp.kind));
        sp.s->SetDisplayFormat(QString::fromLatin1(sp.format));
        for (const char* preset : sp.presets)
            sp.s->AddPreset(QString::fromLatin1(preset));
    }

    // A check state is passed on as 1 or 0.
    QObject::connect(m_measure, &QPushButton::clicked, this,
                     [this](bool c) { OnMeasureSetting(kMeasure, c ? 1 : 0); });
    QObject::connect(m_peakHold, &QPushButton::clicked, this,
                     [this](bool c) { OnMeasureSetting(kPeakHold, c ? 1 : 0); });
    QObject::connect(m_minHold, &QPushButton::clicked, this,
                     [this](bool c) { OnMeasureSetting(kMinHold, c ? 1 : 0); });
    QObject::connect(m_reset, &QPushButton::clicked, this, [this] { OnReset(); });
    // A list index is passed on as the value.
    for (auto [box, id] : {std::pair{m_avgMode, int(kAvgMode)}, std::pair{m_avgKind, int(kAvgKind)},
                           std::pair{m_weighting, int(kWeighting)}})
        QObject::connect(box, &QComboBox::activated, this,
                         [this, id](int i) { OnMeasureSetting(id, i); });
    for (auto [spin, id] : {std::pair{m_avgCount, int(kAvgCount)}, std::pair{m_avgTau, int(kAvgTau)},
                            std::pair{m_peakDecay, int(kPeakDecay)},
                            std::pair{m_minDecay, int(kMinDecay)},
                            std::pair{m_harmonics, int(kHarmonics)},
                            std::pair{m_bandLo, int(kBandLo)}, std::pair{m_bandHi, int(kBandHi)}})
        QObject::connect(spin, &CSpineditctrl::ValueChanged, this,
                         [this, id](double v) { OnMeasureSetting(id, v); });
}

void CLumetraCtl::ApplyMeasureTexts()
{
    // This returns if CreateMeasureControls has not run yet, since ApplyTexts is what calls it.
    if (!m_measure)
        return;
    m_measure->setText(Tm("IDLNG_TEXT_MEASURE"));
    m_measure->SetTipText(Tm("IDLNG_TOOLTIP_MEASURE"));
    m_measure->SetPrompt(Tm("IDLNG_PROMPT_MEASURE"));
    m_reset->setText(Tm("IDLNG_TEXT_AVGRESET"));
    // The Reset button is not a CSACheckButton, so its tooltip and prompt go through the panel's
    // own hover member.
    m_resetHover.SetTipText(m_reset, Tm("IDLNG_TOOLTIP_AVGRESET"), true);
    m_resetHover.SetPrompt(Tm("IDLNG_PROMPT_AVGRESET"), true);
    m_peakHold->setText(Tm("IDLNG_TEXT_PEAKHOLD"));
    m_peakHold->SetTipText(Tm("IDLNG_TOOLTIP_PEAKHOLD"));
    m_peakHold->SetPrompt(Tm("IDLNG_PROMPT_PEAKHOLD"));
    m_minHold->setText(Tm("IDLNG_TEXT_MINHOLD"));
    m_minHold->SetTipText(Tm("IDLNG_TOOLTIP_MINHOLD"));
    m_minHold->SetPrompt(Tm("IDLNG_PROMPT_MINHOLD"));
    const std::pair<CSEComboBox*, const char*> boxes[] = {
        {m_avgMode, "IDLNG_PROMPT_AVGMODE"}, {m_avgKind, "IDLNG_PROMPT_AVGKIND"},
        {m_weighting, "IDLNG_PROMPT_WEIGHTING"}};
    for (const auto& [box, key] : boxes) {
        box->SetTipText(Tm(key));
        box->SetPrompt(Tm(key));
    }
    const std::pair<CSpineditctrl*, const char*> spins[] = {
        {m_avgCount, "IDLNG_PROMPT_AVGCOUNT"},   {m_avgTau, "IDLNG_PROMPT_AVGTAU"},
        {m_peakDecay, "IDLNG_PROMPT_PEAKDECAY"}, {m_minDecay, "IDLNG_PROMPT_MINDECAY"},
        {m_harmonics, "IDLNG_PROMPT_HARMONICS"}, {m_bandLo, "IDLNG_PROMPT_BANDLO"},
        {m_bandHi, "IDLNG_PROMPT_BANDHI"}};
    for (const auto& [spin, key] : spins) {
        spin->SetTipText(Tm(key));
        spin->SetPrompt(Tm(key));
    }
    // The lists are refilled last, so their entries follow the language while keeping the
    // selection.
    Refill(m_avgMode, kAvgModes, 4);
    Refill(m_avgKind, kAvgKinds, 2);
    Refill(m_weighting, kWeightings, 3);
}

void CLumetraCtl::RefreshMeasureControls()
{
    if (!m_measure)
        return;
    const stSpectrumPara& p = m_settings.Para();
    m_measure->setChecked(p.byMeasure != 0);
    // Unlike the display lists, which show no entry, a stored index out of range shows the first
    // entry here.
    m_avgMode->setCurrentIndex(p.byAvgMode < 4 ? p.byAvgMode : 0);
    m_avgKind->setCurrentIndex(p.byAvgKind < 2 ? p.byAvgKind : 0);
    m_weighting->setCurrentIndex(p.byWeighting < 3 ? p.byWeighting : 0);
    m_avgCount->SetValue(p.nAvgCount);
    m_avgTau->SetValue(p.fAvgTau);
    m_peakHold->setChecked(p.byPeakHold != 0);
    m_minHold->setChecked(p.byMinHold != 0);
    m_peakDecay->SetValue(p.fPeakDecay);
    m_minDecay->SetValue(p.fMinDecay);
    m_harmonics->SetValue(p.nHarmonics);
    m_bandLo->SetValue(p.fBandLo);
    m_bandHi->SetValue(p.fBandHi);
    // What the averaging and the holds do not use is greyed.
    m_avgKind->setEnabled(p.byAvgMode != ZV_AVG_OFF);
    m_avgCount->setEnabled(p.byAvgMode == ZV_AVG_FIFO);
    m_avgTau->setEnabled(p.byAvgMode == ZV_AVG_EXP);
    m_peakDecay->setEnabled(p.byPeakHold != 0);
    m_minDecay->setEnabled(p.byMinHold != 0);
}

QWidget* CLumetraCtl::MeasureControl(int id) const
{
    switch (id) {
    case kMeasure: return m_measure;
    case kReset: return m_reset;
    case kAvgMode: return m_avgMode;
    case kAvgKind: return m_avgKind;
    case kAvgCount: return m_avgCount;
    case kAvgTau: return m_avgTau;
    case kPeakHold: return m_peakHold;
    case kMinHold: return m_minHold;
    case kPeakDecay: return m_peakDecay;
    case kMinDecay: return m_minDecay;
    case kWeighting: return m_weighting;
    case kHarmonics: return m_harmonics;
    case kBandLo: return m_bandLo;
    case kBandHi: return m_bandHi;
    default: return nullptr;
    }
}

void CLumetraCtl::OnMeasureSetting(int id, double value)
{
    if (!std::isfinite(value))
        return;
    // Rounds, then clamps to 0..hi: 2.6 with hi 3 gives 3, and -1 gives 0.
    const auto u8 = [](double v, int hi) {
        return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, hi));
    };
    bool refused = false;
    {
        std::lock_guard guard(m_settings.Lock());
        stSpectrumPara& p = m_settings.Para();
        switch (id) {
        // Any nonzero value switches the feature on.
        case kMeasure: p.byMeasure = value != 0 ? 1 : 0; break;
        case kAvgMode: p.byAvgMode = u8(value, ZV_AVG_MODE_COUNT - 1); break;
        case kAvgKind: p.byAvgKind = u8(value, 1); break;
        case kAvgCount:
            p.nAvgCount = std::clamp(static_cast<int>(std::lround(value)), ZV_AVG_COUNT_MIN,
                                     ZV_AVG_COUNT_MAX);
            break;
        case kAvgTau: p.fAvgTau = std::clamp(value, ZV_AVG_TAU_MIN, ZV_AVG_TAU_MAX); break;
        case kPeakHold: p.byPeakHold = value != 0 ? 1 : 0; break;
        case kMinHold: p.byMinHold = value != 0 ? 1 : 0; break;
        case kPeakDecay: p.fPeakDecay = std::clamp(value, 0.0, ZV_HOLD_DECAY_MAX); break;
        case kMinDecay: p.fMinDecay = std::clamp(value, 0.0, ZV_HOLD_DECAY_MAX); break;
        case kWeighting: p.byWeighting = u8(value, ZV_WEIGHT_COUNT - 1); break;
        case kHarmonics:
            p.nHarmonics = std::clamp(static_cast<int>(std::lround(value)), ZV_HARMONICS_MIN,
                                      ZV_HARMONICS_MAX);
            break;
        // The band stays a band: a bound that would pass the other is refused.
        case kBandLo:
            // For example, with the upper bound at 20000, a lower bound of 25000 or of 20000 is
            // refused and the stored 20000 and lower bound stay unchanged.
            if (value < p.fBandHi)
                p.fBandLo = value;
            else
                refused = true;
            break;
        case kBandHi:
            if (value > p.fBandLo)
                p.fBandHi = value;
            else
                refused = true;
            break;
        default: break;
        }
        // Every measure setting shares one mask. The mask is set even when a bound was refused or
        // the id is unknown, and SaveChanged then runs with -1.
        p.dwMask = SpecMask::Measure;
    }
    m_settings.Para().SaveChanged(-1);
    // After a refusal, the spin edit shows the stored bound again. A new mode or hold state
    // changes which controls are greyed.
    if (refused || id == kAvgMode || id == kPeakHold || id == kMinHold)
        RefreshMeasureControls();
    // The figures take a band above the plot: the grid moves with them.
    if (m_pShow && id == kMeasure)
        m_pShow->Refresh();
    else if (m_pShow)
        m_pShow->Reanalyse();
}

void CLumetraCtl::OnReset()
{
    {
        std::lock_guard guard(m_settings.Lock());
        // Only the counter changes: dwMask is not set and SaveChanged is not called, and the
        // display then re-analyses.
        ++m_settings.Para().dwResetCount;
    }
    if (m_pShow)
        m_pShow->Reanalyse();
}
