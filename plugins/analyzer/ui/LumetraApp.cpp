#include "LumetraApp.h"

#include "ButtonST.h"
#include "ProfileApp.h"
#include "SystemCommand.h"
#include "TextTable.h"

#include <QApplication>

namespace {
QString ModuleKey()
{
    return QStringLiteral("SpectrumAnalyzer");
}
}

CLumetraApp::CLumetraApp()
{
    SetOwnProfileName(QStringLiteral("Lumetra"));
    // The windows are made by the first entry point, not here: the application
    // object is made while the library loads, when other static objects of the
    // library (and of the code linked into it) may not exist yet.
}

CLumetraApp::~CLumetraApp()
{
    AttachTo(nullptr);
    // No widget is touched at static clean-up, when the application may be gone:
    // the host calls MMUninit, which destroys the windows, while it runs.
}

void CLumetraApp::InitInstance()
{
    if (m_pPage || m_uninitialised || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* page = new CLumetraPage(m_settings);
    page->hide();
    auto* panel = new CLumetraCtl(m_settings, &page->Show());
    panel->hide();
    m_pPanel = panel;
    std::lock_guard guard(m_pageLock);
    m_pPage = page;
}

void CLumetraApp::Update(void* pMessage)
{
    const auto* header = static_cast<const stMsgHeader*>(pMessage);
    if (!header)
        return;
    if (header->byClass == ZV_MSG_DATAFRAME) {
        const auto* r = static_cast<const stDataFrame*>(pMessage);
        std::lock_guard guard(m_pageLock);
        if (!m_pPage)
            return;
        std::uint8_t source;
        {
            std::lock_guard settings(m_settings.Lock());
            source = m_settings.Para().bySource;
        }
        if (r->bySource == source)
            m_pPage->Forward(*r);
        return;
    }
    if (header->byClass == ZV_MSG_PARAMETER && header->byKind == ZV_KIND_CAPTURE) {
        // One place chooses the source: the capture panel's "Generator", or the
        // sound card for its other choices.
        const std::uint8_t source = static_cast<const stCapturePara*>(pMessage)->wChannels == ZV_CHANNELS_GENERATOR
                                        ? ZV_SOURCE_GENERATOR
                                        : ZV_SOURCE_SOUNDCARD;
        {
            std::lock_guard guard(m_pageLock);
            if (m_pPage)
                m_pPage->Note().SetSource(source);
        }
        if (m_pPanel)
            QMetaObject::invokeMethod(m_pPanel, [panel = m_pPanel, source] { panel->FollowSource(source); });
        return;
    }
    const int command = ApplySystemCommand(pMessage);
    if (command == ZV_SYSCMD_RESET) {
        {
            std::lock_guard guard(m_settings.Lock());
            m_settings.Para().SetDefaults();
        }
        m_settings.Para().SaveAll();
        // The panel shows the restored values too, not the ones they replaced.
        if (m_pPage)
            m_pPage->Show().ResetReferenceKeys();
        if (m_pPanel)
            m_pPanel->RefreshControls();
        if (m_pPage)
            m_pPage->Show().Refresh();
    } else if (command == ZV_SYSCMD_RELOAD) {
        {
            std::lock_guard guard(m_settings.Lock());
            m_settings.Para().LoadAll();
            ClampToRanges(m_settings.Para());
        }
        if (m_pPage)
            m_pPage->Show().LoadReferenceKeys();
        if (m_pPanel)
            m_pPanel->RefreshControls();
        if (m_pPage)
            m_pPage->Show().Refresh();
    }
}

QWidget* CLumetraApp::GetPage(QWidget* pParent, CAControl* pHub)
{
    InitInstance();
    if (m_pPage && pParent)
        m_pPage->setParent(pParent, m_pPage->windowFlags() & ~Qt::Window);
    AttachTo(pHub);
    return m_pPage;
}

QWidget* CLumetraApp::GetCtlPanel(QWidget* pParent)
{
    InitInstance();
    if (m_pPanel && pParent)
        m_pPanel->setParent(pParent, m_pPanel->windowFlags() & ~Qt::Window);
    return m_pPanel;
}

CButtonST* CLumetraApp::GetButton(const QRect* pRect, QWidget* pParent, unsigned int nID,
                                  const QPixmap& normal, const QPixmap& pressed)
{
    InitInstance();
    delete m_pButton;
    m_pButton = new CButtonST(pParent);
    m_pButton->setObjectName(QString::number(nID));
    if (pRect)
        m_pButton->setGeometry(*pRect);
    m_pButton->SetBitmaps(normal, pressed);
    m_pButton->SetTooltipText(LookupText(ModuleKey()), true);
    m_pButton->show();
    return m_pButton;
}

int CLumetraApp::GetInfo(stMMInfo* pInfo) const
{
    if (!pInfo)
        return 0;
    pInfo->dwInterface = ZV_INTERFACE_NUMBER;
    pInfo->strName = LookupText(ModuleKey());
    return 0;
}

int CLumetraApp::SetInfo(const stMMInfo* pInfo)
{
    InitInstance();
    if (!pInfo)
        return 0;
    SetLanguageSection(ModuleKey() + QLatin1Char('_') + pInfo->strLanguage);
    if (m_pPanel)
        m_pPanel->Retext();
    return 0;
}

int CLumetraApp::Uninit()
{
    m_uninitialised = true;
    delete m_pButton;
    m_pButton = nullptr;
    CLumetraPage* page;
    {
        // The publishing thread finds no page from here on.
        std::lock_guard guard(m_pageLock);
        page = m_pPage;
        m_pPage = nullptr;
    }
    delete m_pPanel;
    m_pPanel = nullptr;
    delete page;
    return 0;
}
