/*
 * Gives each deliverable a profile owner. CSettingsProfile keeps values in a QSettings under the
 * organisation constant and an application name. The free functions keep a lazily made own store
 * until SetProfileOwner substitutes another owner. Doubles go through the owner's string calls as
 * fixed six-decimal text and come back as the text's leading number.
 */
#include "ProfileApp.h"

#include <QSettings>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>

CSettingsProfile::CSettingsProfile(const QString& applicationName)
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromLatin1(ZV_ORGANISATION),
                                             applicationName))
{
}

CSettingsProfile::~CSettingsProfile() = default;

QString CSettingsProfile::KeyPath(const QString& section, const QString& key) const
{
    // A non-empty section becomes a QSettings group through "section/key"; an empty one leaves the
    // key at the top level.
    return section.isEmpty() ? key : section + QLatin1Char('/') + key;
}

int CSettingsProfile::GetProfileInt(const QString& section, const QString& key, int nDefault)
{
    const QVariant v = m_settings->value(KeyPath(section, key));
    if (!v.isValid())
        return nDefault;
    // Like the profile reader: leading digits count, anything else reads as 0.
    const QByteArray text = v.toString().trimmed().toLatin1();
    // strtol stops at the first non-digit, so "12px" reads as 12 and "px" as 0; the clamp keeps a
    // wider long within int's range.
    const long n = std::strtol(text.constData(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
}

bool CSettingsProfile::WriteProfileInt(const QString& section, const QString& key, int nValue)
{
    m_settings->setValue(KeyPath(section, key), nValue);
    // Syncing after each write stores the value at once, and the status then turns a write failure
    // into false.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString CSettingsProfile::GetProfileString(const QString& section, const QString& key,
                                           const QString& strDefault)
{
    const QVariant v = m_settings->value(KeyPath(section, key));
    return v.isValid() ? v.toString() : strDefault;
}

bool CSettingsProfile::WriteProfileString(const QString& section, const QString& key,
                                          const QString& strValue)
{
    m_settings->setValue(KeyPath(section, key), strValue);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

void CSettingsProfile::RemoveKey(const QString& section, const QString& key)
{
    m_settings->remove(KeyPath(section, key));
    m_settings->sync();
}

QString CSettingsProfile::FileName() const
{
    return m_settings->fileName();
}

namespace {
QString& OwnName()
{
    static QString name = QString::fromLatin1(ZV_APPLICATION);
    return name;
}
CProfileApp*& Owner()
{
    static CProfileApp* owner = nullptr;
    return owner;
}
std::unique_ptr<CSettingsProfile>& OwnStore()
{
    static std::unique_ptr<CSettingsProfile> store;
    return store;
}
} // namespace

void SetOwnProfileName(const QString& applicationName)
{
    OwnName() = applicationName;
}

CProfileApp* ProfileOwner()
{
    // The own store is made on the first call with the name set at that moment, so a later
    // SetOwnProfileName does not rename it. It stays alive after SetProfileOwner takes over.
    if (!Owner()) {
        if (!OwnStore())
            OwnStore() = std::make_unique<CSettingsProfile>(OwnName());
        Owner() = OwnStore().get();
    }
    return Owner();
}

void SetProfileOwner(CProfileApp* pOwner)
{
    if (pOwner)
        Owner() = pOwner;
}

namespace {
// "%f" text, independent of the process locale.
QString FixedText(double d)
{
    char text[400];
    // to_chars ignores the process locale, so the decimal point is '.', and 400 characters hold
    // the longest fixed form of a finite double.
    const auto res = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, 6);
    return QString::fromLatin1(text, static_cast<int>(res.ptr - text));
}
// The leading number of the text as atof reads it; no number gives 0.0.
double LeadingDouble(const QString& value)
{
    const QByteArray bytes = value.toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    // from_chars rejects a leading '+', so it is skipped here. Reading stops where the number
    // ends: "2.5kHz" gives 2.5.
    if (p < end && *p == '+')
        ++p;
    double d = 0.0;
    const auto res = std::from_chars(p, end, d);
    return res.ec == std::errc() ? d : 0.0;
}
} // namespace

double ReadProfileDouble(const QString& section, const QString& key, double dDefault)
{
    // The default goes through the same text, so a missing key returns it rounded to six decimals:
    // 0.1234567 comes back as 0.123457.
    return LeadingDouble(ProfileOwner()->GetProfileString(section, key, FixedText(dDefault)));
}

bool WriteProfileDouble(const QString& section, const QString& key, double dValue)
{
    return ProfileOwner()->WriteProfileString(section, key, FixedText(dValue));
}
