#include "windows/ProtectedChatsView.h"

#include "ChatsReportRender.h"
#include "design/AgencyTextField.h"
#include "design/AgencyThemed.h"
#include "design/StyledButton.h"
#include "session/unit/ScriptedSession.h"
#include "stores/StatsStore.h"
#include "support/Utf8.h"
#include "windows/MemberFilterSheet.h"
#include "windows/ProtectedChatsRows.h"
#include "workspace/AgencyLabel.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

namespace wexora {
namespace {

// One view over a real store (with the sources a test chooses) and a session over a scripted page.
class ChatsViewHarness {
public:
    // `storedChats`: the value under the chats key before the store loads (a damaged one, say).
    explicit ChatsViewHarness(QSet<ChatSource> sources, const QVariant& storedChats = {})
        : m_paths(m_dir.path()),
          m_logger(m_paths, m_systemLog, m_clock),
          m_seeded(seed(m_preferences, storedChats)),
          m_store(m_preferences, std::make_shared<InMemorySecretStore>(), std::move(sources),
                  ShieldStore::Environment{.paths = &m_paths, .clock = &m_clock, .log = &m_logger}),
          m_notifications(m_recorded, m_info, &m_logger),
          m_session(m_store, m_notifications, m_page, nullptr,
                    ShieldSessionEnvironment{.clock = &m_clock,
                                             .log = &m_logger,
                                             .applicationActive = [] { return false; },
                                             .hasBundleIdentifier = [] { return false; },
                                             .skinTexts = [](SkinID) { return testSkinTexts(); },
                                             .loginItem = std::make_shared<RecordingLoginItem>(),
                                             .loginItemAllowed = false})
    {}

    TempDir m_dir;
    FixedAppPaths m_paths;
    CapturingSystemLog m_systemLog;
    ManualClock m_clock{QDateTime::fromString(QStringLiteral("2026-12-17T09:00:00Z"), Qt::ISODate)};
    EventLogger m_logger;
    MemoryPreferences m_preferences{QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora")};
    bool m_seeded;
    ShieldStore m_store;
    StaticAppInfo m_info{{{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")}}};
    RecordedUserNotifications m_recorded;
    NotificationService m_notifications;
    ScriptedWebClient m_page;
    ShieldSession m_session;

private:
    static bool seed(MemoryPreferences& preferences, const QVariant& storedChats)
    {
        if (storedChats.isValid())
            preferences.setValue(ShieldStore::chatsKey(), storedChats);
        return storedChats.isValid();
    }
};

const QSet<ChatSource> kChatsViewAllSources{ChatSource::feishu, ChatSource::wecom, ChatSource::dingtalk};
const QSet<ChatSource> kChatsViewNativeSources{ChatSource::wecom, ChatSource::dingtalk};

class ChatsViewFixture : public ::testing::Test {
protected:
    void build(QSet<ChatSource> sources, const QVariant& storedChats = {})
    {
        m_themed.reset();
        m_harness = std::make_unique<ChatsViewHarness>(std::move(sources), storedChats);
        m_view = new ProtectedChatsView(m_harness->m_session, m_harness->m_store);
        m_themed = std::make_unique<AgencyThemed>(AgencyAppearance::light, m_view);
        m_themed->resize(920, 680);
        m_themed->show();
        settle();
    }

    void TearDown() override
    {
        m_themed.reset();
        settle();
    }

    static void settle() { ScriptedHarness::settle(); }

    ShieldStore& store() { return m_harness->m_store; }
    ShieldSession& session() { return m_harness->m_session; }

    void feed(const QList<FeishuConversationItem>& items)
    {
        session().applyConversationList(items);
        settle();
    }

    static FeishuConversationItem item(const QString& title, std::optional<QString> preview = std::nullopt)
    {
        return FeishuConversationItem{.title = title, .index = 0, .selected = false, .preview = preview, .unread = {}};
    }

    // Stored as if by an older run or another window, whatever the shielded sources.
    void storeChats(const QList<ProtectedChat>& chats)
    {
        store().setChats(chats);
        settle();
    }

    static ProtectedChat chat(const QString& title, ChatSource source,
                              ProtectedChat::Kind kind = ProtectedChat::Kind::direct, QStringList members = {})
    {
        ProtectedChat made;
        made.title = title;
        made.source = source;
        made.kind = kind;
        made.members = std::move(members);
        made.addedAt = QDateTime::fromString(QStringLiteral("2026-12-01T08:00:00Z"), Qt::ISODate);
        return made;
    }

    QStringList rowTitles() const
    {
        QStringList titles;
        for (QWidget* row : m_view->rows())
            titles.append(row->property("chatTitle").toString());
        return titles;
    }

    QWidget* row(const QString& title) const
    {
        for (QWidget* row : m_view->rows()) {
            if (row->property("chatTitle").toString() == title)
                return row;
        }
        ADD_FAILURE() << "no row " << u8(title);
        return nullptr;
    }

    template <typename T>
    static T* part(QWidget* row, const char* name)
    {
        return row ? row->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    std::optional<ProtectedChat> stored(const QString& title, ChatSource source) const
    {
        for (const ProtectedChat& chat : m_harness->m_store.chats()) {
            if (chat.title == title && chat.source == source)
                return chat;
        }
        return std::nullopt;
    }

    void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
        settle();
    }

    void openMembers(const QString& title)
    {
        click(part<QAbstractButton>(row(title), "memberButton"));
        ASSERT_NE(m_view->memberSheet(), nullptr);
    }

    void typeMember(const QString& text, bool pressReturn)
    {
        MemberFilterSheet* sheet = m_view->memberSheet();
        sheet->input()->field()->setText(text);
        if (pressReturn)
            QTest::keyClick(sheet->input()->field(), Qt::Key_Return);
        else
            click(sheet->addButton());
        settle();
    }

    std::unique_ptr<ChatsViewHarness> m_harness;
    ProtectedChatsView* m_view = nullptr;
    std::unique_ptr<AgencyThemed> m_themed;
};

TEST_F(ChatsViewFixture, WithFeishuShieldedTheSearchRowsStatusAndAdviceShow)
{
    build(kChatsViewAllSources);
    EXPECT_TRUE(m_view->searchField()->isVisible());
    EXPECT_FALSE(m_view->hintLabel()->isVisible());
    EXPECT_TRUE(m_view->adviceCard()->isVisible());
    EXPECT_EQ(u8(m_view->statusText()), u8(protected_chats::kSignInFirst));
    session().authStateChanged(FeishuAuthState::messengerReady);
    settle();
    EXPECT_EQ(u8(m_view->statusText()), u8(protected_chats::kReadingFeed));

    store().addChat(q(u"老张"), ProtectedChat::Kind::direct, ChatSource::feishu);
    store().addChat(q(u"产品群"), ProtectedChat::Kind::group, ChatSource::wecom);
    feed({item(q(u"李四"), q(u"明天见")), item(q(u"老张"), q(u"在吗")), item(q(u"张三组"), q(u"这方案就是垃圾"))});
    EXPECT_EQ(m_view->statusText(), QString());
    EXPECT_EQ(u8(rowTitles()), u8(QStringList{q(u"老张"), q(u"李四"), q(u"张三组"), q(u"产品群")}));
    // The protected chat: switch on, its kind, its checkbox; the others their harmless preview only.
    EXPECT_TRUE(part<QAbstractButton>(row(q(u"老张")), "protectionSwitch")->isChecked());
    EXPECT_EQ(u8(part<QAbstractButton>(row(q(u"老张")), "protectionSwitch")->accessibleName()),
              u8(q(u"把老张移出防护")));
    EXPECT_NE(part<QAbstractButton>(row(q(u"老张")), "notificationsSecured"), nullptr);
    EXPECT_EQ(u8(part<AgencyLabel>(row(q(u"李四")), "preview")->text()), u8(q(u"明天见")));
    EXPECT_EQ(part<AgencyLabel>(row(q(u"张三组")), "preview"), nullptr);
    EXPECT_EQ(u8(part<QAbstractButton>(row(q(u"李四")), "protectionSwitch")->accessibleName()), u8(q(u"防护李四")));

    // Typing filters as it goes; the text survives in the view.
    m_view->searchField()->field()->insert(q(u"张"));
    settle();
    EXPECT_EQ(u8(m_view->query()), u8(q(u"张")));
    EXPECT_EQ(u8(rowTitles()), u8(QStringList{q(u"老张"), q(u"张三组"), q(u"产品群")}));
}

TEST_F(ChatsViewFixture, WithoutFeishuOnlyTheHintAndTheNativeChats)
{
    build(kChatsViewNativeSources);
    storeChats({chat(q(u"老张"), ChatSource::feishu), chat(q(u"王总"), ChatSource::dingtalk),
                chat(q(u"产品群"), ChatSource::wecom, ProtectedChat::Kind::group)});
    feed({item(q(u"李四"), q(u"明天见"))});
    EXPECT_FALSE(m_view->searchField()->isVisible());
    EXPECT_TRUE(m_view->hintLabel()->isVisible());
    EXPECT_EQ(u8(m_view->hintLabel()->text()), u8(protected_chats::kHint));
    EXPECT_FALSE(m_view->adviceCard()->isVisible());
    EXPECT_EQ(m_view->statusText(), QString());
    EXPECT_EQ(u8(rowTitles()), u8(QStringList{q(u"王总"), q(u"产品群")}));
    EXPECT_EQ(part<QAbstractButton>(row(q(u"王总")), "memberButton"), nullptr);
    EXPECT_EQ(u8(part<QAbstractButton>(row(q(u"产品群")), "memberButton")->text()), u8(protected_chats::kAllMembers));
}

TEST_F(ChatsViewFixture, SwitchingAFeishuChatOnTakesTheKindFromItsPreviewAndOffRemovesIt)
{
    build(kChatsViewAllSources);
    feed({item(q(u"产品群"), q(u"张三：收到")), item(q(u"老张"), q(u"收到"))});
    click(part<QAbstractButton>(row(q(u"产品群")), "protectionSwitch"));
    click(part<QAbstractButton>(row(q(u"老张")), "protectionSwitch"));
    ASSERT_TRUE(stored(q(u"产品群"), ChatSource::feishu).has_value());
    EXPECT_EQ(stored(q(u"产品群"), ChatSource::feishu)->kind, ProtectedChat::Kind::group);
    ASSERT_TRUE(stored(q(u"老张"), ChatSource::feishu).has_value());
    EXPECT_EQ(stored(q(u"老张"), ChatSource::feishu)->kind, ProtectedChat::Kind::direct);
    // Protected chats move to the front, in the order they were added.
    EXPECT_EQ(u8(rowTitles()), u8(QStringList{q(u"产品群"), q(u"老张")}));
    EXPECT_TRUE(part<QAbstractButton>(row(q(u"产品群")), "protectionSwitch")->isChecked());
    EXPECT_NE(part<QAbstractButton>(row(q(u"产品群")), "memberButton"), nullptr);

    click(part<QAbstractButton>(row(q(u"产品群")), "protectionSwitch"));
    EXPECT_FALSE(stored(q(u"产品群"), ChatSource::feishu).has_value());
    EXPECT_FALSE(part<QAbstractButton>(row(q(u"产品群")), "protectionSwitch")->isChecked());
}

TEST_F(ChatsViewFixture, TheNotificationsCheckboxWritesTheStoredChat)
{
    build(kChatsViewAllSources);
    store().addChat(q(u"老张"), ProtectedChat::Kind::direct, ChatSource::feishu);
    settle();
    QAbstractButton* box = part<QAbstractButton>(row(q(u"老张")), "notificationsSecured");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    box->click();
    settle();
    EXPECT_TRUE(stored(q(u"老张"), ChatSource::feishu)->notificationsSecured);
    EXPECT_TRUE(part<QAbstractButton>(row(q(u"老张")), "notificationsSecured")->isChecked());
}

TEST_F(ChatsViewFixture, RemovingANativeChatTakesItsRowAndLeavesTheStatistics)
{
    build(kChatsViewNativeSources);
    store().addChat(q(u"王总"), ProtectedChat::Kind::direct, ChatSource::wecom);
    store().addChat(q(u"王总"), ProtectedChat::Kind::direct, ChatSource::dingtalk);
    store().stats().recordThorn(q(u"王总"), 3, QStringLiteral("m1"));
    const auto days = store().stats().days();
    settle();
    click(part<QAbstractButton>(m_view->rows().value(0), "removeButton"));
    EXPECT_FALSE(stored(q(u"王总"), ChatSource::wecom).has_value());
    EXPECT_TRUE(stored(q(u"王总"), ChatSource::dingtalk).has_value());
    ASSERT_EQ(m_view->rows().size(), 1);
    EXPECT_EQ(m_view->rows()[0]->property("chatSource").toInt(), static_cast<int>(ChatSource::dingtalk));
    EXPECT_EQ(store().stats().days(), days);
}

TEST_F(ChatsViewFixture, TheMemberSheetAddsRemovesAndSavesInOrder)
{
    build(kChatsViewNativeSources);
    store().addChat(q(u"产品群"), ProtectedChat::Kind::group, ChatSource::wecom);
    settle();
    openMembers(q(u"产品群"));
    EXPECT_EQ(u8(m_view->memberSheet()->title()), u8(q(u"产品群 · 只罩指定成员")));
    typeMember(QStringLiteral("  Alice \t"), true);
    typeMember(QStringLiteral("Bob"), false);
    typeMember(QStringLiteral("Alice"), true);
    typeMember(QStringLiteral("Carol"), true);
    EXPECT_EQ(m_view->memberSheet()->input()->text(), QString());
    ASSERT_EQ(m_view->memberSheet()->removeButtons().size(), 3);
    EXPECT_EQ(u8(m_view->memberSheet()->removeButtons()[2]->accessibleName()), u8(q(u"移除Carol")));
    click(m_view->memberSheet()->removeButtons()[2]);
    // Typed but not added: not saved.
    m_view->memberSheet()->input()->field()->setText(QStringLiteral("Dave"));
    click(m_view->memberSheet()->saveButton());
    EXPECT_EQ(m_view->memberSheet(), nullptr);
    EXPECT_FALSE(m_view->editingMembers().has_value());
    EXPECT_EQ(u8(stored(q(u"产品群"), ChatSource::wecom)->members),
              u8(QStringList{QStringLiteral("Alice"), QStringLiteral("Bob")}));
    EXPECT_EQ(u8(part<QAbstractButton>(row(q(u"产品群")), "memberButton")->text()), u8(q(u"只罩 Alice、Bob")));

    // "罩全员" saves an empty list at once.
    openMembers(q(u"产品群"));
    click(m_view->memberSheet()->allMembersButton());
    EXPECT_EQ(m_view->memberSheet(), nullptr);
    EXPECT_TRUE(stored(q(u"产品群"), ChatSource::wecom)->members.isEmpty());
    EXPECT_EQ(u8(part<QAbstractButton>(row(q(u"产品群")), "memberButton")->text()), u8(protected_chats::kAllMembers));

    // "取消" writes nothing.
    openMembers(q(u"产品群"));
    typeMember(QStringLiteral("Eve"), true);
    const QVariant before = store().defaults().value(ShieldStore::chatsKey());
    click(m_view->memberSheet()->cancelButton());
    EXPECT_EQ(m_view->memberSheet(), nullptr);
    EXPECT_TRUE(stored(q(u"产品群"), ChatSource::wecom)->members.isEmpty());
    EXPECT_EQ(store().defaults().value(ShieldStore::chatsKey()), before);
}

TEST_F(ChatsViewFixture, SavingMembersKeepsChangesMadeElsewhereMeanwhile)
{
    build(kChatsViewNativeSources);
    store().addChat(q(u"产品群"), ProtectedChat::Kind::group, ChatSource::wecom);
    settle();
    openMembers(q(u"产品群"));
    typeMember(QStringLiteral("Alice"), true);
    // The pet's panel changes the chat's level while the sheet is open.
    ProtectedChat changed = *stored(q(u"产品群"), ChatSource::wecom);
    changed.level = SoftenLevel::points;
    changed.pauseWhilePresenting = true;
    store().updateChat(changed);
    settle();
    click(m_view->memberSheet()->saveButton());
    const ProtectedChat after = *stored(q(u"产品群"), ChatSource::wecom);
    EXPECT_EQ(u8(after.members), u8(QStringList{QStringLiteral("Alice")}));
    EXPECT_EQ(after.level, std::optional(SoftenLevel::points));
    EXPECT_TRUE(after.pauseWhilePresenting);
}

TEST_F(ChatsViewFixture, AChatRemovedWhileItsSheetIsOpenIsNotSavedBack)
{
    build(kChatsViewNativeSources);
    store().addChat(q(u"产品群"), ProtectedChat::Kind::group, ChatSource::wecom);
    settle();
    openMembers(q(u"产品群"));
    typeMember(QStringLiteral("Alice"), true);
    store().removeChat(q(u"产品群"), ChatSource::wecom);
    settle();
    EXPECT_TRUE(m_view->rows().isEmpty());
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(m_view->memberSheet()->saveButton()),
                                    static_cast<QAbstractButton*>(m_view->memberSheet()->allMembersButton())}) {
        click(button);
        EXPECT_TRUE(store().chats().isEmpty());
        ASSERT_NE(m_view->memberSheet(), nullptr) << "the sheet says why instead of closing silently";
        EXPECT_EQ(u8(m_view->memberSheet()->notice()), u8(q(u"这个会话已经移出防护，成员没有保存。")));
    }
    click(m_view->memberSheet()->cancelButton());
    EXPECT_EQ(m_view->memberSheet(), nullptr);
    EXPECT_TRUE(store().chats().isEmpty());
}

TEST_F(ChatsViewFixture, ADamagedStoredListStillShowsTheChatsThatDecode)
{
    // One entry without a title, one of another shape, then one whole chat.
    build(kChatsViewNativeSources,
          QByteArray(R"([{"kind":"group"},42,{"title":"王总","kind":"direct","source":"wecom","members":[]}])"));
    EXPECT_EQ(u8(rowTitles()), u8(QStringList{q(u"王总")}));
    // A value that is not a list at all: no rows, no crash, and the stored value is not overwritten by looking.
    const QVariant garbage = QStringLiteral("not a list");
    build(kChatsViewNativeSources, garbage);
    EXPECT_TRUE(m_view->rows().isEmpty());
    EXPECT_EQ(m_harness->m_preferences.value(ShieldStore::chatsKey()), garbage);
}

TEST_F(ChatsViewFixture, DoneShowsOnlyWithACloseAction)
{
    build(kChatsViewNativeSources);
    EXPECT_EQ(m_view->doneButton(), nullptr);
    int closed = 0;
    ProtectedChatsView closable(session(), store(), [&closed] { ++closed; });
    ASSERT_NE(closable.doneButton(), nullptr);
    EXPECT_EQ(u8(closable.doneButton()->text()), u8(q(u"完成")));
    closable.doneButton()->click();
    EXPECT_EQ(closed, 1);
}

class ChatsViewRenderTest : public ChatsViewFixture, public ::testing::WithParamInterface<AgencyAppearance> {};

TEST_P(ChatsViewRenderTest, RendersTheWindowWithItsMemberSheet)
{
    build(kChatsViewAllSources);
    m_themed->setAppearance(GetParam());
    store().addChat(q(u"老张"), ProtectedChat::Kind::direct, ChatSource::feishu);
    store().addChat(q(u"设计评审群"), ProtectedChat::Kind::group, ChatSource::feishu);
    store().addChat(q(u"产品群"), ProtectedChat::Kind::group, ChatSource::wecom);
    store().addChat(q(u"王总"), ProtectedChat::Kind::direct, ChatSource::dingtalk);
    ProtectedChat group = *stored(q(u"产品群"), ChatSource::wecom);
    group.members = {QStringLiteral("Alice"), q(u"张三")};
    store().updateChat(group);
    feed({item(q(u"李四"), q(u"明天下午三点评审")), item(q(u"老张"), q(u"在吗"))});
    settle();
    const QString appearance = chatsReportAppearanceName(GetParam());
    const QImage window = chatsReportGrab(*m_themed);
    EXPECT_TRUE(window.save(chatsReportRenderPath(QStringLiteral("chats-window-") + appearance)));

    openMembers(q(u"产品群"));
    typeMember(QStringLiteral("Bob"), true);
    MemberFilterSheet* sheet = m_view->memberSheet();
    sheet->adjustSize();
    sheet->window()->adjustSize();
    settle();
    const QImage sheetImage = chatsReportGrab(*sheet);
    EXPECT_TRUE(sheetImage.save(chatsReportRenderPath(QStringLiteral("chats-member-sheet-") + appearance)));
    // The sheet over the window, as it is presented.
    QImage composed = window.copy();
    {
        QPainter painter(&composed);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(m_themed->size())), QColor(0, 0, 0, 70));
        painter.drawImage(QPointF((m_themed->width() - sheet->width()) / 2.0, 40), sheetImage);
    }
    EXPECT_TRUE(composed.save(chatsReportRenderPath(QStringLiteral("chats-with-sheet-") + appearance)));
    EXPECT_EQ(sheet->width(), MemberFilterSheet::kSheetWidth);
    // Something was drawn: the canvas is not the fill colour of the grab.
    EXPECT_NE(window.pixelColor(10, 10), QColor(Qt::magenta));
}

// As the app ships: WeCom and DingTalk only, so the hint stands where the search would.
TEST_P(ChatsViewRenderTest, RendersTheWindowAsShipped)
{
    build(kChatsViewNativeSources);
    m_themed->setAppearance(GetParam());
    store().addChat(q(u"产品群"), ProtectedChat::Kind::group, ChatSource::wecom);
    store().addChat(q(u"王总"), ProtectedChat::Kind::direct, ChatSource::dingtalk);
    settle();
    const QImage window = chatsReportGrab(*m_themed);
    EXPECT_TRUE(window.save(
        chatsReportRenderPath(QStringLiteral("chats-window-shipped-") + chatsReportAppearanceName(GetParam()))));
    EXPECT_TRUE(m_view->hintLabel()->isVisible());
    EXPECT_EQ(m_view->rows().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Appearances, ChatsViewRenderTest,
                         ::testing::Values(AgencyAppearance::light, AgencyAppearance::dark));

} // namespace
} // namespace wexora
