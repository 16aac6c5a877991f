// Mouse input through the window system layer (so enter/leave, popups and
// mouse grabs behave as with a real pointer), and a main window that records
// the status-bar prompts it receives.
#pragma once
#include <QMainWindow>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include <ostream>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace zvtest {

inline QWindow* WindowOf(QWidget* w)
{
    return w->window()->windowHandle();
}

inline QPoint InWindow(QWidget* w, const QPoint& pos)
{
    return WindowOf(w)->mapFromGlobal(w->mapToGlobal(pos));
}

inline void MoveTo(QWidget* w, const QPoint& pos)
{
    QTest::mouseMove(WindowOf(w), InWindow(w, pos));
}

inline void Press(QWidget* w, const QPoint& pos)
{
    QTest::mousePress(WindowOf(w), Qt::LeftButton, {}, InWindow(w, pos));
}

inline void Release(QWidget* w, const QPoint& pos)
{
    QTest::mouseRelease(WindowOf(w), Qt::LeftButton, {}, InWindow(w, pos));
}

inline void Click(QWidget* w, const QPoint& pos)
{
    MoveTo(w, pos);
    Press(w, pos);
    Release(w, pos);
}

// A main window whose status bar shows the prompts; every status tip that
// reaches it is recorded.
class PromptWindow : public QMainWindow {
public:
    PromptWindow()
    {
        auto* central = new QWidget(this);
        setCentralWidget(central);
        statusBar()->showMessage(QString());
        resize(400, 200);
    }
    QWidget* Central() const { return centralWidget(); }
    QStringList prompts;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::StatusTip)
            prompts.append(static_cast<QStatusTipEvent*>(e)->tip());
        return QMainWindow::event(e);
    }
};

// Shows a window and waits until the window system has it active.
inline bool ShowActive(QWidget* w)
{
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

} // namespace zvtest
