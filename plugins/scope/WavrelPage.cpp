/*
 * Builds the instrument page around a single display whose size is set in dialog units taken from
 * the page font. Showing or hiding the page enables or disables the display's core, and F1 opens
 * the page's help topic.
 */
#include "WavrelPage.h"

#include "HelpLauncher.h"
#include "TextTable.h"

#include <QKeyEvent>
#include <QResizeEvent>

double DialogUnitX(const QFontMetrics& fm)
{
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters give the mean advance, and a dialog unit is a quarter of it. For example, a
    // total advance of 364 px gives 364 / 52 / 4 = 1.75 px per unit.
    return fm.horizontalAdvance(letters) / 52.0 / 4.0;
}

CWavrelPage::CWavrelPage(QWidget* pParent) : QWidget(pParent), m_pShow(new CShow(this))
{
    // The template's size: 482 x 282 dialog units, the display 429 x 218.
    const QFontMetrics fm(font());
    // The vertical unit is an eighth of the font height. With a height of 16 px, dy is 2 and the
    // page is 564 px tall.
    const double dx = DialogUnitX(fm), dy = fm.height() / 8.0;
    resize(int(482 * dx), int(282 * dy));
    m_pShow->setObjectName(QStringLiteral("3000"));
    m_pShow->setGeometry(0, 0, int(429 * dx), int(218 * dy));
    m_pShow->InitLayers();
    setFocusPolicy(Qt::ClickFocus);
}

void CWavrelPage::resizeEvent(QResizeEvent* pEvent)
{
    // The display is placed in the page's whole new area, starting at its top-left corner.
    if (m_pShow)
        m_pShow->PlaceIn(QRect(QPoint(0, 0), pEvent->size()));
}

void CWavrelPage::showEvent(QShowEvent*)
{
    m_pShow->Core().SetEnabled(true);
}

void CWavrelPage::hideEvent(QHideEvent*)
{
    m_pShow->Core().SetEnabled(false);
}

void CWavrelPage::keyPressEvent(QKeyEvent* pEvent)
{
    // F1 is handled here and goes no further. Every other key goes to the base class.
    if (pEvent->key() == Qt::Key_F1) {
        ShowHelpTopic(LookupText(QStringLiteral("IDLNG_PAGEPANEL_HELPTOPIC")));
        return;
    }
    QWidget::keyPressEvent(pEvent);
}
