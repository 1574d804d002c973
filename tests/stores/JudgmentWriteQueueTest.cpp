#include "stores/JudgmentWriteQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

using namespace wexora;
using namespace std::chrono_literals;

namespace {

using Steady = JudgmentWriteQueue::SteadyClock;

// Records the order in which work ran, from the worker thread.
class Trace {
public:
    std::function<void()> step(char name)
    {
        return [this, name] {
            std::lock_guard lock(m_mutex);
            m_order += name;
        };
    }
    std::string order() const
    {
        std::lock_guard lock(m_mutex);
        return m_order;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_order;
};

TEST(JudgmentWriteQueueTest, RunsByDueTimeThenInTheOrderScheduled)
{
    JudgmentWriteQueue queue;
    Trace trace;
    std::promise<void> last;
    const auto now = Steady::now();
    queue.schedule(now + 80ms, [&] {
        trace.step('A')();
        last.set_value();
    });
    queue.schedule(now, trace.step('B'));
    queue.schedule(now, trace.step('C'));
    ASSERT_EQ(last.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(trace.order(), "BCA");
}

TEST(JudgmentWriteQueueTest, CancelAndRunNow)
{
    JudgmentWriteQueue queue;
    Trace trace;
    const quint64 later = queue.schedule(Steady::now() + 1h, trace.step('L'));
    const quint64 cancelled = queue.schedule(Steady::now() + 1h, trace.step('X'));
    EXPECT_TRUE(queue.cancel(cancelled));
    EXPECT_FALSE(queue.cancel(cancelled));
    EXPECT_FALSE(queue.runNow(cancelled));

    queue.waitForDue();
    EXPECT_EQ(trace.order(), ""); // nothing is due yet
    EXPECT_TRUE(queue.runNow(later));
    queue.waitForDue();
    EXPECT_EQ(trace.order(), "L");
    EXPECT_FALSE(queue.cancel(later)); // it has run
}

// The worker waits for the first item's due time with the lock released; cancelling that item meanwhile must
// not leave the wait reading the erased item (AddressSanitizer sees it in the instrumented run).
TEST(JudgmentWriteQueueTest, CancellingTheItemTheWorkerWaitsForIsSafe)
{
    JudgmentWriteQueue queue;
    Trace trace;
    for (int round = 0; round < 3; ++round) {
        const quint64 waited = queue.schedule(Steady::now() + 1h, trace.step('W'));
        std::this_thread::sleep_for(20ms); // the worker is now waiting for it
        EXPECT_TRUE(queue.cancel(waited));
        queue.waitForDue(); // wakes the worker, which looks at its deadline again
    }
    EXPECT_EQ(trace.order(), "");
}

TEST(JudgmentWriteQueueTest, ShutdownDropsWaitingWork)
{
    JudgmentWriteQueue queue;
    Trace trace;
    queue.schedule(Steady::now() + 1h, trace.step('W'));
    queue.shutdown();
    EXPECT_EQ(queue.schedule(Steady::now(), trace.step('N')), 0u);
    queue.waitForDue(); // returns at once
    EXPECT_EQ(trace.order(), "");
}

} // namespace
