// CLumetraApp: the analyzer library's application object. It holds the settings
// record, makes the page and the control panel, is the analyzer's observer on
// the hub (data records go to the page, the host's system command to the
// settings) and answers the plug-in entry points.
//
// Update runs on whichever thread publishes: data records on the capture
// thread, commands on the user-interface thread. The page pointer is guarded so
// that a publishing thread never reaches a page the user-interface thread is
// deleting. Everything else runs on the user-interface thread.
#pragma once
#include "LumetraCtl.h"
#include "LumetraPage.h"
#include "Observer.h"
#include "PluginApi.h"
#include "SASettings.h"

#include <QPixmap>
#include <mutex>

class CButtonST;

class CLumetraApp : public CAObserver {
public:
    CLumetraApp();
    ~CLumetraApp() override;

    // Makes the page and the panel, hidden and without parents, once a widget
    // application exists; harmless when they exist or after Uninit. The entry
    // points call it first.
    void InitInstance();
    void Update(void* pMessage) override;

    QWidget* GetPage(QWidget* pParent, CAControl* pHub);
    QWidget* GetCtlPanel(QWidget* pParent);
    CButtonST* GetButton(const QRect* pRect, QWidget* pParent, unsigned int nID,
                         const QPixmap& normal, const QPixmap& pressed);
    int GetInfo(stMMInfo* pInfo) const;
    int SetInfo(const stMMInfo* pInfo);
    // Deletes the button, the page and the panel.
    int Uninit();

    CSASettings& Settings() { return m_settings; }
    CLumetraPage* Page() const { return m_pPage; }
    CLumetraCtl* Panel() const { return m_pPanel; }

private:
    CSASettings m_settings;
    std::mutex m_pageLock;   // the page pointer as the publishing thread sees it
    CLumetraPage* m_pPage = nullptr;
    CLumetraCtl* m_pPanel = nullptr;
    CButtonST* m_pButton = nullptr;
    bool m_uninitialised = false;
};
