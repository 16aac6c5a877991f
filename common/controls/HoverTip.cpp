/*
 * Drives one control's own tooltip window and status-bar prompt from the events the control passes
 * to HandleEvent. The tooltip label and its hide timer are created by the first SetTipText and
 * then reused. ShowTipAt sizes the label, places it near the cursor and starts the timer. The
 * prompt goes to the top-level window as a status-tip event when the mouse enters, and is cleared
 * on leaving when asked. m_promptShown limits it to one message per visit.
 */
#include "HoverTip.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

void SendStatusPrompt(QWidget* pWidget, const QString& text)
{
    if (!pWidget)
        return;
    // A status tip goes to the top-level window; a null widget sends nothing.
    QWidget* top = pWidget->window();
    QStatusTipEvent tip(text);
    QCoreApplication::sendEvent(top, &tip);
}

CHoverTip::~CHoverTip()
{
    // The tip window is a child of the owner and usually goes with it; one that
    // is still around (owner outliving this object) goes now.
    delete m_tip.data();
}

void CHoverTip::CreateTip(QWidget* pOwner)
{
    if (m_tip)
        return;
    auto* tip = new QLabel(pOwner, Qt::ToolTip | Qt::FramelessWindowHint);
    QPalette pal = tip->palette();
    pal.setColor(QPalette::Window, QColor(242, 242, 242));
    pal.setColor(QPalette::WindowText, pOwner ? pOwner->palette().color(QPalette::ToolTipText)
                                              : QColor(Qt::black));
    tip->setPalette(pal);
    tip->setAutoFillBackground(true);
    tip->setFrameStyle(QFrame::Box | QFrame::Plain);
    tip->setMargin(3);
    tip->setWordWrap(true);
    tip->setTextFormat(Qt::PlainText);
    tip->hide();
    // The timer is a child of the tip, so it goes when the tip is deleted; its timeout only hides
    // the tip.
    m_hideTimer = new QTimer(tip);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(kTipHideMs);
    QObject::connect(m_hideTimer, &QTimer::timeout, tip, &QWidget::hide);
    m_tip = tip;
}

void CHoverTip::SetTipText(QWidget* pOwner, const QString& text, bool bActivate)
{
    // An empty but non-null text is stored and then shows no tip.
    if (text.isNull())
        return;
    CreateTip(pOwner);
    m_tipText = text;
    m_hasTool = true;
    m_tipActive = bActivate;
    // A tip already on screen follows at once: it takes the new text or, if switched off, hides.
    if (m_tip->isVisible()) {
        if (m_tipActive)
            m_tip->setText(m_tipText);
        else
            HideTip();
    }
}

void CHoverTip::SetPrompt(const QString& text, bool bClearOnLeave)
{
    m_prompt = text;
    m_clearOnLeave = bClearOnLeave;
}

void CHoverTip::HideTip()
{
    if (m_tip) {
        m_tip->hide();
        m_hideTimer->stop();
    }
}

void CHoverTip::ShowTipAt(QWidget* pOwner, const QPoint& globalPos)
{
    m_tip->setText(m_tipText);
    // Wrap long texts at the maximum width; short ones keep their own width.
    const QFontMetrics fm(m_tip->font());
    const int frame = 2 * (m_tip->frameWidth() + m_tip->margin());
    // With a 1-pixel frame and 3-pixel margin, 100 pixels of text give 100 + 8 + 2 = 110. Any
    // width past 400 wraps and takes its height from heightForWidth.
    const int natural = fm.horizontalAdvance(m_tipText) + frame + 2;
    const int width = std::min(natural, kMaxTipWidth);
    m_tip->setFixedWidth(width);
    m_tip->setFixedHeight(m_tip->heightForWidth(width));

    // The tip goes below and right of the cursor. If it would cross the screen's bottom it goes
    // above the cursor, and it is then kept inside the top-left corner.
    QPoint pos = globalPos + QPoint(2, 18);
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = pOwner->screen();
    if (screen) {
        const QRect area = screen->geometry();
        if (pos.x() + m_tip->width() > area.right() + 1)
            pos.setX(area.right() + 1 - m_tip->width());
        if (pos.y() + m_tip->height() > area.bottom() + 1)
            pos.setY(globalPos.y() - m_tip->height() - 4);
        pos.setX(std::max(pos.x(), area.left()));
        pos.setY(std::max(pos.y(), area.top()));
    }
    m_tip->move(pos);
    m_tip->show();
    m_tip->raise();
    // The hide timer restarts on every showing.
    m_hideTimer->start();
}

void CHoverTip::MouseOver(QWidget* pOwner)
{
    // Move events arrive repeatedly, so the prompt is sent once per visit.
    if (m_prompt.isEmpty() || m_promptShown)
        return;
    m_promptShown = true;
    SendStatusPrompt(pOwner, m_prompt);
}

void CHoverTip::MouseLeft(QWidget* pOwner)
{
    HideTip();
    if (!m_promptShown)
        return;
    m_promptShown = false;
    if (m_clearOnLeave)
        SendStatusPrompt(pOwner, QString());
}

bool CHoverTip::HandleEvent(QWidget* pOwner, QEvent* pEvent)
{
    switch (pEvent->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        MouseOver(pOwner);
        // Returning false lets the owner go on handling the event; only a tooltip request is
        // consumed.
        return false;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        MouseLeft(pOwner);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        HideTip();
        return false;
    case QEvent::ToolTip:
        // m_hasTool is set only after SetTipText has created the tip, so ShowTipAt always has a
        // window.
        if (m_hasTool && m_tipActive && !m_tipText.isEmpty())
            ShowTipAt(pOwner, static_cast<QHelpEvent*>(pEvent)->globalPos());
        else
            HideTip();
        return true;
    default:
        return false;
    }
}
