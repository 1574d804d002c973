#include "FeishuFixtureSite.h"
#include "ScriptPage.h"

#include "chatapps/FeishuScriptEvaluation.h"
#include "platform/gui/OffscreenWebView.h"
#include "platform/gui/WebDataStore.h"
#include "platform/gui/WebPage.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace wexora;
using namespace std::chrono_literals;

namespace {

template <typename T>
std::optional<FeishuScriptResult<T>> evaluate(WebPage* page, const QString& script)
{
    QObject context;
    auto result = std::make_shared<std::optional<FeishuScriptResult<T>>>();
    evaluateJSON<T>(
        javaScriptRunner(page), script, &context, [result](FeishuScriptResult<T> r) { *result = r; }, 30s);
    EXPECT_TRUE(waitUntil([&] { return result->has_value(); }, 60s));
    return *result;
}

TEST(ScriptEvaluationInTheEngine, APageWithoutTheTransport)
{
    FeishuFixtureSite::serveFixture(FeishuFixtureSite::kMessenger, QStringLiteral("messenger.html"));
    auto store = WebDataStore::inMemory();
    WebPage page(store->profile());
    OffscreenWebView view(QStringLiteral("test"), QStringLiteral("test"), QRect(-20000, -20000, 1280, 2400));
    view.setPage(&page);
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    page.load(QUrl(FeishuFixtureSite::kMessenger));
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 60s));

    const auto list = evaluate<QList<FeishuConversationItem>>(&page, feishuscript::kListConversations);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->error(), FeishuJSBridgeError::transportMissing);
    const auto sweep = evaluate<bool>(&page, feishuscript::kImageSweepStep);
    ASSERT_TRUE(sweep);
    EXPECT_EQ(*sweep, false);
    const auto bottom = evaluate<bool>(&page, feishuscript::kScrollMessagesToBottom);
    ASSERT_TRUE(bottom);
    EXPECT_EQ(*bottom, true);
}

TEST(ScriptEvaluationInTheEngine, AnEmptyTitleIsAnEmptyTextNotAMissingTransport)
{
    const QString url = QStringLiteral("http://www.feishu.cn/untitled/");
    FeishuFixtureSite::serveHtml(url, "<!DOCTYPE html><html><body></body></html>");
    ScriptPage page;
    ASSERT_TRUE(page.load(url));
    const auto title = evaluate<QString>(&page.page(), feishuscript::kCurrentConversationTitle);
    ASSERT_TRUE(title);
    EXPECT_EQ(*title, QString());
    const auto list = evaluate<QList<FeishuConversationItem>>(&page.page(), feishuscript::kListConversations);
    ASSERT_TRUE(list && list->has_value());
    EXPECT_TRUE((*list)->isEmpty());
}

} // namespace
