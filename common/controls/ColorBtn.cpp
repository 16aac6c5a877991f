/*
 * Implements a colour-picker push button that paints a sunken panel filled with the face colour,
 * the elided caption on top and an optional drop-down arrow at the right. A click opens a
 * CColorWnd popup below the button. The popup reports back through PopupMessage, which updates the
 * colours and passes each code to Send, where it becomes a typed signal followed by Notification.
 * m_popupOpen blocks reopening and is cleared only by the popup's end-ok or cancel message. The
 * custom-colour text is shared by every button through a function-local static.
 */
#include "ColorBtn.h"

#include "TextTable.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kEdge = 2; // the edge width and height

// A function-local static, so every button reads the same text and it exists on first call
// whatever the order of static initialisation.
QString& CustomTextStore()
{
    static QString text;
    return text;
}

// Only the three 8-bit components are copied, so the QColor is always opaque.
QColor ToQColor(COLORREF cr)
{
    return QColor(static_cast<int>(ZvGetR(cr)), static_cast<int>(ZvGetG(cr)),
                  static_cast<int>(ZvGetB(cr)));
}

COLORREF FromQColor(const QColor& c)
{
    return ZvRGB(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()),
                 static_cast<unsigned>(c.blue()));
}

} // namespace

COLORREF CColorBtn::CaptionContrast(COLORREF crFace)
{
    // A component counts as mid grey from 0x70 to 0x8F (112 to 143). For 0x808080 the inverse
    // 0x7F7F7F would be almost the same grey, so black is returned.
    const auto midGrey = [](unsigned component) {
        const unsigned upper = component >> 4;
        return upper == 7 || upper == 8;
    };
    if (midGrey(ZvGetR(crFace)) && midGrey(ZvGetG(crFace)) && midGrey(ZvGetB(crFace)))
        return ZvRGB(0, 0, 0);
    // The inverse, unless it reads poorly on the face (a contrast ratio below 3,
    // as green and magenta): then black or white, whichever reads better.
    const COLORREF inverse = ~crFace & 0x00FFFFFFu;
    // Relative luminance: sRGB components are linearised and weighted as in WCAG.
    const auto luminance = [](COLORREF c) {
        const auto linear = [](unsigned v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(ZvGetR(c)) + 0.7152 * linear(ZvGetG(c)) + 0.0722 * linear(ZvGetB(c));
    };
    // Contrast ratio from 1 to 21. For green 0x00FF00 the luminance is 0.7152 and magenta's is
    // 0.2848, giving 0.7652 / 0.3348 ≈ 2.29, below 3. Against black it is 15.3 and against white
    // 1.37, so black is chosen.
    const auto ratio = [](double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); };
    const double face = luminance(crFace);
    if (ratio(face, luminance(inverse)) >= 3.0)
        return inverse;
    // Luminance 0 is black and 1 is white; a tie goes to black.
    return ratio(face, 0.0) >= ratio(face, 1.0) ? ZvRGB(0, 0, 0) : ZvRGB(255, 255, 255);
}

void CColorBtn::SetCustomText(const QString& text)
{
    CustomTextStore() = text;
}

QString CColorBtn::CustomText()
{
    return CustomTextStore();
}

CColorBtn::CColorBtn(QWidget* pParent, int nCtrlId) : QPushButton(pParent), m_ctrlId(nCtrlId)
{
    m_faceColour = FromQColor(palette().color(QPalette::Button));
    m_textColour = FromQColor(palette().color(QPalette::ButtonText));
    // Each new button overwrites the shared text with the current translation, so making a button
    // after a language change updates the popup text for all buttons.
    SetCustomText(LookupText(QStringLiteral("Custom Color...")));
    FixSize();
    connect(this, &QPushButton::clicked, this, &CColorBtn::OpenPopup);
}

// m_popup is a QPointer, so a popup already destroyed elsewhere reads as null and is skipped.
CColorBtn::~CColorBtn()
{
    if (m_popup) {
        m_popup->Detach();
        delete m_popup.data();
    }
}

// With a scroll-bar extent of 16, the arrow is max(16, 10) = 16 square. The button is then 20 high
// and at least 36 wide.
void CColorBtn::FixSize()
{
    // The arrow is as wide as a scroll bar's button and at least five edges; the
    // button is one arrow high plus its edges.
    const int thumb = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m_arrowWidth = std::max(thumb, 5 * kEdge);
    m_arrowHeight = std::max(thumb, 5 * kEdge);
    setFixedHeight(m_arrowHeight + 2 * kEdge);
    setMinimumWidth(2 * kEdge + 2 * m_arrowWidth);
    m_arrowRect = QRect(width() - kEdge - m_arrowWidth, kEdge, m_arrowWidth,
                        height() - 2 * kEdge);
}

void CColorBtn::resizeEvent(QResizeEvent* pEvent)
{
    QPushButton::resizeEvent(pEvent);
    // Keeps the arrow flush right. For a width of 100 and a 16-wide arrow, x = 100 - 2 - 16 = 82.
    m_arrowRect = QRect(width() - kEdge - m_arrowWidth, kEdge, m_arrowWidth,
                        height() - 2 * kEdge);
}

QSize CColorBtn::minimumSizeHint() const
{
    return {2 * kEdge + 2 * m_arrowWidth, m_arrowHeight + 2 * kEdge};
}

QSize CColorBtn::sizeHint() const
{
    // Text width plus four edges plus 8 pixels of padding. The shown arrow adds its width, and the
    // result is never below minimumSizeHint.
    int width = fontMetrics().horizontalAdvance(text()) + 4 * kEdge + 8;
    if (m_showArrow)
        width += m_arrowWidth;
    return {std::max(width, minimumSizeHint().width()), m_arrowHeight + 2 * kEdge};
}

void CColorBtn::SetShowArrow(bool bShow)
{
    m_showArrow = bShow;
    update();
}

void CColorBtn::SetColour(COLORREF crColour)
{
    // autoText takes precedence over m_mode. With it, the face and caption are set together.
    if (m_autoText) {
        m_faceColour = crColour;
        // The default face is drawn in the button-face colour: its caption keeps
        // the default text colour.
        m_textColour = crColour == ZV_CLR_DEFAULT ? ZV_CLR_DEFAULT : CaptionContrast(crColour);
    } else if (m_mode == 1) {
        m_textColour = crColour;
    } else {
        m_faceColour = crColour;
    }
    update();
}

COLORREF CColorBtn::GetColour() const
{
    return m_mode == 1 ? m_textColour : m_faceColour;
}

void CColorBtn::SetTipText(const QString& text, bool bActivate)
{
    m_hover.SetTipText(this, text, bActivate);
}

void CColorBtn::SetPrompt(const QString& text, bool bClearOnLeave)
{
    m_hover.SetPrompt(text, bClearOnLeave);
}

void CColorBtn::Send(int nCode, COLORREF crColour)
{
    // Unknown codes return before Notification. Every known code emits its own signal first, then
    // Notification with the same code.
    switch (nCode) {
    case ZV_CPN_SELCHANGE:
        emit ColourSelChange(crColour, m_ctrlId);
        break;
    case ZV_CPN_DROPDOWN:
        emit ColourDropDown(crColour, m_ctrlId);
        break;
    case ZV_CPN_CLOSEUP:
        emit ColourCloseUp(crColour, m_ctrlId);
        break;
    case ZV_CPN_SELENDOK:
        emit ColourSelEndOk(crColour, m_ctrlId);
        break;
    case ZV_CPN_SELENDCANCEL:
        emit ColourSelEndCancel(crColour, m_ctrlId);
        break;
    case ZV_CPN_COLOURCHOSEN:
        emit ColourChosen(m_ctrlId);
        break;
    default:
        return;
    }
    emit Notification(nCode, crColour, m_ctrlId);
}

void CColorBtn::OpenPopup()
{
    // A click while the popup is open does nothing.
    if (m_popupOpen)
        return;
    m_popupOpen = true;
    const QPoint topLeft = mapToGlobal(QPoint(0, height()));
    const QRect ownerRect(mapToGlobal(QPoint(0, 0)), size());
    // The popup is given the button's bottom-left and its screen rectangle in global coordinates,
    // and the colour it opens with.
    m_popup = new CColorWnd(topLeft, ownerRect, GetColour(), this, m_defaultText, CustomText());
    m_popup->show();
    m_popup->setFocus(Qt::PopupFocusReason);
    update();
    Send(ZV_CPN_DROPDOWN, GetColour());
}

void CColorBtn::PopupMessage(int nCode, COLORREF crColour)
{
    // A parent's handler may destroy the button; stop as soon as it is gone.
    const QPointer<CColorBtn> alive(this);
    switch (nCode) {
    // The button's colour follows the popup's highlight only with track selection, but the parent
    // is always told.
    case ZV_CPN_SELCHANGE:
        if (m_trackSelection)
            SetColour(crColour);
        Send(ZV_CPN_SELCHANGE, crColour);
        break;
    case ZV_CPN_SELENDOK:
        // Cleared before any signal, so handlers already see the popup as closed.
        m_popupOpen = false;
        SetColour(crColour);
        Send(ZV_CPN_CLOSEUP, crColour);
        // A handler of the previous signal may have deleted the button, so each later Send checks
        // alive first.
        if (alive)
            Send(ZV_CPN_SELENDOK, crColour);
        if (alive)
            Send(ZV_CPN_COLOURCHOSEN, crColour);
        break;
    case ZV_CPN_SELENDCANCEL:
        m_popupOpen = false;
        SetColour(crColour);
        Send(ZV_CPN_CLOSEUP, crColour);
        if (alive)
            Send(ZV_CPN_SELENDCANCEL, crColour);
        break;
    default:
        break;
    }
}

bool CColorBtn::event(QEvent* pEvent)
{
    if (m_hover.HandleEvent(this, pEvent))
        return true;
    return QPushButton::event(pEvent);
}

void CColorBtn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    // The final true draws the panel sunken.
    qDrawWinPanel(&painter, rect(), pal, true);

    QRect inner = rect().adjusted(kEdge, kEdge, -kEdge, -kEdge);
    // With the arrow shown, the face stops one pixel left of the arrow.
    if (m_showArrow)
        inner.setRight(m_arrowRect.left() - 1);
    const QColor face = (!isEnabled() || m_faceColour == ZV_CLR_DEFAULT)
        ? pal.color(QPalette::Button)
        : ToQColor(m_faceColour);
    painter.fillRect(inner, face);

    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    const QString caption = fontMetrics().elidedText(text(), Qt::ElideRight, inner.width() - 2);
    // A default text colour paints black, not the palette's ButtonText.
    const QColor textColour =
        m_textColour == ZV_CLR_DEFAULT ? QColor(Qt::black) : ToQColor(m_textColour);
    if (!caption.isEmpty()) {
        if (isEnabled()) {
            painter.setPen(textColour);
            painter.drawText(inner, flags, caption);
        } else {
            // A disabled caption is embossed: a light copy one pixel down-right, under a dark
            // copy.
            painter.setPen(pal.color(QPalette::Light));
            painter.drawText(inner.translated(1, 1), flags, caption);
            painter.setPen(pal.color(QPalette::Dark));
            painter.drawText(inner, flags, caption);
        }
    }

    if (m_showArrow) {
        // While the popup is open, the arrow button is drawn pressed and its glyph moves one pixel
        // down-right.
        qDrawWinButton(&painter, m_arrowRect, pal, m_popupOpen, &pal.brush(QPalette::Button));
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = m_arrowRect.adjusted(3, 3, -3, -3);
        if (m_popupOpen)
            arrow.rect.translate(1, 1);
        if (!isEnabled())
            arrow.state &= ~QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
    }

    if (hasFocus()) {
        // The dotted focus frame sits inside the face, in the caption colour, or dark when
        // disabled.
        painter.setPen(QPen(isEnabled() ? textColour : pal.color(QPalette::Dark), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(inner.adjusted(1, 1, -2, -2));
    }
}
