// Developer tool (not run by ctest): renders the capturer's strip in the three
// languages in its states Stopped, Running and Generator, and the message of a
// failed start, to PNG files in the folder given as the first argument.
#include "TamselTopCtl.h"
#include "TestDevice.h"
#include "TextTable.h"
#include "ProfileApp.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTest>
#include <QThread>

using namespace captest;

namespace {

void Settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const std::string dir = MakeTempDir();
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    CSettingsProfile store(QStringLiteral("zv-panel-screenshots"));
    SetProfileOwner(&store);
    SetLanguageFilePath(QStringLiteral(ZV_OUT_DIR "/mmlng.dat"));
    CFifoPacer pacer(dir + "/fifo", 44100, 16, 2);
    for (const char* lang : {"Eng", "Chs", "Cht"}) {
        SetLanguageSection(QStringLiteral("AudioCapturer_") + QString::fromLatin1(lang));
        DefineFileDevice(dir, dir + "/fifo", 44100, 16, 2);
        CTamselTopCtl panel;
        CDataControl hub;
        panel.Capture().AttachTo(&hub);
        panel.Retext();
        panel.show();
        Settle();
        auto shot = [&](const char* state) {
            Settle();
            panel.grab().save(folder + QStringLiteral("/capture-strip-%1-%2.png")
                                           .arg(QString::fromLatin1(lang), QString::fromLatin1(state)));
        };
        shot("stopped");
        QWidget* button = panel.findChild<QWidget*>(QStringLiteral("1000"));
        QTest::mouseClick(button, Qt::LeftButton);
        shot("running");
        auto* channels = panel.findChild<QComboBox*>(QStringLiteral("3004"));
        channels->setCurrentIndex(0);
        emit channels->activated(0);   // the user's choice of "Generator"
        shot("generator");
        channels->setCurrentIndex(2);
        emit channels->activated(2);
        QTest::mouseClick(button, Qt::LeftButton);   // capture resumed: stop it
        DefineNoDevice(dir);
        QTest::mouseClick(button, Qt::LeftButton);
        shot("failed");
        if (QMessageBox* box = panel.MessageBox()) {
            Settle();
            box->grab().save(folder + QStringLiteral("/capture-message-%1.png").arg(QString::fromLatin1(lang)));
            box->close();
        }
        panel.Capture().AttachTo(nullptr);
    }
    return 0;
}
