#include "MomentTestSupport.h"

#include "doubles/MemoryPasteboard.h"
#include "moment/MomentSession.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace wexora {

namespace {

using testing::HeldMomentService;
using testing::RecordingLog;
using Step = MomentSession::Step;
using Kind = MomentSession::CandidateKind;
using LoadState = MomentLoadState;

class MomentSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.onToast = [this](const QString& text) { toasts << text; };
        session.onLoginRequired = [this] { ++loginRequests; };
        session.onGenerateEvent = [this](const QString& mode) { generated << mode; };
    }
    void TearDown() override { service->finishAll(); }

    void connectService() { session.setService(service); }

    // Submits a reply and answers the clarify draft.
    void readyQuick(const QString& text = u"周五前给我报价"_s)
    {
        session.setSource(text);
        session.submit();
        service->answer(service->calls.size() - 1, testing::draft(u"好的，我周四给你"_s));
    }

    // Drives the overlay to the draft step and answers it with both candidates.
    void readyCandidates()
    {
        readyQuick();
        session.setStep(Step::draft);
        session.generateCandidates();
        service->answer(service->calls.size() - 1, testing::draft(u"贴近"_s, u"另一种"_s));
    }

    MemoryPasteboard pasteboard;
    RecordingLog log;
    MomentSession session{pasteboard, log};
    std::shared_ptr<HeldMomentService> service = std::make_shared<HeldMomentService>();
    QStringList toasts;
    int loginRequests = 0;
    QStringList generated;
};

} // namespace

TEST_F(MomentSessionTest, BlankSubmitRaisesTheHintAndKeepsTheText)
{
    connectService();
    session.setSource(u" \n\t "_s);
    session.submit();
    EXPECT_TRUE(session.emptyHint());
    EXPECT_EQ(session.focusToken(), 1);
    EXPECT_EQ(session.source(), u" \n\t "_s);
    EXPECT_TRUE(service->calls.isEmpty());

    session.setSource(u"  周五前给我报价\n"_s);
    session.submit();
    EXPECT_FALSE(session.emptyHint());
    EXPECT_EQ(session.source(), u"周五前给我报价"_s);
    ASSERT_EQ(service->calls.size(), 1);
    EXPECT_EQ(service->calls[0]->request->source, u"周五前给我报价"_s);
    EXPECT_EQ(generated, QStringList{u"reply"_s});
}

TEST_F(MomentSessionTest, WithoutServiceSubmitWaitsForSignInAndRunsAfterIt)
{
    session.openFromChat(u"在吗？方案今天能给吗"_s, u"企业微信"_s);
    EXPECT_EQ(session.mode(), MomentMode::reply);
    EXPECT_EQ(session.entry(), MomentEntry::im);
    EXPECT_TRUE(session.pendingSubmit());
    EXPECT_EQ(loginRequests, 1);
    EXPECT_EQ(session.step(), Step::input);

    // Signing in with model consent gives the session a service, then the waiting submit runs.
    connectService();
    session.signInCompleted();
    EXPECT_FALSE(session.pendingSubmit());
    EXPECT_EQ(session.step(), Step::quick);
    ASSERT_EQ(service->calls.size(), 1);
    EXPECT_EQ(service->calls[0]->request->direction, u"clarify"_s);
    session.signInCompleted();
    EXPECT_EQ(service->calls.size(), 1) << "nothing was waiting any more";
}

TEST_F(MomentSessionTest, CancelledSignInDropsTheWaitingSubmitAndFocusesTheEditor)
{
    session.setSource(u"hi"_s);
    session.submit();
    ASSERT_TRUE(session.pendingSubmit());
    const int token = session.focusToken();
    session.signInCancelled();
    EXPECT_FALSE(session.pendingSubmit());
    EXPECT_EQ(session.focusToken(), token + 1);
    connectService();
    session.signInCompleted();
    EXPECT_TRUE(service->calls.isEmpty());
}

TEST_F(MomentSessionTest, PasteFromClipboard)
{
    pasteboard.clearContents();
    session.setSource(u"原来的"_s);
    session.pasteFromClipboard();
    EXPECT_EQ(toasts, QStringList{u"剪贴板里没有可用文字"_s});
    EXPECT_EQ(session.source(), u"原来的"_s);

    pasteboard.setString(u" \n "_s);
    session.pasteFromClipboard();
    EXPECT_EQ(toasts.size(), 2);
    EXPECT_EQ(session.source(), u"原来的"_s);

    // An image and nothing else.
    pasteboard.clearContents();
    pasteboard.writeItems({PasteboardItem{{u"public.png"_s}, {{u"public.png"_s, QByteArray("\x89PNG")}}}});
    session.pasteFromClipboard();
    EXPECT_EQ(toasts.size(), 3);
    EXPECT_EQ(session.source(), u"原来的"_s);

    pasteboard.clearContents();
    pasteboard.setString(u"  👍🏽明天交  "_s);
    session.openFromChat(u"x"_s, u"钉钉"_s);
    session.pasteFromClipboard();
    EXPECT_EQ(session.source(), u"👍🏽明天交"_s);
    EXPECT_EQ(session.entry(), MomentEntry::clipboard);
    EXPECT_EQ(session.imSourceName(), std::nullopt);
    EXPECT_EQ(session.step(), Step::input);
    const auto loaded = log.named(u"clipboardLoaded"_s);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].fields.value(u"len"_s), u"4"_s) << "characters, not code units";
}

TEST_F(MomentSessionTest, SetModeResetsOnlyOnAChange)
{
    connectService();
    readyQuick();
    session.setMode(MomentMode::reply);
    EXPECT_EQ(session.step(), Step::quick);
    EXPECT_TRUE(session.currentQuickDraft()->state.isReady());

    const int generation = session.generation();
    session.setMode(MomentMode::see);
    EXPECT_EQ(session.step(), Step::input);
    EXPECT_TRUE(session.quickDrafts().isEmpty());
    EXPECT_EQ(session.generation(), generation + 1);
}

TEST_F(MomentSessionTest, EntryOperations)
{
    session.begin(u"  保留空格  "_s, MomentMode::rewrite, MomentEntry::idea);
    EXPECT_EQ(session.source(), u"  保留空格  "_s);
    EXPECT_EQ(session.mode(), MomentMode::rewrite);
    EXPECT_EQ(session.entry(), MomentEntry::idea);
    EXPECT_EQ(session.focusToken(), 1);

    session.openFromChat(u"x"_s, u"飞书"_s);
    session.newMoment();
    EXPECT_EQ(session.imSourceName(), u"飞书"_s) << "a new moment keeps the chat's name";
    EXPECT_EQ(session.source(), QString());
    const int generation = session.generation();
    session.clear();
    EXPECT_EQ(session.imSourceName(), std::nullopt);
    EXPECT_EQ(session.generation(), generation + 2) << "clear raises the counter, then its reset again";
}

TEST_F(MomentSessionTest, FeedbackAndCopy)
{
    session.recordFeedback(MomentSession::Feedback::unlikeMe);
    EXPECT_TRUE(session.showsFeedbackReason());
    session.recordFeedback(MomentSession::Feedback::likeMe);
    EXPECT_FALSE(session.showsFeedbackReason());
    session.recordFeedback(MomentSession::Feedback::meaningChanged);
    session.setFeedbackReason(u"  太软了  "_s);
    session.submitFeedbackReason();
    EXPECT_EQ(session.feedbackReason(), QString());
    EXPECT_FALSE(session.showsFeedbackReason());
    EXPECT_EQ(log.named(u"feedbackReason"_s).value(0).fields.value(u"len"_s), u"3"_s);
    EXPECT_EQ(toasts.last(), u"记下了。可以在「我的方式」里调整表达偏好"_s);
    EXPECT_EQ(log.named(u"draftFeedback"_s).size(), 3);
    for (const auto& event : log.events)
        EXPECT_EQ(event.category, u"agency"_s);

    session.copyResult(u" 带空格 "_s);
    EXPECT_EQ(pasteboard.string(), u" 带空格 "_s);
    EXPECT_EQ(toasts.last(), u"已复制。回到会话粘贴后，你可以再改。"_s);
    EXPECT_EQ(log.named(u"copied"_s).value(0).fields.value(u"len"_s), u"5"_s);
}

TEST_F(MomentSessionTest, IntentTextTable)
{
    const struct {
        std::optional<MomentIntent> intent;
        QString free;
        std::optional<QString> expected;
    } cases[] = {
        {std::nullopt, u""_s, std::nullopt},
        {std::nullopt, u" \n"_s, std::nullopt},
        {std::nullopt, u" 我想克制 "_s, u"我想克制"_s},
        {MomentIntent::soften, u"  "_s, u"缓和关系"_s},
        {MomentIntent::soften, u" 但不退让 "_s, u"缓和关系：但不退让"_s},
        {MomentIntent::boundary, u"不再兜底"_s, u"明确边界：不再兜底"_s},
    };
    for (const auto& c : cases) {
        session.setIntent(c.intent);
        session.setIntentFree(c.free);
        EXPECT_EQ(session.intentText(), c.expected) << c.free.toStdString();
    }
}

TEST_F(MomentSessionTest, RequestsCarryWhatTheStepsCollected)
{
    connectService();
    VoicePreference voice{true, true, u"直接"_s, {}, {}};
    session.setPreference(voice);
    readyQuick();
    EXPECT_EQ(service->calls[0]->request->preference, u"风格：直接"_s);
    EXPECT_EQ(service->calls[0]->request->variant, 0);

    session.setIntent(MomentIntent::request);
    session.setAnchorSupplement(u"  周四 20:00 上线 "_s);
    session.setVariant(2);
    EXPECT_EQ(session.candidatesRequest().anchors, QStringList{u"周四 20:00 上线"_s});
    EXPECT_EQ(session.candidatesRequest().intent, u"提出请求"_s);
    EXPECT_EQ(session.candidatesRequest().variant, 2);
    EXPECT_EQ(session.candidatesRequest().purpose, MomentRequest::Purpose::intent);
    session.setAnchorChecked(false);
    EXPECT_TRUE(session.candidatesRequest().anchors.isEmpty()) << "unticking withholds the supplement";
    session.setAnchorChecked(true);
    session.setAnchorSupplement(u" "_s);
    EXPECT_TRUE(session.candidatesRequest().anchors.isEmpty());
}

TEST_F(MomentSessionTest, WithoutServiceGenerationChangesNothing)
{
    session.setSource(u"x"_s);
    session.generateQuick(QuickDirection::boundary);
    session.generateCandidates();
    session.adjustCandidate(DraftTone::direct);
    EXPECT_TRUE(session.quickDrafts().isEmpty());
    EXPECT_TRUE(session.draftState().isIdle());
    EXPECT_EQ(loginRequests, 0);
    session.requestSee();
    EXPECT_EQ(loginRequests, 1);
    EXPECT_TRUE(session.pendingSubmit());
}

TEST_F(MomentSessionTest, SampleFlowsNeedNoService)
{
    session.startSample();
    EXPECT_EQ(session.step(), Step::quick);
    EXPECT_EQ(session.quickDrafts().size(), 2);
    EXPECT_EQ(session.quickDrafts().value(u"boundary"_s).text,
              u"初稿还在收尾。我明天上午先同步进度，再和你确认发出时间。"_s);
    EXPECT_EQ(loginRequests, 0);
    EXPECT_EQ(log.named(u"sampleStarted"_s).size(), 1);

    session.requestSee();
    EXPECT_EQ(session.step(), Step::see);
    EXPECT_EQ(session.seeView(), sampleSeeView());

    session.setMode(MomentMode::rewrite);
    session.submit();
    EXPECT_EQ(session.source(), MomentSession::sampleRewriteSource());
    EXPECT_EQ(session.quickDrafts().keys(), QStringList{u"clarify"_s});
    EXPECT_EQ(session.currentQuickDraft()->original, session.currentQuickDraft()->text);

    // The rewrite sample has no boundary draft: selecting it asks the service like any moment.
    connectService();
    session.selectQuickDirection(QuickDirection::boundary);
    ASSERT_EQ(service->calls.size(), 1);
    EXPECT_EQ(service->calls[0]->request->source, MomentSession::sampleRewriteSource());
}

TEST_F(MomentSessionTest, QuickDirectionsAskOnceAndRetryAfterFailure)
{
    connectService();
    session.setSource(u"周五前给我报价"_s);
    session.submit();
    EXPECT_TRUE(session.currentQuickDraft()->state.isLoading());
    session.selectQuickDirection(QuickDirection::boundary);
    session.selectQuickDirection(QuickDirection::clarify);
    ASSERT_EQ(service->calls.size(), 2) << "a loading direction is not asked again";
    service->answer(1, std::unexpected(MomentServiceError::tooLong));
    EXPECT_EQ(session.quickDrafts().value(u"boundary"_s).state, LoadState::failed(u"内容太长了，请精简后再试。"_s));
    session.selectQuickDirection(QuickDirection::boundary);
    EXPECT_EQ(service->calls.size(), 3);
    service->answer(2, testing::draft(u"边界"_s, u"unused"_s));
    EXPECT_EQ(session.currentQuickDraft(), (MomentSession::QuickDraft{u"边界"_s, u"边界"_s, LoadState::ready(), {}}));
    session.updateQuickText(u"改过的边界"_s);
    EXPECT_EQ(session.currentQuickDraft()->original, u"边界"_s);
}

// Every path by which an answer goes stale: it is dropped, and its loading mark does not stay behind.
TEST_F(MomentSessionTest, StaleAnswersAreDroppedAndLeaveNoSpinner)
{
    const struct {
        const char* name;
        std::function<void(MomentSession&)> act;
    } paths[] = {
        {"reset", [](MomentSession& s) { s.reset(); }},
        {"put aside", [](MomentSession& s) { s.putAside(); }},
        {"clear", [](MomentSession& s) { s.clear(); }},
        {"re-submit", [](MomentSession& s) { s.submit(); }},
        {"another mode", [](MomentSession& s) { s.setMode(MomentMode::rewrite); }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        MemoryPasteboard board;
        RecordingLog events;
        MomentSession s(board, events);
        auto held = std::make_shared<HeldMomentService>();
        s.setService(held);
        s.setSource(u"周五前给我报价"_s);
        s.submit();                                       // call 0: clarify
        s.selectQuickDirection(QuickDirection::boundary); // call 1: boundary
        s.setStep(Step::draft);
        s.generateCandidates(); // call 2
        ASSERT_EQ(held->calls.size(), 3);
        path.act(s);
        const int generation = s.generation();

        held->answer(1, testing::draft(u"晚到的边界"_s));
        held->answer(2, testing::draft(u"晚到的稿"_s));
        EXPECT_EQ(s.generation(), generation);
        const auto boundary = s.quickDrafts().value(u"boundary"_s);
        EXPECT_NE(boundary.text, u"晚到的边界"_s);
        EXPECT_FALSE(boundary.state.isLoading()) << "a dropped answer leaves no spinner";
        EXPECT_FALSE(s.candidates().contains(Kind::close));
        EXPECT_FALSE(s.draftState().isLoading());

        // Asking again after a dropped answer asks the service again.
        if (s.step() == Step::input && !s.source().isEmpty()) {
            s.submit();
            s.selectQuickDirection(QuickDirection::boundary);
            EXPECT_TRUE(s.quickDrafts().value(u"boundary"_s).state.isLoading());
        }
        held->finishAll();
    }
}

TEST_F(MomentSessionTest, SubmittingAnotherTextDropsResultsMadeForTheOldOne)
{
    connectService();
    readyQuick(u"周五前给我报价"_s);
    session.selectQuickDirection(QuickDirection::boundary);
    service->answer(1, testing::draft(u"旧边界"_s));
    session.requestSee();
    service->answerSee(2, SeeView{{}, {u"旧读法"_s}, {}});
    ASSERT_TRUE(session.seeState().isReady());

    session.putAside();
    session.setSource(u"下周一前给我报价"_s);
    session.submit();
    EXPECT_FALSE(session.quickDrafts().contains(u"boundary"_s)) << "the old text's draft is not an answer to this one";
    EXPECT_TRUE(session.seeState().isIdle());
    EXPECT_EQ(session.seeView(), std::nullopt);
    session.requestSee();
    ASSERT_EQ(service->calls.size(), 5);
    EXPECT_EQ(service->calls[4]->seeSource, u"下周一前给我报价"_s);

    // The same text again keeps what was made for it.
    service->answerSee(4, SeeView{{}, {u"新读法"_s}, {}});
    session.putAside();
    session.setSource(u"  下周一前给我报价 "_s);
    session.submit();
    EXPECT_TRUE(session.seeState().isReady());
}

TEST_F(MomentSessionTest, OnlyTheLatestCandidateGenerationApplies)
{
    connectService();
    readyQuick();
    session.generateCandidates(); // call 1
    session.setVariant(session.variant() + 1);
    session.generateCandidates(); // call 2, same generation
    service->answer(2, testing::draft(u"第二版"_s));
    service->answer(1, testing::draft(u"第一版"_s));
    EXPECT_EQ(session.selectedCandidateDraft()->text, u"第二版"_s);
    EXPECT_EQ(service->calls[2]->request->variant, 1);
}

TEST_F(MomentSessionTest, CandidatesAndTheirAlternative)
{
    connectService();
    readyQuick();
    session.generateCandidates();
    service->answer(1, testing::draft(u"贴近"_s, u""_s));
    EXPECT_EQ(session.candidates().keys(), QList<Kind>{Kind::close});
    session.selectCandidate(Kind::alt);
    EXPECT_EQ(session.selectedCandidate(), Kind::close);

    session.generateCandidates();
    EXPECT_TRUE(session.candidates().isEmpty());
    service->answer(2, testing::draft(u"贴近"_s, u" "_s));
    EXPECT_EQ(session.candidates().value(Kind::alt).text, u" "_s) << "the alternative is tested untrimmed";
}

TEST_F(MomentSessionTest, RetoningKeepsTheGenerationAndAFailureDoesNotLockTheCandidate)
{
    connectService();
    readyCandidates();
    session.selectCandidate(Kind::alt);
    session.updateCandidateText(u"我改的"_s);
    const int generation = session.generation();

    session.adjustCandidate(DraftTone::direct);
    EXPECT_EQ(session.generation(), generation);
    EXPECT_TRUE(session.selectedCandidateDraft()->state.isLoading());
    const auto& request = *service->calls.last()->request;
    EXPECT_EQ(request.purpose, MomentRequest::Purpose::adjust);
    EXPECT_EQ(request.base, u"我改的"_s);
    EXPECT_EQ(request.tone, DraftTone::direct);
    service->answer(service->calls.size() - 1, std::unexpected(MomentServiceError::unavailable));
    const auto failed = *session.selectedCandidateDraft();
    EXPECT_TRUE(failed.state.isReady()) << "copy and save stay available";
    EXPECT_EQ(failed.text, u"我改的"_s);
    EXPECT_EQ(session.adjustError(), u"暂时连不上服务。输入已保留，可以重试。"_s);

    session.setMeaningLocked(true);
    session.adjustCandidate(DraftTone::restrained);
    EXPECT_EQ(session.adjustError(), std::nullopt);
    EXPECT_EQ(service->calls.last()->request->intent, u"另一种"_s) << "the meaning as first delivered";
    service->answer(service->calls.size() - 1, testing::draft(u"克制版"_s, u"ignored"_s));
    EXPECT_EQ(session.selectedCandidateDraft()->text, u"克制版"_s);
    EXPECT_EQ(session.selectedCandidateDraft()->original, u"另一种"_s);

    session.adjustCandidate(DraftTone::keep);
    EXPECT_EQ(session.selectedCandidateDraft()->text, u"另一种"_s);
    EXPECT_EQ(session.candidates().value(Kind::close).text, u"贴近"_s);
}

TEST_F(MomentSessionTest, TwoOverlappingRetonesTheLaterWins)
{
    connectService();
    readyCandidates();
    session.adjustCandidate(DraftTone::direct);
    session.adjustCandidate(DraftTone::restrained);
    const qsizetype later = service->calls.size() - 1;
    service->answer(later, testing::draft(u"后来的"_s));
    service->answer(later - 1, testing::draft(u"先前的"_s));
    EXPECT_EQ(session.selectedCandidateDraft()->text, u"后来的"_s);
    EXPECT_TRUE(session.selectedCandidateDraft()->state.isReady());
}

TEST_F(MomentSessionTest, PuttingAsideDuringARetoneLeavesTheCandidateUsable)
{
    connectService();
    readyCandidates();
    session.adjustCandidate(DraftTone::direct);
    session.putAside();
    service->answer(service->calls.size() - 1, testing::draft(u"晚到"_s));
    EXPECT_EQ(session.selectedCandidateDraft()->text, u"贴近"_s);
    EXPECT_TRUE(session.selectedCandidateDraft()->state.isReady());
    EXPECT_EQ(toasts.last(), u"先不回复，也是一种选择"_s);
}

TEST_F(MomentSessionTest, ChangedSignalsFollowRealChangesOnly)
{
    int changes = 0;
    int focus = 0;
    QObject::connect(&session, &MomentSession::changed, [&] { ++changes; });
    QObject::connect(&session, &MomentSession::focusTokenChanged, [&] { ++focus; });
    session.setSource(u"a"_s);
    session.setSource(u"a"_s);
    EXPECT_EQ(changes, 1);
    session.setMode(MomentMode::reply);
    EXPECT_EQ(changes, 1);
    session.raiseFocusToken();
    EXPECT_EQ(focus, 1);
}

} // namespace wexora
