// The help launcher: opens a topic of this language's help document, the HTML
// file beside the executable named by the translation of "IDLNG_HELPDOCUMENT".
// The topic is an anchor in it. The document is shown in one help window of this
// deliverable (a QTextBrowser without parent), reused by later calls. User-
// interface thread only.
#pragma once
#include <QRect>
#include <QString>
#include <QUrl>

class QTextBrowser;

// Shows the topic; false, without any message, when the document is missing or
// no widget application is running.
bool ShowHelpTopic(const QString& topic);

// The address ShowHelpTopic opens: the local document with the topic as
// fragment (no fragment for an empty topic).
QUrl HelpTopicUrl(const QString& topic);

// Where the help window of size `wanted` opens: inside the screen's available
// area (and no larger), beside the main window's frame (right of it, else left
// of it), its top level with the main window's where it fits; centred when
// there is no main window (an invalid rectangle).
QRect HelpWindowPlacement(const QRect& main, const QSize& wanted, const QRect& available);

// The help window once it has been opened, else null.
QTextBrowser* HelpViewer();

// Deletes the help window. A plug-in calls it before its library is unloaded
// (in MMUninit), the host before its application object goes; nothing deletes
// it at static clean-up. Safe to call any number of times.
void CloseHelpViewer();
