#include "engine/FaithfulnessChecker.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace wexora;

namespace {

using Failure = FaithfulnessChecker::Failure;

QStringList list(const std::vector<const char16_t*>& texts)
{
    QStringList out;
    for (const char16_t* t : texts)
        out.append(q(t));
    return out;
}

std::string name(std::optional<Failure> failure)
{
    return failure ? toString(*failure).toStdString() : std::string("none");
}

struct CheckCase {
    const char16_t* original;
    const char16_t* rewrite;
    std::vector<const char16_t*> names;
    bool strict;
    std::optional<Failure> expected;
};

class FaithfulnessCheckCases : public ::testing::TestWithParam<CheckCase> {};

TEST_P(FaithfulnessCheckCases, GivesTheFirstFailure)
{
    const CheckCase& c = GetParam();
    EXPECT_EQ(name(FaithfulnessChecker::check(q(c.original), q(c.rewrite), list(c.names), c.strict)), name(c.expected))
        << q(c.original).toStdString() << " → " << q(c.rewrite).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Facts, FaithfulnessCheckCases,
    ::testing::Values(CheckCase{u"", u"", {}, true, std::nullopt},
                      CheckCase{u"明天下午3点前给我", u"请在明天下午3点前提交", {}, true, std::nullopt},
                      // A deadline is kept by its core alone.
                      CheckCase{u"下班前发我", u"下班时发我", {}, true, std::nullopt},
                      CheckCase{u"下班之前发我", u"下班发我", {}, true, std::nullopt},
                      CheckCase{u"下班前发我", u"晚点发我", {}, true, Failure::lostDeadline},
                      CheckCase{u"周五前交", u"周四交", {}, true, Failure::lostDeadline},
                      // A date word that is no deadline must be kept too.
                      CheckCase{u"月底开会", u"下个月开会", {}, true, Failure::lostDeadline},
                      CheckCase{u"@王五 看一下，这个数字是12%", u"请看一下，数字是12%", {}, true, Failure::lostMention},
                      // Numbers are tested before mentions.
                      CheckCase{
                          u"@王五 看一下，这个数字是12%", u"@王五 请看一下，数字是12", {}, true, Failure::lostNumber},
                      CheckCase{u"@王五 看一下，这个数字是12%", u"请看一下", {}, true, Failure::lostNumber},
                      // Numbers before deadlines, deadlines before mentions.
                      CheckCase{u"@王五 周五前给3份", u"@王五 下周给", {}, true, Failure::lostNumber},
                      CheckCase{u"@王五 周五前给3份", u"3份下周给", {}, true, Failure::lostDeadline},
                      // A number inside a longer one counts; repetitions are not counted.
                      CheckCase{u"给12个", u"给120个", {}, true, std::nullopt},
                      CheckCase{u"12、12、12", u"12", {}, true, std::nullopt},
                      // Full-width digits and at signs are other characters.
                      CheckCase{u"给12个", u"给１２个", {}, true, Failure::lostNumber},
                      CheckCase{u"@李四 看下", u"＠李四 看下", {}, true, Failure::lostMention},
                      CheckCase{u"给12个", u"", {}, true, Failure::lostNumber}));

INSTANTIATE_TEST_SUITE_P(
    NegationAndObligation, FaithfulnessCheckCases,
    ::testing::Values(CheckCase{u"这件事先别做", u"这件事先暂停", {}, true, std::nullopt},
                      CheckCase{u"这件事先别做", u"这件事先不做", {}, true, std::nullopt},
                      CheckCase{u"这件事先别做", u"这件事先放一放", {}, true, Failure::lostNegation},
                      // Negation comes before obligation.
                      CheckCase{u"请先别做", u"先放一放", {}, true, Failure::lostNegation},
                      // The name is blanked before the negation test, and the later text tests are skipped.
                      CheckCase{u"张不凡，麻烦看下", u"麻烦看下", {u"张不凡"}, true, std::nullopt},
                      CheckCase{u"张不凡，麻烦看下", u"麻烦看下", {}, true, Failure::lostNegation},
                      // Blanking leaves a real negation elsewhere in place.
                      CheckCase{u"张不凡，别发", u"麻烦看下", {u"张不凡"}, true, Failure::lostNegation},
                      // An empty name blanks nothing.
                      CheckCase{u"麻烦看下", u"麻烦看下", {u""}, true, std::nullopt},
                      CheckCase{u"必须今天改完", u"今天改完可以吗", {}, false, std::nullopt},
                      CheckCase{u"必须今天改完", u"今天改完可以吗", {}, true, Failure::lostObligation},
                      CheckCase{u"必须今天改完", u"今天需要改完", {}, true, std::nullopt},
                      CheckCase{u"请李请看下", u"看下", {u"李请"}, true, Failure::lostObligation},
                      CheckCase{u"李请看下", u"看下", {u"李请"}, true, std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    TextTests, FaithfulnessCheckCases,
    ::testing::Values(
        // Only harsh punctuation in the original: a new demand to adjust is added criticism.
        CheckCase{u"这个怎么回事？？", u"这个怎么回事，需要调整一下", {}, true, Failure::addedCriticism},
        CheckCase{u"需要修改？？", u"需要修改一下", {}, true, std::nullopt},
        // An insult in the original, or no thorn at all: never added criticism.
        CheckCase{u"什么破方案？？", u"方案需要调整", {}, true, std::nullopt},
        CheckCase{u"这个方案", u"这个方案需要重做", {}, true, std::nullopt},
        // With names given, the added-criticism and broken-sentence tests are skipped.
        CheckCase{u"这个怎么回事？？", u"这个怎么回事，需要调整一下", {u"某人"}, true, std::nullopt},
        CheckCase{u"我们先定方案", u"我们先把，方案再说", {}, true, Failure::brokenSentence},
        CheckCase{u"我们先把，方案定了", u"我们先把，方案再说", {}, true, std::nullopt},
        CheckCase{u"我们先定方案", u"我们先把，方案再说", {u"某人"}, true, std::nullopt},
        // Added criticism before broken sentence, broken sentence before residual thorns.
        CheckCase{u"看下？？", u"需要修改，我们先把", {}, true, Failure::addedCriticism},
        CheckCase{u"方案有问题", u"垃圾，我们先把", {}, true, Failure::brokenSentence},
        CheckCase{u"方案有问题", u"方案有问题，垃圾", {}, true, Failure::residualThorns},
        // Residual thorns are tested also with names, but only after every earlier test passed.
        CheckCase{u"方案有问题", u"方案有问题，垃圾", {u"某人"}, true, Failure::residualThorns},
        CheckCase{u"第12版有问题", u"垃圾", {}, true, Failure::lostNumber},
        CheckCase{u"别发必须改", u"垃圾", {}, false, Failure::lostNegation}));

struct PointsCase {
    const char16_t* original;
    std::vector<const char16_t*> points;
    std::optional<Failure> expected;
};

class FaithfulnessPointsCases : public ::testing::TestWithParam<PointsCase> {};

TEST_P(FaithfulnessPointsCases, GivesTheFirstFailure)
{
    const PointsCase& c = GetParam();
    EXPECT_EQ(name(FaithfulnessChecker::checkPoints(q(c.original), list(c.points))), name(c.expected))
        << q(c.original).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Points, FaithfulnessPointsCases,
    ::testing::Values(PointsCase{u"周五前把方案交了，数字保持12%", {u"周五前交方案", u"数字保持12%"}, std::nullopt},
                      PointsCase{u"数字保持12%", {}, Failure::lostNumber}, PointsCase{u"", {}, std::nullopt},
                      PointsCase{u"周五前交", {u"周四交"}, Failure::lostDeadline},
                      PointsCase{u"@王五 看一下", {u"看一下"}, Failure::lostMention},
                      // Points are joined with "；" before they are searched.
                      PointsCase{u"@李四；王五 看一下", {u"@李四", u"王五 看一下"}, std::nullopt},
                      PointsCase{u"先别发", {u"先暂停发送"}, std::nullopt},
                      PointsCase{u"先别发", {u"先等等"}, Failure::lostNegation},
                      PointsCase{u"方案有问题", {u"方案有问题", u"垃圾"}, Failure::residualThorns},
                      // No obligation, added-criticism or broken-sentence test for points.
                      PointsCase{u"必须今天改完", {u"今天改完"}, std::nullopt},
                      PointsCase{u"看下？？", {u"需要修改"}, std::nullopt},
                      PointsCase{u"方案有问题", {u"我们先把"}, std::nullopt}));

struct CriticismCase {
    const char16_t* original;
    const char16_t* rewrite;
    bool adds;
};

class AddsCriticismCases : public ::testing::TestWithParam<CriticismCase> {};

TEST_P(AddsCriticismCases, OnlyForPunctuationOnlyOriginals)
{
    const CriticismCase& c = GetParam();
    EXPECT_EQ(FaithfulnessChecker::addsCriticism(q(c.original), q(c.rewrite)), c.adds)
        << q(c.original).toStdString() << " → " << q(c.rewrite).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Texts, AddsCriticismCases,
                         ::testing::Values(CriticismCase{u"为什么？？", u"需要重做", true},
                                           CriticismCase{u"为什么？？还有！！", u"需要修改", true},
                                           // Each matched demand is looked up in the original on its own.
                                           CriticismCase{u"需要调整？？", u"需要调整，还需要重做", true},
                                           CriticismCase{u"需要调整？？", u"需要调整", false},
                                           CriticismCase{u"为什么？？", u"要调整", false},
                                           CriticismCase{u"为什么", u"需要重做", false},
                                           CriticismCase{u"你可真行！！", u"需要重做", false},
                                           CriticismCase{u"", u"需要重做", false}));

TEST(FaithfulnessChecker, ChecksFromManyThreadsAtOnce)
{
    // The send guard checks on its own thread while the shield engine checks on the main one.
    const QString original = q(u"@王五 周五前给3份，这件事先别做？？");
    const QString good = q(u"@王五 周五前给3份，这件事先暂停");
    const QString bad = q(u"@王五 周五前给3份，这件事先放一放");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (FaithfulnessChecker::check(original, good, {}, true).has_value() ||
                    FaithfulnessChecker::check(original, bad, {}, true) != Failure::lostNegation)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
