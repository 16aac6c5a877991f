// The analyzer panel's unit controls: a column with the amplitude spectrum's
// unit and the columns' rule, and one with the top and range of the dBFS
// level axis.
#include "LumetraCtl.h"

#include "SAShow.h"
#include "SEComboBox.h"
#include "Spineditctrl.h"
#include "TextTable.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
// In the order of the codes (ZV_UNIT_..., ZV_COLUMNS_...).
const char* const kUnits[] = {"IDLNG_UNIT_NATIVE", "IDLNG_UNIT_DBFS"};
// A row's index equals its code, so an activated index is stored directly as the setting's code.
const char* const kColumnRules[] = {"IDLNG_COLUMNS_LARGEST", "IDLNG_COLUMNS_AVERAGE"};

QString Tu(const char* key)
{
    return LookupText(QString::fromLatin1(key));
}
} // namespace

// Creates the unit controls. The combo boxes fit their contents. The top spin steps by 1 and the
// range spin by 10, each within its own bounds, and both offer fixed presets.
void CLumetraCtl::CreateUnitControls()
{
    m_unit = new CSEComboBox(this);
    m_columnRule = new CSEComboBox(this);
    m_dbTop = new CSpineditctrl(this);
    m_dbRange = new CSpineditctrl(this);
    // Two groups of one column each: either may fill the end of a band.
    AddColumn({m_unit, m_columnRule, kUnit, kColumnRule, 36, 13, 13, 3});
    AddColumn({m_dbTop, m_dbRange, kDbTop, kDbRange, 42, 13, 13, 4});
    for (CSEComboBox* box : {m_unit, m_columnRule})
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_dbTop->SetMinimum(ZV_DB_TOP_MIN);
    m_dbTop->SetMaximum(ZV_DB_TOP_MAX);
    m_dbTop->SetStep(1);
    m_dbTop->SetStepKind(1);
    m_dbTop->SetDisplayFormat(QStringLiteral("%g dBFS"));
    for (const char* p : {"0", "6", "10", "20"})
        m_dbTop->AddPreset(QString::fromLatin1(p));
    m_dbRange->SetMinimum(ZV_DB_RANGE_MIN);
    m_dbRange->SetMaximum(ZV_DB_RANGE_MAX);
    m_dbRange->SetStep(10);
    m_dbRange->SetStepKind(1);
    m_dbRange->SetDisplayFormat(QStringLiteral("%g dB"));
    for (const char* p : {"40", "60", "80", "100", "120", "140", "160", "200"})
        m_dbRange->AddPreset(QString::fromLatin1(p));
    // The combo boxes pass their row index, and the spins pass their value, as the one double
    // argument of OnUnitSetting.
    QObject::connect(m_unit, &QComboBox::activated, this, [this](int i) { OnUnitSetting(kUnit, i); });
    QObject::connect(m_columnRule, &QComboBox::activated, this,
                     [this](int i) { OnUnitSetting(kColumnRule, i); });
    QObject::connect(m_dbTop, &CSpineditctrl::ValueChanged, this,
                     [this](double v) { OnUnitSetting(kDbTop, v); });
    QObject::connect(m_dbRange, &CSpineditctrl::ValueChanged, this,
                     [this](double v) { OnUnitSetting(kDbRange, v); });
}

void CLumetraCtl::ApplyUnitTexts()
{
    // Texts may be applied before the controls exist.
    if (!m_unit)
        return;
    for (auto [box, key] : {std::pair{m_unit, "IDLNG_PROMPT_UNIT"},
                            std::pair{m_columnRule, "IDLNG_PROMPT_COLUMNS"}}) {
        box->SetTipText(Tu(key));
        box->SetPrompt(Tu(key));
    }
    for (auto [spin, key] : {std::pair{m_dbTop, "IDLNG_PROMPT_DBTOP"},
                             std::pair{m_dbRange, "IDLNG_PROMPT_DBRANGE"}}) {
        spin->SetTipText(Tu(key));
        spin->SetPrompt(Tu(key));
    }
    // Clearing a box resets its current index, so the selection is saved first and put back after
    // the two items are added again in the new language.
    for (auto [box, keys] : {std::pair{m_unit, kUnits}, std::pair{m_columnRule, kColumnRules}}) {
        const int selection = box->currentIndex();
        box->clear();
        for (int i = 0; i < 2; ++i)
            box->addItem(Tu(keys[i]));
        box->setCurrentIndex(selection);
    }
}

void CLumetraCtl::RefreshUnitControls()
{
    if (!m_unit)
        return;
    const stSpectrumPara& p = m_settings.Para();
    // Codes out of range in the settings show as the first item rather than leaving the box empty.
    m_unit->setCurrentIndex(p.byUnit < ZV_UNIT_COUNT ? p.byUnit : 0);
    m_columnRule->setCurrentIndex(p.byColumns <= ZV_COLUMNS_AVERAGE ? p.byColumns : 0);
    m_dbTop->SetValue(p.fDbTop);
    m_dbRange->SetValue(p.fDbRange);
    // The top and range belong to the dBFS level axis.
    m_dbTop->setEnabled(p.byUnit == ZV_UNIT_DBFS);
    m_dbRange->setEnabled(p.byUnit == ZV_UNIT_DBFS);
}

void CLumetraCtl::OnUnitSetting(int id, double value)
{
    // A value that is not finite is dropped before the lock is taken, and nothing is saved.
    if (!std::isfinite(value))
        return;
    {
        // The parameters are changed only under the settings' lock. The lock is released before
        // saving and redrawing.
        std::lock_guard guard(m_settings.Lock());
        stSpectrumPara& p = m_settings.Para();
        switch (id) {
        case kUnit:
            // An out-of-range code leaves the field unchanged, but the mask is still set and the
            // parameters are still saved.
            if (value >= 0 && value < ZV_UNIT_COUNT)
                p.byUnit = static_cast<std::uint8_t>(value);
            break;
        case kColumnRule:
            if (value >= 0 && value <= ZV_COLUMNS_AVERAGE)
                p.byColumns = static_cast<std::uint8_t>(value);
            break;
        case kDbTop:
            // A value outside the bounds is stored at the nearest bound. Refreshing afterwards
            // shows the clamped value in the spin.
            p.fDbTop = std::clamp(value, ZV_DB_TOP_MIN, ZV_DB_TOP_MAX);
            break;
        case kDbRange:
            p.fDbRange = std::clamp(value, ZV_DB_RANGE_MIN, ZV_DB_RANGE_MAX);
            break;
        default:
            break;
        }
        // The mask marks only the display as changed. It is set for every id, including an unknown
        // one.
        p.dwMask = SpecMask::Display;
    }
    m_settings.Para().SaveChanged(-1);
    // The controls are read back from the settings, so clamped values and the dBFS-only enabling
    // follow the new state.
    RefreshUnitControls();
    // The axis and the traces are drawn again in the new unit.
    if (m_pShow)
        m_pShow->Refresh();
}

void CLumetraCtl::SetFrequencyView(double zoom, double pan)
{
    if (!std::isfinite(zoom) || !std::isfinite(pan))
        return;
    // Both values are clamped. For example, a zoom of 250 and a pan of -0.2 become 100 and 0.
    zoom = std::clamp(zoom, 1.0, 100.0);
    pan = std::clamp(pan, 0.0, 1.0);
    {
        std::lock_guard guard(m_settings.Lock());
        stSpectrumPara& p = m_settings.Para();
        // An unchanged view returns inside the lock's scope, which releases the lock, and nothing
        // is saved or redrawn.
        if (p.fXZoom == zoom && p.fXPan == pan)
            return;
        p.fXZoom = zoom;
        p.fXPan = pan;
        p.dwMask = SpecMask::XZoom | SpecMask::Display;
    }
    m_settings.Para().SaveChanged(-1);
    m_xZoom->SetValue(zoom);
    if (m_pShow)
        m_pShow->Refresh();
}
