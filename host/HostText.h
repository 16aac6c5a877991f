// Texts and message boxes of the host.
#pragma once
#include <QMessageBox>
#include <QString>

class QWidget;

// The language record used inside the host: class 2, the identifier (1 English,
// 2 Simplified Chinese, 4 Traditional Chinese) and the code.
struct stLanguage {
    std::uint8_t byClass = 2;
    std::uint8_t byLanguage = 1;
    QString strCode = QStringLiteral("Eng");
};
stLanguage LanguageById(int id);
// The user's default language: 1028 (Chinese, Taiwan) gives Traditional, 2052
// (Chinese, China) Simplified, anything else English.
stLanguage SystemDefaultLanguage();

// "IDLNG_PRODUCT_NAME" in the current language, "Halvercorn Zentavia" without one.
QString ProductName();

// A message box with a language-table text and the product name as caption. The
// text also goes to standard error, so an unattended run leaves a trace of it.
QMessageBox::StandardButton HostMessage(QWidget* owner, const QString& textKey,
                                        QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        const QString& caption = QString());

// Qt's own texts (standard buttons of message boxes, the colour dialog) in the
// language with this code ("Eng", "Chs" or "Cht"), from Qt's translation files
// as the system installs them; English needs none. A missing file leaves Qt's
// English texts. Replaces the translation of an earlier call.
void InstallQtTranslations(const QString& strCode);
