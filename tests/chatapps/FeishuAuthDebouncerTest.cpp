#include "chatapps/FeishuAuthDebouncer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace wexora;

namespace {

using S = FeishuAuthState;

struct DebounceCase {
    S start;
    std::vector<S> readings;
    std::vector<S> expected;
};

class Debounce : public ::testing::TestWithParam<DebounceCase> {};

TEST_P(Debounce, KeepsReadyThroughShortGaps)
{
    const auto& c = GetParam();
    FeishuAuthDebouncer debouncer;
    debouncer.step(c.start);
    std::vector<S> got;
    for (S reading : c.readings)
        got.push_back(debouncer.step(reading));
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Debounce,
    ::testing::Values(DebounceCase{S::conversationOpen,
                                   {S::unknown, S::unknown, S::unknown},
                                   {S::conversationOpen, S::conversationOpen, S::unknown}},
                      DebounceCase{S::conversationOpen,
                                   {S::unknown, S::messengerReady, S::unknown, S::unknown},
                                   {S::conversationOpen, S::messengerReady, S::messengerReady, S::messengerReady}},
                      DebounceCase{S::needsLogin, {S::unknown}, {S::unknown}},
                      DebounceCase{S::messengerReady, {S::needsLogin}, {S::needsLogin}},
                      DebounceCase{S::unknown, {S::unknown, S::messengerReady}, {S::unknown, S::messengerReady}}));

TEST(Debounce, ResetKeepsTheTolerance)
{
    FeishuAuthDebouncer debouncer{.unknownTolerance = 5};
    debouncer.step(S::messengerReady);
    debouncer.step(S::unknown);
    debouncer.reset();
    EXPECT_EQ(debouncer, (FeishuAuthDebouncer{.unknownTolerance = 5}));
}

TEST(AuthState, RawValuesAndReadiness)
{
    EXPECT_EQ(allCases<S>().size(), 4u);
    for (S state : allCases<S>())
        EXPECT_EQ(fromString<S>(toString(state)), state);
    EXPECT_EQ(toString(S::conversationOpen), QStringLiteral("conversationOpen"));
    EXPECT_FALSE(fromString<S>(u"ready").has_value());
    EXPECT_FALSE(fromString<S>(u"Unknown").has_value());
    EXPECT_TRUE(isReady(S::messengerReady));
    EXPECT_TRUE(isReady(S::conversationOpen));
    EXPECT_FALSE(isReady(S::needsLogin));
    EXPECT_FALSE(isReady(S::unknown));
}

} // namespace
