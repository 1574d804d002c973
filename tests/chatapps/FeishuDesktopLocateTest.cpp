#include "FeishuDesktopFixture.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "platform/AXNames.h"
#include "support/RunTask.h"

#include <QtCore/QTimer>
#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;
namespace Feishu = wexora::FeishuDesktopQuickReply;

namespace {

class FeishuLocateTest : public FeishuDesktopFixture {};

TEST_F(FeishuLocateTest, RecognisesOnlyTheExactIdentifier)
{
    EXPECT_TRUE(Feishu::isFeishuApp(m_running));
    EXPECT_FALSE(Feishu::isFeishuApp({1, QStringLiteral("com.electron.Lark")}));
    EXPECT_FALSE(Feishu::isFeishuApp({1, QString()}));
}

TEST_F(FeishuLocateTest, OpenActivatesARunningClientOrLaunchesIt)
{
    m_workspace->setSelfActive(true);
    Feishu::openFeishuApp(context());
    EXPECT_EQ(m_workspace->activations(), QList<qint64>{m_pid});
    m_workspace->terminate(m_pid);
    Feishu::openFeishuApp(context());
    EXPECT_EQ(m_workspace->openedLocations(), QStringList{QStringLiteral("/opt/Feishu")});
}

TEST_F(FeishuLocateTest, Activation)
{
    // Already in front.
    EXPECT_EQ(runTask(Feishu::activate(context(), m_running, {})), true);
    // Neither the client nor this application in front: nothing is tried.
    m_workspace->setFrontmost(999);
    EXPECT_EQ(runTask(Feishu::activate(context(), m_running, {})), false);
    EXPECT_TRUE(m_workspace->activations().isEmpty());
    // This application in front: the client comes after a few checks.
    m_workspace->setSelfActive(true);
    m_workspace->setActivationDelay(3);
    EXPECT_EQ(runTask(Feishu::activate(context(), m_running, {})), true);
    // It never comes: eight waits, then false.
    m_workspace->setSelfActive(true);
    m_workspace->setActivationDelay(-1);
    EXPECT_EQ(runTask(Feishu::activate(context(), m_running, {})), false);
    // Cancelled while waiting.
    m_workspace->setActivationDelay(1000);
    CancellationToken token;
    QTimer::singleShot(10, [token] { token.cancel(); });
    EXPECT_EQ(runTask(Feishu::activate(context(), m_running, token)), false);
}

TEST_F(FeishuLocateTest, AccessibleAppExposesTheWebTree)
{
    const auto app = runTask(Feishu::accessibleApp(context(), m_running, {}));
    ASSERT_TRUE(app.has_value() && app->has_value());
    EXPECT_EQ(**app, m_app);
    EXPECT_DOUBLE_EQ((*app)->messagingTimeout(), 0.25);

    m_ax->setTrusted(false);
    EXPECT_FALSE(runTask(Feishu::accessibleApp(context(), m_running, {}))->has_value());
    m_ax->setTrusted(true);
    EXPECT_FALSE(
        runTask(Feishu::accessibleApp(context(), {m_pid, QStringLiteral("com.tencent.WeWorkMac")}, {}))->has_value());
}

TEST_F(FeishuLocateTest, AccessibleAppAsksForTheWebTreeAndWaitsForIt)
{
    // No web area focused until the enhanced interface is switched on, and then only on the second poll.
    m_ax->setFocusedElement(m_pid, {});
    int polls = 0;
    bool enhanced = false;
    m_ax->setWriteHook(m_app, ax::attr::enhancedUserInterface, [&](const AXValue& value) {
        enhanced = std::get<bool>(value);
        return AXError::success;
    });
    m_ax->setAttributeProvider(m_app, ax::attr::focusedUIElement, [&]() -> AXResult {
        if (enhanced && ++polls >= 2) {
            return AXValue(m_ax->element(QStringLiteral("feishu.composer")));
        }
        return std::unexpected(AXError::noValue);
    });
    const auto app = runTask(Feishu::accessibleApp(context(), m_running, {}));
    ASSERT_TRUE(app && app->has_value());
    EXPECT_TRUE(enhanced);

    // A client that never builds its tree still gives its element after twelve waits.
    polls = -1000;
    const auto late = runTask(Feishu::accessibleApp(context(), m_running, {}));
    ASSERT_TRUE(late && late->has_value());

    // Cancelled while waiting: nothing.
    CancellationToken token;
    QTimer::singleShot(50, [token] { token.cancel(); });
    EXPECT_FALSE(runTask(Feishu::accessibleApp(context(), m_running, token))->has_value());
}

TEST_F(FeishuLocateTest, WindowWebAreaAndComposer)
{
    EXPECT_EQ(Feishu::webArea(m_app), named("feishu.web"));
    EXPECT_EQ(Feishu::standardWindow(m_app), named("feishu.window"));
    EXPECT_EQ(Feishu::focusedChatComposer(m_app), named("feishu.composer"));
    EXPECT_TRUE(Feishu::isChatEditor(named("feishu.composer")));
    m_ax->setSettable(named("feishu.composer"), ax::attr::value, false);
    EXPECT_FALSE(Feishu::isChatEditor(named("feishu.composer")));
    EXPECT_EQ(Feishu::focusedChatComposer(m_app), std::nullopt);

    m_ax->setAttribute(named("feishu.window"), ax::attr::minimized, true);
    EXPECT_EQ(Feishu::standardWindow(m_app), std::nullopt);
    m_ax->setAttributeError(named("feishu.window"), ax::attr::minimized, AXError::cannotComplete);
    EXPECT_EQ(Feishu::standardWindow(m_app), std::nullopt);
}

TEST_F(FeishuLocateTest, DirectionFromClasses)
{
    const std::pair<QStringList, std::optional<MessageDirection>> cases[] = {
        {{QStringLiteral("message-other")}, MessageDirection::incoming},
        {{QStringLiteral("is-other"), QStringLiteral("x")}, MessageDirection::incoming},
        {{QStringLiteral("message-not-self")}, MessageDirection::incoming},
        {{QStringLiteral("message-self")}, MessageDirection::outgoing},
        {{QStringLiteral("is-self"), QStringLiteral("is-other")}, std::nullopt},
        {{QStringLiteral("Message-Self")}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [classes, expected] : cases) {
        EXPECT_EQ(Feishu::directionFromClasses(classes), expected) << classes.join(u' ').toStdString();
    }
}

TEST_F(FeishuLocateTest, MessageDirectionWalksTwelveElementsAtMost)
{
    // The row 11 levels above the message (the 12th element of the walk) is met; 12 levels is not.
    for (const auto& [levels, expected] : {std::pair{11, true}, std::pair{12, false}}) {
        QJsonObject node{{"name", QStringLiteral("leaf%1").arg(levels)}, {"role", ax::role::group}};
        for (int i = 1; i < levels; ++i) {
            node = QJsonObject{{"role", ax::role::group}, {"children", QJsonArray{node}}};
        }
        const QJsonObject row{{"name", QStringLiteral("row%1").arg(levels)},
                              {"role", ax::role::group},
                              {"classes", QJsonArray{"messageList-row-wrapper", "message-other"}},
                              {"children", QJsonArray{node}}};
        ASSERT_TRUE(m_ax->addSubtree(named("feishu.web"), row).has_value());
        const auto direction = Feishu::messageDirection(m_ax->element(QStringLiteral("leaf%1").arg(levels)),
                                                        m_ax->element(QStringLiteral("row%1").arg(levels)));
        EXPECT_EQ(direction.has_value(), expected) << levels;
    }
    EXPECT_EQ(Feishu::messageDirection(named("feishu.text1"), named("feishu.row1")), MessageDirection::incoming);
    EXPECT_EQ(Feishu::messageDirection(named("feishu.text2"), named("feishu.row2")), MessageDirection::outgoing);
}

TEST_F(FeishuLocateTest, ChatNameNeedsExactlyOneTitleElement)
{
    EXPECT_EQ(Feishu::chatName(named("feishu.pane"), 0.25), QStringLiteral("产品讨论组"));
    ASSERT_TRUE(
        m_ax->addSubtree(named("feishu.pane"), jsonObject(R"({"role": "AXGroup", "classes": ["chatWindow_chatName"],
        "children": [{"role": "AXStaticText", "value": "另一个"}]})")));
    EXPECT_EQ(Feishu::chatName(named("feishu.pane"), 0.25), std::nullopt);
}

TEST_F(FeishuLocateTest, BoundedSearchGivesNothingWhenItRunsOut)
{
    // 181 elements to examine: an early match is dropped with the rest.
    QJsonArray children;
    children.append(QJsonObject{{"role", ax::role::group}, {"classes", QJsonArray{"wanted"}}});
    for (int i = 0; i < 180; ++i) {
        children.append(QJsonObject{{"role", ax::role::group}});
    }
    const auto big =
        m_ax->addSubtree(named("feishu.web"), QJsonObject{{"role", ax::role::group}, {"children", children}});
    ASSERT_TRUE(big.has_value());
    EXPECT_TRUE(Feishu::elementsWithClass(*big, 0.25, QStringLiteral("wanted")).isEmpty());
    // 180 fit.
    m_ax->kill(m_ax->element(QStringLiteral("feishu.chatName"))); // unrelated; the pane stays searchable
    QJsonArray fewer = children;
    fewer.removeLast();
    const auto fits =
        m_ax->addSubtree(named("feishu.web"), QJsonObject{{"role", ax::role::group}, {"children", fewer}});
    EXPECT_EQ(Feishu::elementsWithClass(*fits, 0.25, QStringLiteral("wanted")).size(), 1);
    // A deadline already over.
    EXPECT_TRUE(Feishu::elementsWithClass(*fits, 0, QStringLiteral("wanted")).isEmpty());
    // Message lists are not entered unless they are what is looked for.
    EXPECT_TRUE(Feishu::messageTextElements(named("feishu.content"), 0.25).isEmpty());
    EXPECT_EQ(Feishu::elementsWithClass(named("feishu.content"), 0.25, QStringLiteral("list_items")).size(), 1);
    EXPECT_EQ(Feishu::messageTextElements(named("feishu.row1"), 0.25).size(), 1);
}

TEST_F(FeishuLocateTest, PlaceholderOnlyComposer)
{
    const AXElement composer = named("feishu.composer");
    const QString placeholderValue = QStringLiteral("发送给 产品讨论组\n\u200b\n\u200b\n\u200b");
    EXPECT_TRUE(Feishu::composerIsEmpty(composer, placeholderValue));
    EXPECT_FALSE(Feishu::composerIsEmpty(composer, QStringLiteral("发送给 产品讨论组")));
    EXPECT_FALSE(Feishu::composerIsEmpty(composer, QString())); // it has the paragraph child
    // The first line editable: real text, not the placeholder.
    const auto paragraph = std::get<QList<AXElement>>(*m_ax->attributeValue(composer, ax::attr::children)).first();
    const auto first = std::get<QList<AXElement>>(*m_ax->attributeValue(paragraph, ax::attr::children)).first();
    m_ax->setSettable(first, ax::attr::value, true);
    EXPECT_FALSE(Feishu::composerIsEmpty(composer, placeholderValue));
    setComposer(QStringLiteral("有字"));
    EXPECT_TRUE(Feishu::composerIsEmpty(composer, QString())); // no children once it holds text
}

TEST_F(FeishuLocateTest, SendKeyFromTheHint)
{
    const QStringList enter{QStringLiteral("editor__tip--enter")};
    const QStringList other{QStringLiteral("editor__tip--x")};
    struct Case {
        QStringList classes;
        const char* text;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {enter, "Enter 发送 Shift + Enter 换行", false},
        {other, "⌘ + Enter 发送，Enter 换行", false},
        {other, "Enter 换行", true},
        {other, "Return 发送", std::nullopt},
        {enter, "Return 发送", false},
        {enter, "发送", false},
        {other, "发送", std::nullopt},
        {other, "回车 new line", true},
        {other, "ctrl + enter", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Feishu::sendsWithCommandEnter(c.classes, QString::fromUtf8(c.text)), c.expected) << c.text;
    }
    EXPECT_EQ(Feishu::childValuesText(named("feishu.hint")), QStringLiteral("Enter 发送 Shift + Enter 换行"));
}

TEST_F(FeishuLocateTest, SelectionGeometryFindsTheRow)
{
    EXPECT_EQ(Feishu::selectionBounds(named("feishu.web")), QRectF(420, 85, 200, 20));
    EXPECT_EQ(Feishu::messageRowAt(m_app, QRectF(420, 85, 200, 20)), named("feishu.row1"));
    EXPECT_EQ(Feishu::messageRowAt(m_app, QRectF(420, 59, 200, 20)), named("feishu.row1")); // 1 point above the row
    EXPECT_EQ(Feishu::messageRowAt(m_app, QRectF(420, 100, 200, 60)), std::nullopt);        // half in the next row
    m_ax->setParameterizedResult(named("feishu.web"), ax::param::boundsForTextMarkerRange, AXValue(QRectF(1, 1, 0, 0)));
    EXPECT_EQ(Feishu::selectionBounds(named("feishu.web")), std::nullopt);
}

TEST_F(FeishuLocateTest, VisibleRowsOverlapTheViewportByMoreThanOnePoint)
{
    EXPECT_EQ(Feishu::visibleMessageRows(named("feishu.content")),
              (QList<AXElement>{named("feishu.row1"), named("feishu.row2"), named("feishu.row3")}));
    // Scrolled so that exactly one point of the last row shows.
    m_ax->setAttribute(named("feishu.row4"), ax::attr::position, QPointF(300, 689));
    EXPECT_EQ(Feishu::visibleMessageRows(named("feishu.content")).size(), 3);
    m_ax->setAttribute(named("feishu.row4"), ax::attr::position, QPointF(300, 688));
    EXPECT_EQ(Feishu::visibleMessageRows(named("feishu.content")).size(), 4);
}

TEST_F(FeishuLocateTest, SenderNameClasses)
{
    EXPECT_TRUE(Feishu::isSenderNameClassList({QStringLiteral("message-Sender-Name_x")}));
    EXPECT_TRUE(Feishu::isSenderNameClassList({QStringLiteral("senderName")}));
    EXPECT_FALSE(Feishu::isSenderNameClassList({QStringLiteral("senderNames")}));
}

TEST_F(FeishuLocateTest, ComposerForRowAndMarkedText)
{
    EXPECT_EQ(Feishu::composerForRow(named("feishu.row1"), named("feishu.pane")), named("feishu.composer"));
    m_ax->setAttribute(named("feishu.composer"), ax::attr::size, QSizeF(1000, 1));
    EXPECT_EQ(Feishu::composerForRow(named("feishu.row1"), named("feishu.pane")), std::nullopt);
    EXPECT_FALSE(Feishu::hasMarkedText(named("feishu.composer")));
    m_ax->setAttribute(named("feishu.composer"), ax::attr::markedTextRange, AXRange{0, 2});
    EXPECT_TRUE(Feishu::hasMarkedText(named("feishu.composer")));
}

} // namespace
