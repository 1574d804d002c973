#include "platform/CancellationToken.h"
#include "support/RunTask.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <gtest/gtest.h>

using namespace wexora;
using namespace std::chrono_literals;

TEST(CancellationTokenTest, SleepRunsItsFullTimeWhenNotCancelled)
{
    CancellationToken token;
    EXPECT_EQ(runTask(cancellableSleep(20ms, token)), true);
    EXPECT_FALSE(token.isCancelled());
}

TEST(CancellationTokenTest, CancelEndsASleepEarly)
{
    CancellationToken token;
    QTimer::singleShot(10, [token] { token.cancel(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(runTask(cancellableSleep(60s, token), 20s), false);
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST(CancellationTokenTest, AnAlreadyCancelledTokenDoesNotWait)
{
    CancellationToken token;
    token.cancel();
    token.cancel(); // once is enough; twice changes nothing
    EXPECT_EQ(runTask(cancellableSleep(60s, token), 20s), false);
}

TEST(CancellationTokenTest, CallbacksRunOnceAndCanBeRemoved)
{
    CancellationToken token;
    int first = 0;
    int second = 0;
    token.onCancel([&] { ++first; });
    const quint64 removed = token.onCancel([&] { ++second; });
    token.removeCallback(removed);
    token.cancel();
    token.cancel();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    int late = 0;
    token.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1);
}
