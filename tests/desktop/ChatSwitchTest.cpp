#include "ClientProcess.h"
#include "chatapps/ConversationSettler.h"
#include "chatapps/NativeConversationSource.h"
#include "doubles/ManualClock.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/gui/X11Connection.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QtCore/QThread>
#include <QtCore/QUrl>

#include <algorithm>
#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

// A DingTalk-shaped chat page in Chromium that changes in place: Chromium removes an element whose text
// is replaced, and its removal event names only the parent. The native source reads it every 300 ms on
// its own clock, as the overlay does.
class ChatSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = chromiumDesktopMissing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        m_browser =
            startChromiumPage(QStringLiteral("dingtalk-chat.html"), m_profile.path(), {QStringLiteral("--test-type")});
        m_ax = AtSpiAccessibility::create();
        // The accessibility bus may take a while to come up on a loaded machine.
        ASSERT_TRUE(waitUntil([&] { return m_ax->isProcessTrusted(); }, std::chrono::seconds(60)));
        m_source =
            std::make_unique<NativeConversationSource>(m_ax, m_browser->pid(), QStringLiteral("dingtalk"), m_clock);
        // The page's tree shows once Chromium has loaded it.
        ASSERT_TRUE(waitUntil(
            [&] {
                m_ax->clearCache();
                m_source->invalidate(true);
                m_clock.advanceSeconds(5);
                const auto snapshot = m_source->read().snapshot;
                return snapshot && snapshot->messages.size() == 2;
            },
            kChromiumReady));
        // Later reads keep what the first one learnt once the client knows of the layer's registrations.
        QThread::msleep(1000);
        m_clock.advanceSeconds(5);
        (void)m_source->read();
    }

    std::optional<ConversationSnapshot> nextRead()
    {
        QThread::msleep(300);
        m_clock.advanceSeconds(0.3);
        return m_source->read().snapshot;
    }

    // Types a key into the page, whose window gets the focus first.
    bool press(const QString& key)
    {
        const auto x = X11Connection::open();
        const auto window = x ? x->windowOfProcess(m_browser->pid()) : std::nullopt;
        if (!window) {
            return false;
        }
        x->requestActivation(*window);
        if (!waitUntil([&] { return x->hasFocus(*window); }, std::chrono::seconds(10))) {
            return false;
        }
        return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}) == 0;
    }

    TempDir m_profile;
    std::unique_ptr<ClientProcess> m_browser;
    std::shared_ptr<AtSpiAccessibility> m_ax;
    ManualClock m_clock;
    std::unique_ptr<NativeConversationSource> m_source;
};

bool showsAny(const ConversationSnapshot& snapshot, const QStringList& texts)
{
    return std::ranges::any_of(snapshot.messages,
                               [&](const ConversationMessage& message) { return texts.contains(message.text); });
}

TEST_F(ChatSwitchTest, AConversationSwitchedInPlaceNeverPairsOneTitleWithTheOthersMessages)
{
    const QStringList oldTexts{QStringLiteral("明天的会议改到下午三点"), QStringLiteral("好的，收到")};
    const QStringList newTexts{QStringLiteral("新的话题第一条"), QStringLiteral("新的话题第二条")};
    ConversationSettler settler;
    for (int read = 0; read < 2; ++read) {
        const auto snapshot = nextRead();
        ASSERT_TRUE(snapshot.has_value());
        ASSERT_EQ(snapshot->title, QStringLiteral("李四"));
        ASSERT_TRUE(showsAny(*snapshot, oldTexts));
        settler.settle(snapshot);
    }

    ASSERT_TRUE(press(QStringLiteral("s")));
    std::optional<int> committedAt;
    int readsAfter = 0;
    // Reads go on until the page shows the new conversation, then six more.
    for (int read = 1; read <= 30 && readsAfter < 6; ++read) {
        const auto snapshot = nextRead();
        ASSERT_TRUE(snapshot.has_value()) << "read " << read;
        SCOPED_TRACE(QStringLiteral("read %1: %2").arg(read).arg(snapshot->title).toStdString());
        if (snapshot->title == QStringLiteral("李四")) {
            EXPECT_FALSE(showsAny(*snapshot, newTexts));
        } else {
            EXPECT_EQ(snapshot->title, QStringLiteral("王五"));
            EXPECT_FALSE(showsAny(*snapshot, oldTexts));
        }
        const bool switched = showsAny(*snapshot, newTexts) || snapshot->title == QStringLiteral("王五");
        readsAfter += switched || readsAfter > 0 ? 1 : 0;
        if (settler.settle(snapshot) && !committedAt) {
            committedAt = readsAfter;
            EXPECT_EQ(snapshot->title, QStringLiteral("王五"));
        }
    }
    ASSERT_TRUE(committedAt.has_value());
    EXPECT_LE(*committedAt, 2);
}

TEST_F(ChatSwitchTest, AHeaderTagReplacedInPlaceIsNeverReadFromTheRemovedElement)
{
    const auto before = nextRead();
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(before->tags, QStringList{QStringLiteral("@钉钉")});

    ASSERT_TRUE(press(QStringLiteral("t")));
    std::optional<ConversationSnapshot> last;
    // Past the three seconds after which the source locates the window afresh.
    for (int read = 1; read <= 12; ++read) {
        last = nextRead();
        ASSERT_TRUE(last.has_value()) << "read " << read;
        EXPECT_EQ(last->title, QStringLiteral("李四"));
        EXPECT_FALSE(last->tags.contains(QStringLiteral("@钉钉"))) << "read " << read;
    }
    EXPECT_EQ(last->tags, QStringList{QStringLiteral("@企业")});
}

} // namespace
