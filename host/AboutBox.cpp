// The about box: program icon, version, rights and licence.
#include "EnglishFormats.h"
#include "HostText.h"
#include "TextTable.h"

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>
#include <cstdio>

// Declared here because ShowAboutBox uses it before its definition below.
QPixmap ProgramIcon(int size);

#ifndef ZV_VERSION_TEXT
// Used when the build defines no version text.
#define ZV_VERSION_TEXT "0.0.0.0"
#endif

// The four parts of the program version, as "%u.%u.%u.%u".
QString ProgramVersion()
{
    unsigned v[4] = {0, 0, 0, 0};
    // All four numbers must be read, otherwise the version shows as zeros; text after the fourth
    // is ignored.
    if (std::sscanf(ZV_VERSION_TEXT, "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) != 4)
        return QStringLiteral("0.0.0.0");
    return QString::asprintf("%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
}

void ShowAboutBox(QWidget* owner)
{
    QDialog dlg(owner);
    dlg.setObjectName(QStringLiteral("CAboutDlg"));
    dlg.setWindowTitle(LookupText(QStringLiteral("About Zentavia")));
    const QFontMetrics fm(dlg.font());
    // Dialog units: x = average character width / 4, y = character height / 8.
    const double dx = fm.averageCharWidth() / 4.0, dy = fm.height() / 8.0;
    auto place = [&](QWidget* w, int x, int y, int cx, int cy) {
        // Converts dialog units to pixels: with an average character width of 8, dx is 2, so x 40
        // becomes 80 pixels.
        w->setGeometry(int(x * dx), int(y * dy), int(cx * dx), int(cy * dy));
    };
    auto* icon = new QLabel(&dlg);
    icon->setPixmap(ProgramIcon(32));
    place(icon, 11, 17, 20, 20);
    const QString format = LookupFormat(QStringLiteral("IDLNG_ABOUT_VERSION"),
                                        QString::fromLatin1(kFormatAboutVersion));
    // The looked-up format gets the version as a UTF-8 C string; kFormatAboutVersion is used if no
    // translated format is found.
    auto* version = new QLabel(QString::asprintf(format.toUtf8().constData(),
                                                 ProgramVersion().toUtf8().constData()), &dlg);
    version->setObjectName(QStringLiteral("1030"));
    version->setWordWrap(true);   // wider fonts than the layout's own take two lines
    place(version, 40, 8, 135, 20);
    auto* rights = new QLabel(LookupText(QStringLiteral("IDLNG_ABOUT_RIGHT")), &dlg);
    rights->setObjectName(QStringLiteral("1032"));
    rights->setWordWrap(true);
    place(rights, 40, 30, 188, 12);
    auto* licence = new QLabel(LookupText(QStringLiteral("IDLNG_ABOUT_LICENCE")), &dlg);
    licence->setObjectName(QStringLiteral("CAboutLicence"));
    licence->setWordWrap(true);
    licence->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(licence, 40, 44, 188, 62);
    auto* ok = new QPushButton(LookupText(QStringLiteral("OK")), &dlg);
    ok->setDefault(true);
    place(ok, 178, 7, 50, 14);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    // A fixed size of 235 by 112 dialog units, so it scales with the font like the labels placed
    // inside it.
    dlg.setFixedSize(int(235 * dx), int(112 * dy));
    // Modal; the labels and the button are children of the dialog and go with it when it leaves
    // scope.
    dlg.exec();
}

// The program icon, drawn for this project: a trace over a dial face.
QPixmap ProgramIcon(int size)
{
    QPixmap pix(size, size);
    // Filled transparent so the rounded corners let the background through.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(24, 52, 92));
    // Pen widths scale with size, so the same drawing serves every icon size.
    p.setPen(QPen(QColor(140, 180, 230), size / 16.0));
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    QPainterPath wave;
    // 33 points from x 4 to size - 4; the angle runs from 0 to 4π, two full sine periods of
    // amplitude size / 4.
    for (int i = 0; i <= 32; ++i) {
        const double x = 4 + (size - 8) * i / 32.0;
        const double y = size / 2.0 - (size / 4.0) * std::sin(i * 3.14159265 / 8.0);
        i == 0 ? wave.moveTo(x, y) : wave.lineTo(x, y);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(120, 255, 140), size / 14.0));
    p.drawPath(wave);
    return pix;
}
