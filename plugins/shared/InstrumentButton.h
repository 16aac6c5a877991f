// The instrument button of a plug-in: created in the host's button column,
// replacing the plug-in's previous one, with the plug-in's pictures and its
// display name as tooltip.
#pragma once
#include "ButtonST.h"

#include <QPixmap>
#include <QRect>

inline CButtonST* MakeInstrumentButton(CButtonST*& pButton, const QRect* pRect, QWidget* pParent,
                                       unsigned int nID, const QPixmap& normal,
                                       const QPixmap& pressed, const QString& tooltip)
{
    delete pButton;
    pButton = new CButtonST(pParent);
    pButton->setObjectName(QString::number(nID));
    if (pRect)
        pButton->setGeometry(*pRect);
    pButton->SetBitmaps(normal, pressed);
    pButton->SetTooltipText(tooltip, true);
    pButton->show();
    return pButton;
}
