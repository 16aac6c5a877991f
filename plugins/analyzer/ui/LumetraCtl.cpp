/*
 * Builds the analyzer's control panel, reads the settings record into it and writes the user's
 * changes back. The constructor creates the display controls, then the averaging, reference and
 * unit controls, and registers each pair as a two-control column; Arrange packs those columns into
 * bands that fit the width the host gives. Each control's signal reaches a handler that changes
 * one field through Change, under the record's lock, and then asks the display, if there is one,
 * to redraw, refresh or re-analyse. RefreshControls copies the record back into the controls, and
 * Retext applies every text again in the current language.
 */
#include "LumetraCtl.h"

#include "ColorBtn.h"
#include "HelpLauncher.h"
#include "SAShow.h"
#include "SEComboBox.h"
#include "Spineditctrl.h"
#include "TextTable.h"
#include "WindowFunctions.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {
// Index 0 or 1 is stored as bySource; OnSource refuses any other index, and RefreshControls shows
// no entry for a larger stored value.
const char* const kSources[] = {"Sound Card", "Generator"};
// Entry i is the block size 2 to the power i+7: index 0 is 128 and index 16 is 8388608. OnPoint
// and RefreshControls both rely on this mapping.
const char* const kPoints[] = {"128", "256", "512", "1024", "2048", "4096", "8192", "16384",
                               "32768", "65536", "131072", "262144", "524288", "1048576",
                               "2097152", "4194304", "8388608"};
// The chosen index is stored as bySType; its seven entries match the count that FillList is given
// and the bound used in RefreshControls.
const char* const kTypes[] = {"AMS", "PHS", "ACF", "CCF", "CHF", "GAP", "IPR"};
// The chosen index is stored as byWindow; the 17 entries match the bounds in FillList,
// RefreshControls and OnWindow.
const char* const kWindows[] = {"BartHannWin", "Bartlett", "Blackman", "BlackmanHarris",
                                "BlackmanNuttall", "BohmanWin", "FlatTopWin", "GaussWin",
                                "Hamming", "Hann", "Kaiser1", "Kaiser2", "NuttallWin",
                                "ParzenWin", "RectWin", "Triang", "TukeyWin"};
// Texts offered by the X zoom's spin edit, all within the range 1 to 100 set in the constructor.
const char* const kXPresets[] = {"100", "60", "30", "10", "7.5", "5", "3", "2", "1"};
// Texts offered by the Y zoom's spin edit, all within the range 0.01 to 1000 set in the
// constructor.
const char* const kYPresets[] = {"1000", "600", "300", "100", "60", "30", "10",
                                 "7.5",  "5",   "3",   "2",   "1",  "0.75", "0.5",
                                 "0.3",  "0.2", "0.1", "0.06", "0.03", "0.01"};

// Looks up the key in the current language's text table.
QString T(const char* key)
{
    return LookupText(QString::fromLatin1(key));
}

// Dialog units of the panel font to pixels. Qt's frames and drop-down arrows
// take more room than the native ones, so the horizontal unit is a quarter
// wider to leave the texts the room they had.
struct Units {
    double x, y;
    // One horizontal dialog unit is a quarter of the average character width, and one vertical
    // unit is an eighth of the line height. For example, a 7-pixel average width gives 7 / 4 ×
    // 1.25 ≈ 2.19 px, so a 50-unit column is about 109 px wide, and a 16-pixel line gives 2 px per
    // vertical unit.
    explicit Units(const QFont& font)
    {
        const QFontMetrics fm(font);
        x = fm.averageCharWidth() / 4.0 * 1.25;
        y = fm.height() / 8.0;
    }
    // Rounds each of the four values separately, so two adjacent rectangles can differ from their
    // sum by a pixel.
    QRect operator()(int l, int t, int w, int h) const
    {
        return QRect(qRound(l * x), qRound(t * y), qRound(w * x), qRound(h * y));
    }
};
} // namespace

CSACheckButton::CSACheckButton(QWidget* pParent) : QPushButton(pParent)
{
    // Being checkable makes clicked carry the new state, which the panel's handlers store.
    setCheckable(true);
}

bool CSACheckButton::event(QEvent* pEvent)
{
    // The hover tip sees each event first, and an event it consumes never reaches the button.
    if (m_hover.HandleEvent(this, pEvent))
        return true;
    return QPushButton::event(pEvent);
}

CLumetraCtl::CLumetraCtl(CSASettings& settings, CSAShow* pShow, QWidget* pParent)
    : QWidget(pParent), m_settings(settings), m_pShow(pShow)
{
    const Units du(font());
    m_background = new CColorBtn(this, kBackground);
    m_grid = new CColorBtn(this, kGrid);
    m_line1 = new CColorBtn(this, kLine1);
    m_line2 = new CColorBtn(this, kLine2);
    m_xZoom = new CSpineditctrl(this);
    m_yZoom = new CSpineditctrl(this);
    m_source = new CSEComboBox(this);
    m_point = new CSEComboBox(this);
    m_sType = new CSEComboBox(this);
    m_window = new CSEComboBox(this);
    m_hLog = new CSACheckButton(this);
    m_vLog = new CSACheckButton(this);
    // Columns of two controls each, in groups kept together where the width
    // allows (Arrange): colours, zoom, source and block, type and window, axes.
    const Column columns[] = {
        {m_background, m_grid, kBackground, kGrid, 50, 12, 12, 0},
        {m_line1, m_line2, kLine1, kLine2, 41, 12, 12, 0},
        {m_xZoom, m_yZoom, kXZoom, kYZoom, 59, 13, 13, 0},
        {m_source, m_point, kSource, kPoint, 60, 13, 13, 0},
        {m_sType, m_window, kSType, kWindow, 74, 13, 13, 0},
        {m_hLog, m_vLog, kHLog, kVLog, 64, 12, 12, 0},
    };
    // The order of registration is the layout order: Arrange walks m_columns in sequence, and a
    // group is a run of adjacent columns with the same group number.
    for (const Column& c : columns)
        AddColumn(c);
    // The columns take the width of the lists' longest entries, known before the
    // lists are first shown (the type list names each analysis in full).
    for (CSEComboBox* box : {m_source, m_point, m_sType, m_window})
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // These calls append further columns after the display columns, so they must run before the
    // first Arrange.
    CreateMeasureControls();
    CreateReferenceControls();
    CreateUnitControls();

    for (CSpineditctrl* s : {m_xZoom, m_yZoom}) {
        s->SetStep(1.1);
        s->SetStepKind(3);
    }
    // The same limits as the clamps in OnXZoom and OnYZoom.
    m_xZoom->SetMinimum(1);
    m_xZoom->SetMaximum(100);
    m_yZoom->SetMinimum(0.01);
    m_yZoom->SetMaximum(1000);
    for (const char* p : kXPresets)
        m_xZoom->AddPreset(QString::fromLatin1(p));
    for (const char* p : kYPresets)
        m_yZoom->AddPreset(QString::fromLatin1(p));
    // Texts and list items come before RefreshControls, because EnableForType builds the type
    // list's tooltip from the current entry's text.
    ApplyTexts();
    // On this first fill no entry is selected yet, so FillList has nothing to restore;
    // RefreshControls then selects from the record.
    FillList(m_source, kSources, 2, true);
    FillList(m_point, kPoints, 17, true);
    FillList(m_sType, kTypes, 7, true);
    FillList(m_window, kWindows, 17, true);
    RefreshControls();

    // activated is emitted only for a choice made by the user, so RefreshControls' setCurrentIndex
    // calls never write back to the record.
    QObject::connect(m_source, &QComboBox::activated, this, [this](int i) { OnSource(i); });
    QObject::connect(m_point, &QComboBox::activated, this, [this](int i) { OnPoint(i); });
    QObject::connect(m_sType, &QComboBox::activated, this, [this](int i) { OnSType(i); });
    QObject::connect(m_window, &QComboBox::activated, this, [this](int i) { OnWindow(i); });
    // The lambda captures b so that the handler reads the colour from the button that sent the
    // signal.
    for (CColorBtn* b : {m_background, m_grid, m_line1, m_line2})
        QObject::connect(b, &CColorBtn::ColourChosen, this,
                         [this, b](int id) { OnColour(id, b->GetColour()); });
    QObject::connect(m_xZoom, &CSpineditctrl::ValueChanged, this, [this](double v) { OnXZoom(v); });
    QObject::connect(m_yZoom, &CSpineditctrl::ValueChanged, this, [this](double v) { OnYZoom(v); });
    // clicked is not emitted by setChecked, so EnableForType can release these buttons without
    // touching the stored coordinate bits.
    QObject::connect(m_hLog, &QPushButton::clicked, this, [this](bool c) { OnCoordinate(kHLog, c); });
    QObject::connect(m_vLog, &QPushButton::clicked, this, [this](bool c) { OnCoordinate(kVLog, c); });
    if (m_pShow)
        m_pShow->SetCtlPanel(this);
    // Until a host gives it a width: one band with every column.
    resize(sizeHint());
    // With the width of sizeHint, every column fits into one band (see PreferredWidth).
    Arrange(width(), true);
}

void CLumetraCtl::AddColumn(const Column& column)
{
    // A null control is skipped; each other control gets its id as a decimal string for its object
    // name, so it can be found by id.
    for (auto [w, id] : {std::pair{column.top, column.topId}, std::pair{column.bottom, column.bottomId}})
        if (w)
            w->setObjectName(QString::number(id));
    m_columns.push_back(column);
}

int CLumetraCtl::Arrange(int width, bool apply)
{
    // Each column holds two rows (tops at 3 and 19 dialog units) in a band 35
    // units high. A group that fits in a band goes whole into the first band
    // with room left for it (a narrow group may fill the end of an earlier
    // band); a group wider than a whole band is broken between columns from
    // the last band on. A button or list is never narrower than its text.
    const Units du(font());
    // The margin and the gap are equal, which PreferredWidth relies on.
    const int margin = qRound(2 * du.x), gap = qRound(2 * du.x);
    const int bandHeight = qRound(35 * du.y);
    // A column may reach this x coordinate but not go past it.
    const int right = width - margin;
    std::vector<int> widths;
    widths.reserve(m_columns.size());
    for (const Column& c : m_columns)
        widths.push_back(ColumnWidth(c));
    std::vector<int> next{margin};   // where each band's next column goes
    // When apply is false, only next advances, so heightForWidth can count bands without moving
    // any widget.
    const auto place = [&](std::size_t i, int band) {
        if (apply) {
            const Column& c = m_columns[i];
            const int top = band * bandHeight;
            if (c.top)
                c.top->setGeometry(next[band], top + qRound(3 * du.y), widths[i], qRound(c.topHeight * du.y));
            if (c.bottom)
                c.bottom->setGeometry(next[band], top + qRound(19 * du.y), widths[i],
                                      qRound(c.bottomHeight * du.y));
        }
        next[band] += widths[i] + gap;
    };
    for (std::size_t i = 0; i < m_columns.size();) {
        std::size_t end = i;
        // Starting at -gap makes n columns add n-1 gaps: widths 100, 80 and 90 with a 4-pixel gap
        // give 278.
        int groupWidth = -gap;
        while (end < m_columns.size() && m_columns[end].group == m_columns[i].group)
            groupWidth += widths[end++] + gap;
        int band = -1;
        // The group fits in an empty band. It takes the first band that is empty or has room; for
        // example, with right at 596, a band whose next column starts at 420 takes a 150-pixel
        // group, because 570 ≤ 596.
        if (margin + groupWidth <= right) {
            for (std::size_t b = 0; b < next.size() && band < 0; ++b)
                if (next[b] == margin || next[b] + groupWidth <= right)
                    band = static_cast<int>(b);
            // No band had room, so a new band is opened for the whole group.
            if (band < 0) {
                next.push_back(margin);
                band = static_cast<int>(next.size()) - 1;
            }
            for (; i < end; ++i)
                place(i, band);
            continue;
        }
        // The group is wider than a band, so its columns fill the last band in order. A new band
        // opens only when the last band already holds a column, which means a single column wider
        // than the band still goes alone into an empty band.
        for (; i < end; ++i) {
            if (next.back() > margin && next.back() + widths[i] > right)
                next.push_back(margin);
            place(i, static_cast<int>(next.size()) - 1);
        }
    }
    // For example, two bands with a 2-pixel vertical unit give 2 × 70 = 140 pixels.
    return static_cast<int>(next.size()) * bandHeight;
}

int CLumetraCtl::heightForWidth(int width) const
{
    // Arrange is not const, but with apply false it changes no widget, only local values.
    return const_cast<CLumetraCtl*>(this)->Arrange(width, false);
}

QSize CLumetraCtl::sizeHint() const
{
    // One band as wide as every column needs.
    return QSize(PreferredWidth(), heightForWidth(PreferredWidth()));
}

int CLumetraCtl::PreferredWidth() const
{
    const Units du(font());
    // The margin, then each column followed by a gap. Because the gap equals the margin, the last
    // column ends exactly at width - margin, so all columns fit into one band.
    int w = qRound(2 * du.x);
    for (const Column& c : m_columns)
        w += ColumnWidth(c) + qRound(2 * du.x);
    return w;
}

int CLumetraCtl::ColumnWidth(const Column& column) const
{
    // The column's width in dialog units, or more where a button's text or a
    // list's longest item (in this language) needs it.
    int w = qRound(column.width * Units(font()).x);
    // qobject_cast yields null for a null control and for other widget types, so only buttons and
    // lists can widen a column.
    for (QWidget* c : {column.top, column.bottom})
        if (qobject_cast<QPushButton*>(c) || qobject_cast<QComboBox*>(c))
            w = std::max({w, c->sizeHint().width(), c->minimumSizeHint().width()});
    return w;
}

void CLumetraCtl::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    // Any new width can change the number of bands and the place of each column.
    Arrange(width(), true);
}

void CLumetraCtl::showEvent(QShowEvent* pEvent)
{
    // Texts set while hidden are measured in the shown style only now.
    QWidget::showEvent(pEvent);
    Relayout();
}

void CLumetraCtl::Relayout()
{
    Arrange(width(), true);
    updateGeometry();   // the host gives the strip the height this width needs
}

CSACheckButton* CLumetraCtl::Check(int id) const
{
    // Returns null for ids without a check button, and for the measure buttons until
    // CreateMeasureControls has run.
    switch (id) {
    case kHLog: return m_hLog;
    case kVLog: return m_vLog;
    case kMeasure: return m_measure;
    case kPeakHold: return m_peakHold;
    case kMinHold: return m_minHold;
    default: return nullptr;
    }
}

CColorBtn* CLumetraCtl::ColourButton(int id) const
{
    switch (id) {
    case kBackground: return m_background;
    case kGrid: return m_grid;
    case kLine1: return m_line1;
    case kLine2: return m_line2;
    default: return nullptr;
    }
}

CSEComboBox* CLumetraCtl::Combo(int id) const
{
    switch (id) {
    case kSource: return m_source;
    case kPoint: return m_point;
    case kSType: return m_sType;
    case kWindow: return m_window;
    case kUnit: return m_unit;
    case kColumnRule: return m_columnRule;
    default: return nullptr;
    }
}

void CLumetraCtl::ApplyTexts()
{
    struct ColourText {
        CColorBtn* b;
        const char *text, *tip, *prompt;
    };
    const ColourText colours[] = {
        {m_background, "IDLNG_TEXT_BACKGROUND", "IDLNG_TOOLTIP_BACKGROUND", "IDLNG_PROMPT_BACKGROUND"},
        {m_grid, "IDLNG_TEXT_GRID", "IDLNG_TOOLTIP_GRID", "IDLNG_PROMPT_GRID"},
        {m_line1, "IDLNG_TEXT_LINECOLOR1", "IDLNG_TOOLTIP_LINECOLOR1", "IDLNG_PROMPT_LINECOLOR1"},
        {m_line2, "IDLNG_TEXT_LINECOLOR2", "IDLNG_TOOLTIP_LINECOLOR2", "IDLNG_PROMPT_LINECOLOR2"},
    };
    // Each colour button gets its caption, its tooltip and its status-bar prompt from three keys.
    for (const ColourText& c : colours) {
        c.b->setText(T(c.text));
        c.b->SetTipText(T(c.tip));
        c.b->SetPrompt(T(c.prompt));
    }
    m_xZoom->SetTipText(T("XZoom"));
    m_xZoom->SetPrompt(T("XZoom"));
    m_yZoom->SetTipText(T("YZoom"));
    m_yZoom->SetPrompt(T("YZoom"));
    const std::pair<CSEComboBox*, const char*> combos[] = {
        {m_source, "Source"}, {m_point, "Point"}, {m_sType, "SType"}, {m_window, "Window"}};
    for (const auto& [box, key] : combos) {
        box->SetTipText(T(key));
        box->SetPrompt(T(key));
    }
    // This replaces the prompt "Source" that the loop just set; the source list keeps its tooltip
    // "Source".
    m_source->SetPrompt(T("IDLNG_SOURCE_FOLLOWS"));
    m_hLog->setText(T("H-Logarithmic"));
    m_hLog->SetTipText(T("Horizontal-logarithmic coordinates"));
    m_hLog->SetPrompt(T("Horizontal-logarithmic coordinates"));
    m_vLog->setText(T("V-Logarithmic"));
    m_vLog->SetTipText(T("Vertical-logarithmic coordinates"));
    m_vLog->SetPrompt(T("Vertical-logarithmic coordinates"));
    ApplyMeasureTexts();
    ApplyReferenceTexts();
    ApplyUnitTexts();
}

// The selection is kept by index across clear(). A selection that is out of range for the new
// count is dropped, leaving no entry chosen. With translate false the raw Latin-1 text is shown.
void CLumetraCtl::FillList(CSEComboBox* pBox, const char* const* items, int count, bool translate)
{
    const int selection = pBox->currentIndex();
    pBox->clear();
    for (int i = 0; i < count; ++i)
        pBox->addItem(translate ? T(items[i]) : QString::fromLatin1(items[i]));
    if (selection >= 0 && selection < count)
        pBox->setCurrentIndex(selection);
}

void CLumetraCtl::RefreshControls()
{
    const stSpectrumPara& p = m_settings.Para();
    m_background->SetColour(p.crBackg);
    m_grid->SetColour(p.crGrid);
    m_line1->SetColour(p.crLine1);
    m_line2->SetColour(p.crLine2);
    m_xZoom->SetValue(p.fXZoom);
    m_yZoom->SetValue(p.fYZoom);
    // A stored value outside the list shows no entry rather than a wrong one.
    m_source->setCurrentIndex(p.bySource < 2 ? p.bySource : -1);
    // A stored size that is not a power of two shows the nearest one.
    int pointIndex = -1;
    // For example, nPoint 1000 gives log2 ≈ 9.97, which rounds to 10, so index 3 shows "1024".
    // nPoint 64 gives -1 and 2^24 gives 17; these are pinned to 0 and 16. A size of zero or less
    // also shows index 0.
    if (p.nPoint > 0)
        pointIndex = static_cast<int>(std::lround(std::log2(static_cast<double>(p.nPoint)))) - 7;
    m_point->setCurrentIndex(pointIndex >= 0 && pointIndex < 17 ? pointIndex
                             : pointIndex >= 17             ? 16
                                                            : 0);
    m_sType->setCurrentIndex(p.bySType < 7 ? p.bySType : -1);
    m_window->setCurrentIndex(p.byWindow < 17 ? p.byWindow : -1);
    // This runs after m_sType is set, so the tooltip names the type that was just selected.
    EnableForType();
    RefreshMeasureControls();
    RefreshReferenceControls();
    RefreshUnitControls();
}

void CLumetraCtl::Retext()
{
    const QString custom = T("Custom Color...");
    // The custom-colour text is set through the class rather than a button, so one call covers all
    // four colour buttons.
    CColorBtn::SetCustomText(custom);
    ApplyTexts();
    FillList(m_source, kSources, 2, true);
    FillList(m_sType, kTypes, 7, true);
    FillList(m_window, kWindows, 17, true);
    EnableForType();
    Relayout();   // texts of another language need other widths
}

template <typename ChangeFn>
void CLumetraCtl::Change(std::uint32_t mask, int which, ChangeFn change)
{
    {
        // The lock covers only the change and the mask; SaveChanged runs after the lock is
        // released.
        std::lock_guard guard(m_settings.Lock());
        change(m_settings.Para());
        // The mask names only this change's field; it overwrites whatever an earlier change set.
        m_settings.Para().dwMask = mask;
    }
    // which is -1, except for the line colours, where 0 or 1 selects the line.
    m_settings.Para().SaveChanged(which);
}

void CLumetraCtl::FollowSource(int source)
{
    // The list is greyed even when the source is already shown; in that case nothing is written.
    m_source->setEnabled(false);
    if (m_source->currentIndex() == source)
        return;
    m_source->setCurrentIndex(source);
    // The source is stored as though the user had chosen it from the list.
    OnSource(source);
}

void CLumetraCtl::OnSource(int index)
{
    if (index < 0 || index > 1)
        return;
    Change(SpecMask::Source, -1, [&](stSpectrumPara& p) { p.bySource = static_cast<std::uint8_t>(index); });
}

void CLumetraCtl::OnPoint(int index)
{
    if (index < 0 || index > 16)
        return;
    // Index 0 gives 1 << 7 = 128, and index 16 gives 1 << 23 = 8388608.
    Change(SpecMask::Point, -1, [&](stSpectrumPara& p) { p.nPoint = 1 << (index + 7); });
    // The time axis of the correlations depends on the block size.
    if (m_pShow) {
        m_pShow->DrawBackground();
        m_pShow->update();
    }
}

// The logarithmic frequency axis serves the analyses over frequency, the level
// scale the amplitude spectrum only: for other types the buttons are greyed and
// shown released, while the stored choice stays for the types that use it. The
// type list's tooltip names the chosen analysis in full.
void CLumetraCtl::EnableForType()
{
    const stSpectrumPara& p = m_settings.Para();
    const int type = p.bySType;
    // ACF, CCF and IPR leave both buttons greyed. The stored byCoordinate bits stay as they are,
    // and setChecked does not emit clicked, so OnCoordinate is not called.
    const bool frequency = type == ZV_STYPE_AMS || type == ZV_STYPE_PHS || type == ZV_STYPE_CHF
                           || type == ZV_STYPE_GAP;
    m_hLog->setEnabled(frequency);
    m_vLog->setEnabled(type == ZV_STYPE_AMS);
    m_hLog->setChecked(frequency && (p.byCoordinate & ZV_COORD_HLOG) != 0);
    m_vLog->setChecked(type == ZV_STYPE_AMS && (p.byCoordinate & ZV_COORD_VLOG) != 0);
    // No tooltip is set while the list shows no entry.
    if (m_sType->currentIndex() >= 0)
        m_sType->SetTipText(T("SType") + QStringLiteral(": ") + m_sType->currentText());
}

void CLumetraCtl::OnSType(int index)
{
    if (index < 0 || index >= ZV_STYPE_COUNT)
        return;
    Change(SpecMask::SType, -1, [&](stSpectrumPara& p) { p.bySType = static_cast<std::uint8_t>(index); });
    EnableForType();
    if (m_pShow)
        m_pShow->Refresh();
}

void CLumetraCtl::OnWindow(int index)
{
    if (index < 0 || index > 16)
        return;
    Change(SpecMask::Window, -1, [&](stSpectrumPara& p) { p.byWindow = static_cast<std::uint8_t>(index); });
}

void CLumetraCtl::OnColour(int id, COLORREF colour)
{
    // Only the low 24 bits are kept, so whatever the top byte of the chosen value held is never
    // stored.
    colour &= 0xFFFFFFu;
    switch (id) {
    case kBackground:
        Change(SpecMask::BackgroundColor, -1, [&](stSpectrumPara& p) { p.crBackg = colour; });
        if (m_pShow) {
            // A new background invalidates both the drawn background and the layers, so both are
            // rebuilt before the repaint.
            m_pShow->DrawBackground();
            m_pShow->ClearLayers();
            m_pShow->update();
        }
        break;
    case kGrid:
        Change(SpecMask::GridColor, -1, [&](stSpectrumPara& p) { p.crGrid = colour; });
        if (m_pShow) {
            m_pShow->DrawBackground();
            m_pShow->update();
        }
        break;
    case kLine1:
    case kLine2:
        Change(SpecMask::LineColor, id == kLine1 ? 0 : 1, [&](stSpectrumPara& p) {
            (id == kLine1 ? p.crLine1 : p.crLine2) = colour;
        });
        if (m_pShow)
            m_pShow->Reanalyse();
        break;
    default:
        break;
    }
}

void CLumetraCtl::OnXZoom(double value)
{
    // A value equal to the stored one is ignored, and so is a non-finite value. The comparison
    // happens before the clamp, so 150 with 100 stored still writes 100 again.
    if (!std::isfinite(value) || value == m_settings.Para().fXZoom)
        return;
    Change(SpecMask::XZoom, -1, [&](stSpectrumPara& p) { p.fXZoom = std::clamp(value, 1.0, 100.0); });
    if (m_pShow)
        m_pShow->Refresh();
}

void CLumetraCtl::OnYZoom(double value)
{
    if (!std::isfinite(value) || value == m_settings.Para().fYZoom)
        return;
    Change(SpecMask::YZoom, -1, [&](stSpectrumPara& p) { p.fYZoom = std::clamp(value, 0.01, 1000.0); });
    if (m_pShow)
        m_pShow->Refresh();
}

void CLumetraCtl::OnCoordinate(int id, bool checked)
{
    // Any id other than kHLog is treated as the vertical axis.
    const std::uint8_t bit = id == kHLog ? ZV_COORD_HLOG : ZV_COORD_VLOG;
    Change(SpecMask::Coordinate, -1, [&](stSpectrumPara& p) {
        p.byCoordinate = static_cast<std::uint8_t>(checked ? (p.byCoordinate | bit)
                                                           : (p.byCoordinate & ~bit));
    });
    if (m_pShow)
        m_pShow->Refresh();
}

bool CLumetraCtl::event(QEvent* pEvent)
{
    // F1 opens the panel's help topic and is consumed, so Qt never sees it.
    if (pEvent->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_F1) {
        ShowHelpTopic(T("IDLNG_CTLPANEL_HELPTOPIC"));
        return true;
    }
    return QWidget::event(pEvent);
}
