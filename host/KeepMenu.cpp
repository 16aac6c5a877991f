/*
 * Ties three File menu actions to the instrument whose button is selected and to a WAV recorder.
 * Refresh asks that plug-in's export entry point what it can keep, whenever the File menu opens
 * and before Ctrl+S or Ctrl+E is dispatched. Save Picture and Export Data both run a Qt file
 * dialog through AskFile, which remembers the folder, then pass the request to the plug-in.
 * Recording starts and stops the recorder, and a 100 ms timer drives the status-bar counter. A
 * stop reported by the writer thread is queued to OnRecorderStopped, and every failure is reported
 * by Tell as a non-modal box and on standard error.
 */
#include "KeepMenu.h"

#include "ModuleHelper.h"
#include "ProfileApp.h"
#include "TextTable.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>

namespace {

// The same settings section the frame uses for its window and instrument settings.
const QString kHostSection = QStringLiteral("Zentavia");

QString Text(const char* key)
{
    return LookupText(QString::fromLatin1(key));
}

// The translated format of key (the English one when the translation does not
// take the same arguments) with each %s replaced by the next text.
QString Fill(const char* key, const char* english, const QStringList& args)
{
    const QString format = LookupFormat(QString::fromLatin1(key), QString::fromUtf8(english));
    QString out;
    int next = 0;
    // Each %s takes the next argument and %% gives one percent sign. For example, "Saved %s" with
    // {"a.png"} gives "Saved a.png". args.value returns an empty string past the end, so surplus
    // %s vanish. A trailing lone % and any other %x are copied as they are.
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size()) {
            if (format[i + 1] == QLatin1Char('s')) {
                out += args.value(next++);
                ++i;
                continue;
            }
            if (format[i + 1] == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

// The first "*.ext" of a dialog filter such as "CSV (*.csv)", without "*.".
QString SuffixOf(const QString& filter)
{
    // "CSV (*.csv)" gives "csv"; a filter with no "*.ext" gives an empty suffix, so the dialog
    // adds none.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString Stamp()
{
    // Second resolution: two saves within the same second are offered the same name.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// mm:ss.t of a time in seconds.
QString Clock(double seconds)
{
    // Truncates to tenths. For example, 75.37 s gives 753 tenths, so 753/600 = 1 minute, 75 % 60 =
    // 15 seconds and 753 % 10 = 3, which reads "01:15.3".
    const auto tenths = static_cast<long long>(seconds * 10.0);
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600, 2, 10, QLatin1Char('0'))
        .arg((tenths / 10) % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

// The instrument's name for a default file name: letters and digits only.
QString FileStem(stMMDll* pDll)
{
    QString name;
    if (pDll && pDll->pMMGetInfo) {
        stMMInfo info;
        // The name is used only when the info call returns 0; otherwise the stem stays empty.
        if (pDll->pMMGetInfo(&info) == 0)
            name = info.strName;
    }
    // Non-ASCII letters are removed too, so a name written wholly in Chinese leaves nothing and
    // falls back to "Zentavia".
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    return name.isEmpty() ? QStringLiteral("Zentavia") : name;
}

QString SaveFailed(const QString& path, const QString& why)
{
    return Fill("IDLNG_KEEP_SAVE_FAILED", "%s could not be saved: %s\nNo file was written.",
                {QDir::toNativeSeparators(path), why});
}

// The spin boxes' range; QSpinBox clamps stored sizes outside it.
constexpr int kPictureMin = 16;
constexpr int kPictureMax = 8192;

} // namespace

CKeepMenu::CKeepMenu(QMainWindow* pFrame, CModuleHelper* pModules, CAControl* pHub, CProfileApp* pApp,
                     QMenu* pFileMenu, QAction* pPicture, QAction* pData, QAction* pRecord)
    : QObject(pFrame), m_pFrame(pFrame), m_pModules(pModules), m_pHub(pHub), m_pApp(pApp),
      m_pPicture(pPicture), m_pData(pData), m_pRecord(pRecord)
{
    // Ctrl+S and Ctrl+E also pass through eventFilter, which refreshes the items first.
    m_pPicture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_pData->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_pRecord->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_pRecord->setCheckable(true);
    // Disabled until the first Refresh has asked the shown instrument.
    m_pPicture->setEnabled(false);
    m_pData->setEnabled(false);
    // Opening the File menu brings both items up to date with the instrument shown at that moment.
    connect(pFileMenu, &QMenu::aboutToShow, this, [this] { Refresh(); });

    // Parented to the frame; once inserted, the status bar lays it out.
    m_pCounter = new QLabel(pFrame);
    m_pCounter->setObjectName(QStringLiteral("RecordCounter"));
    m_pCounter->setFrameShape(QFrame::Panel);
    m_pCounter->setFrameShadow(QFrame::Sunken);
    QPalette pal = m_pCounter->palette();
    pal.setColor(QPalette::WindowText, QColor(192, 0, 0));
    m_pCounter->setPalette(pal);
    // Left of the lock indicators (after the one normal widget, the idle text).
    pFrame->statusBar()->insertPermanentWidget(1, m_pCounter);
    m_pCounter->hide();
    m_pTick = new QTimer(this);
    // 100 ms matches the tenths shown by Clock.
    m_pTick->setInterval(100);
    connect(m_pTick, &QTimer::timeout, this, [this] { UpdateCounter(); });

    // A stop by itself comes from the writer thread; it is handled here.
    m_recorder.SetEventHandler([this](const stRecordEvent& e) {
        // Only stop events matter here; other kinds are dropped on the writer thread.
        if (e.kind != stRecordEvent::Stopped)
            return;
        // The event is captured by value because it is used later on the user-interface thread.
        // With this object as context, a call still queued when it is destroyed is discarded.
        QMetaObject::invokeMethod(this, [this, e] { OnRecorderStopped(e); }, Qt::QueuedConnection);
    });
    // A shortcut acts on the state of the moment: the items are brought up to
    // date before Qt looks for the shortcut's action.
    qApp->installEventFilter(this);
}

CKeepMenu::~CKeepMenu()
{
    // The frame calls Shutdown while its widgets stand; this is the last resort.
    m_recorder.Stop();
}

bool CKeepMenu::eventFilter(QObject* watched, QEvent* event)
{
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+S refreshes nothing. Ctrl+R needs no
    // refresh because recording is never disabled here.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier &&
            (key->key() == Qt::Key_S || key->key() == Qt::Key_E))
            Refresh();
    }
    // The filter only refreshes; it never consumes the event.
    return QObject::eventFilter(watched, event);
}

stMMDll* CKeepMenu::Shown() const
{
    // The first module that has a button and is selected; nullptr when no instrument is shown.
    for (stMMDll* pDll : m_pModules->Modules())
        if (pDll->pButton && pDll->nSelected)
            return pDll;
    return nullptr;
}

void CKeepMenu::Refresh()
{
    // Stays 0 when there is no instrument, no export entry point, or the query fails, so both
    // items end up disabled.
    std::uint32_t caps = 0;
    stMMDll* pDll = Shown();
    if (pDll && pDll->pMMExport) {
        stMMExport query;
        query.dwCommand = ZV_EXPORT_QUERY;
        if (pDll->pMMExport(&query) == 0)
            caps = query.dwCaps;
    }
    m_pPicture->setEnabled(caps & ZV_EXPORT_CAN_PICTURE);
    m_pData->setEnabled(caps & ZV_EXPORT_CAN_DATA);
}

QString CKeepMenu::Folder(const char* key, int standardLocation) const
{
    const QString stored = m_pApp->GetProfileString(kHostSection, QString::fromLatin1(key), QString());
    // A stored folder is used only while it still exists as a directory. Otherwise the standard
    // location is used, and the home folder when that is missing too.
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    const QString standard = QStandardPaths::writableLocation(
        static_cast<QStandardPaths::StandardLocation>(standardLocation));
    return !standard.isEmpty() && QFileInfo(standard).isDir() ? standard : QDir::homePath();
}

void CKeepMenu::RememberFolder(const char* key, const QString& file)
{
    // The folder of the chosen file is stored, not the file itself.
    m_pApp->WriteProfileString(kHostSection, QString::fromLatin1(key), QFileInfo(file).absolutePath());
}

QString CKeepMenu::AskFile(QFileDialog& dialog, const char* folderKey)
{
    dialog.setObjectName(QStringLiteral("KeepFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog: the same on every desktop, with room for the size choice.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The hook runs after all settings and the size row are in place, so it sees the finished
    // dialog.
    if (m_dialogHook)
        m_dialogHook(dialog);
    // Cancel, or an accepted dialog with no file, gives an empty path, which each caller treats as
    // "do nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString path = dialog.selectedFiles().constFirst();
    // Only a name with no suffix gets one: "scan" becomes "scan.png", while "scan.v2" keeps its
    // own suffix.
    if (QFileInfo(path).suffix().isEmpty() && !dialog.defaultSuffix().isEmpty())
        path += QLatin1Char('.') + dialog.defaultSuffix();
    // The folder is remembered only when a file was accepted.
    RememberFolder(folderKey, path);
    return path;
}

void CKeepMenu::Tell(const QString& text)
{
    // Stored before the box is shown, so the text can be read even while the box is still open.
    m_lastMessage = text;
    std::fprintf(stderr, "Corvanta: %s\n", text.toLocal8Bit().constData());
    // Not modal: capture and the instruments go on while it is read.
    auto* box = new QMessageBox(QMessageBox::Warning, LookupText(QStringLiteral("IDLNG_PRODUCT_NAME")),
                                text, QMessageBox::Ok, m_pFrame);
    box->setObjectName(QStringLiteral("KeepMessage"));
    // The box deletes itself when closed; no pointer to it is kept.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void CKeepMenu::SavePicture()
{
    // Refreshing here makes a trigger that did not go through the menu act on the current
    // capabilities too.
    Refresh();
    stMMDll* pDll = Shown();
    if (!m_pPicture->isEnabled() || !pDll)
        return;
    const QSize screen = pDll->pPage ? pDll->pPage->size() : QSize();

    QFileDialog dialog(m_pFrame, Text("IDLNG_KEEP_PICTURE_TITLE"),
                       Folder(kPictureFolder, QStandardPaths::PicturesLocation));
    dialog.setNameFilters({QStringLiteral("PNG (*.png)")});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // The proposed name is the instrument stem, a dash, the time stamp and ".png".
    dialog.selectFile(FileStem(pDll) + QLatin1Char('-') + Stamp() + QStringLiteral(".png"));
    // The size choice, a row below the dialog's own.
    auto* row = new QWidget(&dialog);
    row->setObjectName(QStringLiteral("PictureSize"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* asShown = new QRadioButton(Fill("IDLNG_KEEP_SIZE_SCREEN", "As on screen (%s × %s)",
                                                      {QString::number(screen.width()), QString::number(screen.height())}), row);
    asShown->setObjectName(QStringLiteral("SizeAsShown"));
    auto* chosen = new QRadioButton(Text("IDLNG_KEEP_SIZE_CHOSEN"), row);
    chosen->setObjectName(QStringLiteral("SizeChosen"));
    auto* width = new QSpinBox(row);
    auto* height = new QSpinBox(row);
    width->setObjectName(QStringLiteral("PictureWidth"));
    height->setObjectName(QStringLiteral("PictureHeight"));
    for (QSpinBox* box : {width, height})
        box->setRange(kPictureMin, kPictureMax);
    // 1600 × 1000 applies until a size has been stored.
    width->setValue(m_pApp->GetProfileInt(kHostSection, QStringLiteral("PictureWidth"), 1600));
    height->setValue(m_pApp->GetProfileInt(kHostSection, QStringLiteral("PictureHeight"), 1000));
    const bool useChosen = m_pApp->GetProfileInt(kHostSection, QStringLiteral("PictureSized"), 0) != 0;
    (useChosen ? chosen : asShown)->setChecked(true);
    width->setEnabled(useChosen);
    height->setEnabled(useChosen);
    // Switching to a chosen size enables both spin boxes; switching back disables them.
    connect(chosen, &QRadioButton::toggled, width, &QWidget::setEnabled);
    connect(chosen, &QRadioButton::toggled, height, &QWidget::setEnabled);
    layout->addWidget(new QLabel(Text("IDLNG_KEEP_PICTURE_SIZE"), row));
    layout->addWidget(asShown);
    layout->addWidget(chosen);
    layout->addWidget(width);
    layout->addWidget(new QLabel(QStringLiteral("×"), row));
    layout->addWidget(height);
    layout->addStretch(1);
    // The row is added only when the dialog's layout is a grid, as a new row below the last one
    // that spans every column.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(row, grid->rowCount(), 0, 1, grid->columnCount());

    const QString path = AskFile(dialog, kPictureFolder);
    if (path.isEmpty())
        return;
    // The choices are stored right after acceptance, so they are kept even if the picture then
    // fails.
    m_pApp->WriteProfileInt(kHostSection, QStringLiteral("PictureSized"), chosen->isChecked() ? 1 : 0);
    m_pApp->WriteProfileInt(kHostSection, QStringLiteral("PictureWidth"), width->value());
    m_pApp->WriteProfileInt(kHostSection, QStringLiteral("PictureHeight"), height->value());

    stMMExport request;
    request.dwCommand = ZV_EXPORT_PICTURE;
    // With "as on screen" the request's size is left unset.
    if (chosen->isChecked())
        request.size = QSize(width->value(), height->value());
    // A non-zero return and an empty image both count as failure; the plug-in's strError gives the
    // reason.
    if (pDll->pMMExport(&request) != 0 || request.image.isNull()) {
        Tell(Fill("IDLNG_KEEP_PICTURE_FAILED", "The picture could not be made: %s", {request.strError}));
        return;
    }
    // Written beside the target and renamed at the end: a failure leaves no part file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        Tell(SaveFailed(path, file.errorString()));
        return;
    }
    if (!request.image.save(&file, "PNG")) {
        // The file's own error is preferred; a write that reported none falls back to the generic
        // PNG text.
        const QString why = file.error() != QFileDevice::NoError ? file.errorString()
                                                                  : Text("IDLNG_KEEP_PNG_FAILED");
        // After cancelWriting, commit discards the temporary file and leaves any existing target
        // untouched.
        file.cancelWriting();
        file.commit();
        Tell(SaveFailed(path, why));
        return;
    }
    // The rename onto the target can still fail here.
    if (!file.commit()) {
        Tell(SaveFailed(path, file.errorString()));
        return;
    }
    // Shown for 5 seconds, then the idle text returns.
    m_pFrame->statusBar()->showMessage(Fill("IDLNG_KEEP_SAVED", "Saved %s", {QDir::toNativeSeparators(path)}), 5000);
}

void CKeepMenu::ExportData()
{
    Refresh();
    stMMDll* pDll = Shown();
    if (!m_pData->isEnabled() || !pDll)
        return;
    stMMExport query;
    query.dwCommand = ZV_EXPORT_QUERY;
    // The result is not checked; if the query fails the filter list stays empty and CSV is used.
    pDll->pMMExport(&query);
    QStringList filters = query.dataFilters;
    if (filters.isEmpty())
        filters << QStringLiteral("CSV (*.csv)");

    QFileDialog dialog(m_pFrame, Text("IDLNG_KEEP_DATA_TITLE"),
                       Folder(kDataFolder, QStandardPaths::DocumentsLocation));
    dialog.setNameFilters(filters);
    // The first filter's suffix applies until the user picks another type.
    dialog.setDefaultSuffix(SuffixOf(filters.constFirst()));
    // The chosen type's ending is added to a name that has none.
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog](const QString& filter) { dialog.setDefaultSuffix(SuffixOf(filter)); });
    // The name is offered without a suffix, so AskFile adds the one for the type selected.
    dialog.selectFile(FileStem(pDll) + QLatin1Char('-') + Stamp());
    const QString path = AskFile(dialog, kDataFolder);
    if (path.isEmpty())
        return;

    stMMExport request;
    request.dwCommand = ZV_EXPORT_DATA;
    // The plug-in writes the file itself; the host only passes the chosen path.
    request.strPath = path;
    if (pDll->pMMExport(&request) != 0) {
        // A message that names the file already says it all.
        const QString shown = QDir::toNativeSeparators(path);
        // Both the native and the Qt form of the path are checked, since a plug-in may use either.
        if (request.strError.contains(shown) || request.strError.contains(path))
            Tell(request.strError);
        else
            Tell(Fill("IDLNG_KEEP_EXPORT_FAILED", "The data could not be written to %s: %s", {shown, request.strError}));
        return;
    }
    m_pFrame->statusBar()->showMessage(Fill("IDLNG_KEEP_SAVED", "Saved %s", {QDir::toNativeSeparators(path)}), 5000);
}

void CKeepMenu::ToggleRecording()
{
    if (m_recorder.IsActive()) {
        // What was written is known once the writer has finished.
        m_recorder.Stop();
        const double seconds = m_recorder.SecondsWritten();
        const bool wrote = m_recorder.FramesWritten() > 0;
        EndRecordingUi();
        // A stop by itself in the meantime is told by its own message.
        if (wrote)
            m_pFrame->statusBar()->showMessage(
                Fill("IDLNG_KEEP_RECORDED", "Recorded %s to %s", {Clock(seconds), QDir::toNativeSeparators(m_recordPath)}), 8000);
        else
            Tell(Text("IDLNG_KEEP_NOTHING_RECORDED"));
        return;
    }
    // Triggering the checkable action has already checked it; it is checked again only after Start
    // succeeds, so a cancelled dialog or an open failure leaves it unchecked.
    m_pRecord->setChecked(false);
    QFileDialog dialog(m_pFrame, Text("IDLNG_KEEP_RECORD_TITLE"),
                       Folder(kRecordFolder, QStandardPaths::MusicLocation));
    dialog.setNameFilters({QStringLiteral("WAV (*.wav)")});
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    dialog.selectFile(QStringLiteral("Recording-") + Stamp() + QStringLiteral(".wav"));
    const QString path = AskFile(dialog, kRecordFolder);
    if (path.isEmpty())
        return;
    std::string error;
    // The path goes to the recorder in the file system's 8-bit encoding, and its error text comes
    // back in the local encoding.
    if (!m_recorder.Start(m_pHub, QFile::encodeName(path).toStdString(), error)) {
        Tell(Fill("IDLNG_KEEP_RECORD_OPEN_FAILED", "%s cannot be written: %s\nChoose another folder. Capture goes on.",
                  {QDir::toNativeSeparators(path), QString::fromLocal8Bit(error.c_str())}));
        return;
    }
    // Kept for the messages told when the recording ends.
    m_recordPath = path;
    m_pRecord->setChecked(true);
    // The counter text is set before the label appears, so it never shows an older recording's
    // time.
    UpdateCounter();
    m_pCounter->show();
    m_pTick->start();
}

void CKeepMenu::OnRecorderStopped(const stRecordEvent& e)
{
    // If the user has not stopped the recording since, it is finished here and the items are
    // reset. Otherwise ToggleRecording already did both, and only the message below follows.
    if (m_recorder.IsActive()) {
        m_recorder.Stop();
        EndRecordingUi();
    }
    // The path of the recording most recently started.
    const QString file = QDir::toNativeSeparators(m_recordPath);
    const QString detail = QString::fromLocal8Bit(e.message.c_str());
    switch (e.reason) {
    case ERecordStop::WriteFailed:
        Tell(Fill("IDLNG_KEEP_RECORD_WRITE_FAILED", "Recording to %s stopped: the disk refused a write (%s).\n"
                  "The file keeps what was recorded until then. Capture goes on.", {file, detail}));
        break;
    case ERecordStop::Overflow:
        Tell(Fill("IDLNG_KEEP_RECORD_OVERFLOW", "Recording to %s stopped: the disk could not keep up with the capture.\n"
                  "The file keeps what was recorded until then. Capture goes on.", {file}));
        break;
    case ERecordStop::FormatChanged: {
        // The inner fill describes the new format, and that description fills the outer message's
        // second %s.
        const QString change = Fill("IDLNG_KEEP_FORMAT_CHANGED",
                                    "the capture format changed to %s Hz, %s bits, %s channel(s)",
                                    {QString::number(e.format.nSamplesPerSec),
                                     QString::number(e.format.wBitsPerSample),
                                     QString::number(e.format.nChannels)});
        Tell(Fill("IDLNG_KEEP_RECORD_FORMAT", "Recording to %s stopped: %s.\n"
                  "The file keeps everything before the change; record again for the new format.", {file, change}));
        break;
    }
    // No reason gives no message.
    case ERecordStop::None:
        break;
    }
}

void CKeepMenu::EndRecordingUi()
{
    m_pTick->stop();
    m_pCounter->hide();
    // Leaves the item unchecked, so the next trigger starts a new recording.
    m_pRecord->setChecked(false);
}

void CKeepMenu::UpdateCounter()
{
    // Reads the recorder's own count, so the label shows time actually written rather than time
    // elapsed.
    m_pCounter->setText(Fill("IDLNG_KEEP_REC", "REC %s", {Clock(m_recorder.SecondsWritten())}));
}

void CKeepMenu::Relabel()
{
    // The label is refilled in the current language even while it is hidden.
    UpdateCounter();
}

void CKeepMenu::Shutdown()
{
    // Does nothing when no recording runs, so the frame may call it at any time.
    if (!m_recorder.IsActive())
        return;
    m_recorder.Stop();
    EndRecordingUi();
}
