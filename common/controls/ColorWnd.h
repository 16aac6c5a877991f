// CColorWnd: the colour popup of CColorBtn. A grid of 8 x 5 named colours, an
// optional default-colour box above it and a custom-colour box below it that
// opens the colour dialog.
//
// The popup takes the mouse and the keyboard while it is open. Moving over a cell
// or box (or the arrow keys) makes it the hovered item and reports its colour as
// ColourSelChange; Enter, Space or a release inside the popup ends with
// ColourSelEndOk; Escape, a release outside, closing the popup or the application
// losing activation ends with ColourSelEndCancel and the initial colour. The
// popup reports to its owner button only, and deletes itself after the end.
// User-interface thread only.
#pragma once
#include "ZvTypes.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class CColorBtn;
#include <QColorDialog>

// Notifications of the colour picker: popup to button and button to its parent.
constexpr int ZV_CPN_SELCHANGE = 2025;    // colour under the selection changed
constexpr int ZV_CPN_DROPDOWN = 2026;     // popup opened (button to parent only)
constexpr int ZV_CPN_CLOSEUP = 2027;      // popup closed (button to parent only)
constexpr int ZV_CPN_SELENDOK = 2028;     // a colour was chosen
constexpr int ZV_CPN_SELENDCANCEL = 2029; // cancelled; carries the initial colour
// The command to the parent after a chosen colour (button notification code 5).
constexpr int ZV_CPN_COLOURCHOSEN = 5;

// The value with only the top byte set: "the default colour".
constexpr COLORREF ZV_CLR_DEFAULT = 0xFF000000u;

class CColorWnd : public QWidget {
public:
    // Item indexes besides the palette cells 0 ... 39.
    static constexpr int kNone = -1;
    static constexpr int kCustomBox = -2;
    static constexpr int kDefaultBox = -3;
    static constexpr int kColumns = 8;
    static constexpr int kCellSize = 18;
    static constexpr int kMargin = 2; // the edge width

    static int PaletteSize();
    static COLORREF PaletteColour(int nIndex);
    // The English name, the key of its translation (the cell's tooltip).
    static QString PaletteName(int nIndex);

    // Opens at topLeft (global), kept on screen; above ownerRect (global) when it
    // would cross the bottom edge. An empty text leaves its box out.
    CColorWnd(const QPoint& topLeft, const QRect& ownerRect, COLORREF crInitial, CColorBtn* pOwner,
              const QString& defaultText, const QString& customText);
    ~CColorWnd() override;

    int HoveredIndex() const { return m_hovered; }
    int ChosenIndex() const { return m_chosen; }
    COLORREF ChosenColour() const { return m_chosenColour; }
    COLORREF InitialColour() const { return m_initialColour; }
    // The rectangle of a cell or box in the popup's coordinates; empty for none.
    QRect ItemRect(int nIndex) const;
    int ItemAt(const QPoint& pos) const;
    bool DialogOpen() const { return m_dialogOpen; }
    // The colour dialog while it is open, otherwise null.
    QColorDialog* Dialog() const { return m_dialog.data(); }
    // Forget the owner (it is going away); the popup then reports to nobody.
    void Detach() { m_owner = nullptr; }

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void Layout();
    void PlaceOnScreen(const QPoint& topLeft, const QRect& ownerRect);
    COLORREF ItemColour(int nIndex) const;
    void Hover(int nIndex);
    int NextItem(int nIndex, int nDelta) const;
    int PreviousItem(int nIndex, int nDelta) const;
    void EndSelection(int nCode);
    void FinishEnd(int nCode);
    void Report(int nCode, COLORREF crColour);
    void DrawCell(class QPainter& painter, int nIndex) const;
    void DrawBox(class QPainter& painter, int nIndex, const QString& text) const;

    QPointer<CColorBtn> m_owner;
    COLORREF m_initialColour;
    COLORREF m_chosenColour;
    int m_hovered = kNone;
    int m_chosen = kNone;
    QString m_defaultText;
    QString m_customText;
    QRect m_defaultRect;
    QRect m_customRect;
    QRect m_gridRect;
    QPointer<QColorDialog> m_dialog;
    bool m_dialogOpen = false;
    bool m_ended = false;
};
