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
                                    return e.keyCode == EventTap::kKeyReturn;
                                });
    EXPECT_EQ(decisions.decide({EventTap::kKeyReturn, 0, kClient}), true);
    EXPECT_EQ(decisions.decide({EventTap::kKeyEscape, 0, kClient}), false);

    delayMs = 600;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(decisions.decide({EventTap::kKeyReturn, 0, kClient}), std::nullopt);
    // A key behind a hung decision also waits only its own time-out.
    EXPECT_EQ(decisions.decide({EventTap::kKeyReturn, 0, kClient}), std::nullopt);
    EXPECT_LT(timer.elapsed(), 550);
}

TEST(SimulatedEventTapTest, HoldsOnlyTheSendKeysOfTheWatchedClient)
{
    SimulatedEventTap tap(std::chrono::milliseconds(200));
    QList<int> asked;
    ASSERT_TRUE(tap.start([&](const EventTap::KeyEvent& e) {
        asked.append(e.keyCode);
        return !(e.flags & EventTap::kShiftFlag);
    }));
    tap.watch(kClient);
    EXPECT_FALSE(tap.press(EventTap::kKeyReturn, 0, kClient));                   // swallowed
    EXPECT_TRUE(tap.press(EventTap::kKeyReturn, EventTap::kShiftFlag, kClient)); // passes
    EXPECT_TRUE(tap.press(0, 0, kClient));                                       // not a send key
    EXPECT_TRUE(tap.press(EventTap::kKeyReturn, 0, kClient + 1));                // another application
    EXPECT_EQ(asked, (QList<int>{EventTap::kKeyReturn, EventTap::kKeyReturn}));
    EXPECT_EQ(tap.delivered().size(), 3);
    tap.stop();
    EXPECT_TRUE(tap.press(EventTap::kKeyReturn, 0, kClient)); // no tap, no hold
}

TEST(SimulatedHotKeysTest, RegisteredCombinationsFireAndRefusedOnesReportTheirStatus)
{
    SimulatedHotKeys hotKeys;
    int fired = 0;
    EXPECT_EQ(hotKeys.registerHotKey(4, HotKeys::kCommand | HotKeys::kShift, [&] { ++fired; }), 0);
    EXPECT_TRUE(hotKeys.press(4, HotKeys::kCommand | HotKeys::kShift));
    EXPECT_FALSE(hotKeys.press(4, HotKeys::kCommand));
    EXPECT_EQ(fired, 1);
    hotKeys.refuse(38, HotKeys::kCommand | HotKeys::kOption, -9878);
    EXPECT_EQ(hotKeys.registerHotKey(38, HotKeys::kCommand | HotKeys::kOption, [] {}), -9878);
}

} // namespace
