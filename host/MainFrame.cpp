#include "MainFrame.h"

#include "ButtonST.h"
#include "HelpLauncher.h"
#include "KeepMenu.h"
#include "LockKeys.h"
#include "ModuleHelper.h"
#include "Observer.h"
#include "ParamMessages.h"
#include "ProfileApp.h"
#include "TextTable.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QUrl>

void ShowOptionDialog(QWidget* owner, CAControl* pHub);
void ShowAboutBox(QWidget* owner);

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

const QString kHostSection = QStringLiteral("Zentavia");
// The menu's popups, by position; also their language-table keys.
const char* const kPopups[] = {"&File", "&Language", "&Tool", "&Help"};

// The home page, kept enciphered in the program.
QString HomePageAddress()
{
    static const unsigned char coded[] = {
        0x32, 0x2e, 0x2e, 0x2a, 0x29, 0x60, 0x75, 0x75, 0x2d, 0x2d, 0x2d, 0x74, 0x32, 0x3b,
        0x36, 0x2c, 0x3f, 0x28, 0x39, 0x35, 0x28, 0x34, 0x74, 0x3f, 0x22, 0x3b, 0x37, 0x2a,
        0x36, 0x3f, 0x75, 0x20, 0x3f, 0x34, 0x2e, 0x3b, 0x2c, 0x33, 0x3b, 0x75};
    QString address;
    for (unsigned char c : coded)
        address += QChar(c ^ 0x5a);
    return address;
}

} // namespace

CMainFrame::CMainFrame(CModuleHelper* pModules, CAControl* pHub, CProfileApp* pApp)
    : m_pModules(pModules), m_pHub(pHub), m_pApp(pApp)
{
    g_pFrame = this;
    setObjectName(QStringLiteral("CMainFrame"));
    setMinimumSize(640, 380);
    CreateStatusBar();
    CreateMenu();
    auto* central = new QWidget(this);
    setCentralWidget(central);
    m_pTop = MakePane(central, palette().color(QPalette::Window));
    m_pButtons = MakePane(central, QColor(240, 240, 240));
    m_pView = MakePane(central, palette().color(QPalette::Window));
    m_pBottom = MakePane(central, palette().color(QPalette::Window));
    m_pTop->setObjectName(QStringLiteral("CCaptureView"));
    m_pButtons->setObjectName(QStringLiteral("CFormMenuView"));
    m_pView->setObjectName(QStringLiteral("CCorvantaView"));
    m_pBottom->setObjectName(QStringLiteral("CControlView"));
    central->installEventFilter(this);
    m_pView->installEventFilter(this);
    m_pButtons->installEventFilter(this);
    m_pTop->installEventFilter(this);
    // Status prompts of controls in dialogs and key presses anywhere in the
    // program pass here.
    qApp->installEventFilter(this);
    // A lock can change while another program has the keyboard.
    auto* lockTimer = new QTimer(this);
    lockTimer->setInterval(250);
    connect(lockTimer, &QTimer::timeout, this, [this] { UpdateLockIndicators(); });
    lockTimer->start();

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
}

CMainFrame::~CMainFrame()
{
    // A recording in progress is finished before anything goes.
    m_pKeep->Shutdown();
    DisconnectPlugins();
    SavePosition();
    g_pFrame = nullptr;
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    m_pIdle = new QLabel(LookupText(QString::fromLatin1(ZV_IDLE_KEY)));
    m_pIdle->setObjectName(QStringLiteral("IdleText"));
    bar->addWidget(m_pIdle, 1);
    int i = 0;
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* label = new QLabel(QString::fromLatin1(indicator));
        label->setObjectName(QString::fromLatin1(indicator));
        label->setEnabled(false);   // grey: lock off, or not known
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        bar->addPermanentWidget(label);
        m_pIndicators[i++] = label;
    }
    UpdateLockIndicators();
}

void CMainFrame::UpdateLockIndicators()
{
    bool on[3] = {false, false, false};
    ReadLockKeys(on);   // unknown: all stay off
    for (int i = 0; i < 3; ++i)
        m_pIndicators[i]->setEnabled(on[i]);
}

void CMainFrame::CreateMenu()
{
    struct Entry { int popup; int command; const char* key; const char* prompt; };
    static const Entry entries[] = {
        {0, ID_FILE_SAVE_PICTURE, "Save &Picture...", "ID_FILE_SAVE_PICTURE"},
        {0, ID_FILE_EXPORT_DATA, "&Export Data...", "ID_FILE_EXPORT_DATA"},
        {0, ID_FILE_RECORD, "&Record to File...", "ID_FILE_RECORD"},
        {0, 0, nullptr, nullptr},
        {0, ID_APP_EXIT, "E&xit", "ID_APP_EXIT"},
        {1, ID_LANGUAGE_ENGLISH, "English", "ID_LANGUAGE_ENGLISH"},
        {1, ID_LANGUAGE_SCHINESE, "SChinese", "ID_LANGUAGE_SCHINESE"},
        {1, ID_LANGUAGE_TCHINESE, "TChinese", "ID_LANGUAGE_TCHINESE"},
        {2, ID_CHOOSESK, "Choose Sound Card...", "ID_CHOOSESK"},
        {2, ID_RECVOL, "Record Volume...", "ID_RECVOL"},
        {2, ID_SNDVOL, "Play Volume...", "ID_SNDVOL"},
        {2, 0, nullptr, nullptr},
        {2, ID_OPTION, "&Option...", "ID_OPTION"},
        {3, ID_HELP_TOPIC, "&Help Topic...", "ID_HELP_TOPIC"},
        {3, 0, nullptr, nullptr},
        {3, ID_HELP_HOMEPAGE, "Home &Page", "ID_HELP_HOMEPAGE"},
        {3, 0, nullptr, nullptr},
        {3, ID_APP_ABOUT, "&About Zentavia...", "ID_APP_ABOUT"},
    };
    for (int i = 0; i < 4; ++i)
        m_pMenus[i] = menuBar()->addMenu(QString::fromLatin1(kPopups[i]));
    m_pLanguageMenu = m_pMenus[1];
    for (const Entry& e : entries) {
        if (!e.key) {
            m_pMenus[e.popup]->addSeparator();
            continue;
        }
        QAction* action = m_pMenus[e.popup]->addAction(QString::fromLatin1(e.key));
        action->setObjectName(QString::number(e.command));
        action->setCheckable(e.popup == 1);
        const int command = e.command;
        connect(action, &QAction::triggered, this, [this, command] {
            switch (command) {
            case ID_APP_EXIT: close(); break;
            case ID_LANGUAGE_ENGLISH: SwitchLanguage(LanguageById(1)); break;
            case ID_LANGUAGE_SCHINESE: SwitchLanguage(LanguageById(2)); break;
            case ID_LANGUAGE_TCHINESE: SwitchLanguage(LanguageById(4)); break;
            case ID_CHOOSESK: case ID_RECVOL: case ID_SNDVOL: StartSoundTool(command); break;
            case ID_OPTION: ShowOptions(); break;
            case ID_HELP_TOPIC: ShowHelp(); break;
            case ID_HELP_HOMEPAGE: OpenHomePage(); break;
            case ID_APP_ABOUT: ShowAbout(); break;
            case ID_FILE_SAVE_PICTURE: m_pKeep->SavePicture(); break;
            case ID_FILE_EXPORT_DATA: m_pKeep->ExportData(); break;
            case ID_FILE_RECORD: m_pKeep->ToggleRecording(); break;
            }
        });
        m_items.push_back({e.command, e.key, e.prompt, action});
    }
    QAction* keep[3] = {};
    for (const Item& item : m_items) {
        if (item.command == ID_FILE_SAVE_PICTURE)
            keep[0] = item.action;
        else if (item.command == ID_FILE_EXPORT_DATA)
            keep[1] = item.action;
        else if (item.command == ID_FILE_RECORD)
            keep[2] = item.action;
    }
    m_pKeep = new CKeepMenu(this, m_pModules, m_pHub, m_pApp, m_pMenus[0], keep[0], keep[1], keep[2]);
    RelabelMenu();
}

void CMainFrame::RelabelMenu()
{
    for (int i = 0; i < 4; ++i)
        m_pMenus[i]->setTitle(LookupText(QString::fromLatin1(kPopups[i])));
    for (Item& item : m_items) {
        item.action->setText(LookupText(QString::fromLatin1(item.key)));
        // The prompt shows in the status bar while the item is highlighted.
        item.action->setStatusTip(LookupText(QString::fromLatin1(item.prompt)));
    }
    m_pIdle->setText(LookupText(QString::fromLatin1(ZV_IDLE_KEY)));
    if (m_pKeep)
        m_pKeep->Relabel();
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
            continue;   // takes no position and no identifier
        pDll->pButton->m_pfnClick = &SelectInstrumentRoutine;
        if (first)
            pDll->pButton->m_nSelected = 1;
        first = false;
        rc.translate(0, 54);
        ++id;
    }
    FitPages();
    UpdateMinimumSize();
}

int CMainFrame::ButtonCount() const
{
    int n = 0;
    for (stMMDll* pDll : m_pModules->Modules())
        n += pDll->pButton ? 1 : 0;
    return n;
}

int CMainFrame::SelectInstrument(CButtonST* pButton)
{
    m_pButtons->update();
    m_pShownCtlPanel = nullptr;
    bool shown[3] = {false, false, false};
    auto showKind = [&](QWidget* w, int kind) {
        if (!w)
            return;
        w->show();
        w->raise();
        shown[kind] = true;
        if (kind == 2)
            m_pShownCtlPanel = w;
    };
    // Without a button (the start) the instrument shown last is shown again, by
    // its plug-in's file name; the first one when that is gone.
    const QString kInstrumentKey = QStringLiteral("Instrument");
    if (!pButton) {
        const QString last = m_pApp->GetProfileString(kHostSection, kInstrumentKey, QString());
        for (stMMDll* pDll : m_pModules->Modules())
            if (pDll->pButton && !last.isEmpty() &&
                QFileInfo(QString::fromStdString(pDll->strPath)).fileName() == last)
                pButton = pDll->pButton;
    }
    for (stMMDll* pDll : m_pModules->Modules()) {
        if (!pDll->pButton)
            continue;
        if (!pButton)
            pButton = pDll->pButton;
        if (pDll->pButton == pButton) {
            m_pApp->WriteProfileString(kHostSection, kInstrumentKey,
                                       QFileInfo(QString::fromStdString(pDll->strPath)).fileName());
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
    // A kind the selected instrument lacks is filled by the first other record
    // that has one; the rest of that kind are hidden.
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
    // The keeping items follow the shown instrument.
    m_pKeep->Refresh();
    // The shown control panel may need a taller strip than the one before.
    LayoutPanes();
    return 0;
}

void CMainFrame::SwitchLanguage(const stLanguage& lang)
{
    SetLanguageSection(QStringLiteral("Zentavia_") + lang.strCode);
    InstallQtTranslations(lang.strCode);
    for (stMMDll* pDll : m_pModules->Modules()) {
        if (pDll->pMMSetInfo) {
            stMMInfo info;
            info.strLanguage = lang.strCode;
            pDll->pMMSetInfo(&info);
        }
        if (pDll->pButton && pDll->pMMGetInfo) {
            stMMInfo info;
            pDll->pMMGetInfo(&info);
            pDll->pButton->SetTooltipText(info.strName, true);
            pDll->pButton->SetCaption(info.strName);
            if (pDll->nSelected)
                setWindowTitle(info.strName + QStringLiteral(" -- ") +
                               LookupText(QStringLiteral("IDLNG_PRODUCT_NAME")));
        }
    }
    RelabelMenu();
    UpdateMinimumSize();   // texts of another length may need other rows
    for (Item& item : m_items) {
        if (item.command == ID_LANGUAGE_ENGLISH)
            item.action->setChecked(lang.byLanguage == 1);
        else if (item.command == ID_LANGUAGE_SCHINESE)
            item.action->setChecked(lang.byLanguage == 2);
        else if (item.command == ID_LANGUAGE_TCHINESE)
            item.action->setChecked(lang.byLanguage == 4);
    }
}

int CMainFrame::CheckedLanguage() const
{
    for (const Item& item : m_items) {
        if (!item.action->isChecked())
            continue;
        if (item.command == ID_LANGUAGE_ENGLISH)
            return 1;
        if (item.command == ID_LANGUAGE_SCHINESE)
            return 2;
        if (item.command == ID_LANGUAGE_TCHINESE)
            return 4;
    }
    return 0;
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

QRect CMainFrame::StoredRectangle() const
{
    // A restored rectangle not yet applied is kept as it was read.
    if (!m_pendingFrame.isNull())
        return m_pendingFrame;
    return m_lastFrame.isValid() ? m_lastFrame : frameGeometry();
}

bool CMainFrame::WindowsArePlaceable()
{
    // Wayland gives a program neither its window's place nor a way to set it.
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

void CMainFrame::NoteFrame()
{
    if (isVisible() && windowState() == Qt::WindowNoState)
        m_lastFrame = frameGeometry();
}

void CMainFrame::ApplyPendingFrame()
{
    if (m_pendingFrame.isNull() || !isVisible())
        return;
    const QSize decorations = frameGeometry().size() - size();
    if (decorations.isEmpty())
        return;   // not framed (yet): the client is the whole window
    const QRect want = m_pendingFrame;
    m_pendingFrame = QRect();
    resize(std::max(minimumWidth(), want.width() - decorations.width()),
           std::max(minimumHeight(), want.height() - decorations.height()));
    move(want.topLeft());   // a window's position is that of its frame
}

void CMainFrame::SavePosition()
{
    QRect r = StoredRectangle();
    // A rectangle fitted into a smaller screen (a larger scale) that the user
    // left as it was keeps the stored size and place for the next session.
    if (m_fittedFrame.isValid()) {
        if (r.size() == m_fittedFrame.size())
            r.setSize(m_readFrame.size());
        if (r.topLeft() == m_fittedFrame.topLeft())
            r.moveTopLeft(m_readFrame.topLeft());
    }
    m_pApp->WriteProfileInt(kHostSection, QStringLiteral("MainWndMaximized"),
                            (windowState() & Qt::WindowMaximized) ? 1 : 0);
    // Where windows have no place the program can know (Wayland), the place
    // stored on another desktop is kept.
    if (WindowsArePlaceable()) {
        m_pApp->WriteProfileInt(kHostSection, QStringLiteral("MainWndLeft"), r.left());
        m_pApp->WriteProfileInt(kHostSection, QStringLiteral("MainWndTop"), r.top());
    }
    m_pApp->WriteProfileInt(kHostSection, QStringLiteral("MainWndWidth"), r.width());
    m_pApp->WriteProfileInt(kHostSection, QStringLiteral("MainWndHeight"), r.height());
    if (const int lang = CheckedLanguage())
        m_pApp->WriteProfileInt(kHostSection, QStringLiteral("Language"), lang);
}

void CMainFrame::RestorePosition()
{
    const int left = m_pApp->GetProfileInt(kHostSection, QStringLiteral("MainWndLeft"), 0);
    const int top = m_pApp->GetProfileInt(kHostSection, QStringLiteral("MainWndTop"), 0);
    const int width = m_pApp->GetProfileInt(kHostSection, QStringLiteral("MainWndWidth"), 0);
    const int height = m_pApp->GetProfileInt(kHostSection, QStringLiteral("MainWndHeight"), 0);
    // A maximised window opens maximised; its normal rectangle is restored below.
    if (m_pApp->GetProfileInt(kHostSection, QStringLiteral("MainWndMaximized"), 0) == 1)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (width <= 0 || height <= 0)
        return;
    const bool placeable = WindowsArePlaceable();
    if (placeable && (left <= 0 || top <= 0))
        return;
    // A stored place off every screen (another monitor, a damaged value) is not
    // used: the window must end up where the user can see it. Where the
    // compositor places windows, only the size is restored.
    QScreen* screen = placeable ? QGuiApplication::screenAt(QPoint(left, top))
                                : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const int w = std::clamp(width, minimumWidth(), std::max(minimumWidth(), avail.width()));
    const int h = std::clamp(height, minimumHeight(), std::max(minimumHeight(), avail.height()));
    // The whole window inside the screen's available area (a larger scale
    // makes the same stored rectangle larger than the screen).
    const int x = placeable ? std::clamp(left, avail.left(), std::max(avail.left(), avail.right() + 1 - w)) : left;
    const int y = placeable ? std::clamp(top, avail.top(), std::max(avail.top(), avail.bottom() + 1 - h)) : top;
    m_readFrame = QRect(left, top, width, height);
    m_fittedFrame = QRect(x, y, w, h);
    move(x, y);
    resize(w, h);
    m_pendingFrame = m_fittedFrame;
    ApplyPendingFrame();
}

void CMainFrame::ShowHelp()
{
    ShowHelpTopic(LookupText(QStringLiteral("IDLNG_HELPDOC_TOPIC")));
}

void CMainFrame::ShowAbout()
{
    ShowAboutBox(this);
}

void CMainFrame::ShowOptions()
{
    ShowOptionDialog(this, m_pHub);
}

void CMainFrame::OpenHomePage()
{
    QDesktopServices::openUrl(QUrl(HomePageAddress()));
}

void CMainFrame::StartSoundTool(int command)
{
    // The desktop's sound settings, started without a shell; the first that
    // starts wins, and none starting is silent.
    const QString tab = command == ID_SNDVOL ? QStringLiteral("--tab=3") : QStringLiteral("--tab=4");
    const std::pair<QString, QStringList> tools[] = {
        {QStringLiteral("pavucontrol"), {tab}},
        {QStringLiteral("pavucontrol-qt"), {}},
        {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
    };
    for (const auto& [program, args] : tools)
        if (QProcess::startDetached(program, args))
            return;
}

int CMainFrame::BottomStripHeight(int width) const
{
    // A control panel that lays itself out for the width it gets (it has a
    // height for each width) is given the strip's width, and the strip grows to
    // the height it then needs; fixed panels keep the standard strip.
    QWidget* panel = m_pShownCtlPanel;
    if (panel && panel->hasHeightForWidth())
        return std::max(ZV_BOTTOM_STRIP_HEIGHT, panel->heightForWidth(width));
    return ZV_BOTTOM_STRIP_HEIGHT;
}

int CMainFrame::TopStripHeight(int width) const
{
    // A top panel that flows into rows for its width gets the height it needs.
    int height = ZV_TOP_STRIP_HEIGHT;
    for (stMMDll* pDll : m_pModules->Modules())
        if (pDll->pTopPanel && pDll->pTopPanel->hasHeightForWidth())
            height = std::max(height, pDll->pTopPanel->heightForWidth(width));
    return height;
}

void CMainFrame::UpdateMinimumSize()
{
    // The narrowest window keeps every panel's controls reachable (the panels
    // that flow take more rows, a fixed one its own width) and, beside the
    // view, every instrument button. Of the widths from the narrowest up, the
    // first whose height fits a small screen (600 pixels) is taken.
    int width = ZV_MIN_WINDOW_WIDTH;
    for (stMMDll* pDll : m_pModules->Modules())
        for (QWidget* panel : {pDll->pCtlPanel, pDll->pTopPanel})
            if (panel && !panel->hasHeightForWidth())
                width = std::max(width, panel->sizeHint().width());
    const int buttons = 10 + 54 * ButtonCount();
    const int middle = std::max(buttons, ZV_MIN_VIEW_HEIGHT);
    int chrome = 0;
    if (menuBar())
        chrome += menuBar()->sizeHint().height();
    if (statusBar())
        chrome += statusBar()->sizeHint().height();
    auto heightAt = [&](int w) {
        int bottom = ZV_BOTTOM_STRIP_HEIGHT;
        for (stMMDll* pDll : m_pModules->Modules())
            if (pDll->pCtlPanel && pDll->pCtlPanel->hasHeightForWidth())
                bottom = std::max(bottom, pDll->pCtlPanel->heightForWidth(w));
        return std::max(ZV_MIN_WINDOW_HEIGHT, chrome + TopStripHeight(w) + middle + bottom + 2 * ZV_PANE_GAP);
    };
    while (width < ZV_SMALL_SCREEN_WIDTH && heightAt(width) > ZV_SMALL_SCREEN_HEIGHT)
        width = std::min(ZV_SMALL_SCREEN_WIDTH, width + 20);
    setMinimumSize(width, heightAt(width));
}

void CMainFrame::LayoutPanes()
{
    const QSize s = centralWidget()->size();
    const int bottom = BottomStripHeight(s.width());
    const int topHeight = TopStripHeight(s.width());
    const int middle = std::max(10, s.height() - (topHeight + bottom) - 2 * ZV_PANE_GAP);
    const int viewX = ZV_BUTTON_COLUMN_WIDTH + ZV_PANE_GAP;
    const int midY = topHeight + ZV_PANE_GAP;
    m_pTop->setGeometry(0, 0, s.width(), topHeight);
    for (stMMDll* pDll : m_pModules->Modules())
        if (pDll->pTopPanel && pDll->pTopPanel->hasHeightForWidth())
            pDll->pTopPanel->setGeometry(0, 0, s.width(), topHeight);
    m_pButtons->setGeometry(0, midY, ZV_BUTTON_COLUMN_WIDTH, middle);
    m_pView->setGeometry(viewX, midY, std::max(10, s.width() - viewX), middle);
    m_pBottom->setGeometry(0, midY + middle + ZV_PANE_GAP, s.width(), bottom);
    for (stMMDll* pDll : m_pModules->Modules()) {
        QWidget* panel = pDll->pCtlPanel;
        if (panel && panel->hasHeightForWidth())
            panel->setGeometry(0, 0, s.width(), std::max(panel->heightForWidth(s.width()), 1));
    }
}

void CMainFrame::FitPages()
{
    // Every page follows the view, hidden ones too, so a switch never shows a
    // page of a stale size.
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
    if (event->type() == QEvent::StatusTip && watched != this && watched->isWidgetType()) {
        // A prompt of a control in another window (the options dialog, a
        // plug-in's dialog) shows in our status bar: only we have one.
        QWidget* top = static_cast<QWidget*>(watched)->window();
        if (top != this && !qobject_cast<QMainWindow*>(top)) {
            QStatusTipEvent forwarded(static_cast<QStatusTipEvent*>(event)->tip());
            QCoreApplication::sendEvent(this, &forwarded);
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        // The File menu's shortcuts work wherever the focus is: a text field
        // would take Ctrl+E (end of line) and others as editing keys.
        const auto* k = static_cast<QKeyEvent*>(event);
        const int key = k->key();
        if ((k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier
            && (key == Qt::Key_E || key == Qt::Key_S || key == Qt::Key_R)) {
            event->ignore();
            return true;
        }
    }
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock)
            UpdateLockIndicators();
    }
    if (event->type() == QEvent::LayoutRequest && (watched == m_pBottom || watched == m_pTop)) {
        LayoutPanes();   // a panel needs another height (a new language)
    } else if (event->type() == QEvent::Resize) {
        if (watched == centralWidget())
            LayoutPanes();
        else if (watched == m_pView)
            FitPages();
    } else if (event->type() == QEvent::Show && watched == m_pButtons) {
        for (stMMDll* pDll : m_pModules->Modules())
            if (pDll->pButton)
                pDll->pButton->CaptureBackground();
    }
    return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::WindowStateChange: {
        const bool handled = QMainWindow::event(event);
        if (event->type() == QEvent::Show && !m_pendingFrame.isNull()) {
            // A window manager that draws no frame never tells decorations:
            // after a while the window is taken as it is, so that the user's
            // own moves are stored.
            QTimer::singleShot(3000, this, [this] {
                m_pendingFrame = QRect();
                NoteFrame();
            });
        }
        ApplyPendingFrame();
        NoteFrame();
        return handled;
    }
    case QEvent::WindowActivate:
        UpdateLockIndicators();
        break;
    default:
        break;
    }
    if (event->type() == QEvent::StatusTip) {
        // An empty status text brings back the idle text.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (tip.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(tip);
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    NoteFrame();
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, whatever other windows (help
    // viewers of the host or of a plug-in) are still open.
    if (event->isAccepted())
        QCoreApplication::quit();
}

void CMainFrame::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        ShowHelp();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
