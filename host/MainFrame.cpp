#include "MainFrame.h"

#include "ButtonST.h"
#include "ModuleHelper.h"
#include "Observer.h"
#include "ParamMessages.h"
#include "ProfileApp.h"
#include "TextTable.h"

#include <QEvent>
#include <QResizeEvent>

namespace {
CMainFrame* g_pFrame = nullptr;

int SelectInstrumentRoutine(CButtonST* pButton)
{
    return g_pFrame ? g_pFrame->SelectInstrument(pButton) : 0;
}

QWidget* MakePane(QWidget* parent, const QColor& background)
{
    auto* pane = new QWidget(parent);
    pane->setAutoFillBackground(true);
    QPalette pal = pane->palette();
    pal.setColor(QPalette::Window, background);
    pane->setPalette(pal);
    return pane;
}
} // namespace

CMainFrame::CMainFrame(CModuleHelper* pModules, CAControl* pHub, CProfileApp* pApp)
    : m_pModules(pModules), m_pHub(pHub), m_pApp(pApp)
{
    g_pFrame = this;
    setMinimumSize(640, 380);
    auto* central = new QWidget(this);
    setCentralWidget(central);
    m_pTop = MakePane(central, palette().color(QPalette::Window));
    m_pButtons = MakePane(central, QColor(240, 240, 240));
    m_pView = MakePane(central, palette().color(QPalette::Window));
    m_pBottom = MakePane(central, palette().color(QPalette::Window));
    central->installEventFilter(this);
    m_pView->installEventFilter(this);

    // The instrument view's creation: every plug-in gets the hub with its page,
    // then all of them take the host's store and reload their settings.
    for (stMMDll* pDll : m_pModules->Modules())
        if (pDll->pMMGetPage)
            pDll->pPage = pDll->pMMGetPage(m_pView, m_pHub);
    stSystemCmd cmd;
    cmd.dwFlags = ZV_SYSCMD_COMMAND_VALID | ZV_SYSCMD_OWNER_VALID;
    cmd.byCommand = ZV_SYSCMD_RELOAD;
    cmd.pOwner = m_pApp;
    m_pHub->Notify(&cmd);
    setWindowTitle(ProductName());
}

CMainFrame::~CMainFrame()
{
    DisconnectPlugins();
    g_pFrame = nullptr;
}

QString CMainFrame::ProductName() const
{
    const QString key = QStringLiteral("IDLNG_PRODUCT_NAME");
    const QString name = LookupText(key);
    return name == key || name.isEmpty() ? QString::fromLatin1(ZV_APPLICATION) : name;
}

void CMainFrame::InitialUpdate()
{
    for (stMMDll* pDll : m_pModules->Modules())
        if (pDll->pMMGetTopPanel)
            pDll->pTopPanel = pDll->pMMGetTopPanel(m_pTop, m_pHub);
    for (stMMDll* pDll : m_pModules->Modules())
        if (pDll->pMMGetCtlPanel)
            pDll->pCtlPanel = pDll->pMMGetCtlPanel(m_pBottom, m_pHub);

    m_pModules->SetButtonView(m_pButtons);
    QRect rc(10, 10, 45, 44);   // left 10, top 10, right 55, bottom 54
    unsigned id = ZV_FIRST_BUTTON_ID;
    bool first = true;
    for (stMMDll* pDll : m_pModules->Modules()) {
        if (!pDll->pMMGetButton)
            continue;
        pDll->pButton = pDll->pMMGetButton(&rc, m_pButtons, id);
        if (!pDll->pButton)
            continue;
        pDll->pButton->m_pfnClick = &SelectInstrumentRoutine;
        if (first)
            pDll->pButton->m_nSelected = 1;
        first = false;
        rc.translate(0, 54);
        ++id;
    }
    FitPages();
}

int CMainFrame::SelectInstrument(CButtonST* pButton)
{
    m_pButtons->update();
    bool shown[3] = {false, false, false};
    auto showKind = [&](QWidget* w, int kind) {
        if (!w)
            return;
        w->show();
        w->raise();
        shown[kind] = true;
    };
    for (stMMDll* pDll : m_pModules->Modules()) {
        if (!pDll->pButton)
            continue;
        if (!pButton)
            pButton = pDll->pButton;
        if (pDll->pButton == pButton) {
            showKind(pDll->pTopPanel, 0);
            showKind(pDll->pPage, 1);
            showKind(pDll->pCtlPanel, 2);
            pDll->nSelected = 1;
            if (pDll->pMMGetInfo) {
                stMMInfo info;
                if (pDll->pMMGetInfo(&info) == 0)
                    setWindowTitle(info.strName + QStringLiteral(" -- ") + ProductName());
            }
        } else {
            pDll->nSelected = 0;
        }
        pDll->pButton->m_nSelected = pDll->nSelected;
        pDll->pButton->update();
    }
    for (stMMDll* pDll : m_pModules->Modules()) {
        if (pDll->pButton && pDll->pButton == pButton)
            continue;
        QWidget* windows[3] = {pDll->pTopPanel, pDll->pPage, pDll->pCtlPanel};
        for (int kind = 0; kind < 3; ++kind) {
            if (!windows[kind])
                continue;
            if (shown[kind])
                windows[kind]->hide();
            else
                showKind(windows[kind], kind);
        }
    }
    return 0;
}

void CMainFrame::ApplyLanguage(const QString& code)
{
    SetLanguageSection(QStringLiteral("Zentavia_") + code);
    for (stMMDll* pDll : m_pModules->Modules()) {
        if (pDll->pMMSetInfo) {
            stMMInfo info;
            info.strLanguage = code;
            pDll->pMMSetInfo(&info);
        }
        if (pDll->pButton && pDll->pMMGetInfo) {
            stMMInfo info;
            const int result = pDll->pMMGetInfo(&info);
            pDll->pButton->SetTooltipText(info.strName, true);
            pDll->pButton->SetCaption(info.strName);
            if (pDll->nSelected && result == 0)
                setWindowTitle(info.strName + QStringLiteral(" -- ") + ProductName());
        }
    }
}

void CMainFrame::DisconnectPlugins()
{
    if (m_bDisconnected)
        return;
    m_bDisconnected = true;
    for (stMMDll* pDll : m_pModules->Modules())
        if (pDll->pMMGetPage)
            pDll->pPage = pDll->pMMGetPage(m_pView, nullptr);
    // Our panes would delete their children with them; the plug-in windows belong
    // to the plug-ins, which delete them when they are released.
    for (stMMDll* pDll : m_pModules->Modules()) {
        QWidget* windows[4] = {pDll->pButton, pDll->pTopPanel, pDll->pPage, pDll->pCtlPanel};
        for (QWidget* w : windows) {
            if (w) {
                w->hide();
                w->setParent(nullptr);
            }
        }
    }
}

void CMainFrame::LayoutPanes()
{
    const QSize s = centralWidget()->size();
    const int middle = std::max(10, s.height() - (ZV_TOP_STRIP_HEIGHT + ZV_BOTTOM_STRIP_HEIGHT) -
                                        2 * ZV_PANE_GAP);
    const int viewX = ZV_BUTTON_COLUMN_WIDTH + ZV_PANE_GAP;
    const int midY = ZV_TOP_STRIP_HEIGHT + ZV_PANE_GAP;
    m_pTop->setGeometry(0, 0, s.width(), ZV_TOP_STRIP_HEIGHT);
    m_pButtons->setGeometry(0, midY, ZV_BUTTON_COLUMN_WIDTH, middle);
    m_pView->setGeometry(viewX, midY, std::max(10, s.width() - viewX), middle);
    m_pBottom->setGeometry(0, midY + middle + ZV_PANE_GAP, s.width(), ZV_BOTTOM_STRIP_HEIGHT);
}

void CMainFrame::FitPages()
{
    for (stMMDll* pDll : m_pModules->Modules()) {
        if (!pDll->pPage)
            continue;
        pDll->pPage->setGeometry(0, 0, m_pView->width(), m_pView->height());
        pDll->pPage->raise();
        if (pDll->nSelected)
            pDll->pPage->show();
    }
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    LayoutPanes();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == centralWidget())
            LayoutPanes();
        else if (watched == m_pView)
            FitPages();
    }
    return QMainWindow::eventFilter(watched, event);
}
