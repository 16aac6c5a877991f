// What a plug-in takes from the host's system command.
#include "ParamMessages.h"
#include "ProfileApp.h"
#include "SystemCommand.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct NullProfile : CProfileApp {
    int GetProfileInt(const QString&, const QString&, int d) override { return d; }
    bool WriteProfileInt(const QString&, const QString&, int) override { return true; }
    QString GetProfileString(const QString&, const QString&, const QString& d) override { return d; }
    bool WriteProfileString(const QString&, const QString&, const QString&) override { return true; }
};

TEST(SystemCommand, CommandsAndOwner)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    NullProfile start, host;
    struct Case { std::uint32_t flags; std::uint8_t command; bool owner; int result; bool adopted; };
    const Case cases[] = {
        {3, 1, true, 1, true},     // the host's start-up command
        {1, 0, false, 0, false},   // "Reset all": no owner
        {3, 0, false, 0, false},   // owner flagged but null: ignored
        {2, 9, true, -1, true},    // owner only; the command byte is not valid
        {3, 2, true, -1, false},   // an unknown command does nothing at all
        {1, 255, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " command " << int(c.command));
        SetProfileOwner(&start);
        stSystemCmd cmd;
        cmd.dwFlags = c.flags;
        cmd.byCommand = c.command;
        cmd.pOwner = c.owner ? &host : nullptr;
        EXPECT_EQ(ApplySystemCommand(&cmd), c.result);
        EXPECT_EQ(ProfileOwner(), c.adopted ? static_cast<CProfileApp*>(&host) : &start);
    }
    stShowPara other;   // another kind is not a system command
    EXPECT_EQ(ApplySystemCommand(&other), -1);
}

} // namespace
