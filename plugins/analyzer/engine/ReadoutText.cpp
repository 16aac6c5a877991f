#include "ReadoutFormats.h"

#include "SpectrumPara.h"
#include "TextTable.h"

#include <algorithm>
#include <cmath>

QString FormatReadout(int type, double a, double b, double c)
{
    const char* key = ReadoutKey(type);
    if (!key)
        return QString();
    const QString format = LookupFormat(QString::fromLatin1(key),
                                        QString::fromLatin1(ReadoutEnglishFormat(type)));
    // The format has been checked to take exactly the type's doubles.
    const QByteArray f = format.toUtf8();
    switch (ReadoutArgumentCount(type)) {
    case 1:
        if (type == ZV_STYPE_AMS && b > 0.0 && std::isfinite(b)) {
            // The peak frequency to the precision it has: a tenth of the bin
            // width b (none below 10 Hz bins, up to 6 decimals).
            const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(b / 10.0) - 1e-9)), 0, 6);
            QByteArray g = f;
            const int at = g.indexOf("%.2f");
            if (at >= 0) {
                g.replace(at, 4, QByteArray("%.") + QByteArray::number(decimals) + "f");
                return QString::asprintf(g.constData(), a);
            }
        }
        return QString::asprintf(f.constData(), a);
    case 2:
        return QString::asprintf(f.constData(), a, b);
    default:
        return QString::asprintf(f.constData(), a, b, c);
    }
}
