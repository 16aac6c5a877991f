/*
 * Builds the oscilloscope control panel and keeps it in step with a CShow's core. Each user change
 * becomes a record whose mask names only the changed field. That record is applied to the core and
 * written through WriteChannelPara or WriteShowPara. The two offsets are the exception: the mix
 * list sets them in the core only, and the destructor stores them. Controls sit in two-row columns
 * that Arrange flows into bands by group. ApplyCaptureSelection locks channel B and the mix list
 * while only channel A is captured. m_loading stops values that the panel loads from being applied
 * again as if the user had edited them.
 */
#include "WavrelCtl.h"

#include "HelpLauncher.h"
#include "ScopeSettings.h"
#include "Show.h"
#include "WavrelPage.h"
#include "TextTable.h"

#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QShortcut>
#include <cmath>

namespace {
// Kept in the same order as kWaveNames: a wave list's entry index is the index into this table.
const int kWaveTypes[] = {ZV_DRAW_LINE, ZV_DRAW_SINE, ZV_DRAW_POINT, ZV_DRAW_LINE | ZV_DRAW_POINT,
                          ZV_DRAW_SINE | ZV_DRAW_POINT};
const char* const kWaveNames[] = {"Line", "Sine", "Point", "Line and Point", "Sine and Point"};

QString T(const char* key)
{
    return LookupText(QString::fromUtf8(key));
}

// "Channel 1 Line Width": the channel word, the number, the control's name.
QString PerChannel(int channel, const char* name)
{
    // For channel 1 and "Amplify" this gives the translated "Channel", then " 2 ", then the
    // translated "Amplify".
    return T("Channel") + QStringLiteral(" %1 ").arg(channel + 1) + T(name);
}
} // namespace

int CWavrelCtl::WaveIndexOf(int drawType)
{
    // Matches whole flag sets only. For example, ZV_DRAW_LINE | ZV_DRAW_POINT gives 3, and a value
    // with any other bit combination gives -1.
    for (int i = 0; i < 5; ++i)
        if (kWaveTypes[i] == drawType)
            return i;
    return -1;
}

int CWavrelCtl::DrawTypeOf(int waveIndex)
{
    // An out-of-range index, such as -1 from a list with no selection, falls back to a plain line.
    return (waveIndex >= 0 && waveIndex < 5) ? kWaveTypes[waveIndex] : ZV_DRAW_LINE;
}

CWavrelCtl::CWavrelCtl(CShow* pDisplay, QWidget* pParent) : QWidget(pParent), m_display(pDisplay)
{
    // Registers with the display so that Show can reach SyncOffsets and ApplyCaptureSelection.
    if (pDisplay)
        pDisplay->SetPanel(this);
    // Order matters. RetextControls fills the mix and wave lists, and UpdateFromShow can only
    // select entries once they exist.
    Build();
    RetextControls();
    UpdateFromShow();
}

CWavrelCtl::~CWavrelCtl()
{
    // The only place where offsets set by the mix list reach the profile; an
    // offset the store already holds is not written again.
    for (int i = 0; i < 2; ++i) {
        // Sends the core just the VOffset field, with the value the spin shows, so the core's
        // other channel values stay as they are.
        stChannelPara rec(i);
        rec.dwMask = ChanMask::VOffset;
        rec.dVOffset = m_offset[i]->GetValue();
        if (m_display)
            m_display->Core().SetChannel(rec, true);
        WriteOffsetIfChanged(i, rec.dVOffset);
    }
    // A newer panel may have registered itself with the display since; only this panel's own
    // registration is cleared.
    if (m_display && m_display->Panel() == this)
        m_display->SetPanel(nullptr);
}

int CWavrelCtl::ColumnWidth(const Column& c) const
{
    // The base width is widthDu converted with DialogUnitX. Labels and combo boxes widen to their
    // text's size hints, so a label column with widthDu 0 is as wide as its text. Other controls
    // keep the fixed width.
    int w = qRound(c.widthDu * DialogUnitX(QFontMetrics(font())));
    for (QWidget* x : {c.top, c.bottom})
        if (qobject_cast<QLabel*>(x) || qobject_cast<QComboBox*>(x))
            w = std::max({w, x->sizeHint().width(), x->minimumSizeHint().width()});
    return w;
}

int CWavrelCtl::Arrange(int width, bool apply) const
{
    // Bands 35 dialog units high, rows at 3 and 19 units. A group goes whole into
    // the band where it fits after what is there; one wider than a band is
    // broken between its columns.
    const QFontMetrics fm(font());
    // dx is one horizontal dialog unit; dy = font height / 8 is one vertical dialog unit.
    const double dx = DialogUnitX(fm), dy = fm.height() / 8.0;
    const int margin = qRound(2 * dx), gap = qRound(3 * dx);
    const int bandHeight = qRound(35 * dy);
    int x = margin, band = 0;
    // j runs to the end of the run of consecutive columns sharing column i's group; the group is
    // laid out as one unit.
    for (std::size_t i = 0; i < m_columns.size();) {
        std::size_t j = i;
        int groupWidth = 0;
        for (; j < m_columns.size() && m_columns[j].group == m_columns[i].group; ++j)
            groupWidth += ColumnWidth(m_columns[j]) + gap;
        // groupWidth counts a gap after every column, so the last gap is subtracted. For example,
        // with margin 4, gap 6, width 400, x 250 and columns 80 and 60: groupWidth is 152, and 250
        // + 152 - 6 = 396 is not above 396, so the group stays. A group that does not fit starts a
        // new band unless it already starts one.
        if (x > margin && x + groupWidth - gap > width - margin) {
            ++band;
            x = margin;
        }
        for (std::size_t k = i; k < j; ++k) {
            const Column& c = m_columns[k];
            const int w = ColumnWidth(c);
            // Only a group wider than a whole band breaks here. Because of the x > margin test, a
            // single column wider than the band is still placed at the margin instead of wrapping
            // forever.
            if (x > margin && x + w > width - margin) {
                ++band;
                x = margin;
            }
            // With apply false nothing moves; heightForWidth uses that to measure only.
            if (apply) {
                const int top = band * bandHeight;
                if (c.top)
                    c.top->setGeometry(x, top + qRound(3 * dy), w, c.top->height());
                if (c.bottom)
                    c.bottom->setGeometry(x, top + qRound(19 * dy), w, c.bottom->height());
            }
            x += w + gap;
        }
        i = j;
    }
    // Three bands, for example, give 105 dialog units of height.
    return (band + 1) * bandHeight;
}

int CWavrelCtl::heightForWidth(int width) const
{
    return Arrange(width, false);
}

QSize CWavrelCtl::sizeHint() const
{
    const QFontMetrics fm(font());
    const double dx = DialogUnitX(fm);
    // The hint width puts every column into one band: the margin plus each column and its gap.
    int w = qRound(2 * dx);
    for (const Column& c : m_columns)
        w += ColumnWidth(c) + qRound(3 * dx);
    return QSize(w, heightForWidth(w));
}

void CWavrelCtl::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    Arrange(width(), true);
}

void CWavrelCtl::showEvent(QShowEvent* pEvent)
{
    // Texts set while hidden are measured in the shown style only now.
    QWidget::showEvent(pEvent);
    Arrange(width(), true);
    updateGeometry();
}

QWidget* CWavrelCtl::Control(int id) const
{
    // Controls are found by the numeric object name that place gives them. Labels are named
    // differently, so no id finds them.
    return findChild<QWidget*>(QString::number(id));
}

void CWavrelCtl::Build()
{
    const QFontMetrics fm(font());
    const double dx = DialogUnitX(fm), dy = fm.height() / 8.0;
    // The first placement fixes each control's height; Arrange places them.
    auto place = [&](QWidget* w, int id, int x, int y, int cx, int cy) {
        w->setObjectName(QString::number(id));
        w->setGeometry(int(x * dx), int(y * dy), int(cx * dx), int(cy * dy));
    };
    for (int i = 0; i < 6; ++i) {
        m_label[i] = new QLabel(this);
        m_label[i]->setObjectName(QStringLiteral("ScopeLabel%1").arg(i));
        m_label[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_label[i]->resize(m_label[i]->width(), int(12 * dy));
    }
    resize(int(501 * dx), int(35 * dy));

    struct ColourSpec {
        int id, x, y;
    } colours[6] = {{IdBackground, 2, 3}, {IdGrid, 2, 19}, {IdLine1, 161, 3},
                    {IdLine2, 161, 19},   {IdPoint1, 208, 3}, {IdPoint2, 208, 19}};
    for (int i = 0; i < 6; ++i) {
        m_colour[i] = new CColorBtn(this, colours[i].id);
        place(m_colour[i], colours[i].id, colours[i].x, colours[i].y, 43, 12);
        const int id = colours[i].id;
        // Each button captures its own id, so one OnColour serves all six.
        connect(m_colour[i], &CColorBtn::ColourChosen, this, [this, id](int) { OnColour(id); });
    }
    auto spin = [&](int id, int x, int y, int cx) {
        auto* s = new CSpineditctrl(this);
        place(s, id, x, y, cx, 13);
        connect(s, &CSpineditctrl::ValueChanged, this, [this, id](double v) { OnSpin(id, v); });
        return s;
    };
    m_fluor = spin(IdFluor, 49, 3, 58);
    m_fluor->SetMinimum(0);
    m_fluor->SetMaximum(255);
    for (const char* p : {"0", "10", "30", "60", "100", "110", "120", "130", "140", "150", "160",
                          "170", "180", "190", "200", "210", "220", "230", "240", "250", "255"})
        m_fluor->AddPreset(QString::fromLatin1(p));
    m_zoom = spin(IdZoom, 49, 19, 58);
    m_zoom->SetMinimum(0.03);
    m_zoom->SetMaximum(100);
    m_zoom->SetStep(1.1);
    m_zoom->SetStepKind(3);
    for (const char* p : {"100", "60", "30", "10", "7.5", "5", "3", "2", "1", "0.75", "0.5", "0.3",
                          "0.2", "0.1", "0.03"})
        m_zoom->AddPreset(QString::fromLatin1(p));

    m_mix = new CSEComboBox(this);
    place(m_mix, IdMix, 111, 3, 48, 12);
    connect(m_mix, &QComboBox::activated, this, [this](int i) { OnMixChanged(i); });

    for (int c = 0; c < 2; ++c) {
        const int y = c == 0 ? 3 : 19;
        m_width[c] = new CSEComboBox(this);
        place(m_width[c], c == 0 ? IdWidth1 : IdWidth2, 255, y, 22, 12);
        m_radius[c] = new CSEComboBox(this);
        place(m_radius[c], c == 0 ? IdRadius1 : IdRadius2, 280, y, 22, 12);
        // The lists hold the texts "1" to "4". Values are read back with toInt and found again by
        // findText in UpdateFromShow.
        for (int n = 1; n <= 4; ++n) {
            m_width[c]->addItem(QString::number(n));
            m_radius[c]->addItem(QString::number(n));
        }
        const int widthId = c == 0 ? IdWidth1 : IdWidth2;
        const int radiusId = c == 0 ? IdRadius1 : IdRadius2;
        const int waveId = c == 0 ? IdWave1 : IdWave2;
        connect(m_width[c], &QComboBox::activated, this, [this, c, widthId](int) { OnChannelList(c, widthId); });
        connect(m_radius[c], &QComboBox::activated, this, [this, c, radiusId](int) { OnChannelList(c, radiusId); });
        m_amplify[c] = spin(c == 0 ? IdAmplify1 : IdAmplify2, 306, y, 61);
        m_amplify[c]->SetMinimum(0.01);
        m_amplify[c]->SetMaximum(1000);
        m_amplify[c]->SetStep(1.1);
        m_amplify[c]->SetStepKind(3);
        for (const char* p : {"1000", "600", "300", "100", "60", "30", "10", "7.5", "5", "3", "2",
                              "1", "0.75", "0.5", "0.3", "0.2", "0.1", "0.06", "0.03", "0.01"})
            m_amplify[c]->AddPreset(QString::fromLatin1(p));
        m_offset[c] = spin(c == 0 ? IdOffset1 : IdOffset2, 371, y, 61);
        m_offset[c]->SetMinimum(-0.5);
        m_offset[c]->SetMaximum(0.5);
        m_offset[c]->SetStep(0.01);
        // Presets run from 0.5 down to -0.5 in steps of 0.05. The 'g', 3 format turns an inexact
        // product such as 0.15000000000000002 into "0.15".
        for (int k = 10; k >= -10; --k)
            m_offset[c]->AddPreset(QString::number(k * 0.05, 'g', 3));
        m_wave[c] = new CSEComboBox(this);
        place(m_wave[c], waveId, 436, y, 62, 12);
        connect(m_wave[c], &QComboBox::activated, this, [this, c, waveId](int) { OnChannelList(c, waveId); });
    }
    // Each entry is {top, bottom, widthDu, group}. Giving a label the same group as its spin keeps
    // the two in one band whenever the group fits.
    m_columns = {
        {m_colour[0], m_colour[1], 43, 0},  {m_label[0], m_label[1], 0, 1}, {m_fluor, m_zoom, 58, 1},
        {m_mix, nullptr, 48, 2},            {m_colour[2], m_colour[3], 43, 3}, {m_colour[4], m_colour[5], 43, 3},
        {m_width[0], m_width[1], 22, 4},    {m_radius[0], m_radius[1], 22, 4},
        {m_label[2], m_label[3], 0, 5},     {m_amplify[0], m_amplify[1], 61, 5},
        {m_label[4], m_label[5], 0, 6},     {m_offset[0], m_offset[1], 61, 6},
        {m_wave[0], m_wave[1], 62, 7},
    };
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // F1 opens the help topic only while the focus is inside the panel.
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this,
            [] { ShowHelpTopic(T("IDLNG_CTLPANEL_HELPTOPIC")); });
}

void CWavrelCtl::FillLists()
{
    // clear drops the selection, so it is saved first and restored after the translated entries
    // are refilled.
    const int mix = m_mix->currentIndex();
    m_mix->clear();
    for (const char* e : {"A & B", "A + B", "A - B", "A * B"})
        m_mix->addItem(QString::fromLatin1(e));
    // The entry index is used directly as the mix type, both in OnMixChanged and in
    // UpdateFromShow, so the entries must keep the order of the mix values.
    m_mix->addItem(T("Lissajous"));
    if (mix >= 0)
        m_mix->setCurrentIndex(mix);
    for (CSEComboBox* w : m_wave) {
        const int sel = w->currentIndex();
        w->clear();
        for (const char* n : kWaveNames)
            w->addItem(T(n));
        if (sel >= 0)
            w->setCurrentIndex(sel);
    }
}

void CWavrelCtl::RetextControls()
{
    struct Keys {
        int index;
        const char *text, *tip, *prompt;
    } keys[6] = {
        {0, "IDLNG_TEXT_BACKGROUND", "IDLNG_TOOLTIP_BACKGROUND", "IDLNG_PROMPT_BACKGROUND"},
        {1, "IDLNG_TEXT_GRID", "IDLNG_TOOLTIP_GRID", "IDLNG_PROMPT_GRID"},
        {2, "IDLNG_TEXT_LINECOLOR1", "IDLNG_TOOLTIP_LINECOLOR1", "IDLNG_PROMPT_LINECOLOR1"},
        {3, "IDLNG_TEXT_LINECOLOR2", "IDLNG_TOOLTIP_LINECOLOR2", "IDLNG_PROMPT_LINECOLOR2"},
        {4, "IDLNG_TEXT_POINTCOLOR1", "IDLNG_TOOLTIP_POINTCOLOR1", "IDLNG_PROMPT_POINTCOLOR1"},
        {5, "IDLNG_TEXT_POINTCOLOR2", "IDLNG_TOOLTIP_POINTCOLOR2", "IDLNG_PROMPT_POINTCOLOR2"},
    };
    // k.index selects the m_colour slot, matching the order of the colours table in Build.
    for (const Keys& k : keys) {
        m_colour[k.index]->setText(T(k.text));
        m_colour[k.index]->SetTipText(T(k.tip));
        m_colour[k.index]->SetPrompt(T(k.prompt));
    }
    auto tipSpin = [](CSpineditctrl* s, const QString& t) {
        s->SetTipText(t);
        s->SetPrompt(t);
    };
    auto tipList = [](CSEComboBox* b, const QString& t) {
        b->SetTipText(t);
        b->SetPrompt(t);
    };
    tipSpin(m_fluor, T("Flour"));
    tipSpin(m_zoom, T("Zoom"));
    m_label[0]->setText(T("Flour"));
    m_label[1]->setText(T("Zoom"));
    for (int c = 0; c < 2; ++c) {
        m_label[2 + c]->setText(T("Amplify") + (c == 0 ? QStringLiteral(" A") : QStringLiteral(" B")));
        m_label[4 + c]->setText(T("VOffset") + (c == 0 ? QStringLiteral(" A") : QStringLiteral(" B")));
    }
    tipList(m_mix, T("Type"));
    for (int c = 0; c < 2; ++c) {
        tipList(m_width[c], PerChannel(c, "Line Width"));
        tipList(m_radius[c], PerChannel(c, "Point Rad"));
        tipSpin(m_amplify[c], PerChannel(c, "Amplify"));
        tipSpin(m_offset[c], PerChannel(c, "VOffset"));
        tipList(m_wave[c], PerChannel(c, "Wave Type"));
    }
    FillLists();
    CColorBtn::SetCustomText(T("Custom Color..."));
    // Texts of another length: the columns and the height the host gives follow.
    Arrange(width(), true);
    updateGeometry();
}

void CWavrelCtl::UpdateFromShow()
{
    if (!m_display)
        return;
    // QComboBox::activated fires only on user action, but spin value changes reach OnSpin. The
    // flag makes OnSpin ignore these loaded values.
    m_loading = true;
    CScopeCore& core = m_display->Core();
    const stShowPara s = core.Show();
    m_mix->setCurrentIndex(s.byMixType);
    m_colour[0]->SetColour(s.crBackground);
    m_colour[1]->SetColour(s.crGrid);
    m_fluor->SetValue(s.byFluor);
    m_zoom->SetValue(s.dZoom);
    for (int c = 0; c < 2; ++c) {
        stChannelPara p(c);
        core.GetChannel(p);
        m_colour[2 + c]->SetColour(p.crLine);
        m_colour[4 + c]->SetColour(p.crPoint);
        // A width or radius outside 1 to 4 has no entry and leaves the list's selection as it was.
        const int w = m_width[c]->findText(QString::number(p.nLineWidth));
        if (w >= 0)
            m_width[c]->setCurrentIndex(w);
        const int r = m_radius[c]->findText(QString::number(p.nPointRadius));
        if (r >= 0)
            m_radius[c]->setCurrentIndex(r);
        m_amplify[c]->SetValue(p.dAmplify);
        m_offset[c]->SetValue(p.dVOffset);
        const int wave = WaveIndexOf(p.byDrawType);
        if (wave >= 0)
            m_wave[c]->setCurrentIndex(wave);
    }
    // Seeds the previous mix that OnMixChanged compares against to detect entering or leaving
    // Lissajous.
    m_lastMix = s.byMixType;
    m_loading = false;
}

void CWavrelCtl::ApplyChannel(int channel, std::uint32_t mask,
                              const std::function<void(stChannelPara&)>& set)
{
    // The channel's current values are read first, so the record the callback edits is complete;
    // the mask then limits the change to one field.
    stChannelPara rec(channel);
    if (m_display)
        m_display->Core().GetChannel(rec);
    set(rec);
    rec.dwMask = mask;
    if (m_display)
        m_display->Core().SetChannel(rec, true);
    WriteChannelPara(rec);
}

void CWavrelCtl::OnChannelList(int c, int id)
{
    if (id == IdWidth1 || id == IdWidth2) {
        const int n = m_width[c]->currentText().toInt();
        ApplyChannel(c, ChanMask::LineWidth, [n](stChannelPara& p) { p.nLineWidth = n; });
    } else if (id == IdRadius1 || id == IdRadius2) {
        const int n = m_radius[c]->currentText().toInt();
        ApplyChannel(c, ChanMask::PointRadius, [n](stChannelPara& p) { p.nPointRadius = n; });
    } else {
        const int t = DrawTypeOf(m_wave[c]->currentIndex());
        ApplyChannel(c, ChanMask::DrawType, [t](stChannelPara& p) { p.byDrawType = std::uint8_t(t); });
    }
}

void CWavrelCtl::OnColour(int id)
{
    if (!m_display)
        return;
    CScopeCore& core = m_display->Core();
    // Every id handled by this switch is one of the six colour buttons created in Build.
    auto button = [this](int bid) { return static_cast<CColorBtn*>(Control(bid)); };
    const COLORREF colour = button(id)->GetColour();
    switch (id) {
    case IdBackground: {
        stShowPara s;
        s.dwMask = ShowMask::BackgroundColor;
        s.crBackground = colour;
        core.ApplyShow(s, false);
        WriteShowPara(s);
        // A new background also clears both drawing layers, while a grid colour change below
        // redraws only the grid.
        core.DrawGrid();
        core.ClearLayer(0);
        core.ClearLayer(1);
        m_display->update();
        break;
    }
    case IdGrid: {
        stShowPara s;
        s.dwMask = ShowMask::GridColor;
        s.crGrid = colour;
        core.ApplyShow(s, false);
        WriteShowPara(s);
        core.DrawGrid();
        m_display->update();
        break;
    }
    case IdLine1:
    case IdLine2:
        ApplyChannel(id == IdLine1 ? 0 : 1, ChanMask::LineColor, [colour](stChannelPara& p) { p.crLine = colour; });
        break;
    case IdPoint1:
    case IdPoint2:
        ApplyChannel(id == IdPoint1 ? 0 : 1, ChanMask::PointColor, [colour](stChannelPara& p) { p.crPoint = colour; });
        break;
    default:
        break;
    }
}

void CWavrelCtl::SyncOffsets()
{
    if (!m_display)
        return;
    for (int c = 0; c < 2; ++c) {
        stChannelPara p(c);
        m_display->Core().GetChannel(p);
        // Only spins that differ from the core are set, and m_loading keeps OnSpin from treating
        // the set as a user edit.
        if (m_offset[c]->GetValue() == p.dVOffset)
            continue;
        m_loading = true;
        m_offset[c]->SetValue(p.dVOffset);
        m_loading = false;
    }
}

void CWavrelCtl::OnSpin(int id, double v)
{
    if (m_loading || !m_display)
        return;
    CScopeCore& core = m_display->Core();
    switch (id) {
    case IdAmplify1:
    case IdAmplify2:
    case IdOffset1:
    case IdOffset2: {
        const int c = (id == IdAmplify1 || id == IdOffset1) ? 0 : 1;
        if (id == IdAmplify1 || id == IdAmplify2)
            ApplyChannel(c, ChanMask::Amplify, [v](stChannelPara& p) { p.dAmplify = v; });
        else
            ApplyChannel(c, ChanMask::VOffset, [v](stChannelPara& p) { p.dVOffset = v; });
        core.DrawGrid();
        m_display->update();
        break;
    }
    case IdFluor: {
        stShowPara s;
        s.dwMask = ShowMask::Fluor;
        // Truncates toward zero and keeps the low 8 bits; within the spin's range of 0 to 255 a
        // value of 255.9 becomes 255.
        s.byFluor = static_cast<std::uint8_t>(static_cast<long long>(std::trunc(v)) & 0xFF);
        core.ApplyShow(s, true);
        WriteShowPara(s);
        break;
    }
    case IdZoom: {
        stShowPara s;
        s.dwMask = ShowMask::Zoom;
        s.dZoom = v;
        core.ApplyShow(s, true);
        WriteShowPara(s);
        m_display->update();
        break;
    }
    default:
        break;
    }
}

void CWavrelCtl::OnMixChanged(int index)
{
    if (!m_display || index < 0)
        return;
    CScopeCore& core = m_display->Core();
    stShowPara s;
    s.dwMask = ShowMask::MixType;
    s.byMixType = static_cast<std::uint8_t>(index);
    core.ApplyShow(s, false);
    WriteShowPara(s);
    for (int c = 0; c < 2; ++c) {
        stChannelPara rec(c);
        core.GetChannel(rec);
        // Mix index ZV_MIX_AB separates the traces, with A at +0.25 and B at -0.25; every other
        // mix centres both at 0.
        rec.dVOffset = index == ZV_MIX_AB ? (c == 0 ? 0.25 : -0.25) : 0.0;
        rec.dwMask = ChanMask::VOffset;
        core.SetChannel(rec, false);   // stored when the panel closes
        m_offset[c]->SetValue(rec.dVOffset);
    }
    // Entering or leaving Lissajous switches the display between square and full shape, so it is
    // placed again in its parent's rect, or in its own geometry when it has no parent.
    if (index == ZV_MIX_LISSAJOUS || m_lastMix == ZV_MIX_LISSAJOUS) {
        QWidget* parent = m_display->parentWidget();
        m_display->PlaceIn(parent ? parent->rect() : m_display->geometry());
        // A display whose size did not change still needs its new layout.
        core.DrawGrid();
        core.Redraw();
    } else {
        core.DrawGrid();
        core.Redraw();
        m_display->update();
    }
    m_lastMix = index;
}

void CWavrelCtl::ApplyCaptureSelection(std::uint16_t s)
{
    if (s == m_captureSel)
        return;
    // These are channel B's controls: line colour, point colour, width, radius, wave type, amplify
    // and offset.
    QWidget* locked[] = {m_colour[3], m_colour[5], m_width[1], m_radius[1], m_wave[1], m_amplify[1], m_offset[1]};
    // Selecting A alone saves the user's mix, forces index 0, applies it, and locks the mix list
    // and channel B. A repeated 1 is already filtered out at the top.
    if (s == 1) {
        m_captureSel = 1;
        m_savedMixSel = m_mix->currentIndex();
        m_mix->setCurrentIndex(0);
        OnMixChanged(0);
        m_mix->setEnabled(false);
        for (QWidget* w : locked)
            w->setEnabled(false);
        return;
    }
    // 255 is the initial value, meaning no selection has been seen yet.
    if (m_captureSel == 255)
        return;   // the first selection seen is not "A": nothing to undo
    // Only leaving "A" gives the mix back; "A & B" to "Generator" keeps the mix.
    const bool leavingA = m_captureSel == 1;
    m_captureSel = s;
    if (!leavingA)
        return;
    // Returns to the mix saved when "A" was entered, and applies it again through OnMixChanged.
    m_mix->setCurrentIndex(m_savedMixSel);
    OnMixChanged(m_savedMixSel);
    m_mix->setEnabled(true);
    for (QWidget* w : locked)
        w->setEnabled(true);
}
