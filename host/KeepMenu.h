// The File menu's keeping items: Save Picture, Export Data and Record to File.
//
// Save Picture and Export Data ask the shown instrument through its optional
// MMExport entry point; they are enabled only while it says it can (a plug-in
// without the entry point leaves them disabled). Record to File writes the
// captured frames to a WAV file through the widget-free recorder, with a
// status-bar counter of the time written. Each item remembers its last folder
// in the host's settings section.
//
// User-interface thread only; the recorder reports from its writer thread and
// its reports are handed here queued.
#pragma once
#include "WaveRecorder.h"

#include <QObject>
#include <QString>
#include <functional>

class CAControl;
class CModuleHelper;
class CProfileApp;
class QAction;
class QFileDialog;
class QLabel;
class QMainWindow;
class QMenu;
class QTimer;
struct stMMDll;

class CKeepMenu : public QObject {
public:
    // The actions are the frame's menu items (labels and prompts are the
    // frame's); this object sets their shortcuts and state and does their work.
    CKeepMenu(QMainWindow* pFrame, CModuleHelper* pModules, CAControl* pHub, CProfileApp* pApp,
              QMenu* pFileMenu, QAction* pPicture, QAction* pData, QAction* pRecord);
    // Finishes a recording in progress.
    ~CKeepMenu() override;

    // Asks the shown instrument what it can keep now and enables the items.
    void Refresh();
    void SavePicture();
    void ExportData();
    // Starts a recording after asking for its file, or stops the running one.
    void ToggleRecording();
    // Stops a recording in progress and finishes its file, without a message.
    void Shutdown();
    // The counter's text in the current language.
    void Relabel();

    // A test sets this to fill in and accept (or reject) each file dialog; it is
    // called once the dialog is set up, before it runs.
    using DialogHook = std::function<void(QFileDialog&)>;
    void SetDialogHook(DialogHook hook) { m_dialogHook = std::move(hook); }
    // The last message told to the user (tests read it; the user sees a box).
    const QString& LastMessage() const { return m_lastMessage; }
    QLabel* RecordCounter() const { return m_pCounter; }
    CWaveRecorder& Recorder() { return m_recorder; }

    // The settings keys of the remembered folders, in the host section.
    static constexpr const char* kPictureFolder = "PictureFolder";
    static constexpr const char* kDataFolder = "DataFolder";
    static constexpr const char* kRecordFolder = "RecordFolder";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    stMMDll* Shown() const;
    QString Folder(const char* key, int standardLocation) const;
    void RememberFolder(const char* key, const QString& file);
    // Runs a save dialog; an empty result when the user cancelled.
    QString AskFile(QFileDialog& dialog, const char* folderKey);
    void Tell(const QString& text);
    void OnRecorderStopped(const stRecordEvent& e);
    void UpdateCounter();
    void EndRecordingUi();

    QMainWindow* m_pFrame;
    CModuleHelper* m_pModules;
    CAControl* m_pHub;
    CProfileApp* m_pApp;
    QAction* m_pPicture;
    QAction* m_pData;
    QAction* m_pRecord;
    QLabel* m_pCounter = nullptr;
    QTimer* m_pTick = nullptr;
    DialogHook m_dialogHook;
    QString m_lastMessage;
    QString m_recordPath;
    CWaveRecorder m_recorder;
};
