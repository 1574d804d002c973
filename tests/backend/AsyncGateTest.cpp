#include "backend/AsyncGate.h"

#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace wexora {
namespace {

// Enters, notes its id, and keeps the place: the test leaves on its behalf.
QCoro::Task<void> enterAndNote(AsyncGate& gate, std::vector<int>& entered, int id)
{
    co_await gate.enter();
    entered.push_back(id);
}

TEST(AsyncGate, FourCallersEnterAtOnceAndTheFifthWaits)
{
    AsyncGate gate;
    std::vector<int> entered;
    std::vector<QCoro::Task<void>> tasks;
    for (int id = 0; id < 4; ++id)
        tasks.push_back(enterAndNote(gate, entered, id));

    // No suspension and no event loop needed while places are free.
    EXPECT_EQ(entered, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(gate.running(), 4);
    EXPECT_EQ(gate.waiting(), 0);

    tasks.push_back(enterAndNote(gate, entered, 4));
    EXPECT_EQ(entered.size(), 4u);
    EXPECT_EQ(gate.waiting(), 1);
    EXPECT_EQ(gate.running(), 4);

    // Nobody leaves: the fifth stays parked however long the loop runs.
    EXPECT_FALSE(waitUntil([&] { return entered.size() > 4; }, 50ms));
    gate.leave();
    ASSERT_TRUE(waitUntil([&] { return entered.size() == 5; }));
    EXPECT_EQ(entered.back(), 4);
}

TEST(AsyncGate, LeaveHandsThePlaceToTheLongestWaiterWithoutChangingTheCount)
{
    AsyncGate gate;
    std::vector<int> entered;
    std::vector<QCoro::Task<void>> tasks;
    for (int id = 0; id < 7; ++id)
        tasks.push_back(enterAndNote(gate, entered, id));
    ASSERT_EQ(gate.waiting(), 3);

    gate.leave();
    EXPECT_EQ(gate.running(), 4);
    EXPECT_EQ(gate.waiting(), 2);
    ASSERT_TRUE(waitUntil([&] { return entered.size() == 5; }));
    EXPECT_EQ(entered.back(), 4);

    // Two leaves in a row still hand over in arrival order.
    gate.leave();
    gate.leave();
    ASSERT_TRUE(waitUntil([&] { return entered.size() == 7; }));
    EXPECT_EQ(entered, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(gate.running(), 4);
    EXPECT_EQ(gate.waiting(), 0);
}

TEST(AsyncGate, LeavesWithoutWaitersFreeEveryPlace)
{
    AsyncGate gate;
    std::vector<int> entered;
    std::vector<QCoro::Task<void>> tasks;
    for (int id = 0; id < 4; ++id)
        tasks.push_back(enterAndNote(gate, entered, id));
    for (int i = 0; i < 4; ++i)
        gate.leave();
    EXPECT_EQ(gate.running(), 0);

    // An unmatched leave does not open a fifth place.
    gate.leave();
    EXPECT_EQ(gate.running(), 0);
    for (int id = 4; id < 9; ++id)
        tasks.push_back(enterAndNote(gate, entered, id));
    EXPECT_EQ(gate.running(), 4);
    EXPECT_EQ(gate.waiting(), 1);
    gate.leave();
    EXPECT_TRUE(waitUntil([&] { return entered.size() == 9; }));
}

struct Load {
    int current = 0;
    int maximum = 0;
    std::vector<int> admitted;
    int finished = 0;
};

// Holds a place for a while, then leaves.
QCoro::Task<void> work(AsyncGate& gate, Load& load, int id, std::chrono::milliseconds hold)
{
    co_await gate.enter();
    load.admitted.push_back(id);
    load.maximum = std::max(load.maximum, ++load.current);
    co_await QCoro::sleepFor(hold);
    --load.current;
    gate.leave();
    ++load.finished;
}

TEST(AsyncGate, UnderLoadExactlyFourRunAndAdmissionIsFirstComeFirstServed)
{
    AsyncGate gate;
    Load load;
    std::vector<QCoro::Task<void>> tasks;
    constexpr int kCallers = 14;
    for (int id = 0; id < kCallers; ++id) {
        const auto hold = std::chrono::milliseconds(5 + (id * 7) % 23);
        tasks.push_back(work(gate, load, id, hold));
    }
    ASSERT_TRUE(waitUntil([&] { return load.finished == kCallers; }));

    EXPECT_EQ(load.maximum, 4);
    std::vector<int> inOrder(kCallers);
    for (int id = 0; id < kCallers; ++id)
        inOrder[static_cast<size_t>(id)] = id;
    EXPECT_EQ(load.admitted, inOrder);
    EXPECT_EQ(gate.running(), 0);
    EXPECT_EQ(gate.waiting(), 0);
}

} // namespace
} // namespace wexora
