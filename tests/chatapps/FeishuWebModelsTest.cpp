#include "chatapps/FeishuConversationItem.h"
#include "chatapps/FeishuJSBridgeError.h"
#include "chatapps/FeishuPageHints.h"
#include "chatapps/FeishuRawWebMessage.h"
#include "chatapps/FeishuRichContentJson.h"
#include "chatapps/FeishuWebJson.h"
#include "chatapps/FeishuWebRowRules.h"
#include "platform/BrowserApplicationName.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace wexora;

namespace {

QJsonValue parse(const char* text)
{
    return feishuweb::parseJsonValue(QByteArray(text)).value_or(QJsonValue(QJsonValue::Undefined));
}

constexpr const char* kMinimalRow = R"({"key":"fp:1","text":"hi","len":2,"direction":"other","visible":true,"y":12.5})";

TEST(RawWebMessage, OptionalFieldsMayBeMissingOrNull)
{
    const auto row = FeishuRawWebMessage::fromJson(parse(kMinimalRow));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->y, 12.5);
    EXPECT_FALSE(row->className || row->sender || row->kind || row->edited || row->day || row->rich);

    const auto withNulls = FeishuRawWebMessage::fromJson(
        parse(R"({"key":"k","text":"","len":0,"direction":"self","visible":false,"y":0,"sender":null,"rich":null})"));
    ASSERT_TRUE(withNulls);
    EXPECT_FALSE(withNulls->sender || withNulls->rich);
}

TEST(RawWebMessage, OneBadRowFailsTheWholeArray)
{
    const QByteArray good(kMinimalRow);
    const struct {
        QByteArray second;
        bool decodes;
    } cases[] = {
        {good, true},
        {R"({"key":"k","text":"t","len":1,"direction":"other","visible":true})", false},         // no y
        {R"({"key":"k","text":"t","len":1.5,"direction":"other","visible":true,"y":0})", false}, // len not whole
        {R"({"key":"k","text":"t","len":1,"direction":"other","visible":"yes","y":0})", false},  // wrong type
        {R"({"key":"k","text":"t","len":1,"direction":"other","visible":true,"y":0,"edited":1})", false},
        {R"({"key":"k","text":"t","len":1,"direction":"other","visible":true,"y":0,"rich":{}})", false}, // no blocks
        {R"({"key":"k","text":"t","len":1,"direction":"other","visible":true,"y":0,"extra":[1]})", true},
    };
    for (const auto& c : cases) {
        const auto rows = FeishuRawWebMessage::listFromJson(parse(("[" + good + "," + c.second + "]").constData()));
        EXPECT_EQ(rows.has_value(), c.decodes) << c.second.constData();
        if (rows) {
            EXPECT_EQ(rows->size(), 2);
        }
    }
    EXPECT_FALSE(FeishuRawWebMessage::listFromJson(parse(kMinimalRow)).has_value()); // an object, not an array
}

TEST(RichContent, DecodesBlocksSpansAndQuote)
{
    const auto rich = feishuRichContentFromJson(parse(
        R"({"kind":"post","blocks":[{"t":"p","spans":[{"text":"a"},{"text":"b","href":"https://x/","bold":true}]},)"
        R"({"t":"img","src":"s","w":200,"h":100},{"t":"file","text":"f.pdf","size":"1 MB"}]})"));
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->kind, QStringLiteral("post"));
    EXPECT_FALSE(rich->quote.has_value());
    ASSERT_EQ(rich->blocks.size(), 3);
    ASSERT_TRUE(rich->blocks[0].spans);
    EXPECT_EQ(rich->blocks[0].spans->at(1).href, QStringLiteral("https://x/"));
    EXPECT_EQ(rich->blocks[0].spans->at(1).bold, true);
    EXPECT_EQ(rich->blocks[1].w, 200.0);
    // the encoded form reads back equal
    EXPECT_EQ(feishuRichContentFromJson(toJson(*rich)), rich);

    EXPECT_FALSE(feishuRichContentFromJson(parse(R"({"kind":"text"})")));
    EXPECT_FALSE(feishuRichContentFromJson(parse(R"({"blocks":[{"spans":[]}]})"))); // block without t
    EXPECT_FALSE(feishuRichContentFromJson(parse(R"({"blocks":[{"t":"p","spans":[{"href":"x"}]}]})")));
}

TEST(RawWebMessage, EncodesWhatItDecodes)
{
    FeishuRawWebMessage row{
        .key = QStringLiteral("fp:3ba054e1#1"),
        .text = QStringLiteral("你好"),
        .len = 2,
        .direction = QStringLiteral("other"),
        .visible = true,
        .y = 40,
        .sender = QStringLiteral("张三"),
        .edited = false,
        .rich = FeishuRichContent{.kind = QStringLiteral("text"), .quote = QStringLiteral("李四：原话")}};
    const QJsonObject json = row.toJson();
    EXPECT_FALSE(json.contains(QStringLiteral("className")));
    EXPECT_EQ(FeishuRawWebMessage::fromJson(json), row);
}

TEST(ConversationItem, IdAndOptionalFields)
{
    const auto items = FeishuConversationItem::listFromJson(parse(
        R"([{"title":"A","index":0,"selected":false},{"title":"B","index":3,"selected":true,"preview":"p","unread":2}])"));
    ASSERT_TRUE(items);
    EXPECT_EQ(items->at(0).id(), QStringLiteral("0|A"));
    EXPECT_EQ(items->at(1).id(), QStringLiteral("3|B"));
    EXPECT_EQ(items->at(1).unread, 2);
    EXPECT_FALSE(items->at(0).preview.has_value());
    EXPECT_FALSE(FeishuConversationItem::listFromJson(parse(R"([{"title":"A","index":"0","selected":false}])")));
    EXPECT_FALSE(
        FeishuConversationItem::listFromJson(parse(R"([{"title":"A","index":0,"selected":false,"unread":"1"}])")));
}

TEST(PageHints, AllKeysRequired)
{
    const auto hints = FeishuPageHints::fromJson(
        parse(R"({"href":"https://www.feishu.cn/","hasMessageList":true,"hasFeed":false,"hasComposer":true})"));
    ASSERT_TRUE(hints);
    EXPECT_TRUE(hints->hasMessageList);
    EXPECT_EQ(FeishuPageHints::fromJson(hints->toJson()), hints);
    EXPECT_FALSE(FeishuPageHints::fromJson(parse(R"({"href":"x","hasMessageList":true,"hasFeed":false})")));
}

TEST(RowRules, NonMessageRowClasses)
{
    const struct {
        std::optional<QString> className;
        bool nonMessage;
    } cases[] = {
        {std::nullopt, false},
        {QStringLiteral("MessageItem-Divider"), true},
        {QStringLiteral("x A11Y_FEED_CARD_main"), true},
        {QStringLiteral("feed_card"), true},
        {QStringLiteral("date-divider"), true},
        {QStringLiteral("welcome-row"), true},
        {QStringLiteral("js-message-item message-not-self"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNonMessageRowClass(c.className), c.nonMessage)
            << c.className.value_or(QStringLiteral("none")).toStdString();
}

TEST(RowRules, ImageBlocksKeepOrderAndCase)
{
    FeishuRichContent content{.blocks = {{.t = QStringLiteral("img"), .src = QStringLiteral("1")},
                                         {.t = QStringLiteral("p")},
                                         {.t = QStringLiteral("IMG")},
                                         {.t = QStringLiteral("img")}}};
    const auto images = imageBlocks(content);
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].src, QStringLiteral("1"));
    EXPECT_FALSE(images[1].src.has_value());
}

TEST(BridgeError, Descriptions)
{
    EXPECT_EQ(description(FeishuJSBridgeError::transportMissing), QStringLiteral("window.__feishuTransport 未注入"));
    EXPECT_EQ(description(FeishuJSBridgeError::badPayload), QStringLiteral("JS 返回值无法解码"));
    EXPECT_EQ(description(FeishuJSBridgeError::timeout), QStringLiteral("JS 调用超时"));
}

TEST(BrowserApplicationName, VersionByMajorVersion)
{
    EXPECT_EQ(browserApplicationName(14), QStringLiteral("Version/17.6 Safari/605.1.15"));
    EXPECT_EQ(browserApplicationName(15), QStringLiteral("Version/18.5 Safari/605.1.15"));
    EXPECT_EQ(browserApplicationName(26), QStringLiteral("Version/26.0 Safari/605.1.15"));
    EXPECT_EQ(browserApplicationName(27), QStringLiteral("Version/27.0 Safari/605.1.15"));
    EXPECT_EQ(browserApplicationName(13), QStringLiteral("Version/16.6 Safari/605.1.15"));
    EXPECT_EQ(browserApplicationName(), browserApplicationName(0)); // not macOS here
}

} // namespace
