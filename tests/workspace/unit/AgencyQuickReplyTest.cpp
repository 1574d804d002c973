#include "workspace/AgencyQuickReplyController.h"

#include "doubles/MemoryPasteboard.h"
#include "workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using testing::HeldMomentService;
using testing::KeptLog;
using testing::settle;

class AgencyQuickReplyTest : public ::testing::Test {
protected:
    AgencyQuickReplyTest()
    {
        reply.service = service;
        reply.onToast = [this](const QString& text) { toasts.append(text); };
        reply.restoreFocus = [this] { ++restored; };
    }

    QuickReplyContext context(std::function<QCoro::Task<PutBackOutcome>(QString)> writer = {})
    {
        return {QStringLiteral("企业微信"), QStringLiteral("项目群"), QStringLiteral("今晚能上线吗？"),
                std::move(writer)};
    }

    void TearDown() override { service->finishAll(); }

    std::shared_ptr<HeldMomentService> service = std::make_shared<HeldMomentService>();
    MemoryPasteboard pasteboard;
    KeptLog log;
    AgencyQuickReplyController reply{&pasteboard, &log};
    QStringList toasts;
    int restored = 0;
};

TEST_F(AgencyQuickReplyTest, PresentAsksForAClarifyDraftAndShowsIt)
{
    reply.preferenceSummary = QStringLiteral("风格：直接");
    reply.present(context());
    ASSERT_EQ(service->calls.size(), 1);
    const MomentRequest& request = *service->calls[0]->request;
    EXPECT_EQ(request.source, QStringLiteral("今晚能上线吗？"));
    EXPECT_EQ(request.direction, QStringLiteral("clarify"));
    EXPECT_EQ(request.purpose, MomentRequest::Purpose::quick);
    EXPECT_EQ(request.preference, QStringLiteral("风格：直接"));
    EXPECT_TRUE(reply.state().isLoading());

    service->answer(0, MomentDraft{QStringLiteral("我先确认一下测试结果"), std::nullopt});
    EXPECT_EQ(reply.draft(), QStringLiteral("我先确认一下测试结果"));
    EXPECT_TRUE(reply.state().isReady());
}

TEST_F(AgencyQuickReplyTest, SignedOutPresentAsksNothingAndStaysIdle)
{
    reply.service = nullptr;
    reply.present(context());
    EXPECT_TRUE(reply.needsLogin());
    EXPECT_TRUE(reply.state().isIdle());
    EXPECT_TRUE(service->calls.isEmpty());
}

// Text the user typed while the draft was loading is kept; the late answer is dropped.
TEST_F(AgencyQuickReplyTest, LateAnswerNeverErasesTypedText)
{
    reply.present(context());
    reply.setDraft(QStringLiteral("我自己写"));
    service->answer(0, MomentDraft{QStringLiteral("模型的稿"), std::nullopt});
    EXPECT_EQ(reply.draft(), QStringLiteral("我自己写"));
    EXPECT_TRUE(reply.state().isReady());

    // Typed in the other direction, then left: the late answer does not overwrite the kept text either.
    reply.selectDirection(QuickDirection::boundary);
    reply.setDraft(QStringLiteral("边界，我写的"));
    reply.selectDirection(QuickDirection::clarify);
    service->answer(1, MomentDraft{QStringLiteral("边界，模型的"), std::nullopt});
    reply.selectDirection(QuickDirection::boundary);
    EXPECT_EQ(reply.draft(), QStringLiteral("边界，我写的"));
}

TEST_F(AgencyQuickReplyTest, AnswerForALeftDirectionIsKeptForItsReturn)
{
    reply.present(context());
    service->answer(0, MomentDraft{QStringLiteral("澄清稿"), std::nullopt});
    reply.selectDirection(QuickDirection::boundary);
    ASSERT_EQ(service->calls.size(), 2);
    reply.selectDirection(QuickDirection::clarify);
    EXPECT_EQ(reply.draft(), QStringLiteral("澄清稿"));
    service->answer(1, MomentDraft{QStringLiteral("边界稿"), std::nullopt});
    EXPECT_EQ(reply.draft(), QStringLiteral("澄清稿"));
    reply.selectDirection(QuickDirection::boundary);
    EXPECT_EQ(reply.draft(), QStringLiteral("边界稿"));
    EXPECT_EQ(service->calls.size(), 2);
}

TEST_F(AgencyQuickReplyTest, AnswersAfterCloseOrANewPresentAreDropped)
{
    reply.present(context());
    reply.close(true);
    EXPECT_EQ(restored, 1);
    service->answer(0, MomentDraft{QStringLiteral("迟到"), std::nullopt});
    EXPECT_TRUE(reply.draft().isEmpty());
    EXPECT_TRUE(reply.state().isIdle());

    reply.present(context());
    reply.present(context());
    service->answer(1, std::unexpected(MomentServiceError::timeout));
    EXPECT_TRUE(reply.state().isLoading());
    service->answer(2, std::unexpected(MomentServiceError::timeout));
    EXPECT_EQ(reply.state(), MomentLoadState::failed(QStringLiteral("生成超时了。输入已保留，可以重试。")));
}

TEST_F(AgencyQuickReplyTest, RefusedPutBackCopiesTheDraftAndSaysWhy)
{
    int writes = 0;
    reply.present(context([&writes](QString) -> QCoro::Task<PutBackOutcome> {
        ++writes;
        co_return PutBackOutcome::refused(QStringLiteral("会话已变化，没有放入输入框，避免回错会话"));
    }));
    reply.setDraft(QStringLiteral("  收到，我今晚确认 \n"));
    reply.putBackDraft();
    settle();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(reply.notice(), QStringLiteral("会话已变化，没有放入输入框，避免回错会话。已复制草稿，你可以自己粘贴。"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("收到，我今晚确认"));
    EXPECT_TRUE(reply.isOpen());
    EXPECT_EQ(log.named(QStringLiteral("quickReplyPutBackRefused")).size(), 1);
}

TEST_F(AgencyQuickReplyTest, FilledPutBackClosesAndGivesTheFocusBack)
{
    QString written;
    reply.present(context([&written](QString text) -> QCoro::Task<PutBackOutcome> {
        written = text;
        co_return PutBackOutcome::filled();
    }));
    reply.setDraft(QStringLiteral("好的"));
    reply.putBackDraft();
    settle();
    EXPECT_EQ(written, QStringLiteral("好的"));
    EXPECT_FALSE(reply.isOpen());
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已放入输入框。请在原会话检查后自行发送。")});
}

TEST_F(AgencyQuickReplyTest, BlankDraftIsNeitherCopiedNorPutBack)
{
    reply.present(context([](QString) -> QCoro::Task<PutBackOutcome> { co_return PutBackOutcome::filled(); }));
    reply.setDraft(QStringLiteral(" \n "));
    reply.putBackDraft();
    EXPECT_EQ(reply.notice(), AgencyQuickReplyController::emptyDraftNotice());
    reply.copyDraft();
    EXPECT_FALSE(pasteboard.string().has_value());
    EXPECT_TRUE(reply.isOpen());
}

TEST_F(AgencyQuickReplyTest, ContinueInMomentHandsOverTheMessageWithoutRestoringFocus)
{
    QString handed;
    reply.onContinueInMoment = [&handed](const QString& message, const QString& label) {
        handed = message + QStringLiteral("|") + label;
    };
    reply.present(context());
    reply.continueInMoment();
    EXPECT_EQ(handed, QStringLiteral("今晚能上线吗？|企业微信"));
    EXPECT_EQ(restored, 0);
    EXPECT_EQ(reply.sourceLabel(), QStringLiteral("企业微信"));
}

} // namespace
} // namespace wexora
