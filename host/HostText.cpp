/*
 * Turns language identifiers and the system locale into language records, looks up the product
 * name with a fallback, shows message boxes that also write their text to standard error, and
 * swaps Qt's own base translation to match a language code. InstallQtTranslations keeps the one
 * translator it installed in a static tracker, so each call first drops the previous one.
 */
#include "HostText.h"

#include "ProfileApp.h"
#include "TextTable.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <cstdio>

stLanguage LanguageById(int id)
{
    // The struct's defaults make this the English record, so any identifier other than 2 or 4
    // gives English: LanguageById(3) returns byLanguage 1 with "Eng".
    stLanguage lang;
    switch (id) {
    case 2:
        lang.byLanguage = 2;
        lang.strCode = QStringLiteral("Chs");
        break;
    case 4:
        lang.byLanguage = 4;
        lang.strCode = QStringLiteral("Cht");
        break;
    default:
        break;
    }
    return lang;
}

stLanguage SystemDefaultLanguage()
{
    const QLocale locale = QLocale::system();
    // Chinese in any other territory, and every other language, falls through to English.
    if (locale.language() == QLocale::Chinese) {
        if (locale.territory() == QLocale::Taiwan)
            return LanguageById(4);
        if (locale.territory() == QLocale::China)
            return LanguageById(2);
    }
    return LanguageById(1);
}

QString ProductName()
{
    const QString key = QStringLiteral("IDLNG_PRODUCT_NAME");
    const QString name = LookupText(key);
    // A lookup that hands back the key unchanged counts as missing, and the build's application
    // name is used instead.
    return name == key ? QString::fromLatin1(ZV_APPLICATION) : name;
}

QMessageBox::StandardButton HostMessage(QWidget* owner, const QString& textKey,
                                        QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        const QString& caption)
{
    const QString text = LookupText(textKey);
    // The text is written before exec, which blocks until the user answers.
    std::fprintf(stderr, "Corvanta: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
    QMessageBox box(icon, caption.isEmpty() ? ProductName() : caption, text, buttons, owner);
    // The text key becomes the box's object name, so a box can be found by its key among the
    // widgets.
    box.setObjectName(textKey);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void InstallQtTranslations(const QString& strCode)
{
    // QPointer turns null if the translator is deleted elsewhere, for example together with the
    // application that parents it, so it is never removed twice.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    QString locale;
    if (strCode == QLatin1String("Chs"))
        locale = QStringLiteral("zh_CN");
    else if (strCode == QLatin1String("Cht"))
        locale = QStringLiteral("zh_TW");
    // "Eng", an unknown code or no application object returns here after the earlier translator is
    // already gone, so switching back to English drops the Chinese texts.
    if (locale.isEmpty() || !QCoreApplication::instance())
        return;
    // Parented to the application object, so it is deleted with it when it is never replaced.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_") + locale,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
}
