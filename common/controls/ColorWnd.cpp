/*
 * Builds and runs the colour popup. A fixed palette table feeds a grid, laid out with optional
 * default and custom boxes, and mouse, key and tooltip events map to an item index through ItemAt,
 * NextItem and PreviousItem. Hover moves the highlight and reports the item's colour to the owner
 * button as a live preview. EndSelection ends the popup once, either directly or after a colour
 * dialog for the custom box. FinishEnd then reports the final colour and schedules deletion.
 * Layout must run before PlaceOnScreen, which reads the size it sets, and m_ended blocks every
 * later hover and ending.
 */
#include "ColorWnd.h"

#include "ColorBtn.h"
#include "TextTable.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <qdrawutil.h>

#include <array>

namespace {

// One palette cell: its colour and the untranslated name that is looked up to give the cell's
// tooltip.
struct PaletteEntry {
    COLORREF colour;
    const char* name;
};

// Row by row, eight to a row. The names are the keys of their translations.
constexpr std::array<PaletteEntry, 40> kPalette{{
    {ZvRGB(0, 0, 0), "Black"},
    {ZvRGB(165, 42, 0), "Brown"},
    {ZvRGB(0, 64, 64), "Dark Olive Green"},
    {ZvRGB(0, 85, 0), "Dark Green"},
    {ZvRGB(0, 0, 94), "Dark Teal"},
    {ZvRGB(0, 0, 139), "Dark blue"},
    {ZvRGB(75, 0, 130), "Indigo"},
    {ZvRGB(40, 40, 40), "Dark grey"},
    {ZvRGB(139, 0, 0), "Dark red"},
    {ZvRGB(255, 104, 32), "Orange"},
    {ZvRGB(139, 139, 0), "Dark yellow"},
    {ZvRGB(0, 147, 0), "Green"},
    {ZvRGB(56, 142, 142), "Teal"},
    {ZvRGB(0, 0, 255), "Blue"},
    {ZvRGB(123, 123, 192), "Blue-grey"},
    {ZvRGB(102, 102, 102), "Grey - 40"},
    {ZvRGB(255, 0, 0), "Red"},
    {ZvRGB(255, 173, 91), "Light orange"},
    {ZvRGB(50, 205, 50), "Lime"},
    {ZvRGB(60, 179, 113), "Sea green"},
    {ZvRGB(127, 255, 212), "Aqua"},
    {ZvRGB(125, 158, 192), "Light blue"},
    {ZvRGB(128, 0, 128), "Violet"},
    {ZvRGB(127, 127, 127), "Grey - 50"},
    {ZvRGB(255, 192, 203), "Pink"},
    {ZvRGB(255, 215, 0), "Gold"},
    {ZvRGB(255, 255, 0), "Yellow"},
    {ZvRGB(0, 255, 0), "Bright green"},
    {ZvRGB(64, 224, 208), "Turquoise"},
    {ZvRGB(192, 255, 255), "Skyblue"},
    {ZvRGB(72, 0, 72), "Plum"},
    {ZvRGB(192, 192, 192), "Light grey"},
    {ZvRGB(255, 228, 225), "Rose"},
    {ZvRGB(210, 180, 140), "Tan"},
    {ZvRGB(255, 255, 224), "Light yellow"},
    {ZvRGB(152, 251, 152), "Pale green "}, // the trailing blank belongs to the key
    {ZvRGB(175, 238, 238), "Pale turquoise"},
    {ZvRGB(104, 131, 139), "Pale blue"},
    {ZvRGB(230, 230, 250), "Lavender"},
    {ZvRGB(255, 255, 255), "White"},
}};

// The row count is rounded up, so a partial last row still counts: 40 entries in 8 columns give
// (40 + 7) / 8 = 5.
constexpr int kRows = (static_cast<int>(kPalette.size()) + CColorWnd::kColumns - 1)
    / CColorWnd::kColumns;
static_assert(CColorWnd::kCellSize >= 2 * CColorWnd::kMargin + 7, "cells hold a swatch");

// Only the red, green and blue channels are carried over, so the QColor is fully opaque.
QColor ToQColor(COLORREF cr)
{
    return QColor(static_cast<int>(ZvGetR(cr)), static_cast<int>(ZvGetG(cr)),
                  static_cast<int>(ZvGetB(cr)));
}

// The alpha of the given colour is dropped.
COLORREF FromQColor(const QColor& c)
{
    return ZvRGB(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()),
                 static_cast<unsigned>(c.blue()));
}

// The background and the sunken (chosen) or raised (hovered) edge of one cell.
void DrawCellFrame(QPainter& painter, const QRect& r, const QPalette& pal, bool hovered, bool chosen)
{
    // A chosen cell that is not hovered gets the lighter midlight background, so it stays marked
    // after the highlight moves elsewhere.
    painter.fillRect(r, (chosen && !hovered) ? pal.midlight() : pal.button());
    painter.setBrush(Qt::NoBrush); // the edges would fill with the last swatch's brush
    if (chosen)
        qDrawShadeRect(&painter, r, pal, true, 1);
    // The raised hover edge is drawn one pixel inside the sunken one, so a cell that is both
    // chosen and hovered shows both edges nested.
    if (hovered)
        qDrawShadeRect(&painter, r.adjusted(1, 1, -1, -1), pal, false, 1);
}

} // namespace

int CColorWnd::PaletteSize()
{
    return static_cast<int>(kPalette.size());
}

COLORREF CColorWnd::PaletteColour(int nIndex)
{
    // An index out of range gives the default-colour value rather than a palette colour.
    if (nIndex < 0 || nIndex >= PaletteSize())
        return ZV_CLR_DEFAULT;
    return kPalette[static_cast<size_t>(nIndex)].colour;
}

QString CColorWnd::PaletteName(int nIndex)
{
    if (nIndex < 0 || nIndex >= PaletteSize())
        return {};
    return QString::fromLatin1(kPalette[static_cast<size_t>(nIndex)].name);
}

CColorWnd::CColorWnd(const QPoint& topLeft, const QRect& ownerRect, COLORREF crInitial,
                     CColorBtn* pOwner, const QString& defaultText, const QString& customText)
    : QWidget(pOwner, Qt::Popup)
    , m_owner(pOwner)
    , m_initialColour(crInitial)
    , m_chosenColour(crInitial)
    , m_defaultText(defaultText)
    , m_customText(customText)
{
    // The popup is not deleted on close. FinishEnd schedules deletion itself, after its report,
    // and only if the popup still exists then.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Mouse tracking makes mouseMoveEvent fire with no button pressed, so hovering alone previews
    // colours.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    // The chosen item: the cell of the initial colour, else the box that
    // stands for it.
    for (int i = 0; i < PaletteSize(); ++i) {
        // The first cell with an exactly equal value wins. A colour that is not in the palette
        // falls through to the boxes.
        if (PaletteColour(i) == crInitial) {
            m_chosen = i;
            break;
        }
    }
    // With the default value and a default text, the default box is chosen. With no default text
    // but a custom text, the custom box is chosen. With neither text, m_chosen stays kNone and no
    // item shows as chosen.
    if (m_chosen == kNone) {
        if (crInitial == ZV_CLR_DEFAULT && !m_defaultText.isEmpty())
            m_chosen = kDefaultBox;
        else if (!m_customText.isEmpty())
            m_chosen = kCustomBox;
    }
    // The hover starts on the chosen item, so the first arrow key moves from it. Setting the field
    // directly sends no change report.
    m_hovered = m_chosen;

    Layout();
    PlaceOnScreen(topLeft, ownerRect);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // The popup is hidden while the colour dialog is open, so losing activation then
                // must not cancel; the dialog's result ends the selection instead.
                if (state == Qt::ApplicationInactive && isVisible() && !m_dialogOpen)
                    EndSelection(ZV_CPN_SELENDCANCEL);
            });
}

CColorWnd::~CColorWnd()
{
    // A colour dialog still open belongs to the owner's window and closes itself;
    // it must not report to this popup any more.
    if (m_dialog)
        m_dialog->disconnect(this);
}

void CColorWnd::Layout()
{
    // A box is one text line plus both edges and two pixels: with a 16-pixel font, 16 + 4 + 2 =
    // 22.
    const int boxHeight = fontMetrics().height() + 2 * kMargin + 2;
    const int gridWidth = kColumns * kCellSize;
    int y = kMargin;
    if (!m_defaultText.isEmpty()) {
        m_defaultRect = QRect(kMargin, y, gridWidth, boxHeight);
        y += boxHeight + kMargin;
    }
    m_gridRect = QRect(kMargin, y, gridWidth, kRows * kCellSize);
    y += m_gridRect.height() + kMargin;
    if (!m_customText.isEmpty()) {
        m_customRect = QRect(kMargin, y, gridWidth, boxHeight);
        y += boxHeight + kMargin;
    }
    // With both boxes and that font, the width is 8 * 18 + 4 = 148 and the height is 2 + (22 + 2)
    // + (90 + 2) + (22 + 2) = 142.
    setFixedSize(gridWidth + 2 * kMargin, y);
}

void CColorWnd::PlaceOnScreen(const QPoint& topLeft, const QRect& ownerRect)
{
    QRect r(topLeft, size());
    // The screen is sought by the owner's centre, then by the requested corner, then the primary
    // screen is used.
    QScreen* screen = QGuiApplication::screenAt(ownerRect.center());
    if (!screen)
        screen = QGuiApplication::screenAt(topLeft);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (r.right() > area.right())
            r.moveRight(area.right());
        if (r.left() < area.left())
            r.moveLeft(area.left());
        // Crossing the bottom flips the popup above the owner, with its bottom one pixel over the
        // owner's top, rather than shifting it up by the overflow.
        if (r.bottom() > area.bottom())
            r.moveBottom(ownerRect.top() - 1);
    }
    // The client rectangle itself: a popup has no frame, whatever the window
    // system would guess for a move.
    setGeometry(r);
}

QRect CColorWnd::ItemRect(int nIndex) const
{
    // A box whose text is empty keeps an empty QRect, so asking for it returns an empty rectangle.
    if (nIndex == kCustomBox)
        return m_customRect;
    if (nIndex == kDefaultBox)
        return m_defaultRect;
    if (nIndex < 0 || nIndex >= PaletteSize())
        return {};
    // Cells run row by row. Index 13 is in column 13 % 8 = 5 and row 13 / 8 = 1, so it starts 90
    // pixels right of and 18 below the grid's corner.
    return {m_gridRect.x() + (nIndex % kColumns) * kCellSize,
            m_gridRect.y() + (nIndex / kColumns) * kCellSize, kCellSize, kCellSize};
}

int CColorWnd::ItemAt(const QPoint& pos) const
{
    if (m_gridRect.contains(pos)) {
        // This is the inverse of ItemRect: a point 95 right of and 20 below the grid's corner
        // gives row 1 * 8 + column 5 = 13.
        const int index = (pos.y() - m_gridRect.y()) / kCellSize * kColumns
            + (pos.x() - m_gridRect.x()) / kCellSize;
        return index < PaletteSize() ? index : kNone;
    }
    // Points in a margin or gap give kNone, which the mouse handlers ignore, so the current hover
    // stays.
    if (!m_customText.isEmpty() && m_customRect.contains(pos))
        return kCustomBox;
    if (!m_defaultText.isEmpty() && m_defaultRect.contains(pos))
        return kDefaultBox;
    return kNone;
}

COLORREF CColorWnd::ItemColour(int nIndex) const
{
    if (nIndex == kDefaultBox)
        return ZV_CLR_DEFAULT;
    // The custom box has no colour of its own until the dialog returns one, so hovering it
    // previews the initial colour.
    if (nIndex == kCustomBox || nIndex == kNone)
        return m_initialColour;
    return PaletteColour(nIndex);
}

void CColorWnd::Hover(int nIndex)
{
    // Hovering the same item again sends no repeated report, and nothing changes after the end.
    if (nIndex == m_hovered || m_ended)
        return;
    const int old = m_hovered;
    m_hovered = nIndex;
    // Only the old and new items are repainted; for kNone the rectangle is empty and repaints
    // nothing.
    update(ItemRect(old));
    update(ItemRect(nIndex));
    m_chosenColour = ItemColour(nIndex);
    Report(ZV_CPN_SELCHANGE, m_chosenColour);
}

int CColorWnd::NextItem(int nIndex, int nDelta) const
{
    const bool custom = !m_customText.isEmpty();
    const bool dflt = !m_defaultText.isEmpty();
    // The forward order is the grid, then the custom box, then the default box, then cell 0,
    // skipping absent boxes. Down from cell 35 gives 43, past the last cell, so the custom box.
    if (nIndex >= 0) {
        const int next = nIndex + nDelta;
        if (next < PaletteSize())
            return next;
        return custom ? kCustomBox : (dflt ? kDefaultBox : 0);
    }
    if (nIndex == kCustomBox)
        return dflt ? kDefaultBox : 0;
    return 0;
}

int CColorWnd::PreviousItem(int nIndex, int nDelta) const
{
    const bool custom = !m_customText.isEmpty();
    const bool dflt = !m_defaultText.isEmpty();
    const int last = PaletteSize() - 1;
    // The backward order mirrors it: from the grid to the default box, then the custom box, then
    // cell 39. Up from cell 3 gives -5, so the default box when it is present.
    if (nIndex >= 0) {
        const int previous = nIndex - nDelta;
        if (previous >= 0)
            return previous;
        return dflt ? kDefaultBox : (custom ? kCustomBox : last);
    }
    if (nIndex == kDefaultBox)
        return custom ? kCustomBox : last;
    return last;
}

void CColorWnd::Report(int nCode, COLORREF crColour)
{
    // The owner is held through QPointer, so reports are dropped once the owner is destroyed or
    // detached.
    if (m_owner)
        m_owner->PopupMessage(nCode, crColour);
}

void CColorWnd::EndSelection(int nCode)
{
    // Release, keys, close, deactivation and the dialog can all end the popup; only the first
    // ending counts.
    if (m_ended)
        return;
    m_ended = true;
    // Only an accepting end on the custom box opens the dialog; a cancel there ends at once with
    // the initial colour.
    if (nCode != ZV_CPN_SELENDCANCEL && m_hovered == kCustomBox && !m_customText.isEmpty()) {
        // The popup gives up the mouse and keyboard and waits, hidden, for the
        // colour dialog; any result but OK is a cancel.
        hide();
        // This flag keeps the application-state handler from cancelling while the popup is hidden.
        m_dialogOpen = true;
        // The dialog is parented to the owner's top-level window rather than to the hidden popup;
        // with no owner it is a top-level window.
        QWidget* parent = m_owner ? m_owner->window() : nullptr;
        auto* dialog = new QColorDialog(ToQColor(m_initialColour), parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog = dialog;
        connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
            m_dialogOpen = false;
            int code = ZV_CPN_SELENDCANCEL;
            if (result == QDialog::Accepted) {
                m_chosenColour = FromQColor(dialog->selectedColor());
                code = ZV_CPN_SELENDOK;
            }
            FinishEnd(code);
        });
        dialog->show();
        return;
    }
    FinishEnd(nCode);
}

void CColorWnd::FinishEnd(int nCode)
{
    // A cancel always reports the initial colour, which undoes any preview sent while hovering.
    if (nCode == ZV_CPN_SELENDCANCEL)
        m_chosenColour = m_initialColour;
    hide();
    // The owner's handlers may take the popup down with the button.
    const QPointer<CColorWnd> alive(this);
    Report(nCode, m_chosenColour);
    // deleteLater is called only when the popup survived the report.
    if (alive)
        deleteLater();
}

bool CColorWnd::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(pEvent);
        const int index = ItemAt(help->pos());
        // Only palette cells get a tooltip, their name passed through LookupText; boxes and gaps
        // hide any tip. The tip is tied to the cell's rectangle.
        if (index >= 0)
            QToolTip::showText(help->globalPos(), LookupText(PaletteName(index)), this,
                               ItemRect(index));
        else
            QToolTip::hideText();
        // The event is consumed in both cases, so the base widget adds no tooltip of its own.
        return true;
    }
    return QWidget::event(pEvent);
}

void CColorWnd::DrawCell(QPainter& painter, int nIndex) const
{
    const QRect r = ItemRect(nIndex);
    const QPalette& pal = palette();
    DrawCellFrame(painter, r, pal, nIndex == m_hovered, nIndex == m_chosen);
    // The swatch is inset by the edge plus one pixel, so an 18-pixel cell gives a 12-pixel swatch.
    const int inset = kMargin + 1;
    const QRect swatch = r.adjusted(inset, inset, -inset, -inset);
    painter.setPen(pal.color(QPalette::Dark));
    painter.setBrush(ToQColor(PaletteColour(nIndex)));
    // The rectangle is shrunk by one because an outlined rectangle covers one pixel more than its
    // size. The outline and fill then cover exactly the 12 by 12 swatch.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

void CColorWnd::DrawBox(QPainter& painter, int nIndex, const QString& text) const
{
    const QRect r = ItemRect(nIndex);
    const QPalette& pal = palette();
    DrawCellFrame(painter, r, pal, nIndex == m_hovered, nIndex == m_chosen);
    // The text is elided on the right to fit between the edges, so a long translation stays inside
    // the box.
    const QRect textRect = r.adjusted(kMargin + 1, 0, -(kMargin + 1), 0);
    painter.setPen(pal.color(QPalette::ButtonText));
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
}

void CColorWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The gaps and margins get the button colour before the items draw over them. The raised outer
    // panel is drawn last, on top.
    painter.fillRect(rect(), palette().button());
    if (!m_defaultText.isEmpty())
        DrawBox(painter, kDefaultBox, m_defaultText);
    for (int i = 0; i < PaletteSize(); ++i)
        DrawCell(painter, i);
    if (!m_customText.isEmpty())
        DrawBox(painter, kCustomBox, m_customText);
    qDrawWinPanel(&painter, rect(), palette(), false);
}

void CColorWnd::mouseMoveEvent(QMouseEvent* pEvent)
{
    const int index = ItemAt(pEvent->position().toPoint());
    // Moving over a gap keeps the last hovered item rather than clearing it.
    if (index != kNone)
        Hover(index);
}

void CColorWnd::mousePressEvent(QMouseEvent* pEvent)
{
    // Taken here: a press outside must not close the popup, the release decides.
    pEvent->accept();
    const int index = ItemAt(pEvent->position().toPoint());
    if (index != kNone)
        Hover(index);
}

void CColorWnd::mouseReleaseEvent(QMouseEvent* pEvent)
{
    const QPoint pos = pEvent->position().toPoint();
    // A release outside the popup's rectangle cancels.
    if (!rect().contains(pos)) {
        EndSelection(ZV_CPN_SELENDCANCEL);
        return;
    }
    const int index = ItemAt(pos);
    // A release over a gap inside the popup ends OK with the item that was hovered last.
    if (index != kNone)
        Hover(index);
    EndSelection(ZV_CPN_SELENDOK);
}

void CColorWnd::keyPressEvent(QKeyEvent* pEvent)
{
    switch (pEvent->key()) {
    case Qt::Key_Right:
        // Left and Right step one cell, and Up and Down one row of kColumns, using the wrapping
        // order of NextItem and PreviousItem.
        Hover(NextItem(m_hovered, 1));
        break;
    case Qt::Key_Down:
        Hover(NextItem(m_hovered, kColumns));
        break;
    case Qt::Key_Left:
        Hover(PreviousItem(m_hovered, 1));
        break;
    case Qt::Key_Up:
        Hover(PreviousItem(m_hovered, kColumns));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // This ends with the hovered item; on the custom box it opens the dialog.
        EndSelection(ZV_CPN_SELENDOK);
        break;
    case Qt::Key_Escape:
        EndSelection(ZV_CPN_SELENDCANCEL);
        break;
    default:
        // Other keys go to the base class and are not marked accepted here.
        QWidget::keyPressEvent(pEvent);
        return;
    }
    pEvent->accept();
}

void CColorWnd::closeEvent(QCloseEvent* pEvent)
{
    // Closed from outside (the application lost activation, the window system):
    // a cancel.
    if (!m_ended)
        EndSelection(ZV_CPN_SELENDCANCEL);
    QWidget::closeEvent(pEvent);
}
