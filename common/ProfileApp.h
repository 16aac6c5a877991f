// Settings profile access, one owner per deliverable.
//
// CProfileApp is the application-object interface: profile integers and strings
// by section and key. The host's object is handed to every plug-in by the system
// command; until then a deliverable uses its own store. An empty section means a
// top-level value. All calls run on the user-interface thread.
#pragma once
#include <QString>
#include <memory>

class QSettings;

class CProfileApp {
public:
    virtual ~CProfileApp() = default;
    virtual int GetProfileInt(const QString& section, const QString& key, int nDefault) = 0;
    virtual bool WriteProfileInt(const QString& section, const QString& key, int nValue) = 0;
    virtual QString GetProfileString(const QString& section, const QString& key,
                                     const QString& strDefault) = 0;
    virtual bool WriteProfileString(const QString& section, const QString& key,
                                    const QString& strValue) = 0;
};

// The store of organisation "Halvercorn" and the given application name: an INI
// file under the user's configuration folder. Values are written at once.
class CSettingsProfile : public CProfileApp {
public:
    explicit CSettingsProfile(const QString& applicationName);
    ~CSettingsProfile() override;
    int GetProfileInt(const QString& section, const QString& key, int nDefault) override;
    bool WriteProfileInt(const QString& section, const QString& key, int nValue) override;
    QString GetProfileString(const QString& section, const QString& key,
                             const QString& strDefault) override;
    bool WriteProfileString(const QString& section, const QString& key,
                            const QString& strValue) override;
    // Deletes a top-level or sectioned key.
    void RemoveKey(const QString& section, const QString& key);
    QString FileName() const;

private:
    QString KeyPath(const QString& section, const QString& key) const;
    std::unique_ptr<QSettings> m_settings;
};

constexpr const char* ZV_ORGANISATION = "Halvercorn";
constexpr const char* ZV_APPLICATION = "Halvercorn Zentavia";

// Names this deliverable's own store (its application name) for use before the
// host names its owner. Call before the first ProfileOwner(); the default is
// ZV_APPLICATION.
void SetOwnProfileName(const QString& applicationName);
// The owner; the deliverable's own store until SetProfileOwner names another.
CProfileApp* ProfileOwner();
// A null owner is ignored.
void SetProfileOwner(CProfileApp* pOwner);

// Doubles are stored as "%f" text; text that is not a number reads as 0.0.
double ReadProfileDouble(const QString& section, const QString& key, double dDefault);
bool WriteProfileDouble(const QString& section, const QString& key, double dValue);
