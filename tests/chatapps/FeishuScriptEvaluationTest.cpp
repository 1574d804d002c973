#include "chatapps/FeishuScriptEvaluation.h"

#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace wexora;
using namespace std::chrono_literals;

namespace {

TEST(DecodeScriptResult, TextAnswers)
{
    EXPECT_EQ(decodeScriptResult<QString>(QVariant(QStringLiteral("null"))).error(),
              FeishuJSBridgeError::transportMissing);
    EXPECT_EQ(decodeScriptResult<bool>(QVariant(QStringLiteral("null"))).error(),
              FeishuJSBridgeError::transportMissing);
    // the word null inside quotation marks is a string, not a missing transport
    EXPECT_EQ(decodeScriptResult<QString>(QVariant(QStringLiteral("\"null\""))).value(), QStringLiteral("null"));
    EXPECT_EQ(decodeScriptResult<QString>(QVariant(QStringLiteral("\"\""))).value(), QString());
    EXPECT_EQ(decodeScriptResult<bool>(QVariant(QStringLiteral("true"))).value(), true);
    EXPECT_EQ(decodeScriptResult<bool>(QVariant(QStringLiteral("\"true\""))).error(), FeishuJSBridgeError::badPayload);
    EXPECT_EQ(decodeScriptResult<QList<FeishuConversationItem>>(QVariant(QStringLiteral("{\"title\":\"A\"}"))).error(),
              FeishuJSBridgeError::badPayload);
    EXPECT_EQ(decodeScriptResult<QList<FeishuConversationItem>>(QVariant(QStringLiteral("[] []"))).error(),
              FeishuJSBridgeError::badPayload);
    EXPECT_EQ(decodeScriptResult<QList<FeishuConversationItem>>(QVariant(QStringLiteral("[]"))).value().size(), 0);
}

TEST(DecodeScriptResult, OtherValues)
{
    EXPECT_EQ(decodeScriptResult<bool>(QVariant()).error(), FeishuJSBridgeError::transportMissing);
    EXPECT_EQ(decodeScriptResult<bool>(QVariant::fromValue(nullptr)).error(), FeishuJSBridgeError::transportMissing);
    // numbers go through their decimal text; a boolean number reads as 1 or 0, which is no boolean
    EXPECT_EQ(decodeScriptResult<bool>(QVariant(true)).error(), FeishuJSBridgeError::badPayload);
    EXPECT_EQ(decodeScriptResult<QString>(QVariant(3)).error(), FeishuJSBridgeError::badPayload);
    QVariantMap hints{{QStringLiteral("href"), QStringLiteral("https://www.feishu.cn/")},
                      {QStringLiteral("hasMessageList"), false},
                      {QStringLiteral("hasFeed"), true},
                      {QStringLiteral("hasComposer"), false}};
    EXPECT_TRUE(decodeScriptResult<FeishuPageHints>(QVariant(hints)).value().hasFeed);
    EXPECT_EQ(decodeScriptResult<FeishuPageHints>(QVariant(QVariantList{1})).error(), FeishuJSBridgeError::badPayload);
}

// A runner that keeps the answer and hands it back when the test says so.
struct HeldRunner {
    std::function<void(const QVariant&)> pending;
    QStringList scripts;
    JavaScriptRunner runner()
    {
        return [this](const QString& script, std::function<void(const QVariant&)> done) {
            scripts.append(script);
            pending = std::move(done);
        };
    }
};

TEST(EvaluateJSON, DeliversTheAnswerOnce)
{
    HeldRunner held;
    QObject context;
    std::vector<FeishuScriptResult<bool>> results;
    evaluateJSON<bool>(
        held.runner(), feishuscript::kScrollFeedTop, &context,
        [&](FeishuScriptResult<bool> r) { results.push_back(r); }, 150ms);
    ASSERT_EQ(held.scripts, QStringList{feishuscript::kScrollFeedTop});
    held.pending(QVariant(QStringLiteral("true")));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value(), true);
    // the time-out still runs and finds the answer delivered
    bool passed = false;
    QTimer::singleShot(400ms, [&] { passed = true; });
    ASSERT_TRUE(waitUntil([&] { return passed; }, 10s));
    EXPECT_EQ(results.size(), 1u);
}

TEST(EvaluateJSON, TimesOutAndDropsTheLateAnswer)
{
    HeldRunner held;
    QObject context;
    std::vector<FeishuScriptResult<QString>> results;
    evaluateJSON<QString>(
        held.runner(), feishuscript::kCurrentConversationTitle, &context,
        [&](FeishuScriptResult<QString> r) { results.push_back(r); }, 100ms);
    ASSERT_TRUE(waitUntil([&] { return !results.empty(); }, 10s));
    EXPECT_EQ(results[0].error(), FeishuJSBridgeError::timeout);
    held.pending(QVariant(QStringLiteral("\"late\"")));
    EXPECT_EQ(results.size(), 1u);
}

TEST(EvaluateJSON, NothingAfterTheContextIsGone)
{
    HeldRunner held;
    int calls = 0;
    {
        QObject context;
        evaluateJSON<bool>(
            held.runner(), feishuscript::kImageSweepStep, &context, [&](auto) { ++calls; }, 50ms);
    }
    held.pending(QVariant(QStringLiteral("false")));
    bool passed = false;
    QTimer::singleShot(200ms, [&] { passed = true; });
    ASSERT_TRUE(waitUntil([&] { return passed; }, 10s));
    EXPECT_EQ(calls, 0);
}

} // namespace
