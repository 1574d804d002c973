#include "stores/ProtectedChat.h"

#include "platform/FilePreferences.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

using namespace wexora;

namespace {

const QDateTime kNow = QDateTime(QDate(2025, 3, 1), QTime(9, 0, 0), Qt::UTC);

QJsonObject parseObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

ProtectedChat group(QStringList members)
{
    ProtectedChat chat;
    chat.title = QStringLiteral("项目群");
    chat.kind = ProtectedChat::Kind::group;
    chat.members = std::move(members);
    chat.source = ChatSource::wecom;
    chat.addedAt = kNow;
    return chat;
}

} // namespace

TEST(ChatSourceTest, StringsAndOrder)
{
    EXPECT_EQ(toString(ChatSource::dingtalk), QStringLiteral("dingtalk"));
    EXPECT_EQ(fromString<ChatSource>(u"wecom"), ChatSource::wecom);
    EXPECT_EQ(fromString<ChatSource>(u"qq"), std::nullopt);
    EXPECT_EQ(fromString<ChatSource>(u"WeCom"), std::nullopt);
    EXPECT_EQ(allCases<ChatSource>().front(), ChatSource::feishu);
}

TEST(ProtectedChatTest, IdentityIsTitleForFeishuAndSourcePrefixedOtherwise)
{
    ProtectedChat chat;
    chat.title = QStringLiteral("项目群");
    EXPECT_EQ(chat.id(), QStringLiteral("项目群"));
    chat.source = ChatSource::wecom;
    EXPECT_EQ(chat.id(), QStringLiteral("wecom:项目群"));
    chat.source = ChatSource::dingtalk;
    chat.title = QStringLiteral(" 项目群 ");
    EXPECT_EQ(chat.id(), QStringLiteral("dingtalk: 项目群 ")) << "the stored title, untrimmed";
}

TEST(ProtectedChatTest, ShieldsSender)
{
    const ProtectedChat filtered = group({QStringLiteral("张三"), QStringLiteral("李四")});
    ProtectedChat direct = filtered;
    direct.kind = ProtectedChat::Kind::direct;
    const ProtectedChat everyone = group({});
    const ProtectedChat paddedMember = group({QStringLiteral(" 张三")});

    const struct {
        const ProtectedChat& chat;
        std::optional<QString> sender;
        bool expected;
    } cases[] = {
        {filtered, QStringLiteral(" 张三 "), true},    {filtered, QStringLiteral("\t李四\u3000\n"), true},
        {filtered, QStringLiteral("王五"), false},     {filtered, QStringLiteral(""), true},
        {filtered, QStringLiteral(" \u00a0\n"), true}, {filtered, std::nullopt, true},
        {direct, QStringLiteral("王五"), true},        {everyone, QStringLiteral("王五"), true},
        {paddedMember, QStringLiteral("张三"), false}, {paddedMember, QStringLiteral(" 张三"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.chat.shieldsSender(c.sender), c.expected)
            << qPrintable(c.sender.value_or(QStringLiteral("<none>")));
}

TEST(ProtectedChatTest, TitleMatching)
{
    const struct {
        QString given;
        QString stored;
        bool expected;
    } cases[] = {
        {QStringLiteral(" Team\n"), QStringLiteral("Team"), true},
        {QStringLiteral("Team"), QStringLiteral("team"), false},
        {QStringLiteral("Team"), QStringLiteral(" Team"), false},
        {QStringLiteral("\u2028Caf\u00e9\u3000"), QStringLiteral("Cafe\u0301"), true}, // canonically equivalent
        {QStringLiteral("\u00a0项目群\u0085"), QStringLiteral("项目群"), true},
        {QStringLiteral("项目 群"), QStringLiteral("项目群"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProtectedChat::titleMatches(c.given, c.stored), c.expected) << qPrintable(c.given);

    ProtectedChat chat = group({});
    EXPECT_TRUE(chat.matches(QStringLiteral(" 项目群 "), ChatSource::wecom));
    EXPECT_FALSE(chat.matches(QStringLiteral("项目群"), ChatSource::dingtalk));
}

TEST(ProtectedChatTest, DecodingTakesEachKeyOnItsOwn)
{
    const auto titleOnly = ProtectedChat::fromJson(parseObject(R"({"title":"A"})"), kNow);
    ASSERT_TRUE(titleOnly);
    ProtectedChat expected;
    expected.title = QStringLiteral("A");
    expected.addedAt = kNow;
    EXPECT_EQ(*titleOnly, expected);

    const auto odd = ProtectedChat::fromJson(
        parseObject(
            R"({"title":"B","kind":"group","members":["x",1],"notificationsSecured":"yes","addedAt":"2025-02-01T08:00:00.5Z",
                        "source":"qq","level":"strong","pauseWhilePresenting":true,"extra":1})"),
        kNow);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->kind, ProtectedChat::Kind::group);
    EXPECT_TRUE(odd->members.isEmpty()) << "members decode only as a whole";
    EXPECT_FALSE(odd->notificationsSecured);
    EXPECT_EQ(odd->addedAt, kNow);
    EXPECT_EQ(odd->source, ChatSource::feishu);
    EXPECT_EQ(odd->level, std::nullopt);
    EXPECT_TRUE(odd->pauseWhilePresenting);

    const auto full = ProtectedChat::fromJson(
        parseObject(
            R"({"title":"C","kind":"direct","members":["甲"],"addedAt":"2025-02-01T16:00:00+08:00","source":"dingtalk","level":"points"})"),
        kNow);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->addedAt, QDateTime(QDate(2025, 2, 1), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(full->source, ChatSource::dingtalk);
    EXPECT_EQ(full->level, SoftenLevel::points);
    EXPECT_EQ(full->members, QStringList{QStringLiteral("甲")});

    EXPECT_FALSE(ProtectedChat::fromJson(parseObject(R"({"kind":"group"})"), kNow));
    EXPECT_FALSE(ProtectedChat::fromJson(parseObject(R"({"title":7})"), kNow));
    EXPECT_FALSE(ProtectedChat::fromJson(QJsonValue(QStringLiteral("A")), kNow));
}

TEST(ProtectedChatTest, EncodingWritesLevelOnlyWhenPresentAndRoundTrips)
{
    ProtectedChat chat = group({QStringLiteral("张三"), QStringLiteral("a/b")});
    chat.notificationsSecured = true;
    const QJsonObject json = chat.toJson();
    EXPECT_EQ(json.size(), 7);
    EXPECT_FALSE(json.contains(QStringLiteral("level")));
    EXPECT_EQ(json.value(QStringLiteral("addedAt")).toString(), QStringLiteral("2025-03-01T09:00:00Z"));
    EXPECT_EQ(ProtectedChat::fromJson(json, kNow.addDays(3)), chat);

    chat.level = SoftenLevel::light;
    chat.addedAt = kNow.addMSecs(700);
    const auto back = ProtectedChat::fromJson(chat.toJson(), kNow);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->level, SoftenLevel::light);
    EXPECT_EQ(back->addedAt, kNow) << "fractions of a second are not stored";
}

TEST(ProtectedChatTest, EqualityUsesCanonicalEquivalenceAndHashesAlike)
{
    ProtectedChat composed = group({QStringLiteral("Ren\u00e9")});
    composed.title = QStringLiteral("Caf\u00e9");
    ProtectedChat decomposed = composed;
    decomposed.title = QStringLiteral("Cafe\u0301");
    decomposed.members = {QStringLiteral("Rene\u0301")};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(qHash(composed), qHash(decomposed));

    ProtectedChat other = composed;
    other.level = SoftenLevel::mid;
    EXPECT_NE(composed, other);
    other = composed;
    other.addedAt = composed.addedAt.toTimeZone(QTimeZone(8 * 3600));
    EXPECT_EQ(composed, other) << "addedAt compares by instant";
}

TEST(ProtectedChatTest, ADamagedEntryCostsOnlyItself)
{
    const QByteArray stored = R"([{"title":"A","source":"wecom"},{"kind":"group"},{"title":"C","source":"dingtalk"}])";
    const auto decoded = ProtectedChat::decodeList(stored, kNow);
    EXPECT_FALSE(decoded.whole);
    EXPECT_EQ(decoded.skippedEntries, 1);
    ASSERT_EQ(decoded.chats.size(), 2);
    EXPECT_EQ(decoded.chats[0].title, QStringLiteral("A"));
    EXPECT_EQ(decoded.chats[1].title, QStringLiteral("C"));

    for (const QByteArray& bad :
         {QByteArray("{\"title\":\"A\"}"), QByteArray("[{\"title\":\"A\""), QByteArray("\"x\"")}) {
        const auto none = ProtectedChat::decodeList(bad, kNow);
        EXPECT_FALSE(none.whole) << bad.constData();
        EXPECT_TRUE(none.chats.isEmpty());
    }
    const auto empty = ProtectedChat::decodeList("[]", kNow);
    EXPECT_TRUE(empty.whole);
    EXPECT_TRUE(empty.chats.isEmpty());
}

TEST(ProtectedChatTest, ListSurvivesARestartThroughPreferencesFiles)
{
    TempDir dir;
    QList<ProtectedChat> chats{group({QStringLiteral("张三")}), group({})};
    chats[1].title = QStringLiteral("Feishu 群");
    chats[1].source = ChatSource::feishu;
    chats[1].level = SoftenLevel::points;
    {
        FilePreferences prefs(dir.path(), QStringLiteral("app.test"), QStringLiteral("app.test"));
        ASSERT_TRUE(prefs.setValue(QStringLiteral("shield.protectedChats.v1"), ProtectedChat::encodeList(chats)));
    }
    FilePreferences reopened(dir.path(), QStringLiteral("app.test"), QStringLiteral("app.test"));
    const auto decoded = ProtectedChat::decodeList(
        reopened.value(QStringLiteral("shield.protectedChats.v1")).toByteArray(), kNow.addDays(1));
    EXPECT_TRUE(decoded.whole);
    EXPECT_EQ(decoded.chats, chats) << "order and every field kept";
}
