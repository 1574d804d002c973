#include "ScriptedSession.h"

#include "platform/XdgAutostartLoginItem.h"
#include "session/LoginItemReconciliation.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

const QString kReconcileEntry = QStringLiteral("autostart/app.wexora.Wexora.desktop");

// The stored choice, whether an entry is there at start and whether this binary may be a login item, against
// the step taken and whether an entry is there afterwards. Real entries in a temporary config home.
struct LoginItemReconcileCase {
    bool setting;
    bool entry;
    bool allowed;
    LoginItemStep step;
    bool entryAfter;
};

TEST(LoginItemReconciliation, TheEntryFollowsTheSettingOnlyWhileAllowed)
{
    const LoginItemReconcileCase cases[] = {
        {.setting = true, .entry = false, .allowed = true, .step = LoginItemStep::add, .entryAfter = true},
        {.setting = true, .entry = true, .allowed = true, .step = LoginItemStep::keep, .entryAfter = true},
        {.setting = false, .entry = true, .allowed = true, .step = LoginItemStep::remove, .entryAfter = false},
        {.setting = false, .entry = false, .allowed = true, .step = LoginItemStep::keep, .entryAfter = false},
        {.setting = true, .entry = false, .allowed = false, .step = LoginItemStep::keep, .entryAfter = false},
        {.setting = true, .entry = true, .allowed = false, .step = LoginItemStep::keep, .entryAfter = true},
        {.setting = false, .entry = true, .allowed = false, .step = LoginItemStep::keep, .entryAfter = true},
        {.setting = false, .entry = false, .allowed = false, .step = LoginItemStep::keep, .entryAfter = false},
    };
    for (const LoginItemReconcileCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << " entry " << c.entry << " allowed " << c.allowed);
        EXPECT_EQ(loginItemStep(c.setting, c.entry, c.allowed), c.step);

        TempDir home;
        // An entry left by an earlier run, possibly of another build: only its presence counts.
        if (c.entry) {
            ASSERT_TRUE(home.write(kReconcileEntry, "[Desktop Entry]\nType=Application\nExec=/usr/bin/wexora\n"));
        }
        XdgAutostartLoginItem item(QStringLiteral("app.wexora.Wexora"), QStringLiteral("/usr/bin/wexora"),
                                   QStringLiteral("Wexora"), home.path());
        const auto result = reconcileLoginItem(c.setting, c.allowed, item);
        ASSERT_TRUE(result.has_value()) << result.error().toStdString();
        EXPECT_EQ(*result, c.step);
        EXPECT_EQ(home.exists(kReconcileEntry), c.entryAfter);
        if (c.step == LoginItemStep::add) {
            EXPECT_EQ(home.read(kReconcileEntry), item.entryText());
        }
    }
}

TEST(LoginItemReconciliation, AFailedWriteOrRemovalCarriesItsReason)
{
    {
        // The autostart folder cannot be made: a file stands in its place.
        TempDir home;
        ASSERT_TRUE(home.write(QStringLiteral("autostart"), "not a folder"));
        XdgAutostartLoginItem item(QStringLiteral("app.wexora.Wexora"), QStringLiteral("/usr/bin/wexora"),
                                   QStringLiteral("Wexora"), home.path());
        const auto result = reconcileLoginItem(true, true, item);
        ASSERT_FALSE(result.has_value());
        EXPECT_FALSE(result.error().isEmpty());
        EXPECT_EQ(home.read(QStringLiteral("autostart")), QByteArray("not a folder")) << "nothing is overwritten";
    }
    {
        // The entry is a folder with something in it: it cannot be removed.
        TempDir home;
        ASSERT_TRUE(home.write(kReconcileEntry + QStringLiteral("/inside"), "x"));
        XdgAutostartLoginItem item(QStringLiteral("app.wexora.Wexora"), QStringLiteral("/usr/bin/wexora"),
                                   QStringLiteral("Wexora"), home.path());
        const auto result = reconcileLoginItem(false, true, item);
        ASSERT_FALSE(result.has_value());
        EXPECT_FALSE(result.error().isEmpty());
    }
}

TEST(LoginItemReconciliation, TheSessionShowsAFailureAndKeepsTheSetting)
{
    {
        ScriptedHarness harness;
        ShieldSession& session = harness.make();
        harness.m_store.updateSettings([](ShieldSettings& s) { s.launchAtLogin = true; });
        session.reconcileLoginItem();
        EXPECT_EQ(harness.m_loginItem->calls, QStringList{QStringLiteral("register")});
        EXPECT_FALSE(session.banner().has_value());
        session.reconcileLoginItem();
        EXPECT_EQ(harness.m_loginItem->calls.size(), 1) << "an entry that is there is left alone";
    }
    {
        ScriptedHarness harness;
        harness.m_loginItem->failure = QStringLiteral("磁盘已满");
        ShieldSession& session = harness.make();
        harness.m_store.updateSettings([](ShieldSettings& s) { s.launchAtLogin = true; });
        session.reconcileLoginItem();
        EXPECT_EQ(session.banner(), QStringLiteral("开机启动设置失败：磁盘已满"));
        EXPECT_TRUE(harness.m_store.settings().launchAtLogin) << "the user's choice stays; the next start tries again";
    }
    {
        ScriptedHarness harness;
        harness.m_loginItemAllowed = false;
        harness.m_loginItem->registered = true;
        ShieldSession& session = harness.make();
        harness.m_store.updateSettings([](ShieldSettings& s) { s.launchAtLogin = false; });
        session.reconcileLoginItem();
        EXPECT_TRUE(harness.m_loginItem->calls.isEmpty()) << "a build-tree binary touches no login item";
        EXPECT_FALSE(session.banner().has_value());
    }
}

} // namespace
} // namespace wexora
