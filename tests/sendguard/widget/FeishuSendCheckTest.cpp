#include "sendguard/FeishuSendCheck.h"
#include "SendGuardFixture.h"
#include "doubles/ManualClock.h"
#include "engine/ThornDetector.h"
#include "sendguard/NativeCoolCheckPanel.h"
#include "sendguard/NativeCoolCheckView.h"

#include <QtTest/QTest>

namespace wexora {
namespace {

using fixtures::RecordingLog;
using fixtures::renderPath;
using Kind = NativeCoolCheckModel::State::Kind;

const QString kFeishuThorny = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");
const QString kFeishuClean = QStringLiteral("周五前把报告发我，谢谢。");
const QPointF kFeishuSendButton{1350, 825};
constexpr qint64 kOtherPid = 4242;

// The Feishu desktop client of the accessibility fixture in front, its review allowed, the guard's tap running.
class FeishuSendCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto pid =
            m_ax->loadApplicationFile(QStringLiteral(WEXORA_TEST_DATA_DIR "/accessibility/feishu-desktop.json"));
        ASSERT_TRUE(pid.has_value());
        m_pid = *pid;
        m_workspace->addApplication({m_pid, QStringLiteral("com.electron.lark")}, QStringLiteral("/opt/Feishu"));
        m_workspace->addApplication({kOtherPid, QStringLiteral("org.example.editor")});
        m_workspace->setFrontmost(m_pid);
        m_windows->setWindows({{.ownerPid = m_pid, .bounds = QRectF(0, 0, 1400, 900), .windowId = 21}});
        m_guard = std::make_unique<NativeSendGuard>(NativeSendGuardSession{.coolCheck = [] { return true; }},
                                                    NativeSendGuardLayers{.accessibility = m_ax,
                                                                          .workspace = m_workspace,
                                                                          .windows = m_windows,
                                                                          .tap = m_tap,
                                                                          .keys = m_keys,
                                                                          .pasteboard = m_pasteboard,
                                                                          .clock = &m_clock,
                                                                          .log = &m_log});
        m_guard->setAllowsFeishu(true);
        m_guard->start();
        ASSERT_TRUE(m_guard->hasTap());
    }
    void TearDown() override { m_guard.reset(); }

    AXElement named(const char* name) { return m_ax->element(QString::fromLatin1(name)); }
    void setComposer(const QString& text) { m_ax->setAttribute(named("feishu.composer"), ax::attr::value, text); }
    QString composerText() { return m_ax->editableText(named("feishu.composer")); }
    bool press(Qt::Key key)
    {
        const bool delivered = m_tap->press(key, {}, m_pid);
        QCoreApplication::processEvents();
        return delivered;
    }
    bool click(QPointF at)
    {
        const bool delivered = m_tap->click(at, m_pid);
        QCoreApplication::processEvents();
        return delivered;
    }
    FeishuSendCheck& feishu() { return m_guard->feishu(); }
    int intercepted() const { return int(m_log.named(QStringLiteral("sendIntercepted")).size()); }
    bool cardShown() { return feishu().panel() && feishu().panel()->isVisible(); }

    std::shared_ptr<SimulatedAccessibility> m_ax = SimulatedAccessibility::create();
    std::shared_ptr<SimulatedWorkspace> m_workspace = std::make_shared<SimulatedWorkspace>();
    std::shared_ptr<SimulatedWindowList> m_windows = std::make_shared<SimulatedWindowList>();
    std::shared_ptr<SimulatedEventTap> m_tap = std::make_shared<SimulatedEventTap>();
    std::shared_ptr<MemoryPasteboard> m_pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<SimulatedKeyPoster> m_keys = std::make_shared<SimulatedKeyPoster>(m_ax, m_pasteboard);
    ManualClock m_clock;
    RecordingLog m_log;
    qint64 m_pid = 0;
    std::unique_ptr<NativeSendGuard> m_guard;
};

TEST_F(FeishuSendCheckTest, AThornyDraftIsSwallowedAndReviewedOnceAboveTheComposer)
{
    ASSERT_FALSE(ThornDetector::analyze(kFeishuThorny).isEmpty());
    setComposer(kFeishuThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    const auto review = feishu().review();
    ASSERT_TRUE(review.has_value());
    EXPECT_EQ(review->draft.text, kFeishuThorny);
    EXPECT_FALSE(review->approvalExpiresNs.has_value());

    const auto& state = feishu().model().state();
    EXPECT_EQ(state.kind, Kind::feishuReview);
    EXPECT_EQ(state.original, kFeishuThorny);
    ASSERT_TRUE(state.suggestion.has_value());
    EXPECT_TRUE(ThornDetector::analyze(*state.suggestion).isEmpty());
    EXPECT_FALSE(feishu().model().thinking()); // no model in use
    EXPECT_FALSE(feishu().suggestionRunning());
    ASSERT_TRUE(cardShown());
    // Composer at (310, 710, 1000 wide): 12 in, at most 640 wide, 8 above it.
    EXPECT_EQ(feishu().panel()->frame(), QRectF(322, 522, 640, 180));
    EXPECT_TRUE(feishu().tickRunning());
    EXPECT_EQ(composerText(), kFeishuThorny); // the review never writes the composer by itself

    const auto logged = m_log.named(QStringLiteral("sendIntercepted"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].details.platform, ChatSource::feishu);
    EXPECT_EQ(logged[0].details.fields.value(QStringLiteral("trigger")), QStringLiteral("keyboard"));
    EXPECT_EQ(logged[0].details.fields.value(QStringLiteral("len")), QString::number(kFeishuThorny.size()));

    // The same draft again: swallowed, the review and its card kept, nothing logged anew.
    EXPECT_FALSE(press(Qt::Key_Enter));
    EXPECT_EQ(feishu().review()->draft.id, review->draft.id);
    EXPECT_EQ(intercepted(), 1);
    EXPECT_TRUE(m_tap->delivered().isEmpty());

    feishu().panel()->view()->resize(feishu().panel()->frame().size().toSize());
    const QImage image = feishu().panel()->view()->grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(renderPath(QStringLiteral("feishu-review-over-fixture"))));
}

TEST_F(FeishuSendCheckTest, ADecisionAfterTheKeyWentOnBeginsNoReviewAndEndsTheOneShown)
{
    // The tap's time-out passed before the review could claim the key: the draft went out with it.
    const EventTap::KeyEvent late{
        .key = Qt::Key_Return, .modifiers = {}, .pid = m_pid, .answer = [](bool) { return false; }};
    const auto lateLogged = [&] { return m_log.named(QStringLiteral("sendDecisionLate")); };
    setComposer(kFeishuThorny);
    EXPECT_FALSE(feishu().handle(late, m_pid));
    QCoreApplication::processEvents();
    EXPECT_FALSE(feishu().review().has_value());
    EXPECT_FALSE(cardShown());
    EXPECT_EQ(intercepted(), 0);
    ASSERT_EQ(lateLogged().size(), 1);
    EXPECT_EQ(lateLogged()[0].details.level, LogLevel::warn);
    EXPECT_EQ(lateLogged()[0].details.platform, ChatSource::feishu);
    EXPECT_EQ(lateLogged()[0].details.fields.value(QStringLiteral("droppedHeld")), QStringLiteral("false"));

    // Held in time, the same draft then goes with a key claimed too late: its review and card end with it.
    EXPECT_FALSE(press(Qt::Key_Return));
    ASSERT_TRUE(cardShown());
    EXPECT_FALSE(feishu().handle(late, m_pid));
    QCoreApplication::processEvents();
    EXPECT_FALSE(feishu().review().has_value());
    EXPECT_FALSE(cardShown());
    ASSERT_EQ(lateLogged().size(), 2);
    EXPECT_EQ(lateLogged()[1].details.fields.value(QStringLiteral("droppedHeld")), QStringLiteral("true"));

    // The next Return in time is reviewed afresh.
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_TRUE(cardShown());
    EXPECT_EQ(intercepted(), 2);
}

TEST_F(FeishuSendCheckTest, TheTapThreadAsksWhoIsInFrontOfTheSnapshotOnly)
{
    setComposer(kFeishuThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_FALSE(click(kFeishuSendButton));
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_EQ(intercepted(), 1); // the click sent the same draft under review
    EXPECT_FALSE(feishu().review().has_value());
    EXPECT_EQ(m_workspace->questionsOffItsThread(), 0);
}

TEST_F(FeishuSendCheckTest, TheConfirmedOriginalPassesOnceWithinThirtySeconds)
{
    setComposer(kFeishuThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    feishu().model().onSendOriginal();
    EXPECT_EQ(feishu().model().state().kind, Kind::feishuApproved);
    ASSERT_TRUE(cardShown());
    EXPECT_EQ(feishu().panel()->frame(), QRectF(322, 637, 640, 65));

    m_clock.advanceSeconds(29);
    feishu().tick(feishu().review()->draft);
    EXPECT_TRUE(cardShown());
    EXPECT_TRUE(press(Qt::Key_Return)); // the user's own Return goes through
    EXPECT_FALSE(feishu().review().has_value());
    EXPECT_FALSE(cardShown());
    EXPECT_FALSE(feishu().tickRunning());

    // The approval was used up: the same draft once more starts a new review.
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_EQ(intercepted(), 2);
    EXPECT_EQ(feishu().model().state().kind, Kind::feishuReview);
}

TEST_F(FeishuSendCheckTest, AnExpiredApprovalReviewsAgain)
{
    setComposer(kFeishuThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    feishu().model().onSendOriginal();
    const QUuid first = feishu().review()->draft.id;
    m_clock.advanceSeconds(30);
    EXPECT_FALSE(press(Qt::Key_Return)); // lapsed before the tick saw it: swallowed, a new review
    ASSERT_TRUE(feishu().review().has_value());
    EXPECT_NE(feishu().review()->draft.id, first);
    EXPECT_FALSE(feishu().review()->approvalExpiresNs.has_value());
    EXPECT_EQ(feishu().model().state().kind, Kind::feishuReview);
    EXPECT_EQ(intercepted(), 2);

    // The tick ends an approval at its time.
    feishu().model().onSendOriginal();
    const auto approved = feishu().review()->draft;
    m_clock.advanceSeconds(30);
    feishu().tick(approved);
    QCoreApplication::processEvents();
    EXPECT_FALSE(feishu().review().has_value());
    EXPECT_FALSE(cardShown());
}

TEST_F(FeishuSendCheckTest, ClicksOnTheSendButtonAreReviewedAndOtherClicksPass)
{
    setComposer(kFeishuThorny);
    EXPECT_TRUE(click(QPointF(700, 95))); // a message, not the button
    EXPECT_FALSE(feishu().review().has_value());
    EXPECT_FALSE(click(kFeishuSendButton));
    ASSERT_TRUE(feishu().review().has_value());
    EXPECT_EQ(m_log.named(QStringLiteral("sendIntercepted"))[0].details.fields.value(QStringLiteral("trigger")),
              QStringLiteral("button"));
    EXPECT_TRUE(click(QPointF(700, 95))); // passes and leaves the review as it is
    EXPECT_TRUE(feishu().review().has_value());
    EXPECT_TRUE(cardShown());
}

TEST_F(FeishuSendCheckTest, EscapeEndsAReviewAndIsSwallowedOtherwiseItPasses)
{
    EXPECT_TRUE(press(Qt::Key_Escape));
    setComposer(kFeishuThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_FALSE(feishu().review().has_value());
    EXPECT_FALSE(cardShown());
    EXPECT_EQ(composerText(), kFeishuThorny); // left for editing
    EXPECT_TRUE(press(Qt::Key_Escape));
}

TEST_F(FeishuSendCheckTest, CleanDraftsPassAndEndAReview)
{
    setComposer(kFeishuClean);
    EXPECT_TRUE(press(Qt::Key_Return));
    setComposer(kFeishuThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    setComposer(kFeishuClean);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_FALSE(feishu().review().has_value());
    EXPECT_FALSE(cardShown());
    setComposer(QString());
    EXPECT_TRUE(press(Qt::Key_Return)); // nothing to send: not a send
}

TEST_F(FeishuSendCheckTest, TheTickEndsTheReviewWhenTheDraftChangesAndTheGuardWhenTheClientLeaves)
{
    setComposer(kFeishuThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    const auto draft = feishu().review()->draft;
    feishu().tick(draft);
    EXPECT_TRUE(cardShown());
    setComposer(kFeishuThorny + QStringLiteral("啊"));
    feishu().tick(draft);
    EXPECT_FALSE(feishu().review().has_value());
    EXPECT_FALSE(cardShown());

    EXPECT_FALSE(press(Qt::Key_Return));
    ASSERT_TRUE(cardShown());
    m_workspace->setFrontmost(kOtherPid);
    m_guard->refresh();
    QCoreApplication::processEvents();
    EXPECT_FALSE(feishu().review().has_value());
    EXPECT_FALSE(cardShown());
    EXPECT_TRUE(m_tap->press(Qt::Key_Return, {}, m_pid)); // no longer watched
}

TEST_F(FeishuSendCheckTest, StopEndsTheReviewAndAReviewNotAllowedHoldsNothing)
{
    setComposer(kFeishuThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    m_guard->stop();
    QCoreApplication::processEvents();
    EXPECT_FALSE(feishu().review().has_value());
    EXPECT_FALSE(cardShown());

    m_guard->setAllowsFeishu(false);
    m_guard->start();
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_FALSE(feishu().review().has_value());
}

TEST_F(FeishuSendCheckTest, EditMoreEndsTheReviewAndTheSuggestionIsFilledOnce)
{
    setComposer(kFeishuThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    feishu().model().onEditMore();
    QCoreApplication::processEvents();
    EXPECT_FALSE(feishu().review().has_value());
    EXPECT_FALSE(cardShown());
    EXPECT_EQ(composerText(), kFeishuThorny);

    EXPECT_FALSE(press(Qt::Key_Return));
    const QString suggestion = *feishu().model().state().suggestion;
    feishu().model().onUseSuggestion();
    EXPECT_TRUE(feishu().fillRunning());
    feishu().model().onUseSuggestion(); // a second press starts no second fill
    ASSERT_TRUE(QTest::qWaitFor([&] { return !feishu().review().has_value(); }, 5000));
    EXPECT_EQ(composerText(), suggestion);
    EXPECT_FALSE(cardShown());
    EXPECT_TRUE(press(Qt::Key_Return)); // the suggestion has no thorns and passes
}

TEST_F(FeishuSendCheckTest, ConfirmingTheOriginalWhileAFillRunsEndsTheReview)
{
    setComposer(kFeishuThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    feishu().model().onUseSuggestion();
    ASSERT_TRUE(feishu().fillRunning());
    feishu().model().onSendOriginal();
    QCoreApplication::processEvents();
    EXPECT_FALSE(feishu().review().has_value());
    EXPECT_FALSE(feishu().fillRunning());
    EXPECT_FALSE(cardShown());
}

TEST_F(FeishuSendCheckTest, AFillTheClientRefusesShowsTheRefusalAndOverwritesNothing)
{
    setComposer(kFeishuThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    std::optional<QString> note;
    bool pendingWithNote = false;
    QObject::connect(&feishu().model(), &NativeCoolCheckModel::changed, [&] {
        if (feishu().model().reviewNote() && !note) {
            note = feishu().model().reviewNote();
            pendingWithNote = feishu().review().has_value() && !feishu().model().thinking();
        }
    });
    feishu().model().onUseSuggestion();
    // The composer changes under the fill: the put-back refuses instead of overwriting the user's text.
    setComposer(QStringLiteral("我自己改好了"));
    // The put-back waits out the client's patience (about 3 s a step) before it refuses.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !feishu().fillRunning(); }, 30000));
    ASSERT_TRUE(note.has_value());
    EXPECT_FALSE(note->isEmpty());
    EXPECT_TRUE(pendingWithNote);
    EXPECT_EQ(composerText(), QStringLiteral("我自己改好了"));
    // The changed draft then ends the review at the next tick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !feishu().review().has_value(); }, 5000));
    EXPECT_FALSE(cardShown());
}

} // namespace
} // namespace wexora
