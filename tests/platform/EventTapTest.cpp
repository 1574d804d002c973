#include "doubles/SimulatedEventTap.h"
#include "doubles/SimulatedHotKeys.h"
#include "platform/TapDecisionThread.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace wexora;

namespace {

constexpr qint64 kClient = 4101;

// A gate the callback waits at until the test opens it: decisions are made late by state, not by sleeping.
class Gate {
public:
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

TEST(TapDecisionThreadTest, AnswersInTimeComeBack)
{
    TapDecisionThread decisions(QStringLiteral("test"), SimulatedEventTap::kGenerousTimeout,
                                [](const EventTap::KeyEvent& e) { return e.key == Qt::Key_Return; });
    EXPECT_EQ(decisions.decide({Qt::Key_Return, {}, kClient}), true);
    EXPECT_EQ(decisions.decide({Qt::Key_Escape, {}, kClient}), false);
}

TEST(TapDecisionThreadTest, ALateAnswerLetsTheKeyThroughAndItsCallbackIsToldSo)
{
    Gate gate;
    std::mutex mutex;
    std::condition_variable answered;
    QList<bool> answers;
    TapDecisionThread decisions(QStringLiteral("test"), std::chrono::milliseconds(50),
                                [&](const EventTap::KeyEvent& e) {
                                    gate.pass();
                                    const bool taken = e.answer(true);
                                    {
                                        std::lock_guard lock(mutex);
                                        answers.append(taken);
                                    }
                                    answered.notify_all();
                                    return true;
                                });
    EXPECT_EQ(decisions.decide({Qt::Key_Return, {}, kClient}), std::nullopt);
    // A key behind a hung decision also goes on at its own time-out, while the first still hangs.
    EXPECT_EQ(decisions.decide({Qt::Key_Enter, {}, kClient}), std::nullopt);
    gate.open();
    // Both callbacks run to their end, each told that its key had already gone on.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(60), [&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (QList<bool>{false, false}));
}

TEST(TapDecisionThreadTest, AnEarlyAnswerStandsAndHoldsTheKeyUntilTheCallbackEnds)
{
    std::atomic<int> secondAnswer = -1;
    std::atomic<bool> callbackEnded = false;
    TapDecisionThread decisions(QStringLiteral("test"), SimulatedEventTap::kGenerousTimeout,
                                [&](const EventTap::KeyEvent& e) {
                                    if (!e.answer(true))
                                        return false;
                                    secondAnswer = e.answer(false) ? 1 : 0;
                                    callbackEnded = true;
                                    return false;
                                });
    EXPECT_EQ(decisions.decide({Qt::Key_Return, {}, kClient}), true);
    EXPECT_TRUE(callbackEnded.load()); // what the callback did after its answer was done before the key went
    EXPECT_EQ(secondAnswer.load(), 0);
}

TEST(TapDecisionThreadTest, TheHeldKeyAndItsAnswerAgreeOnEitherSideOfTheTimeOut)
{
    // Time-outs about as long as the callback takes to start: some answers come in time, some too late. An
    // answer taken keeps the key swallowed at the time-out though its callback still runs; one refused lets it
    // pass. Never the one with the other.
    for (const int timeoutMs : {0, 1, 2, 5, 20}) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(testing::Message() << timeoutMs << " ms, round " << round);
            Gate gate;
            std::promise<bool> taken;
            TapDecisionThread decisions(QStringLiteral("test"), std::chrono::milliseconds(timeoutMs),
                                        [&](const EventTap::KeyEvent& e) {
                                            taken.set_value(e.answer(true));
                                            gate.pass(); // still running when the key is decided
                                            return false;
                                        });
            const auto decided = decisions.decide({Qt::Key_Return, {}, kClient});
            gate.open();
            const bool answerTaken = taken.get_future().get();
            EXPECT_EQ(decided, answerTaken ? std::optional(true) : std::nullopt);
        }
    }
}

TEST(SimulatedEventTapTest, HoldsOnlyTheSendKeysOfTheWatchedClient)
{
    SimulatedEventTap tap;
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
