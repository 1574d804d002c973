#include "doubles/SimulatedEventTap.h"
#include "doubles/SimulatedHotKeys.h"
#include "platform/TapDecisionThread.h"

#include <QtCore/QElapsedTimer>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace wexora;

namespace {

constexpr qint64 kClient = 4101;

TEST(TapDecisionThreadTest, AnswersInTimeComeBackAndLateOnesLetTheKeyThrough)
{
    std::atomic<int> delayMs = 0;
    TapDecisionThread decisions(QStringLiteral("test"), std::chrono::milliseconds(150),
                                [&](const EventTap::KeyEvent& e) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
                                    return e.key == Qt::Key_Return;
                                });
    EXPECT_EQ(decisions.decide({Qt::Key_Return, {}, kClient}), true);
    EXPECT_EQ(decisions.decide({Qt::Key_Escape, {}, kClient}), false);

    delayMs = 600;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(decisions.decide({Qt::Key_Return, {}, kClient}), std::nullopt);
    // A key behind a hung decision also waits only its own time-out.
    EXPECT_EQ(decisions.decide({Qt::Key_Return, {}, kClient}), std::nullopt);
    EXPECT_LT(timer.elapsed(), 550);
}

TEST(SimulatedEventTapTest, HoldsOnlyTheSendKeysOfTheWatchedClient)
{
    SimulatedEventTap tap(std::chrono::milliseconds(200));
    QList<Qt::Key> asked;
    ASSERT_TRUE(tap.start([&](const EventTap::KeyEvent& e) {
        asked.append(e.key);
        return !e.modifiers.testFlag(Qt::ShiftModifier);
    }));
    tap.watch(kClient);
    EXPECT_FALSE(tap.press(Qt::Key_Return, {}, kClient));               // swallowed
    EXPECT_TRUE(tap.press(Qt::Key_Return, Qt::ShiftModifier, kClient)); // passes
    EXPECT_TRUE(tap.press(Qt::Key_A, {}, kClient));                     // not a send key
    EXPECT_TRUE(tap.press(Qt::Key_Return, {}, kClient + 1));            // another application
    EXPECT_EQ(asked, (QList<Qt::Key>{Qt::Key_Return, Qt::Key_Return}));
    EXPECT_EQ(tap.delivered().size(), 3);
    tap.stop();
    EXPECT_TRUE(tap.press(Qt::Key_Return, {}, kClient)); // no tap, no hold
}

TEST(SimulatedHotKeysTest, RegisteredCombinationsFireAndRefusedOnesReportTheirStatus)
{
    SimulatedHotKeys hotKeys;
    int fired = 0;
    EXPECT_EQ(hotKeys.registerHotKey(kCommandModifier | Qt::ShiftModifier | Qt::Key_H, [&] { ++fired; }), 0);
    EXPECT_TRUE(hotKeys.press(kCommandModifier | Qt::ShiftModifier | Qt::Key_H));
    EXPECT_FALSE(hotKeys.press(kCommandModifier | Qt::Key_H));
    EXPECT_EQ(fired, 1);
    hotKeys.refuse(kCommandModifier | Qt::AltModifier | Qt::Key_J, -9878);
    EXPECT_EQ(hotKeys.registerHotKey(kCommandModifier | Qt::AltModifier | Qt::Key_J, [] {}), -9878);
}

} // namespace
