#include "ReadoutFormats.h"

#include "TextTable.h"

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
        return QString::asprintf(f.constData(), a);
    case 2:
        return QString::asprintf(f.constData(), a, b);
    default:
        return QString::asprintf(f.constData(), a, b, c);
    }
}
