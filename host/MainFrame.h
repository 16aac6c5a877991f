// The main window: a top strip for top panels, a button column, the instrument
// view for pages and a bottom strip for control panels, in fixed panes that the
// user cannot drag; a menu, and a status bar with a message pane and indicators.
// User-interface thread only.
#pragma once
#include "HostText.h"

#include <QMainWindow>
#include <QPointer>

class CAControl;
class CButtonST;
class CKeepMenu;
class CProfileApp;
class CModuleHelper;
class QAction;
class QLabel;
class QMenu;

class CMainFrame : public QMainWindow {
public:
    // Creates the panes; the instrument view's creation gives every plug-in the
    // hub with its page and sends the system command naming pApp as owner.
    CMainFrame(CModuleHelper* pModules, CAControl* pHub, CProfileApp* pApp);
    // Stores the window position and the checked language.
    ~CMainFrame() override;

    // Asks every plug-in for its top panel, control panel and button.
    void InitialUpdate();
    // Makes the plug-in that owns pButton the selected instrument; null selects
    // the first plug-in with a button. Returns 0.
    int SelectInstrument(CButtonST* pButton);
    // Switches the host and every plug-in to the language and re-labels the menu.
    void SwitchLanguage(const stLanguage& lang);
    // Detaches every observer (MMGetPage with a null hub) and takes the plug-in
    // windows out of ours, so that their plug-ins delete them.
    void DisconnectPlugins();
    // Number of plug-ins that gave a button.
    int ButtonCount() const;
    // Sets the least window size that keeps every control and button reachable.
    void UpdateMinimumSize();
    // The language whose menu item carries the check mark: 1, 2, 4, or 0.
    int CheckedLanguage() const;
    // Restores the stored window rectangle (frame included) when all four values
    // are above 0 and the window then lies on a screen. The frame's decorations
    // are known only once a window manager has framed the shown window; the
    // client size is then corrected so that the frame has the stored size.
    void RestorePosition();
    // The rectangle that is stored at destruction: the frame as last shown.
    QRect StoredRectangle() const;

    // The lock-key indicators CAP, NUM and SCRL (0, 1, 2): shown enabled while
    // the key's lock is on. Read from the X11 keyboard; where the platform
    // cannot tell (offscreen, Wayland), they stay grey.
    QLabel* LockIndicator(int index) const { return m_pIndicators[index]; }
    void UpdateLockIndicators();

    QWidget* TopStrip() const { return m_pTop; }
    QWidget* ButtonColumn() const { return m_pButtons; }
    QWidget* InstrumentView() const { return m_pView; }
    QWidget* BottomStrip() const { return m_pBottom; }
    QMenu* LanguageMenu() const { return m_pLanguageMenu; }
    // The File menu's Save Picture, Export Data and Record to File.
    CKeepMenu* Keep() const { return m_pKeep; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenu();
    void RelabelMenu();
    void CreateStatusBar();
    void LayoutPanes();
    // The bottom strip's height at a width: the shown control panel's need, at
    // least ZV_BOTTOM_STRIP_HEIGHT.
    int BottomStripHeight(int width) const;
    // The top strip's height at a width: the top panel's need, at least ZV_TOP_STRIP_HEIGHT.
    int TopStripHeight(int width) const;
    void FitPages();
    void SavePosition();
    // False where the compositor alone places windows (Wayland).
    static bool WindowsArePlaceable();
    void NoteFrame();
    void ApplyPendingFrame();
    void ShowHelp();
    void ShowAbout();
    void ShowOptions();
    void OpenHomePage();
    void StartSoundTool(int command);

    CModuleHelper* m_pModules;
    CAControl* m_pHub;
    CProfileApp* m_pApp;
    QWidget* m_pTop = nullptr;
    QWidget* m_pButtons = nullptr;
    QWidget* m_pView = nullptr;
    QWidget* m_pBottom = nullptr;
    QLabel* m_pIdle = nullptr;
    QLabel* m_pIndicators[3] = {};
    QRect m_lastFrame;      // the frame rectangle while the window was last shown
    QRect m_pendingFrame;   // a restored rectangle waiting for the frame's size
    QRect m_readFrame;      // the rectangle read from the store
    QRect m_fittedFrame;    // that rectangle fitted into the screen, as restored
    QMenu* m_pMenus[4] = {};
    QMenu* m_pLanguageMenu = nullptr;
    struct Item { int command; const char* key; const char* prompt; QAction* action; };
    std::vector<Item> m_items;
    bool m_bDisconnected = false;
    CKeepMenu* m_pKeep = nullptr;
    QPointer<QWidget> m_pShownCtlPanel;   // the control panel the strip shows
};

constexpr int ZV_TOP_STRIP_HEIGHT = 24;
constexpr int ZV_BUTTON_COLUMN_WIDTH = 65;
constexpr int ZV_BOTTOM_STRIP_HEIGHT = 86;
constexpr int ZV_PANE_GAP = 4;
// The narrowest window, and the least height of the instrument view in it.
constexpr int ZV_MIN_WINDOW_WIDTH = 640;
constexpr int ZV_MIN_VIEW_HEIGHT = 160;
constexpr int ZV_MIN_WINDOW_HEIGHT = 380;
// The small screen every control must fit on.
constexpr int ZV_SMALL_SCREEN_WIDTH = 800;
constexpr int ZV_SMALL_SCREEN_HEIGHT = 600;
constexpr unsigned ZV_FIRST_BUTTON_ID = 1200;

// Menu commands.
enum : int {
    ID_APP_EXIT = 57665, ID_LANGUAGE_ENGLISH = 32777, ID_LANGUAGE_SCHINESE = 32780,
    ID_LANGUAGE_TCHINESE = 32782, ID_CHOOSESK = 32787, ID_RECVOL = 32775, ID_SNDVOL = 32776,
    ID_OPTION = 32790, ID_HELP_TOPIC = 32785, ID_HELP_HOMEPAGE = 32792, ID_APP_ABOUT = 57664,
    ID_FILE_SAVE_PICTURE = 32800, ID_FILE_EXPORT_DATA = 32801, ID_FILE_RECORD = 32802,
};
// The language-table key of the status bar's idle text.
inline const char* const ZV_IDLE_KEY = "Ready";
