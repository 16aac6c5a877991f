// A real settings file in a temporary configuration folder, for tests of a
// settings record: the folder is made before the first store, a store named
// for the test program lands in it, and a fresh owner reads the file anew.
// Install it with testing::AddGlobalTestEnvironment(new zvtest::SettingsFolder("Name")).
#pragma once
#include "ProfileApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace zvtest {

class SettingsFolder : public testing::Environment {
public:
    explicit SettingsFolder(QString name) { Name() = std::move(name); }
    void SetUp() override
    {
        Folder() = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Folder()->isValid());
        // Before the first store is made, so the store lands in the folder.
        setenv("XDG_CONFIG_HOME", Folder()->path().toLocal8Bit().constData(), 1);
        SetOwnProfileName(Name());
    }
    void TearDown() override { Folder().reset(); }

    static QString StorePath() { return Folder()->path() + QStringLiteral("/Halvercorn/") + Name() + QStringLiteral(".conf"); }

    // The file's text; empty when there is none.
    static QString StoreText()
    {
        QFile f(StorePath());
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

    static void WriteStore(const char* text)
    {
        QDir().mkpath(Folder()->path() + QStringLiteral("/Halvercorn"));
        QFile f(StorePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // A fresh owner reads the file as it is now.
    static void FreshOwner()
    {
        static std::unique_ptr<CSettingsProfile> owner;
        owner = std::make_unique<CSettingsProfile>(Name());
        SetProfileOwner(owner.get());
    }

private:
    static std::unique_ptr<QTemporaryDir>& Folder()
    {
        static std::unique_ptr<QTemporaryDir> folder;
        return folder;
    }
    static QString& Name()
    {
        static QString name;
        return name;
    }
};

} // namespace zvtest
