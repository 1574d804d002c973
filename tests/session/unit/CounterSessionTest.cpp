#include "session/CounterSession.h"

#include "engine/CounterRules.h"
#include "engine/MockRewriteService.h"
#include "session/unit/GatedCounterService.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using Phase = CounterSession::Phase;

CounterContext sampleContext()
{
    return {.incoming = QStringLiteral("这个方案你怎么又没做完？"),
            .sender = QStringLiteral("王经理"),
            .earlier = {QStringLiteral("王经理：周五之前给我"), QStringLiteral("我：好的")}};
}

CounterReply reply(const QString& text, std::optional<QString> stance = std::nullopt)
{
    return {.text = text, .stance = std::move(stance)};
}

struct Fixture {
    std::shared_ptr<GatedCounterService> service = std::make_shared<GatedCounterService>();
    CounterSession session{service, CounterStyle::soul};
};

void settle()
{
    // Three turns of the 1 ms wait are plenty for every answered call to land.
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(20));
}

TEST(CounterSession, GenerateWithoutAContextAsksNothingAndStaysIdle)
{
    Fixture f;
    f.session.generate();
    EXPECT_EQ(f.session.phase(), Phase::idle);
    EXPECT_EQ(f.service->calls(), 0);
}

TEST(CounterSession, StartAsksForTheCurrentChoicesAndShowsTheAnswer)
{
    Fixture f;
    f.session.start(sampleContext(), QStringLiteral("我觉得可以再等等"));
    ASSERT_EQ(f.service->calls(), 1);
    EXPECT_EQ(f.session.phase(), Phase::loading);
    const CounterRequest& request = f.service->request(0);
    EXPECT_EQ(request.context, sampleContext());
    EXPECT_EQ(request.draft, QStringLiteral("我觉得可以再等等"));
    EXPECT_EQ(request.style, CounterStyle::soul);
    EXPECT_EQ(request.edge, CounterEdge::firm);
    EXPECT_EQ(request.variant, 0);

    f.service->answer(0, reply(QStringLiteral("进度周四同步过，你指的是哪一部分？"), QStringLiteral("先确认范围")));
    settle();
    EXPECT_EQ(f.session.phase(), Phase::ready);
    EXPECT_EQ(f.session.text(), QStringLiteral("进度周四同步过，你指的是哪一部分？"));
    ASSERT_TRUE(f.session.result());
    EXPECT_TRUE(f.session.result()->isPolish);
    EXPECT_EQ(f.session.result()->stance, QStringLiteral("立场没变：先确认范围"));
    EXPECT_EQ(f.session.result()->tip, counterTip(request));
    EXPECT_EQ(f.session.result()->style, CounterStyle::soul);
}

TEST(CounterSession, OnlyTheNewestRequestsAnswerIsApplied)
{
    Fixture f;
    f.session.start(sampleContext(), QString());
    f.session.start(sampleContext(), QString());
    ASSERT_EQ(f.service->calls(), 2);
    f.service->answer(1, reply(QStringLiteral("second")));
    settle();
    EXPECT_EQ(f.session.text(), QStringLiteral("second"));
    f.service->answer(0, reply(QStringLiteral("first, late")));
    settle();
    EXPECT_EQ(f.session.text(), QStringLiteral("second"));
    EXPECT_EQ(f.session.phase(), Phase::ready);
}

TEST(CounterSession, AResetDropsTheAnswerStillUnderWayAndKeepsStyleEdgeAndNames)
{
    Fixture f;
    f.session.setMaskNames(QStringList{QStringLiteral("王经理")});
    f.session.sharpen();
    f.session.start(sampleContext(), QStringLiteral("草稿"));
    f.session.reset();
    EXPECT_EQ(f.session.phase(), Phase::idle);
    f.service->answer(0, reply(QStringLiteral("late")));
    f.service->fail(0);
    settle();
    EXPECT_EQ(f.session.phase(), Phase::idle);
    EXPECT_TRUE(f.session.text().isEmpty());
    EXPECT_FALSE(f.session.context());
    EXPECT_TRUE(f.session.originalDraft().isEmpty());
    EXPECT_EQ(f.session.edge(), CounterEdge::sharp);
    EXPECT_EQ(f.session.style(), CounterStyle::soul);
    EXPECT_TRUE(f.session.maskNames());
}

TEST(CounterSession, AFailureClearsTheDraftAndTheSameStyleRetriesOnlyAfterIt)
{
    Fixture f;
    f.service->immediate = reply(QStringLiteral("稿子"));
    f.session.start(sampleContext(), QString());
    ASSERT_EQ(f.session.phase(), Phase::ready);
    f.session.selectStyle(CounterStyle::soul);
    EXPECT_EQ(f.service->calls(), 1) << "the chosen style again while ready asks nothing";

    f.service->immediate = std::unexpected(RewriteServiceError::timeout);
    f.session.setVariant(3);
    f.session.generate();
    EXPECT_EQ(f.session.phase(), Phase::failed);
    EXPECT_TRUE(f.session.text().isEmpty());
    EXPECT_FALSE(f.session.result());

    f.service->immediate = reply(QStringLiteral("重试稿"));
    f.session.selectStyle(CounterStyle::soul);
    ASSERT_EQ(f.service->calls(), 3);
    EXPECT_EQ(f.service->lastRequest().variant, 0);
    EXPECT_EQ(f.session.phase(), Phase::ready);
}

TEST(CounterSession, EdgeStepsStopAtTheEndsAndKeepTheVariant)
{
    Fixture f;
    f.service->immediate = reply(QStringLiteral("稿"));
    f.session.start(sampleContext(), QString());
    f.session.setVariant(2);
    f.session.soften();
    EXPECT_EQ(f.service->lastRequest().edge, CounterEdge::restrained);
    EXPECT_EQ(f.service->lastRequest().variant, 2);
    f.session.soften();
    EXPECT_EQ(f.service->calls(), 2) << "softening at restrained asks nothing";
    f.session.sharpen();
    f.session.sharpen();
    EXPECT_EQ(f.service->lastRequest().edge, CounterEdge::sharp);
    EXPECT_TRUE(f.session.showsSharpWarning());
    f.session.sharpen();
    EXPECT_EQ(f.service->calls(), 4) << "sharpening at sharp asks nothing";
}

TEST(CounterSession, TheSharpWarningWaitsForTheDraft)
{
    Fixture f;
    f.session.sharpen();
    f.session.start(sampleContext(), QString());
    EXPECT_FALSE(f.session.showsSharpWarning()) << "loading";
    f.service->answer(0, reply(QStringLiteral("稿")));
    settle();
    EXPECT_TRUE(f.session.showsSharpWarning());
}

TEST(CounterSession, MaskingNumbersNamesAcrossTheRequestAndPutsTwelveBackWhole)
{
    Fixture f;
    QStringList names;
    QString incoming;
    for (int i = 1; i <= 12; ++i) {
        names.append(QStringLiteral("同事%1号").arg(QChar(u'甲' + i)));
        incoming += QStringLiteral("@人%1 ").arg(i);
    }
    incoming += names.join(QStringLiteral("、"));
    f.session.setMaskNames(names);
    const CounterContext context{.incoming = incoming,
                                 .sender = QStringLiteral("王经理"),
                                 .earlier = {QStringLiteral("对方：") + names.first()}};
    f.session.start(context, names.last() + QStringLiteral("说过的"));
    const CounterRequest& sent = f.service->request(0);
    EXPECT_FALSE(sent.context.sender) << "the sender is never sent while masking";
    for (const QString& name : names) {
        EXPECT_FALSE(sent.context.incoming.contains(name));
        EXPECT_FALSE(sent.draft.contains(name));
    }
    EXPECT_TRUE(sent.context.incoming.contains(QStringLiteral("@P12")));
    // The first name masked in the incoming message keeps its placeholder in the earlier line and the draft.
    const QString firstNamePlaceholder = sent.context.earlier.first().mid(3);
    EXPECT_TRUE(sent.context.incoming.contains(firstNamePlaceholder));

    // Answering with the masked message itself must give back the message as written: "@P12" and "〔P12〕"
    // come back whole, never as the first placeholder followed by a 2.
    f.service->answer(0, reply(sent.context.incoming, sent.draft));
    settle();
    EXPECT_EQ(f.session.text(), incoming);
    EXPECT_EQ(f.session.result()->stance, QStringLiteral("立场没变：") + names.last() + QStringLiteral("说过的"));
}

TEST(CounterSession, WithoutMaskingTheRequestGoesUnchanged)
{
    Fixture f;
    f.session.start(sampleContext(), QStringLiteral("王经理你好"));
    EXPECT_EQ(f.service->request(0).context, sampleContext());
    EXPECT_EQ(f.service->request(0).draft, QStringLiteral("王经理你好"));
    f.service->fail(0);
    settle();
}

TEST(CounterSession, ABlankOriginalDraftIsNoPolishAndCarriesNoStance)
{
    Fixture f;
    f.service->immediate = reply(QStringLiteral("稿"), QStringLiteral("立场"));
    f.session.start(sampleContext(), QStringLiteral(" \n\t"));
    EXPECT_FALSE(f.session.hasOriginalDraft());
    ASSERT_TRUE(f.session.result());
    EXPECT_FALSE(f.session.result()->isPolish);
    EXPECT_FALSE(f.session.result()->stance);
}

TEST(CounterSession, CanFillOnlyAReadyCleanDraft)
{
    struct Case {
        const char* name;
        std::optional<QString> answer; // none: the service fails
        bool answered;
        bool canFill;
    };
    const Case cases[] = {
        {"loading", QStringLiteral("好的"), false, false},
        {"failed", std::nullopt, true, false},
        {"blank", QStringLiteral("  \n"), true, false},
        {"placeholder", QStringLiteral("周四【待补：日期】前给你"), true, false},
        {"red line", QStringLiteral("你是不是脑子有病"), true, false},
        {"clean", QStringLiteral("周四前给你，需要先确认范围。"), true, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.session.start(sampleContext(), QString());
        if (c.answered) {
            if (c.answer)
                f.service->answer(0, reply(*c.answer));
            else
                f.service->fail(0);
            settle();
        }
        EXPECT_EQ(f.session.canFill(), c.canFill) << c.name;
        if (!c.answered) {
            f.service->fail(0);
            settle();
        }
    }
}

TEST(CounterSession, AFilledInPlaceholderMakesTheDraftFillable)
{
    Fixture f;
    f.service->immediate = reply(QStringLiteral("周四【待补：日期】前给你"));
    f.session.start(sampleContext(), QString());
    EXPECT_FALSE(f.session.canFill());
    f.session.setText(QStringLiteral("周四下午前给你"));
    EXPECT_TRUE(f.session.canFill());
}

TEST(CounterSession, AnAnswerAfterTheSessionIsGoneChangesNothing)
{
    auto service = std::make_shared<GatedCounterService>();
    auto session = std::make_unique<CounterSession>(service, CounterStyle::evidence);
    session->start(sampleContext(), QString());
    session.reset();
    service->answer(0, reply(QStringLiteral("late")));
    settle();
    EXPECT_FALSE(service->waiting(0));
}

TEST(CounterSession, TheRuleServiceDraftsAtOnce)
{
    CounterSession session(std::make_shared<MockRewriteService>(), CounterStyle::evidence);
    session.start(sampleContext(), QString());
    EXPECT_EQ(session.phase(), Phase::ready);
    EXPECT_FALSE(session.text().isEmpty());
}

} // namespace
} // namespace wexora
