#include "support/RunTask.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <coroutine>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace wexora {
namespace {

// Holds the coroutines a test leaves suspended on purpose (runTask gives up on them) and resumes them when it goes
// away, at the end of the test: a task that never ended would never free its coroutine frames.
class Parking {
public:
    Parking() = default;
    Parking(const Parking&) = delete;
    Parking& operator=(const Parking&) = delete;
    ~Parking()
    {
        for (const std::coroutine_handle<> parked : std::exchange(m_parked, {}))
            parked.resume();
    }

    // Suspends the awaiting coroutine until the parking goes away.
    auto wait()
    {
        struct Awaiter {
            Parking& parking;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) const { parking.m_parked.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    std::vector<std::coroutine_handle<>> m_parked;
};

QCoro::Task<int> valueAfter(std::chrono::milliseconds wait, int value)
{
    co_await QCoro::sleepFor(wait);
    co_return value;
}

QCoro::Task<int> immediateValue(int value)
{
    co_return value;
}

QCoro::Task<std::unique_ptr<int>> moveOnlyValue()
{
    co_await QCoro::sleepFor(5ms);
    co_return std::make_unique<int>(7);
}

// Does not finish while the test runs.
QCoro::Task<int> neverFinishes(Parking& parking)
{
    co_await parking.wait();
    co_return 0;
}

QCoro::Task<void> setsFlagAfter(std::chrono::milliseconds wait, std::shared_ptr<bool> flag)
{
    co_await QCoro::sleepFor(wait);
    *flag = true;
}

QCoro::Task<void> setsFlagOnceReleased(Parking& parking, std::shared_ptr<bool> flag)
{
    co_await parking.wait();
    *flag = true;
}

QCoro::Task<int> throwsAfterSuspending()
{
    co_await QCoro::sleepFor(5ms);
    throw std::runtime_error("boom");
}

TEST(RunTaskTest, ReturnsTheValueOfATaskThatSuspends)
{
    EXPECT_EQ(runTask(valueAfter(20ms, 42)), std::optional<int>(42));
}

TEST(RunTaskTest, ReturnsTheValueOfATaskThatFinishedBeforeTheCall)
{
    EXPECT_EQ(runTask(immediateValue(3)), std::optional<int>(3));
}

TEST(RunTaskTest, CarriesMoveOnlyValues)
{
    auto result = runTask(moveOnlyValue());
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(*result);
    EXPECT_EQ(**result, 7);
}

TEST(RunTaskTest, VoidTaskReportsCompletion)
{
    auto flag = std::make_shared<bool>(false);
    EXPECT_TRUE(runTask(setsFlagAfter(10ms, flag)));
    EXPECT_TRUE(*flag);
}

TEST(RunTaskTest, TimeOutFailsTheTestInsteadOfHanging)
{
    Parking parking;
    std::optional<int> result = 5;
    EXPECT_NONFATAL_FAILURE(result = runTask(neverFinishes(parking), 50ms), "did not finish within 50 ms");
    EXPECT_FALSE(result.has_value());
}

TEST(RunTaskTest, VoidTimeOutFailsAndReturnsFalse)
{
    Parking parking;
    bool finished = true;
    EXPECT_NONFATAL_FAILURE(finished = runTask(setsFlagOnceReleased(parking, std::make_shared<bool>(false)), 30ms),
                            "did not finish within 30 ms");
    EXPECT_FALSE(finished);
}

TEST(RunTaskTest, TimeOutFailureNamesTheCallingLine)
{
    Parking parking;
    ::testing::TestPartResultArray failures;
    int expectedLine = 0;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        expectedLine = __LINE__ + 1;
        (void)runTask(neverFinishes(parking), 10ms);
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
    EXPECT_EQ(failures.GetTestPartResult(0).line_number(), expectedLine);
    EXPECT_THAT(failures.GetTestPartResult(0).file_name(), ::testing::HasSubstr("RunTaskTest.cpp"));
}

TEST(RunTaskTest, TaskFinishingAfterTheTimeOutDoesNotDisturbLaterLoops)
{
    auto flag = std::make_shared<bool>(false);
    EXPECT_NONFATAL_FAILURE((void)runTask(setsFlagAfter(150ms, flag), 20ms), "did not finish");
    EXPECT_FALSE(*flag);
    // The abandoned task completes while another loop runs; that loop must not be quit by it.
    EXPECT_EQ(runTask(valueAfter(400ms, 9)), std::optional<int>(9));
    EXPECT_TRUE(*flag);
}

TEST(RunTaskTest, RethrowsWhatTheTaskThrew)
{
    EXPECT_THROW((void)runTask(throwsAfterSuspending()), std::runtime_error);
}

TEST(WaitUntilTest, ReturnsOnceThePredicateHolds)
{
    bool fired = false;
    QTimer::singleShot(20ms, [&fired] { fired = true; });
    EXPECT_TRUE(waitUntil([&fired] { return fired; }));
}

TEST(WaitUntilTest, GivesUpAfterTheTimeOut)
{
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(waitUntil([] { return false; }, 50ms));
    EXPECT_GE(elapsed.elapsed(), 45);
}

} // namespace
} // namespace wexora
