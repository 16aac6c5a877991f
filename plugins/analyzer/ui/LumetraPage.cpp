/*
 * Hosts the display over the whole page and resizes it with the page. Each record reaches the
 * display only between a Show event and the next Hide event, while the waiting note hears of every
 * record, shown or not.
 */
#include "LumetraPage.h"

#include <QEvent>
#include <QResizeEvent>

CLumetraPage::CLumetraPage(CSASettings& settings, QWidget* pParent)
    : QWidget(pParent), m_show(settings, this)
{
    m_show.setObjectName(QString::number(kDisplayId));
    m_show.setGeometry(0, 0, width(), height());
    m_show.InitLayers();
    m_pNote = new CWaitingNote(&m_show);
}

void CLumetraPage::Forward(const stDataFrame& r)
{
    m_pNote->Frame();
    if (m_shown.load())
        m_show.OnFrame(r);
}

bool CLumetraPage::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Show)
        m_shown = 1;
    else if (pEvent->type() == QEvent::Hide)
        m_shown = 0;
    return QWidget::event(pEvent);
}

void CLumetraPage::resizeEvent(QResizeEvent* pEvent)
{
    m_show.setGeometry(0, 0, pEvent->size().width(), pEvent->size().height());
    QWidget::resizeEvent(pEvent);
}
