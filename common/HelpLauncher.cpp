#include "HelpLauncher.h"

#include "TextTable.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QScreen>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>

#include <algorithm>

namespace {

struct ViewerHolder {
    QPointer<QTextBrowser> viewer;
};

// Never destroyed: no Qt object is touched at static clean-up, when the
// application may be gone. The deliverable's owner closes the window while the
// application runs (a plug-in in MMUninit, the host before it ends); a call
// after static clean-up still finds the holder.
ViewerHolder& Holder()
{
    static auto* holder = new ViewerHolder;
    return *holder;
}

// The window the help goes beside: the active one, else a shown main window.
QWidget* MainWindowOfTheProgram()
{
    if (QWidget* active = QApplication::activeWindow(); active && active != Holder().viewer)
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    return nullptr;
}
} // namespace

QRect HelpWindowPlacement(const QRect& main, const QSize& wanted, const QRect& available)
{
    if (available.isEmpty())
        return QRect(main.topLeft(), wanted);
    const QSize size = wanted.boundedTo(available.size());
    int x = available.left() + (available.width() - size.width()) / 2;
    int y = available.top() + (available.height() - size.height()) / 2;
    if (main.isValid()) {
        // Right of the main window where it fits, else left of it, else
        // against the screen's right edge.
        if (main.right() + 1 + size.width() <= available.right() + 1)
            x = main.right() + 1;
        else if (main.left() - size.width() >= available.left())
            x = main.left() - size.width();
        else
            x = available.right() + 1 - size.width();
        y = std::clamp(main.top(), available.top(), available.bottom() + 1 - size.height());
    }
    return QRect(QPoint(x, y), size);
}

QUrl HelpTopicUrl(const QString& topic)
{
    const QString exe = ExecutableFilePath();
    const qsizetype slash = exe.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? exe.left(slash) : QString();
    QUrl url = QUrl::fromLocalFile(folder + QLatin1Char('/') + LookupText(QStringLiteral("IDLNG_HELPDOCUMENT")));
    if (!topic.isEmpty())
        url.setFragment(topic);
    return url;
}

bool ShowHelpTopic(const QString& topic)
{
    const QUrl url = HelpTopicUrl(topic);
    const QFileInfo doc(url.toLocalFile());
    if (!doc.isFile() || !doc.isReadable())
        return false;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    ViewerHolder& h = Holder();
    if (!h.viewer) {
        h.viewer = new QTextBrowser;
        h.viewer->setAttribute(Qt::WA_DeleteOnClose, false);
        // An open help window never keeps the program running: closing the
        // main window ends it.
        h.viewer->setAttribute(Qt::WA_QuitOnClose, false);
        h.viewer->setOpenExternalLinks(true);
        h.viewer->resize(720, 560);
    }
    h.viewer->setWindowTitle(LookupText(QStringLiteral("IDLNG_PRODUCT_NAME")));
    // The same document is not loaded again; the view moves to the topic.
    h.viewer->setSource(url);
    if (topic.isEmpty())
        h.viewer->verticalScrollBar()->setValue(0);
    if (!h.viewer->isVisible()) {
        // Inside the screen, beside the main window (a window the user moved
        // and left open stays where it is).
        QWidget* main = MainWindowOfTheProgram();
        QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
        const QRect place = HelpWindowPlacement(main ? main->frameGeometry() : QRect(), QSize(720, 560),
                                                screen ? screen->availableGeometry() : QRect());
        // The place is the frame's; the window's own frame is not known before
        // it shows, so the main window's stands for it.
        const QSize frame = main ? main->frameGeometry().size() - main->size() : QSize(0, 0);
        h.viewer->resize(place.size() - frame.expandedTo(QSize(0, 0)));
        h.viewer->move(place.topLeft());
    }
    h.viewer->show();
    h.viewer->raise();
    h.viewer->activateWindow();
    return true;
}

QTextBrowser* HelpViewer()
{
    return Holder().viewer.data();
}

void CloseHelpViewer()
{
    delete Holder().viewer.data();
}
