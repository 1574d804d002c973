#include "FeishuDesktopFixture.h"
#include "chatapps/FeishuDesktopPutBack.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "chatapps/FeishuDesktopSelection.h"
#include "platform/AXNames.h"
#include "support/RunTask.h"

#include <QtCore/QElapsedTimer>
#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;
namespace Feishu = wexora::FeishuDesktopQuickReply;

namespace {

class FeishuCaptureTest : public FeishuDesktopFixture {};

TEST_F(FeishuCaptureTest, ReadsTheSelectedMessage)
{
    const auto selection = Feishu::readSelection(m_app);
    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(selection->title, QStringLiteral("产品讨论组"));
    EXPECT_EQ(selection->text, QStringLiteral("明天的会议改到下午三点"));
    EXPECT_EQ(selection->window, named("feishu.window"));
    EXPECT_EQ(selection->pane, named("feishu.pane"));
    EXPECT_EQ(selection->message, named("feishu.row1"));
    EXPECT_EQ(selection->composer, named("feishu.composer"));
    EXPECT_EQ(selection->revalidate(m_app), named("feishu.window"));
}

TEST_F(FeishuCaptureTest, NoSelectionOfBlanksOrOwnMessages)
{
    m_ax->setAttribute(named("feishu.web"), ax::attr::selectedText, QStringLiteral(" \n "));
    EXPECT_EQ(Feishu::readSelection(m_app), std::nullopt);
    // The user's own message (row 2).
    m_ax->setAttribute(named("feishu.web"), ax::attr::selectedText, QStringLiteral("收到"));
    m_ax->setParameterizedResult(named("feishu.web"), ax::param::boundsForTextMarkerRange,
                                 AXValue(QRectF(420, 165, 40, 20)));
    EXPECT_EQ(Feishu::readSelection(m_app), std::nullopt);
}

TEST_F(FeishuCaptureTest, QuickReplyContextWithAndWithoutAComposer)
{
    auto context = runTask(Feishu::quickReplyContext(this->context(), m_running, {}));
    ASSERT_TRUE(context && context->has_value());
    EXPECT_EQ((*context)->sourceLabel, QStringLiteral("飞书"));
    EXPECT_EQ((*context)->conversationTitle, QStringLiteral("产品讨论组"));
    EXPECT_EQ((*context)->original, QStringLiteral("明天的会议改到下午三点"));
    ASSERT_TRUE(static_cast<bool>((*context)->putBack));
    const auto outcome = runTask((*context)->putBack(QStringLiteral("好的，三点见")));
    EXPECT_EQ(outcome, PutBackOutcome::filled());
    EXPECT_EQ(composerText(), QStringLiteral("好的，三点见"));
    // Now the composer holds text: the quick reply never overwrites it.
    EXPECT_EQ(runTask((*context)->putBack(QStringLiteral("再来"))),
              PutBackOutcome::refused(QStringLiteral("输入框里已有内容，不会覆盖")));

    // No composer to be found: the context comes without an action.
    m_ax->setSettable(named("feishu.composer"), ax::attr::value, false);
    auto bare = runTask(Feishu::quickReplyContext(this->context(), m_running, {}));
    ASSERT_TRUE(bare && bare->has_value());
    EXPECT_FALSE(static_cast<bool>((*bare)->putBack));
}

TEST_F(FeishuCaptureTest, RevalidateFailsAfterTheConversationChanged)
{
    const auto selection = Feishu::readSelection(m_app);
    ASSERT_TRUE(selection.has_value());
    const auto titleText =
        std::get<QList<AXElement>>(*m_ax->attributeValue(named("feishu.chatName"), ax::attr::children)).first();
    m_ax->setAttribute(titleText, ax::attr::value, QStringLiteral("另一个会话"));
    EXPECT_EQ(selection->revalidate(m_app), std::nullopt);
    m_ax->setAttribute(titleText, ax::attr::value, QStringLiteral("产品讨论组"));
    EXPECT_EQ(selection->revalidate(m_app), named("feishu.window"));
    m_ax->setTrusted(false);
    EXPECT_EQ(selection->revalidate(m_app), std::nullopt);
}

TEST_F(FeishuCaptureTest, AHungTitleHoldsARevalidationOnlyForItsTimeouts)
{
    m_app.setMessagingTimeout(0.25); // as the client's element is made; elements read through it inherit it
    const auto selection = Feishu::readSelection(m_app);
    ASSERT_TRUE(selection.has_value());
    EXPECT_DOUBLE_EQ(selection->pane.messagingTimeout(), 0.25);
    m_ax->setHung(named("feishu.chatName"), true);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(selection->revalidate(m_app), std::nullopt);
    EXPECT_LT(timer.elapsed(), 5000); // one request of 0.25 s and the search's own deadline; generous
}

TEST_F(FeishuCaptureTest, CounterCaptureOfTheOpenConversation)
{
    const auto capture = Feishu::captureCounter(context(), m_app, m_running);
    ASSERT_TRUE(capture.has_value());
    EXPECT_EQ(capture->title, QStringLiteral("产品讨论组"));
    EXPECT_EQ(capture->draft, QString()); // the placeholder reads as empty
    EXPECT_EQ(capture->names,
              (QStringList{QStringLiteral("产品讨论组"), QStringLiteral("李四"), QStringLiteral("王五")}));
    ASSERT_TRUE(capture->context.has_value());
    EXPECT_EQ(capture->context->incoming, QStringLiteral("你这个方案到底有没有想清楚？"));
    EXPECT_EQ(capture->context->sender, QStringLiteral("王五"));
    EXPECT_EQ(capture->context->earlier,
              (QStringList{QStringLiteral("李四：明天的会议改到下午三点"), QStringLiteral("我：收到")}));
    ASSERT_TRUE(capture->input);
    EXPECT_EQ(capture->input->target().message, named("feishu.row3"));
    EXPECT_EQ(capture->input->title(), QStringLiteral("产品讨论组"));
    EXPECT_EQ(capture->input->frame(), QRectF(310, 710, 1000, 100));
    EXPECT_TRUE(capture->input->isRunning());
    EXPECT_EQ(capture->input->read(), QString());

    setComposer(QStringLiteral("\u200b我想说\n"));
    EXPECT_EQ(Feishu::captureCounter(context(), m_app, m_running)->draft, QStringLiteral("我想说"));
    setComposer(QStringLiteral("图片\uFFFC"));
    EXPECT_EQ(Feishu::captureCounter(context(), m_app, m_running), std::nullopt);
    setComposer(QStringLiteral("\u200b\n\u200b"));
    EXPECT_EQ(Feishu::captureCounter(context(), m_app, m_running), std::nullopt);
}

TEST_F(FeishuCaptureTest, CounterInputFillsTheComposer)
{
    const auto capture = Feishu::captureCounter(context(), m_app, m_running);
    ASSERT_TRUE(capture.has_value());
    const auto filled = runTask(capture->input->fill(QStringLiteral("我的回击"), QString()));
    ASSERT_TRUE(filled.has_value());
    EXPECT_EQ(*filled, std::nullopt);
    EXPECT_EQ(composerText(), QStringLiteral("我的回击"));
    m_workspace->setFrontmost(999);
    EXPECT_EQ(runTask(capture->input->fill(QStringLiteral("再来"), QStringLiteral("我的回击"))),
              QStringLiteral("飞书不在前台，没有放入"));
}

TEST_F(FeishuCaptureTest, MessageRowsBecomeContextLines)
{
    const auto line = Feishu::readMessageRow(named("feishu.row1"));
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->id, QStringLiteral("msg-1"));
    EXPECT_EQ(line->text, QStringLiteral("明天的会议改到下午三点"));
    EXPECT_EQ(line->direction, MessageDirection::incoming);
    EXPECT_EQ(line->sender, QStringLiteral("李四"));
    EXPECT_EQ(line->day, std::nullopt);
    // An outgoing line never carries a sender, even with a name element.
    ASSERT_TRUE(m_ax->addSubtree(m_ax->element(QStringLiteral("feishu.text2")),
                                 jsonObject(R"({"role": "AXGroup", "classes": ["sender-name"], "value": "我自己"})")));
    EXPECT_EQ(Feishu::readMessageRow(named("feishu.row2"))->sender, std::nullopt);
    // Long texts are cut to 2000 characters.
    m_ax->setAttribute(named("feishu.text3"), ax::attr::value, QString(2500, QChar(u'长')));
    EXPECT_EQ(Feishu::readMessageRow(named("feishu.row3"))->text.size(), 2000);
}

TEST_F(FeishuCaptureTest, CounterContextRules)
{
    const ContextLine mine{.text = QStringLiteral("我说的"), .direction = MessageDirection::outgoing};
    const ContextLine theirs{.text = QStringLiteral("他说的"), .direction = MessageDirection::incoming};
    EXPECT_EQ(Feishu::counterContext({mine}, QStringLiteral("群"), QString()), std::nullopt);
    EXPECT_EQ(Feishu::counterContext({mine}, QStringLiteral("群"), QStringLiteral("草稿")), CounterContext{});
    const auto context = Feishu::counterContext({theirs, mine}, QStringLiteral("群"), QString());
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->incoming, QStringLiteral("他说的"));
    EXPECT_EQ(context->sender, QStringLiteral("群")); // no sender element: the conversation title
    EXPECT_TRUE(context->earlier.isEmpty());
}

} // namespace
