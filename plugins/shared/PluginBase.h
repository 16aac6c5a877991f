// What every delivered plug-in does before its own windows come in: the observer
// that takes the host's system command, the display name from the module key, the
// language section, the instrument button, and the release of all of it.
#pragma once
#include "ButtonST.h"
#include "Observer.h"
#include "PluginApi.h"
#include "ProfileApp.h"
#include "SystemCommand.h"
#include "TextTable.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>

class CPluginBase {
public:
    // ownStore names the plug-in's own settings store, used until the host names
    // its owner; infoResult is what MMGetInfo answers (0 for an instrument).
    CPluginBase(const char* moduleKey, const char* ownStore, int infoResult)
        : m_key(QString::fromLatin1(moduleKey)), m_infoResult(infoResult)
    {
        SetOwnProfileName(QString::fromLatin1(ownStore));
    }

    QWidget* GetPage(CAControl* pHub)
    {
        m_observer.AttachTo(pHub);
        return nullptr;
    }
    int GetInfo(stMMInfo* pInfo) const
    {
        pInfo->dwInterface = ZV_INTERFACE_NUMBER;
        pInfo->strName = LookupText(m_key);
        return m_infoResult;
    }
    int SetInfo(const stMMInfo* pInfo) const
    {
        SetLanguageSection(m_key + QLatin1Char('_') + pInfo->strLanguage);
        return 0;
    }
    // Replaces the previous button with a new one in the host's button column.
    CButtonST* MakeButton(const QRect* pRect, QWidget* pParent, unsigned int nID,
                          const QPixmap& normal, const QPixmap& pressed)
    {
        delete m_pButton;
        m_pButton = new CButtonST(pParent);
        m_pButton->setObjectName(QString::number(nID));
        if (pRect)
            m_pButton->setGeometry(*pRect);
        m_pButton->SetBitmaps(normal, pressed);
        m_pButton->SetTooltipText(LookupText(m_key), true);
        m_pButton->show();
        return m_pButton;
    }
    int Uninit()
    {
        m_observer.AttachTo(nullptr);
        delete m_pButton;
        m_pButton = nullptr;
        return 0;
    }

private:
    struct SystemObserver : CAObserver {
        void Update(void* pMessage) override { ApplySystemCommand(pMessage); }
    };
    QString m_key;
    int m_infoResult;
    SystemObserver m_observer;
    // Null again once the button's parent (the host's column) has deleted it.
    QPointer<CButtonST> m_pButton;
};
