#include "windows/ProtectedChatsRows.h"

#include "support/Utf8.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

const QSet<ChatSource> kChatsRowsAllSources{ChatSource::feishu, ChatSource::wecom, ChatSource::dingtalk};

ProtectedChat chatsRowsChat(const QString& title, ChatSource source,
                            ProtectedChat::Kind kind = ProtectedChat::Kind::direct, QStringList members = {})
{
    ProtectedChat chat;
    chat.title = title;
    chat.source = source;
    chat.kind = kind;
    chat.members = std::move(members);
    return chat;
}

FeishuConversationItem chatsRowsItem(const QString& title, std::optional<QString> preview = std::nullopt,
                                     qint64 index = 0)
{
    return FeishuConversationItem{.title = title, .index = index, .selected = false, .preview = preview, .unread = {}};
}

QStringList chatsRowsTitles(const QList<ProtectedChatsFeishuRow>& rows)
{
    QStringList titles;
    for (const ProtectedChatsFeishuRow& row : rows)
        titles.append(row.title);
    return titles;
}

TEST(ChatsRowsTest, StoredFeishuChatsComeFirstAndTheFeedAddsEachOtherTitleOnce)
{
    const QList<ProtectedChat> chats{chatsRowsChat(q(u"产品群"), ChatSource::feishu, ProtectedChat::Kind::group),
                                     chatsRowsChat(q(u"王总"), ChatSource::wecom),
                                     chatsRowsChat(q(u"老张"), ChatSource::feishu)};
    const QList<FeishuConversationItem> feed{chatsRowsItem(q(u"李四"), q(u"第一条"), 0),
                                             chatsRowsItem(q(u"老张"), q(u"在吗"), 1),
                                             chatsRowsItem(q(u"李四"), q(u"第二条"), 2)};
    const QList<ProtectedChatsFeishuRow> rows =
        protected_chats::feishuRows(chats, feed, kChatsRowsAllSources, QString());
    EXPECT_EQ(u8(chatsRowsTitles(rows)), u8(QStringList{q(u"产品群"), q(u"老张"), q(u"李四")}));
    // A protected chat missing from the feed still has its row, without a conversation.
    EXPECT_FALSE(rows[0].item.has_value());
    ASSERT_TRUE(rows[1].item.has_value());
    EXPECT_EQ(rows[1].item->index, 1);
    // A repeated feed title pairs with its first conversation.
    ASSERT_TRUE(rows[2].item.has_value());
    EXPECT_EQ(u8(*rows[2].item->preview), u8(q(u"第一条")));
}

TEST(ChatsRowsTest, NoFeishuRowsUnlessFeishuIsShielded)
{
    const QList<ProtectedChat> chats{chatsRowsChat(q(u"老张"), ChatSource::feishu)};
    EXPECT_TRUE(protected_chats::feishuRows(chats, {chatsRowsItem(q(u"李四"))},
                                            {ChatSource::wecom, ChatSource::dingtalk}, QString())
                    .isEmpty());
}

TEST(ChatsRowsTest, FeedTitlesCanonicallyEqualToAStoredOneAreNotRepeated)
{
    const QString composed = QStringLiteral("Caf\u00E9");
    const QString decomposed = QStringLiteral("Cafe\u0301");
    const QList<ProtectedChatsFeishuRow> rows =
        protected_chats::feishuRows({chatsRowsChat(composed, ChatSource::feishu)},
                                    {chatsRowsItem(decomposed, q(u"hi"))}, kChatsRowsAllSources, QString());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].item.has_value());
}

TEST(ChatsRowsTest, SearchTable)
{
    const QList<FeishuConversationItem> feed{chatsRowsItem(QStringLiteral("AB")), chatsRowsItem(q(u"张三")),
                                             chatsRowsItem(q(u"产品张组")), chatsRowsItem(QStringLiteral("Caf\u00E9")),
                                             chatsRowsItem(q(u"李四"))};
    const struct {
        QString query;
        QStringList expected;
    } cases[] = {
        {QString(), {QStringLiteral("AB"), q(u"张三"), q(u"产品张组"), QStringLiteral("Caf\u00E9"), q(u"李四")}},
        {QStringLiteral("  \t "),
         {QStringLiteral("AB"), q(u"张三"), q(u"产品张组"), QStringLiteral("Caf\u00E9"), q(u"李四")}},
        {QStringLiteral("ab"), {}},
        {QStringLiteral("AB"), {QStringLiteral("AB")}},
        {QStringLiteral(" AB\t"), {QStringLiteral("AB")}},
        {q(u"张"), {q(u"张三"), q(u"产品张组")}},
        // Canonically equal: the decomposed query finds the composed title.
        {QStringLiteral("fe\u0301"), {QStringLiteral("Caf\u00E9")}},
        // A letter is not found inside an accented character.
        {QStringLiteral("Cafe"), {}},
        // A line break is not trimmed and matches nothing here.
        {QStringLiteral("AB\n"), {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(u8(item.query));
        EXPECT_EQ(u8(chatsRowsTitles(protected_chats::feishuRows({}, feed, kChatsRowsAllSources, item.query))),
                  u8(item.expected));
    }
}

TEST(ChatsRowsTest, KindFromTheLatestPreview)
{
    const struct {
        std::optional<FeishuConversationItem> item;
        ProtectedChat::Kind kind;
    } cases[] = {
        {chatsRowsItem(q(u"产品群"), q(u"张三：收到")), ProtectedChat::Kind::group},
        {chatsRowsItem(q(u"产品群"), QStringLiteral("Ann: ok")), ProtectedChat::Kind::group},
        {chatsRowsItem(q(u"老张"), q(u"收到")), ProtectedChat::Kind::direct},
        {chatsRowsItem(q(u"老张"), std::nullopt), ProtectedChat::Kind::direct},
        {std::nullopt, ProtectedChat::Kind::direct},
    };
    for (const auto& item : cases)
        EXPECT_EQ(protected_chats::kindForConversation(item.item), item.kind)
            << (item.item ? u8(item.item->preview.value_or(QString())) : "none");
}

TEST(ChatsRowsTest, PreviewShowsOnlyWhenPresentAndWithoutThorns)
{
    EXPECT_EQ(protected_chats::visiblePreview(chatsRowsItem(q(u"老张"), q(u"明天见"))), std::optional(q(u"明天见")));
    EXPECT_FALSE(protected_chats::visiblePreview(chatsRowsItem(q(u"老张"), q(u"这方案就是垃圾"))).has_value());
    EXPECT_FALSE(protected_chats::visiblePreview(chatsRowsItem(q(u"老张"), QString())).has_value());
    EXPECT_FALSE(protected_chats::visiblePreview(chatsRowsItem(q(u"老张"))).has_value());
    EXPECT_FALSE(protected_chats::visiblePreview(std::nullopt).has_value());
}

TEST(ChatsRowsTest, LabelsOfRowsAndButtons)
{
    EXPECT_EQ(
        u8(protected_chats::memberButtonLabel(chatsRowsChat(q(u"群"), ChatSource::wecom, ProtectedChat::Kind::group))),
        u8(q(u"罩全员 · 改为只罩指定成员")));
    EXPECT_EQ(
        u8(protected_chats::memberButtonLabel(chatsRowsChat(q(u"群"), ChatSource::wecom, ProtectedChat::Kind::group,
                                                            {QStringLiteral("B"), QStringLiteral("A")}))),
        u8(q(u"只罩 B、A")));
    EXPECT_EQ(u8(protected_chats::nativeDetail(chatsRowsChat(q(u"群"), ChatSource::wecom, ProtectedChat::Kind::group))),
              u8(q(u"企业微信 · 群聊")));
    EXPECT_EQ(u8(protected_chats::nativeDetail(chatsRowsChat(q(u"王总"), ChatSource::dingtalk))),
              u8(q(u"钉钉 · 单聊")));
    EXPECT_EQ(u8(protected_chats::switchLabel(q(u"老张"), false)), u8(q(u"防护老张")));
    EXPECT_EQ(u8(protected_chats::switchLabel(q(u"老张"), true)), u8(q(u"把老张移出防护")));
    EXPECT_EQ(u8(protected_chats::badgeText(QStringLiteral("\U0001F600 party"))), u8(QStringLiteral("\U0001F600")));
    EXPECT_EQ(u8(protected_chats::badgeText(QString())), "");
}

TEST(ChatsRowsTest, StatusLineOnlyForAnEmptyFeedOfAShieldedFeishu)
{
    EXPECT_EQ(protected_chats::feedStatus(true, true, true), std::optional(protected_chats::kReadingFeed));
    EXPECT_EQ(protected_chats::feedStatus(true, true, false), std::optional(protected_chats::kSignInFirst));
    EXPECT_FALSE(protected_chats::feedStatus(true, false, true).has_value());
    EXPECT_FALSE(protected_chats::feedStatus(false, true, false).has_value());
}

TEST(ChatsRowsTest, NativeChatsKeepStoredOrderWhateverTheShieldedSources)
{
    const QList<ProtectedChat> native =
        protected_chats::nativeChats({chatsRowsChat(QStringLiteral("a"), ChatSource::dingtalk),
                                      chatsRowsChat(QStringLiteral("b"), ChatSource::feishu),
                                      chatsRowsChat(QStringLiteral("c"), ChatSource::wecom)});
    ASSERT_EQ(native.size(), 2);
    EXPECT_EQ(native[0].title, QStringLiteral("a"));
    EXPECT_EQ(native[1].title, QStringLiteral("c"));
}

} // namespace
} // namespace wexora
