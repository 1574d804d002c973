#include "engine/ThornDetector.h"
#include "sendguard/FeishuSendCheck.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

namespace Feishu = FeishuDesktopQuickReply;

AXElement fakeElement(quint64 identity)
{
    auto handle = std::make_shared<AXElementHandle>();
    handle->identity = identity;
    handle->pid = 7;
    return AXElement(handle);
}

Feishu::SendDraft feishuDraft()
{
    return {.id = QUuid::createUuid(),
            .pid = 7,
            .app = fakeElement(1),
            .window = fakeElement(2),
            .pane = fakeElement(3),
            .composer = fakeElement(4),
            .title = QStringLiteral("产品讨论组"),
            .text = QStringLiteral("你是不是傻？")};
}

constexpr qint64 kFeishuRuleSecond = 1'000'000'000;

TEST(FeishuSendVerdictTest, ApprovalAndPendingReviewsByDraftAndTime)
{
    using V = FeishuSendVerdict;
    const Feishu::SendDraft reviewed = feishuDraft();
    const qint64 expires = 30 * kFeishuRuleSecond;
    struct Case {
        const char* name;
        std::optional<std::optional<qint64>> review; // none: no review; else its approval time
        std::function<void(Feishu::SendDraft&)> change;
        bool thorny;
        qint64 now;
        V expected;
    };
    const auto same = [](Feishu::SendDraft&) {};
    const std::optional<qint64> pending;
    const Case cases[] = {
        {"no review, clean", std::nullopt, same, false, 0, V::pass},
        {"no review, thorny", std::nullopt, same, true, 0, V::swallowNew},
        {"pending, clean send passes", pending, same, false, 0, V::pass},
        {"pending, the same draft again", pending, same, true, 0, V::swallow},
        {"pending, other text", pending, [](auto& d) { d.text = QStringLiteral("滚"); }, true, 0, V::swallowNew},
        {"approved, same draft in time", expires, same, true, expires - 1, V::pass},
        {"approved, only the app element differs", expires, [](auto& d) { d.app = fakeElement(9); }, true, 0, V::pass},
        {"approved, at the expiry", expires, same, true, expires, V::swallowNew},
        {"approved, lapsed", expires, same, true, expires + kFeishuRuleSecond, V::swallowNew},
        {"approved, other pid", expires, [](auto& d) { d.pid = 8; }, true, 0, V::swallowNew},
        {"approved, other title", expires, [](auto& d) { d.title = QStringLiteral("别的群"); }, true, 0, V::swallowNew},
        {"approved, other text", expires, [](auto& d) { d.text += u'！'; }, true, 0, V::swallowNew},
        {"approved, other window", expires, [](auto& d) { d.window = fakeElement(12); }, true, 0, V::swallowNew},
        {"approved, other pane", expires, [](auto& d) { d.pane = fakeElement(13); }, true, 0, V::swallowNew},
        {"approved, other composer", expires, [](auto& d) { d.composer = fakeElement(14); }, true, 0, V::swallowNew},
        {"approved, clean other text", expires, [](auto& d) { d.text = QStringLiteral("好的"); }, false, 0, V::pass},
    };
    for (const Case& c : cases) {
        std::optional<FeishuReview> review;
        if (c.review)
            review = FeishuReview{reviewed, *c.review};
        Feishu::SendDraft captured = reviewed;
        captured.id = QUuid::createUuid(); // every capture has its own id
        c.change(captured);
        EXPECT_EQ(feishuSendVerdict(review, captured, c.thorny, c.now), c.expected) << c.name;
    }
}

TEST(FeishuSendVerdictTest, CleanSuggestion)
{
    const QString draft = QStringLiteral("你是不是傻？");
    EXPECT_EQ(feishuCleanSuggestion(QStringLiteral("  请再确认一下这个方案。\n"), draft),
              QStringLiteral("请再确认一下这个方案。"));
    EXPECT_EQ(feishuCleanSuggestion(QStringLiteral(" \n"), draft), std::nullopt);
    EXPECT_EQ(feishuCleanSuggestion(QStringLiteral(" 你是不是傻？ "), draft), std::nullopt);
    ASSERT_FALSE(ThornDetector::analyze(QStringLiteral("你是不是傻？赶紧改！")).isEmpty());
    EXPECT_EQ(feishuCleanSuggestion(QStringLiteral("你是不是傻？赶紧改！"), draft), std::nullopt);
}

TEST(FeishuSendVerdictTest, CardFrameAboveTheComposer)
{
    using State = NativeCoolCheckModel::State;
    const State review = State::feishuReview(QStringLiteral("x"), std::nullopt, {});
    struct Case {
        const char* name;
        QRectF composer;
        State state;
        QRectF expected;
    };
    const Case cases[] = {
        {"review", QRectF(310, 710, 500, 100), review, QRectF(322, 710 - 180 - 8, 476, 180)},
        {"approved", QRectF(310, 710, 500, 100), State::feishuApproved(), QRectF(322, 710 - 65 - 8, 476, 65)},
        {"narrow composer", QRectF(0, 500, 300, 40), review, QRectF(12, 312, 360, 180)},
        {"wide composer", QRectF(0, 500, 1000, 40), review, QRectF(12, 312, 640, 180)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(feishuReviewCardFrame(c.composer, c.state), c.expected) << c.name;
}

} // namespace
} // namespace wexora
