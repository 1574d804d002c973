#include "windows/MemberFilter.h"

#include "doubles/ManualClock.h"
#include "doubles/MemoryPreferences.h"
#include "stores/InMemorySecretStore.h"
#include "stores/ShieldStore.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

TEST(MemberFilterTest, AddingTable)
{
    const struct {
        QStringList before;
        QString input;
        QStringList after;
    } cases[] = {
        {{}, QStringLiteral("  Alice \t"), {QStringLiteral("Alice")}},
        {{}, QStringLiteral("   "), {}},
        {{}, QStringLiteral("\t"), {}},
        {{}, QString(), {}},
        {{QStringLiteral("Alice")}, QStringLiteral("Alice"), {QStringLiteral("Alice")}},
        {{QStringLiteral("Alice")}, QStringLiteral(" Alice "), {QStringLiteral("Alice")}},
        // Case counts.
        {{QStringLiteral("Alice")}, QStringLiteral("alice"), {QStringLiteral("Alice"), QStringLiteral("alice")}},
        // A canonically equal spelling is the same member.
        {{QStringLiteral("Jos\u00E9")}, QStringLiteral("Jose\u0301"), {QStringLiteral("Jos\u00E9")}},
        // The ideographic space is trimmed like a space.
        {{}, q(u"\u3000张三\u3000"), {q(u"张三")}},
        // Order of adding is kept.
        {{QStringLiteral("B")}, QStringLiteral("A"), {QStringLiteral("B"), QStringLiteral("A")}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(u8(item.input));
        QStringList members = item.before;
        const bool added = member_filter::add(members, item.input);
        EXPECT_EQ(added, members.size() > item.before.size());
        EXPECT_EQ(u8(members), u8(item.after));
    }
}

TEST(MemberFilterTest, RemovingTakesEveryEqualEntry)
{
    QStringList members{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("a")};
    member_filter::remove(members, QStringLiteral("A"));
    EXPECT_EQ(u8(members), u8(QStringList{QStringLiteral("B"), QStringLiteral("a")}));
}

class MemberFilterStoreTest : public ::testing::Test {
protected:
    ManualClock m_clock;
    MemoryPreferences m_preferences;
    ShieldStore m_store{m_preferences, std::make_shared<InMemorySecretStore>(),
                        QSet<ChatSource>{ChatSource::wecom, ChatSource::dingtalk},
                        ShieldStore::Environment{.clock = &m_clock}};

    ProtectedChat stored(const QString& title)
    {
        const std::optional<ProtectedChat> chat = m_store.protectedChat(title, ChatSource::wecom);
        EXPECT_TRUE(chat.has_value());
        return chat.value_or(ProtectedChat{});
    }
};

TEST_F(MemberFilterStoreTest, SavingKeepsWhatChangedElsewhereWhileTheSheetWasOpen)
{
    m_store.addChat(q(u"产品群"), ProtectedChat::Kind::group, ChatSource::wecom);
    const ProtectedChat opened = stored(q(u"产品群"));
    // Meanwhile the pet's panel changes the chat's level and presentation pause.
    ProtectedChat elsewhere = opened;
    elsewhere.level = SoftenLevel::points;
    elsewhere.pauseWhilePresenting = true;
    elsewhere.notificationsSecured = true;
    m_store.updateChat(elsewhere);

    ASSERT_TRUE(member_filter::save(m_store, opened.id(), {QStringLiteral("Alice"), QStringLiteral("Bob")}));
    const ProtectedChat after = stored(q(u"产品群"));
    EXPECT_EQ(u8(after.members), u8(QStringList{QStringLiteral("Alice"), QStringLiteral("Bob")}));
    EXPECT_EQ(after.level, std::optional(SoftenLevel::points));
    EXPECT_TRUE(after.pauseWhilePresenting);
    EXPECT_TRUE(after.notificationsSecured);
    // And it is what was written.
    const ShieldStore reloaded(m_preferences, std::make_shared<InMemorySecretStore>(),
                               QSet<ChatSource>{ChatSource::wecom}, ShieldStore::Environment{.clock = &m_clock});
    ASSERT_EQ(reloaded.chats().size(), 1);
    EXPECT_EQ(reloaded.chats()[0], after);
}

TEST_F(MemberFilterStoreTest, ADeletedChatIsNotBroughtBack)
{
    m_store.addChat(q(u"产品群"), ProtectedChat::Kind::group, ChatSource::wecom);
    m_store.addChat(q(u"王总"), ProtectedChat::Kind::direct, ChatSource::wecom);
    const ProtectedChat opened = stored(q(u"产品群"));
    m_store.removeChat(q(u"产品群"), ChatSource::wecom);
    const QByteArray written = m_preferences.value(ShieldStore::chatsKey()).toByteArray();

    EXPECT_FALSE(member_filter::save(m_store, opened.id(), {QStringLiteral("Alice")}));
    ASSERT_EQ(m_store.chats().size(), 1);
    EXPECT_EQ(u8(m_store.chats()[0].title), u8(q(u"王总")));
    EXPECT_EQ(m_preferences.value(ShieldStore::chatsKey()).toByteArray(), written);
}

TEST_F(MemberFilterStoreTest, TheSameTitleInAnotherClientIsAnotherChat)
{
    m_store.addChat(q(u"产品群"), ProtectedChat::Kind::group, ChatSource::dingtalk);
    ProtectedChat wecom;
    wecom.title = q(u"产品群");
    wecom.source = ChatSource::wecom;
    EXPECT_FALSE(member_filter::save(m_store, wecom.id(), {QStringLiteral("Alice")}));
    EXPECT_TRUE(m_store.chats()[0].members.isEmpty());
}

} // namespace
} // namespace wexora
