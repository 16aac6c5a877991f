// Developer tool, not a test: renders the host's windows in each language to PNG
// files (offscreen), so that they can be looked at for untranslated, clipped or
// overlapping texts. Usage: host_screenshots OUTPUT_FOLDER
#include "CorvantaApp.h"
#include "HostText.h"
#include "HubAccess.h"
#include "MainFrame.h"
#include "ModuleHelper.h"
#include "OptionDlg.h"
#include "TextTable.h"

#include <QApplication>
#include <QColorDialog>
#include <QMessageBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <filesystem>

namespace fs = std::filesystem;

void ShowAboutBox(QWidget* owner);

namespace {
void GrabModalThenClose(const QString& file)
{
    QTimer::singleShot(300, [file] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            w->grab().save(file);
            w->close();
        }
    });
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path out = argv[1];
    fs::create_directories(out);
    // The texts of the output folder, beside this program too for the plug-ins.
    const fs::path here = fs::path(ExecutableFilePath().toStdString()).parent_path();
    fs::copy_file(fs::path(ZV_OUT_DIR) / "mmlng.dat", here / "mmlng.dat",
                  fs::copy_options::overwrite_existing);
    for (const auto& e : fs::directory_iterator(ZV_OUT_DIR))
        if (e.path().extension() == ".html")
            fs::copy_file(e.path(), here / e.path().filename(), fs::copy_options::overwrite_existing);

    CSettingsProfile store(QStringLiteral("Halvercorn Zentavia Screenshots"));
    SetProfileOwner(&store);
    auto modules = std::make_unique<CDllHelper>(std::string(ZV_OUT_DIR) + "/");
    auto frame = std::make_unique<CMainFrame>(modules.get(), TheHub(), &store);
    frame->InitialUpdate();
    frame->resize(960, 640);
    frame->show();
    frame->SelectInstrument(nullptr);
    for (int id : {1, 2, 4}) {
        const stLanguage lang = LanguageById(id);
        frame->SwitchLanguage(lang);
        QApplication::processEvents();
        const QString base = QString::fromStdString((out / "").string()) + lang.strCode;
        frame->grab().save(base + "-main.png");
        int i = 0;
        for (QAction* a : frame->menuBar()->actions()) {
            QMenu* menu = a->menu();
            menu->popup(QPoint(0, 0));
            QApplication::processEvents();
            menu->grab().save(base + QStringLiteral("-menu%1.png").arg(i++));
            menu->hide();
        }
        GrabModalThenClose(base + "-options.png");
        COptionDlg(frame.get(), TheHub()).exec();
        GrabModalThenClose(base + "-about.png");
        ShowAboutBox(frame.get());
        // The start-up's device question, as the start-up asks it.
        GrabModalThenClose(base + "-device.png");
        HostMessage(frame.get(), QStringLiteral("IDLNG_NO_AUDIO_DEVICE"), QMessageBox::Question,
                    QMessageBox::Yes | QMessageBox::No, QString::fromLatin1(ZV_APPLICATION));
        // The options dialog's Reset question (answered No by closing it).
        {
            COptionDlg options(frame.get(), TheHub());
            GrabModalThenClose(base + "-reset.png");
            options.OnReset();
        }
        // Qt's colour dialog, as the colour buttons' custom box opens it.
        GrabModalThenClose(base + "-colour.png");
        QColorDialog::getColor(Qt::red, frame.get());
    }
    frame.reset();
    modules.reset();
    return 0;
}
