/*
 * Builds the spin edit from a CSpinField, a drop button and a preset popup made on first use; all
 * three report back to the owner through private members. Every user change (step, preset,
 * committed text) goes through UserSets, which clamps, redraws and fires ValueChanged only when
 * the value really changed; the setters clamp and redraw without firing. m_shown holds the last
 * text written, so any difference in the field marks unfinished typing. That typing is committed
 * before a step or before the list opens, so both start from the typed number.
 */
#include "Spineditctrl.h"

#include "SpinValue.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>

// The numeric field with its up/down arrows. Arrow buttons, Up/Down keys, Page
// keys and the wheel all come through stepBy.
class CSpinField : public QAbstractSpinBox {
public:
    // The field is a child of its owner, so m_owner outlives it.
    explicit CSpinField(CSpineditctrl* pOwner) : QAbstractSpinBox(pOwner), m_owner(pOwner)
    {
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        setAccelerated(true);
    }

    QLineEdit* Edit() const { return lineEdit(); }
    // Qt sends several steps at once for the Page keys; all of them go through the owner's
    // stepping so they are clamped and signalled there.
    void stepBy(int nSteps) override { m_owner->StepBy(nSteps); }

protected:
    // An arrow is greyed out when a step would leave the clamped value unchanged. It stays enabled
    // while typed text is pending, so a click can still commit it.
    StepEnabled stepEnabled() const override
    {
        StepEnabled enabled = StepNone;
        if (isReadOnly() || !isEnabled())
            return enabled;
        if (m_owner->CanStep(1))
            enabled |= StepUpEnabled;
        if (m_owner->CanStep(-1))
            enabled |= StepDownEnabled;
        return enabled;
    }

    void keyPressEvent(QKeyEvent* pEvent) override
    {
        const bool altDown =
            pEvent->key() == Qt::Key_Down && (pEvent->modifiers() & Qt::AltModifier);
        // Consumed here, so Alt+Down opens the list instead of stepping down.
        if (altDown || pEvent->key() == Qt::Key_F4) {
            m_owner->ShowPresets();
            pEvent->accept();
            return;
        }
        QAbstractSpinBox::keyPressEvent(pEvent);
    }

private:
    CSpineditctrl* m_owner;
};

// The drop-down list of presets: a popup that closes on a choice, on Escape and
// on a click outside it.
class CPresetPopup : public QFrame {
public:
    static constexpr int kVisibleRows = 12;

    explicit CPresetPopup(CSpineditctrl* pOwner) : QFrame(pOwner, Qt::Popup), m_owner(pOwner)
    {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        m_list = new QListWidget(this);
        m_list->setFrameStyle(QFrame::NoFrame);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        layout->addWidget(m_list);
        connect(m_list, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { Choose(m_list->row(item)); });
        // A click can also activate an item, so one choice may arrive twice; Choose acts only
        // while the popup is visible.
        connect(m_list, &QListWidget::itemActivated, this,
                [this](QListWidgetItem* item) { Choose(m_list->row(item)); });
    }

    QListWidget* List() const { return m_list; }

    // The list is rebuilt from the presets on each opening. The current row is the first preset
    // whose leading number equals the value exactly, or none (-1).
    void Open()
    {
        m_list->clear();
        m_list->addItems(m_owner->m_presets);
        int current = -1;
        for (int i = 0; i < m_owner->m_presets.size(); ++i) {
            const std::optional<double> v = zvspin::ParsePreset(m_owner->m_presets[i]);
            if (v && *v == m_owner->m_value) {
                current = i;
                break;
            }
        }
        m_list->setCurrentRow(current);

        // Between 1 and 12 rows: 20 presets show 12 rows and add a scroll bar width.
        const int rows = std::clamp(static_cast<int>(m_owner->m_presets.size()), 1, kVisibleRows);
        const int rowHeight = std::max(m_list->sizeHintForRow(0), fontMetrics().height());
        // One pixel of margin plus the 1-pixel frame line on each side gives 4 for lineWidth 1.
        const int frame = 2 * (lineWidth() + 1);
        int width = m_list->sizeHintForColumn(0) + frame + 8;
        if (m_owner->m_presets.size() > kVisibleRows)
            width += m_list->verticalScrollBar()->sizeHint().width();
        width = std::max(width, m_owner->width());
        const int height = rows * rowHeight + frame;
        resize(width, height);

        const QRect owner(m_owner->mapToGlobal(QPoint(0, 0)), m_owner->size());
        QPoint pos(owner.left(), owner.bottom() + 1);
        QScreen* screen = QGuiApplication::screenAt(owner.center());
        if (!screen)
            screen = m_owner->screen();
        if (screen) {
            const QRect area = screen->geometry();
            // Opens above the field when it would pass the screen bottom. Example: a field at y
            // 1000 and 24 high on a 1080-high screen with a 200-high list moves to y 800.
            if (pos.y() + height > area.bottom() + 1)
                pos.setY(owner.top() - height);
            if (pos.x() + width > area.right() + 1)
                pos.setX(area.right() + 1 - width);
            // After the right-edge shift, the top-left is kept on the screen.
            pos.setX(std::max(pos.x(), area.left()));
            pos.setY(std::max(pos.y(), area.top()));
        }
        move(pos);
        show();
        // Scrolled after show so the list has its final size.
        if (current >= 0)
            m_list->scrollToItem(m_list->item(current), QAbstractItemView::PositionAtCenter);
        m_list->setFocus(Qt::PopupFocusReason);
    }

private:
    void Choose(int nRow)
    {
        if (!isVisible())
            return;
        // Hidden before the choice is applied, so ChoosePreset can give focus back to the field.
        hide();
        m_owner->ChoosePreset(nRow);
    }

    CSpineditctrl* m_owner;
    QListWidget* m_list = nullptr;
};

CSpineditctrl::CSpineditctrl(QWidget* pParent) : QWidget(pParent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_field = new CSpinField(this);
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_field, 1);
    m_dropButton = new QToolButton(this);
    m_dropButton->setArrowType(Qt::DownArrow);
    // The drop button takes no focus, so clicking it leaves typing in the field; focus given to
    // the control goes to the field through the focus proxy.
    m_dropButton->setFocusPolicy(Qt::NoFocus);
    m_dropButton->setFixedWidth(14);
    m_dropButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    layout->addWidget(m_dropButton);
    setFocusProxy(m_field);
    setFocusPolicy(Qt::StrongFocus);

    connect(m_dropButton, &QToolButton::clicked, this, &CSpineditctrl::ShowPresets);
    // editingFinished comes on Enter and on leaving the field; both commit the typed text.
    connect(m_field, &QAbstractSpinBox::editingFinished, this, &CSpineditctrl::CommitTyped);
    ShowValue();
}

CSpineditctrl::~CSpineditctrl() = default;

// The text is not checked; a preset without a leading number is listed, but choosing it changes
// nothing.
int CSpineditctrl::AddPreset(const QString& text)
{
    m_presets.append(text);
    return static_cast<int>(m_presets.size()) - 1;
}

void CSpineditctrl::SetTipText(const QString& text)
{
    m_hover.SetTipText(this, text, true);
}

void CSpineditctrl::SetPrompt(const QString& text)
{
    m_hover.SetPrompt(text, true);
}

void CSpineditctrl::SetValue(double dValue)
{
    // Infinities are not refused; they are clamped to the range end.
    if (std::isnan(dValue))
        return;
    m_value = zvspin::Clamp(dValue, m_minimum, m_maximum);
    ShowValue();
}

void CSpineditctrl::SetMinimum(double dMinimum)
{
    if (std::isnan(dMinimum))
        return;
    // No order is enforced against the maximum; Clamp lets the minimum win when they cross.
    m_minimum = dMinimum;
    m_value = zvspin::Clamp(m_value, m_minimum, m_maximum);
    ShowValue();
}

void CSpineditctrl::SetMaximum(double dMaximum)
{
    if (std::isnan(dMaximum))
        return;
    m_maximum = dMaximum;
    m_value = zvspin::Clamp(m_value, m_minimum, m_maximum);
    ShowValue();
}

void CSpineditctrl::SetStep(double dStep)
{
    // NaN and infinities are ignored; zero or negative steps are stored.
    if (std::isfinite(dStep))
        m_step = dStep;
}

void CSpineditctrl::SetDisplayFormat(const QString& format)
{
    m_format = format;
    ShowValue();
    // The size hint depends on the format, so the layout is asked to recompute it.
    updateGeometry();
}

QString CSpineditctrl::Text() const
{
    return m_field->Edit()->text();
}

QLineEdit* CSpineditctrl::EditField() const
{
    return m_field->Edit();
}

QAbstractSpinBox* CSpineditctrl::SpinBox() const
{
    return m_field;
}

QListWidget* CSpineditctrl::PresetList() const
{
    // Null before the first opening and after the popup hides.
    return (m_popup && m_popup->isVisible()) ? m_popup->List() : nullptr;
}

void CSpineditctrl::ShowPresets()
{
    if (m_presets.isEmpty() || !isEnabled())
        return;
    // A number being typed counts before the list opens on the current value.
    CommitTyped();
    if (!m_popup)
        m_popup = new CPresetPopup(this);
    m_popup->Open();
}

void CSpineditctrl::ShowValue()
{
    // The exact text is kept so TextEdited can find edits by comparing with it.
    m_shown = zvspin::FormatValue(m_format, m_value);
    QLineEdit* edit = m_field->Edit();
    edit->setText(m_shown);
    // A narrow field shows the start of the number rather than the end of the unit.
    if (!edit->hasFocus())
        edit->setCursorPosition(0);
    m_field->update();
}

bool CSpineditctrl::TextEdited() const
{
    // Any difference counts, even "12.50" typed over "12.5"; CommitTyped then parses it.
    return m_field->Edit()->text() != m_shown;
}

void CSpineditctrl::CommitTyped()
{
    if (!TextEdited())
        return;
    const std::optional<double> typed = zvspin::ParseTyped(Text(), m_format);
    // Text that does not parse puts the current value's text back.
    if (!typed) {
        ShowValue();
        return;
    }
    UserSets(*typed);
}

bool CSpineditctrl::CanStep(int nDirection) const
{
    // Example: at maximum 100 with Step 1, the next value clamps back to 100, so up is refused
    // unless text is pending.
    const double next = zvspin::Clamp(
        zvspin::StepValue(m_value, nDirection, m_stepKind, m_step), m_minimum, m_maximum);
    return next != m_value || TextEdited();
}

void CSpineditctrl::StepBy(int nSteps)
{
    // Commits first, so typing 50 over 10 and pressing up gives 51, not 11.
    CommitTyped();
    UserSets(zvspin::StepValue(m_value, nSteps, m_stepKind, m_step));
}

void CSpineditctrl::ChoosePreset(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_presets.size())
        return;
    const std::optional<double> value = zvspin::ParsePreset(m_presets[nIndex]);
    if (!value)
        return;
    UserSets(*value);
    // Focus goes back to the field after the popup closes.
    m_field->setFocus(Qt::PopupFocusReason);
}

void CSpineditctrl::UserSets(double dValue)
{
    if (std::isnan(dValue)) {
        ShowValue();
        return;
    }
    const double value = zvspin::Clamp(dValue, m_minimum, m_maximum);
    const double old = m_value;
    // The text is redrawn even when the value did not change, so a refused entry or a clamped step
    // shows the real value again.
    m_value = value;
    ShowValue();
    // Example: at maximum 100, a step up clamps back to 100 and fires nothing.
    if (value != old)
        emit ValueChanged(value);
}

QSize CSpineditctrl::sizeHint() const
{
    const QFontMetrics fm(font());
    // Wide enough for the formatted minimum or maximum, whichever is wider; the scroll-bar extent
    // is used as the arrow width.
    const int text = std::max(fm.horizontalAdvance(zvspin::FormatValue(m_format, m_minimum)),
                              fm.horizontalAdvance(zvspin::FormatValue(m_format, m_maximum)));
    const int arrows = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int height = m_field->sizeHint().height();
    return {text + arrows + m_dropButton->width() + 14, height};
}

bool CSpineditctrl::event(QEvent* pEvent)
{
    // The tooltip and prompt helper sees every event first and may consume it.
    if (m_hover.HandleEvent(this, pEvent))
        return true;
    return QWidget::event(pEvent);
}
