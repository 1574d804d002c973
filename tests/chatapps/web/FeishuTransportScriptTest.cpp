#include "FeishuFixtureSite.h"
#include "ScriptPage.h"

#include "chatapps/FeishuConversationItem.h"
#include "chatapps/FeishuPageHints.h"
#include "chatapps/FeishuRawWebMessage.h"
#include "chatapps/FeishuTransportScript.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using namespace wexora;

namespace {

using Rows = QList<FeishuRawWebMessage>;

const FeishuRawWebMessage* rowWithKey(const Rows& rows, const QString& key)
{
    for (const auto& row : rows) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

class TransportScript : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FeishuFixtureSite::serveFixture(FeishuFixtureSite::kNextMessenger, QStringLiteral("next-messenger.html"));
        FeishuFixtureSite::serveFixture(FeishuFixtureSite::kMessenger, QStringLiteral("messenger.html"));
    }

    Rows extract()
    {
        const auto rows =
            FeishuRawWebMessage::listFromJson(page.call(QStringLiteral("window.__feishuTransport.extractMessages()")));
        EXPECT_TRUE(rows.has_value());
        return rows.value_or(Rows{});
    }

    QList<FeishuConversationItem> conversations()
    {
        const auto items = FeishuConversationItem::listFromJson(
            page.call(QStringLiteral("window.__feishuTransport.listConversations()")));
        EXPECT_TRUE(items.has_value());
        return items.value_or(QList<FeishuConversationItem>{});
    }

    ScriptPage page;
};

TEST_F(TransportScript, PageHintsOfBothGenerationsAndABlankPage)
{
    ASSERT_TRUE(page.load(FeishuFixtureSite::kNextMessenger));
    auto hints = FeishuPageHints::fromJson(page.call(QStringLiteral("window.__feishuTransport.pageHints()")));
    ASSERT_TRUE(hints);
    EXPECT_EQ(*hints, (FeishuPageHints{FeishuFixtureSite::kNextMessenger, true, true, true}));

    ASSERT_TRUE(page.load(FeishuFixtureSite::kMessenger));
    hints = FeishuPageHints::fromJson(page.call(QStringLiteral("window.__feishuTransport.pageHints()")));
    ASSERT_TRUE(hints);
    EXPECT_EQ(*hints, (FeishuPageHints{FeishuFixtureSite::kMessenger, false, true, false}));

    const QString blank = QStringLiteral("http://www.feishu.cn/blank/");
    FeishuFixtureSite::serveHtml(blank, "<!DOCTYPE html><html><body><p>loading</p></body></html>");
    ASSERT_TRUE(page.load(blank));
    hints = FeishuPageHints::fromJson(page.call(QStringLiteral("window.__feishuTransport.pageHints()")));
    ASSERT_TRUE(hints);
    EXPECT_EQ(*hints, (FeishuPageHints{blank, false, false, false}));
}

TEST_F(TransportScript, ExtractsTheRowsOfTheNewerClient)
{
    ASSERT_TRUE(page.load(FeishuFixtureSite::kNextMessenger));
    const Rows rows = extract();
    QStringList keys;
    for (const auto& row : rows)
        keys.append(row.key);
    // the welcome row is left out, the second row with id m-123 and the same text is reported once, and
    // the two identical rows without an id get the content key and its first repeat
    EXPECT_EQ(keys, (QStringList{"m-101", "m-102", "m-103",  "m-104", "m-105",       "m-106",         "m-107",
                                 "m-108", "m-109", "m-110",  "m-111", "m-112",       "m-113",         "m-114",
                                 "m-115", "m-116", "m-117",  "m-118", "fp:3ba054e1", "fp:3ba054e1#1", "m-121",
                                 "m-122", "m-123", "dm-124", "m-125"}));
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i - 1].y, rows[i].y);

    struct Expected {
        const char* key;
        const char* text;
        const char* direction;
        const char* sender;
        const char* kind;
        bool edited;
        const char* day;
    };
    const Expected expected[] = {
        {"m-101", "大家好", "other", "张三", "text", false, "昨天"},
        {"m-102", "第二条", "other", "张三", "text", false, "昨天"}, // the name carries over
        {"m-103", "第三条", "other", "张三", "text", false, "昨天"},
        {"m-104", "我回一句", "self", "", "text", false, "昨天"},
        {"m-105", "无名消息", "other", "", "text", false, "昨天"}, // the user's row in between resets it
        {"m-106", "改过的话", "other", "李四", "text", true, "今天 10:20"},
        {"m-107", "Fixed typo", "other", "李四", "text", true, "今天 10:20"},
        {"m-109", "", "other", "李四", "image", false, "今天 10:20"},
        {"m-114", "", "other", "李四", "other", false, "今天 10:20"},
        {"m-117", "王五 加入了群聊", "unknown", "王五", "text", false, "今天 10:20"},
        {"fp:3ba054e1", "abc", "other", "", "text", false, "今天 10:20"},
        {"m-121", "很长的消息内容", "other", "", "text", false, "今天 10:20"},
        {"m-122", "", "other", "", "other", false, "今天 10:20"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        const auto* row = rowWithKey(rows, QString::fromUtf8(e.key));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text, QString::fromUtf8(e.text));
        EXPECT_EQ(row->len, row->text.size());
        EXPECT_EQ(row->direction, QString::fromUtf8(e.direction));
        EXPECT_EQ(row->sender, QString::fromUtf8(e.sender));
        EXPECT_EQ(row->kind, QString::fromUtf8(e.kind));
        EXPECT_EQ(row->edited, e.edited);
        EXPECT_EQ(row->day, QString::fromUtf8(e.day));
    }
    EXPECT_EQ(rowWithKey(rows, QStringLiteral("m-101"))->className, QStringLiteral("messageList-row-wrapper"));
    EXPECT_TRUE(rowWithKey(rows, QStringLiteral("m-101"))->visible);
    EXPECT_FALSE(rowWithKey(rows, QStringLiteral("m-125"))->visible); // far below the pane
}

TEST_F(TransportScript, RichContentOfEveryBubbleKind)
{
    ASSERT_TRUE(page.load(FeishuFixtureSite::kNextMessenger));
    const Rows rows = extract();
    auto rich = [&](const char* key) {
        const auto* row = rowWithKey(rows, QString::fromUtf8(key));
        EXPECT_TRUE(row) << key;
        return row ? row->rich : std::nullopt;
    };
    using Span = FeishuRichBlock::Span;
    const QString docs = QStringLiteral("https://www.feishu.cn/docs/1");

    // paragraphs with a link, a bold run and an emoji's text in place; the zero-width paragraph is dropped
    EXPECT_EQ(
        rich("m-108"),
        (FeishuRichContent{.kind = QStringLiteral("post"),
                           .blocks = {{.t = QStringLiteral("p"),
                                       .spans = QList<Span>{{QStringLiteral("第一段 ")},
                                                            {QStringLiteral("文档链接"), docs},
                                                            {QStringLiteral(" 和 ")},
                                                            {QStringLiteral("粗体"), std::nullopt, true},
                                                            {QStringLiteral("[微笑]")}}},
                                      {.t = QStringLiteral("p"), .spans = QList<Span>{{QStringLiteral("要点一")}}},
                                      {.t = QStringLiteral("p"),
                                       .spans = QList<Span>{{QStringLiteral("要点二"), std::nullopt, true}}}}}));
    // an image still loading, a loaded one with its size, a broken one
    EXPECT_EQ(rich("m-109"),
              (FeishuRichContent{.kind = QStringLiteral("image"), .blocks = {{.t = QStringLiteral("img")}}}));
    EXPECT_EQ(rich("m-110"),
              (FeishuRichContent{
                  .kind = QStringLiteral("image"),
                  .blocks = {{.t = QStringLiteral("img"), .src = FeishuFixtureSite::kPhotoUrl, .w = 200, .h = 100}}}));
    EXPECT_EQ(rich("m-111"),
              (FeishuRichContent{.kind = QStringLiteral("image"), .blocks = {{.t = QStringLiteral("img")}}}));
    EXPECT_EQ(rich("m-113"), (FeishuRichContent{.kind = QStringLiteral("file"),
                                                .blocks = {{.t = QStringLiteral("file"),
                                                            .text = QStringLiteral("季度报告.pdf"),
                                                            .size = QStringLiteral("1.2 MB")}}}));
    EXPECT_EQ(rich("m-114"),
              (FeishuRichContent{.kind = QStringLiteral("video"), .blocks = {{.t = QStringLiteral("video")}}}));
    EXPECT_EQ(rich("m-115"),
              (FeishuRichContent{.kind = QStringLiteral("card"),
                                 .blocks = {{.t = QStringLiteral("title"), .text = QStringLiteral("审批通知")},
                                            {.t = QStringLiteral("btn"),
                                             .text = QStringLiteral("查看详情"),
                                             .href = QStringLiteral("https://www.feishu.cn/approval/9")}}}));
    EXPECT_EQ(
        rich("m-116"),
        (FeishuRichContent{.kind = QStringLiteral("text"),
                           .quote = QStringLiteral("张三：大家好"),
                           .blocks = {{.t = QStringLiteral("p"), .spans = QList<Span>{{QStringLiteral("收到")}}}}}));
    EXPECT_EQ(rich("m-122"), std::nullopt); // a sticker: nothing readable
}

TEST_F(TransportScript, RichContentEdges)
{
    // 16 px and SVG images add nothing; a line break and block tags split paragraphs, a markdown link does
    // not; a class with --bold makes a bold run; text past the cap is not read
    const QByteArray svg = "data:image/svg+xml;base64," +
                           QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'/>").toBase64();
    const QString long8000 = QString(8001, QLatin1Char('x'));
    const QByteArray html =
        "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body><div class='messageList'>"
        "<div class='js-message-item message-not-self' id='r-1'><div class='message-section message-section-left'>"
        "<div class='message-text'>甲<img src='data:image/gif;base64,R0lGODlhEAAQAIAAAP///wAAACH5BAAAAAAALAAAAAAQABAAAAIOhI+py+0Po5y02ouzPgUAOw=='>"
        "<img src='" +
        svg +
        "'>乙<br>丙<div class='markdown-link'>丁</div><span class='x--bold'>戊</span></div></div></div>"
        "<div class='js-message-item message-not-self' id='r-2'><div class='message-section message-section-left'>"
        "<p>" +
        long8000.toUtf8() +
        "</p><p>不读</p></div></div>"
        "</div></body></html>";
    const QString url = QStringLiteral("http://www.feishu.cn/rich-edges/");
    FeishuFixtureSite::serveHtml(url, html);
    ASSERT_TRUE(page.load(url));
    const Rows rows = extract();
    ASSERT_EQ(rows.size(), 2);
    using Span = FeishuRichBlock::Span;
    EXPECT_EQ(rows[0].rich,
              (FeishuRichContent{.kind = QStringLiteral("text"),
                                 .blocks = {{.t = QStringLiteral("p"), .spans = QList<Span>{{QStringLiteral("甲乙")}}},
                                            {.t = QStringLiteral("p"),
                                             .spans = QList<Span>{{QStringLiteral("丙丁")},
                                                                  {QStringLiteral("戊"), std::nullopt, true}}}}}));
    EXPECT_EQ(rows[1].rich,
              (FeishuRichContent{.kind = QStringLiteral("text"),
                                 .blocks = {{.t = QStringLiteral("p"), .spans = QList<Span>{{long8000}}}}}));
}

TEST_F(TransportScript, ExtractsTheRowsOfTheOlderClient)
{
    ASSERT_TRUE(page.load(FeishuFixtureSite::kMessenger));
    const Rows rows = extract();
    ASSERT_EQ(rows.size(), 5);
    const struct {
        const char* key;
        const char* text;
        const char* direction;
        const char* sender;
        const char* kind;
        const char* day;
    } expected[] = {
        {"o-1", "早上好", "other", "赵六", "text", "11月17日"},
        {"o-2", "今天开会吗", "other", "赵六", "text", "11月17日"},
        {"o-3", "开，十点", "self", "", "text", "今天"},
        {"o-4", "", "other", "赵六", "image", "今天"},
        {"o-5", "好的", "other", "赵六", "text", "今天"},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].key, QString::fromUtf8(expected[i].key));
        EXPECT_EQ(rows[i].text, QString::fromUtf8(expected[i].text));
        EXPECT_EQ(rows[i].direction, QString::fromUtf8(expected[i].direction));
        EXPECT_EQ(rows[i].sender, QString::fromUtf8(expected[i].sender));
        EXPECT_EQ(rows[i].kind, QString::fromUtf8(expected[i].kind));
        EXPECT_EQ(rows[i].day, QString::fromUtf8(expected[i].day));
    }
    EXPECT_EQ(rows[4].edited, true);
}

TEST_F(TransportScript, SecondInjectionKeepsTheFirstInstallation)
{
    ASSERT_TRUE(page.load(FeishuFixtureSite::kMessenger));
    page.runIsolated(QStringLiteral("window.__firstInstallation = window.__feishuTransport; 0"));
    page.runIsolated(feishuTransportScript());
    EXPECT_EQ(page.runIsolated(QStringLiteral("window.__firstInstallation === window.__feishuTransport")),
              QVariant(true));
    EXPECT_EQ(
        page.call(QStringLiteral("Object.keys(Object.getOwnPropertyDescriptor(window, '__feishuTransport').value)"))
            .toArray()
            .size(),
        15);
}

TEST_F(TransportScript, AnElementNamedLikeTheTransportNeitherBlocksNorAnswers)
{
    const QString url = QStringLiteral("http://www.feishu.cn/named-element/");
    FeishuFixtureSite::serveFixture(url, QStringLiteral("element-named-transport.html"));
    ASSERT_TRUE(page.load(url));
    // the page's own world sees the element under that name
    EXPECT_EQ(page.runInPage(QStringLiteral("String(window.__feishuTransport && window.__feishuTransport.tagName)")),
              QVariant(QStringLiteral("DIV")));
    const auto hints = FeishuPageHints::fromJson(page.call(QStringLiteral("window.__feishuTransport.pageHints()")));
    ASSERT_TRUE(hints);
    EXPECT_EQ(hints->href, url);
    EXPECT_TRUE(hints->hasFeed);
}

TEST_F(TransportScript, APageThatDefinesTheTransportItselfIsNotAsked)
{
    const QString url = QStringLiteral("http://www.feishu.cn/hostile/");
    FeishuFixtureSite::serveFixture(url, QStringLiteral("hostile.html"));
    ASSERT_TRUE(page.load(url));
    const Rows rows = extract();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].key, QStringLiteral("real-1"));
    EXPECT_EQ(rows[0].text, QStringLiteral("真消息"));
    const auto hints = FeishuPageHints::fromJson(page.call(QStringLiteral("window.__feishuTransport.pageHints()")));
    ASSERT_TRUE(hints);
    EXPECT_EQ(*hints, (FeishuPageHints{url, false, false, false}));
    EXPECT_EQ(page.call(QStringLiteral("window.__feishuTransport.currentConversationTitle()")), QJsonValue(QString()));
    // the page keeps its own object, untouched
    EXPECT_EQ(page.runInPage(QStringLiteral("window.__feishuTransport.extractMessages()[0].text")),
              QVariant(QStringLiteral("假消息")));
}

TEST_F(TransportScript, ConversationListOfTheNewerClient)
{
    ASSERT_TRUE(page.load(FeishuFixtureSite::kNextMessenger));
    // the untitled card is left out but keeps its index; a tag before the name is skipped; a single
    // character is a title; the badge sits on the avatar
    EXPECT_EQ(conversations(), (QList<FeishuConversationItem>{
                                   {QStringLiteral("产品讨论组"), 0, false, QStringLiteral("张三：大家好"), 3},
                                   {QStringLiteral("李四"), 1, true, QStringLiteral("明天见"), 0},
                                   {QStringLiteral("王"), 3, false, QStringLiteral("[图片]"), 99},
                               }));
    EXPECT_EQ(page.call(QStringLiteral("window.__feishuTransport.currentConversationTitle()")),
              QJsonValue(QStringLiteral("产品讨论组")));
}

TEST_F(TransportScript, ConversationListOfTheOlderClient)
{
    ASSERT_TRUE(page.load(FeishuFixtureSite::kMessenger));
    EXPECT_EQ(conversations(), (QList<FeishuConversationItem>{
                                   {QStringLiteral("王五"), 0, false, QStringLiteral("好的"), 1},
                                   {QStringLiteral("项目群"), 1, false, QStringLiteral("周五上线"), 12},
                                   {QStringLiteral("全员群"), 2, false, QStringLiteral("通知"), 99},
                                   {QStringLiteral("赵六"), 3, true, QStringLiteral("早上好"), 0},
                               }));
}

TEST_F(TransportScript, ConversationListByLines)
{
    const QString url = QStringLiteral("http://www.feishu.cn/lines/");
    FeishuFixtureSite::serveHtml(url,
                                 "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body>"
                                 "<div class='session-item'><div>10:20</div><div>赵六</div><div>3</div>"
                                 "<div>昨天</div><div>11月17日</div><div>这是最长的一行预览</div><div>短句</div></div>"
                                 "<div class='session-item'><div>x</div></div>"
                                 "</body></html>");
    ASSERT_TRUE(page.load(url));
    EXPECT_EQ(conversations(), (QList<FeishuConversationItem>{
                                   {QStringLiteral("赵六"), 0, false, QStringLiteral("这是最长的一行预览"), 3}}));
}

TEST_F(TransportScript, CurrentTitleSkipsNamesInsideCards)
{
    const QString url = QStringLiteral("http://www.feishu.cn/titles/");
    FeishuFixtureSite::serveHtml(url, "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body>"
                                      "<div class='feedCard'><span class='feed_card_chatName'>甲</span></div>"
                                      "<div class='feedCard active'><span class='feed_card_chatName'>乙</span></div>"
                                      "</body></html>");
    ASSERT_TRUE(page.load(url));
    EXPECT_EQ(page.call(QStringLiteral("window.__feishuTransport.currentConversationTitle()")),
              QJsonValue(QStringLiteral("乙")));

    const QString empty = QStringLiteral("http://www.feishu.cn/no-title/");
    FeishuFixtureSite::serveHtml(empty, "<!DOCTYPE html><html><body></body></html>");
    ASSERT_TRUE(page.load(empty));
    EXPECT_EQ(page.call(QStringLiteral("window.__feishuTransport.currentConversationTitle()")), QJsonValue(QString()));
    EXPECT_EQ(page.call(QStringLiteral("window.__feishuTransport.scrollFeedTop()")), QJsonValue(true));
    EXPECT_EQ(page.call(QStringLiteral("window.__feishuTransport.scrollFeedTo(10)")), QJsonValue(false));
}

TEST_F(TransportScript, OpenConversationClicksOnlyAnExactMatch)
{
    const QString url = QStringLiteral("http://www.feishu.cn/open/");
    FeishuFixtureSite::serveHtml(
        url,
        "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body>"
        "<div class='feedCard' onclick='window.__clicked=0'><span class='feedCardName-text'>产品讨论组</span></div>"
        "<div class='feedCard' onclick='window.__clicked=1'><span class='feedCardName-text'>李四</span></div>"
        "<div class='feedCard' onclick='window.__clicked=2'><span class='feedCardName-text'>王五</span></div>"
        "</body></html>");
    ASSERT_TRUE(page.load(url));
    EXPECT_EQ(page.call(QStringLiteral("window.__feishuTransport.openConversation('产品')")).toObject(),
              (QJsonObject{{"ok", false}, {"error", "not-found"}}));
    EXPECT_EQ(page.runInPage(QStringLiteral("String(window.__clicked)")), QVariant(QStringLiteral("undefined")));
    EXPECT_EQ(page.call(QStringLiteral("window.__feishuTransport.openConversation(' 李四 ')")).toObject(),
              (QJsonObject{{"ok", true}, {"title", "李四"}, {"index", 1}}));
    EXPECT_EQ(page.runInPage(QStringLiteral("window.__clicked")), QVariant(1));
    EXPECT_EQ(page.call(QStringLiteral("window.__feishuTransport.openConversation(2.7)")).toObject(),
              (QJsonObject{{"ok", true}, {"title", "王五"}, {"index", 2}}));
    EXPECT_EQ(page.runInPage(QStringLiteral("window.__clicked")), QVariant(2));
    EXPECT_EQ(page.call(QStringLiteral("window.__feishuTransport.openConversation(3)")).toObject(),
              (QJsonObject{{"ok", false}, {"error", "not-found"}}));
}

TEST_F(TransportScript, ScrollsTheFeed)
{
    ASSERT_TRUE(page.load(FeishuFixtureSite::kNextMessenger));
    EXPECT_EQ(page.call(QStringLiteral("window.__feishuTransport.scrollFeedTo(100)")), QJsonValue(true));
    EXPECT_EQ(page.runIsolated(QStringLiteral("document.querySelector('._feed').scrollTop")), QVariant(100));
    EXPECT_EQ(page.call(QStringLiteral("window.__feishuTransport.scrollFeedTo(100000)")), QJsonValue(false));
    EXPECT_EQ(page.call(QStringLiteral("window.__feishuTransport.scrollFeedTop()")), QJsonValue(true));
    EXPECT_EQ(page.runIsolated(QStringLiteral("document.querySelector('._feed').scrollTop")), QVariant(0));
}

} // namespace
