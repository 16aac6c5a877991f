// The main window: a top strip for top panels, a button column, the instrument
// view for pages and a bottom strip for control panels, in fixed panes.
#pragma once
#include <QMainWindow>

class CAControl;
class CButtonST;
class CProfileApp;
class CModuleHelper;

class CMainFrame : public QMainWindow {
public:
    CMainFrame(CModuleHelper* pModules, CAControl* pHub, CProfileApp* pApp);
    ~CMainFrame() override;

    // Makes the plug-in that owns pButton the selected instrument; null selects
    // the first plug-in with a button. Returns 0.
    int SelectInstrument(CButtonST* pButton);
    // Asks every plug-in for its top panel, control panel and button.
    void InitialUpdate();
    // Tells every plug-in its language and re-labels buttons and the title.
    void ApplyLanguage(const QString& code);
    // Detaches every observer (MMGetPage with a null hub) and takes the plug-in
    // windows out of ours, so that their plug-ins delete them.
    void DisconnectPlugins();

    QWidget* TopStrip() const { return m_pTop; }
    QWidget* ButtonColumn() const { return m_pButtons; }
    QWidget* InstrumentView() const { return m_pView; }
    QWidget* BottomStrip() const { return m_pBottom; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutPanes();
    void FitPages();
    QString ProductName() const;

    CModuleHelper* m_pModules;
    CAControl* m_pHub;
    CProfileApp* m_pApp;
    QWidget* m_pTop = nullptr;
    QWidget* m_pButtons = nullptr;
    QWidget* m_pView = nullptr;
    QWidget* m_pBottom = nullptr;
    bool m_bDisconnected = false;
};

constexpr int ZV_TOP_STRIP_HEIGHT = 24;
constexpr int ZV_BUTTON_COLUMN_WIDTH = 65;
constexpr int ZV_BOTTOM_STRIP_HEIGHT = 86;
constexpr int ZV_PANE_GAP = 4;
constexpr unsigned ZV_FIRST_BUTTON_ID = 1200;
