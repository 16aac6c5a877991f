#include "HelpLauncher.h"

#include "TextTable.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>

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

} // namespace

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
