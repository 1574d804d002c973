#include "workspace/AgencyHotkey.h"

#include "doubles/SimulatedHotKeys.h"
#include "workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using testing::KeptLog;
using testing::settle;

TEST(AgencyHotkeyTest, CtrlShiftHRunsTheLatestFunctionAfterTheKeyHandler)
{
    SimulatedHotKeys keys;
    KeptLog log;
    AgencyHotkey hotkey(&keys, &log);
    int first = 0;
    int second = 0;
    hotkey.registerHotKey([&first] { ++first; });
    hotkey.registerHotKey([&second] { ++second; });
    const QKeyCombination combination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_H);
    ASSERT_TRUE(keys.isRegistered(combination));
    EXPECT_EQ(keys.reachOf(combination), HotKeyReach::anyWindow); // whatever window is in front, ours too
    ASSERT_TRUE(keys.press(combination));
    EXPECT_EQ(second, 0); // deferred to the event loop
    settle();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(log.events.isEmpty());
}

TEST(AgencyHotkeyTest, RefusedRegistrationIsLoggedWithItsStatusAndTheAppGoesOn)
{
    SimulatedHotKeys keys;
    KeptLog log;
    keys.refuse(AgencyHotkey::combination(), 2);
    AgencyHotkey hotkey(&keys, &log);
    hotkey.registerHotKey([] {});
    EXPECT_FALSE(hotkey.isRegistered());
    const auto failed = log.named(QStringLiteral("hotkeyRegisterFailed"));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].details.level, LogLevel::warn);
    EXPECT_EQ(failed[0].details.fields.value(QStringLiteral("status")), QStringLiteral("2"));
}

TEST(AgencyHotkeyTest, PressAfterTheHotkeyIsGoneDoesNothing)
{
    SimulatedHotKeys keys;
    int fired = 0;
    {
        AgencyHotkey hotkey(&keys, nullptr);
        hotkey.registerHotKey([&fired] { ++fired; });
        keys.press(AgencyHotkey::combination());
    }
    settle();
    EXPECT_EQ(fired, 0);
}

} // namespace
} // namespace wexora
