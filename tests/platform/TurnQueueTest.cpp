#include "platform/TurnQueue.h"
#include "platform/DeadlineWait.h"

#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

using namespace std::chrono_literals;

namespace wexora {
namespace {

// Takes the turn (or not, when the deadline passes first), notes the outcome, and keeps the turn: the test
// releases on its behalf.
QCoro::Task<void> takeTurn(TurnQueue& turns, std::vector<int>& served, int id, QDeadlineTimer deadline)
{
    auto turn = turns.acquire(deadline);
    const bool held = co_await turn;
    served.push_back(held ? id : -id);
}

TEST(TurnQueueTest, OneHolderAndTheOthersServedInCallOrder)
{
    TurnQueue turns;
    std::vector<int> served;
    std::vector<QCoro::Task<void>> tasks;
    for (int id = 1; id <= 4; ++id) {
        tasks.push_back(takeTurn(turns, served, id, QDeadlineTimer(QDeadlineTimer::Forever)));
    }
    EXPECT_EQ(served, std::vector<int>{1}); // the first at once, without suspending
    EXPECT_EQ(turns.waiting(), 3);
    EXPECT_FALSE(turns.tryAcquire());

    for (int next = 2; next <= 4; ++next) {
        turns.release();
        // Handed over from the event loop, never inside release().
        EXPECT_EQ(served.size(), static_cast<size_t>(next - 1));
        EXPECT_TRUE(turns.isHeld());
        ASSERT_TRUE(waitUntil([&] { return served.size() == static_cast<size_t>(next); }));
    }
    EXPECT_EQ(served, (std::vector<int>{1, 2, 3, 4}));
    turns.release();
    EXPECT_FALSE(turns.isHeld());
    EXPECT_TRUE(turns.tryAcquire());
    turns.release();
}

TEST(TurnQueueTest, AWaiterOutOfTimeLeavesTheLineAndIsPassedOver)
{
    TurnQueue turns;
    ASSERT_TRUE(turns.tryAcquire());
    std::vector<int> served;
    auto impatient = takeTurn(turns, served, 1, QDeadlineTimer(50ms));
    auto patient = takeTurn(turns, served, 2, QDeadlineTimer(QDeadlineTimer::Forever));
    ASSERT_TRUE(waitUntil([&] { return !served.empty(); }));
    EXPECT_EQ(served, std::vector<int>{-1});
    EXPECT_EQ(turns.waiting(), 1);

    turns.release();
    ASSERT_TRUE(waitUntil([&] { return served.size() == 2; }));
    EXPECT_EQ(served, (std::vector<int>{-1, 2}));
    turns.release();
    EXPECT_FALSE(turns.isHeld());
}

TEST(TurnQueueTest, AnExpiredDeadlineGetsAFreeTurnButNeverWaits)
{
    TurnQueue turns;
    std::vector<int> served;
    auto first = takeTurn(turns, served, 1, QDeadlineTimer(0));
    EXPECT_EQ(served, std::vector<int>{1}); // free: taken even with no time left
    auto second = takeTurn(turns, served, 2, QDeadlineTimer(0));
    EXPECT_EQ(served, (std::vector<int>{1, -2}));
    EXPECT_EQ(turns.waiting(), 0);
    turns.release();
    EXPECT_FALSE(turns.isHeld());
}

QCoro::Task<bool> awaitWait(DeadlineWait& wait)
{
    auto awaiter = wait.wait();
    const bool woken = co_await awaiter;
    co_return woken;
}

TEST(DeadlineWaitTest, TheFirstOfWakeAndDeadlineDecides)
{
    {
        DeadlineWait wait(QDeadlineTimer(QDeadlineTimer::Forever));
        auto task = awaitWait(wait);
        EXPECT_TRUE(wait.wake());
        EXPECT_FALSE(task.isReady()) << "resumed inside wake()";
        EXPECT_EQ(runTask(std::move(task)), true);
        EXPECT_FALSE(wait.wake());
    }
    {
        DeadlineWait wait(QDeadlineTimer(QDeadlineTimer::Forever));
        EXPECT_TRUE(wait.wake()); // before anyone waits: the wait does not suspend
        auto task = awaitWait(wait);
        EXPECT_TRUE(task.isReady());
        EXPECT_EQ(runTask(std::move(task)), true);
    }
    {
        DeadlineWait wait(QDeadlineTimer(30ms));
        EXPECT_EQ(runTask(awaitWait(wait)), false);
        EXPECT_FALSE(wait.wake()) << "a wake after the deadline comes too late";
        EXPECT_FALSE(wait.isWoken());
    }
}

} // namespace
} // namespace wexora
