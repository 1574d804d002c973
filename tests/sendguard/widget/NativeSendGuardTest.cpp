#include "SendGuardFixture.h"

#include "support/RunTask.h"

#include "engine/OutgoingReview.h"
#include "engine/ThornDetector.h"
#include "sendguard/NativeCoolCheckPanel.h"

#include <thread>

namespace wexora {
namespace {

using namespace fixtures;
using Kind = NativeCoolCheckModel::State::Kind;

const QString kThorny = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");
const QString kClean = QStringLiteral("周五前把报告发我，谢谢。");

class NativeSendGuardTest : public SendGuardFixture {
protected:
    QString suggestionFor(const QString& text)
    {
        return OutgoingReview::coolCheckSuggestion(text.trimmed(), RantTone::firm);
    }
};

TEST_F(NativeSendGuardTest, TheDraftsAreWhatTheyClaim)
{
    ASSERT_FALSE(ThornDetector::analyze(kThorny).isEmpty());
    ASSERT_TRUE(ThornDetector::analyze(kClean).isEmpty());
    ASSERT_TRUE(ThornDetector::analyze(suggestionFor(kThorny)).isEmpty());
}

TEST_F(NativeSendGuardTest, AThornyReturnIsHeldTheSuggestionWrittenAndSentOnceOnTheNextReturn)
{
    type(kThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    const QString suggestion = suggestionFor(kThorny);
    EXPECT_EQ(composerText(), suggestion);
    EXPECT_EQ(m_guard->model().state().kind, Kind::blocked);
    EXPECT_EQ(m_guard->model().state().original, kThorny);
    ASSERT_NE(m_guard->panel(), nullptr);
    EXPECT_TRUE(m_guard->panel()->isVisible());
    // The card ends 8 above the composer (top at 660), 12 in from its left edge.
    EXPECT_EQ(m_guard->panel()->frame(), QRectF(112, 502, 476, 150));
    const auto intercepted = m_log.named(QStringLiteral("sendIntercepted"));
    ASSERT_EQ(intercepted.size(), 1);
    EXPECT_EQ(intercepted[0].details.fields.value(QStringLiteral("model")), QStringLiteral("false"));
    EXPECT_EQ(intercepted[0].details.platform, ChatSource::wecom);

    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(m_log.named(QStringLiteral("send")).last().details.fields.value(QStringLiteral("what")),
              QStringLiteral("suggestion"));
    EXPECT_FALSE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
    EXPECT_FALSE(m_guard->panel()->isVisible());
    // No message text reaches the log.
    for (const auto& e : m_log.named(QStringLiteral("sendCheck"))) {
        for (const QString& v : e.details.fields)
            EXPECT_FALSE(v.contains(QStringLiteral("傻")));
    }
}

TEST_F(NativeSendGuardTest, WhatPassesUnlooked)
{
    struct Case {
        const char* name;
        QString text;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"a clean draft", kClean, Qt::Key_Return, {}},
        {"only white space and U+200B around nothing", QStringLiteral("  \n\t "), Qt::Key_Return, {}},
        {"shift+return", kThorny, Qt::Key_Return, Qt::ShiftModifier},
        {"ctrl+return", kThorny, Qt::Key_Return, Qt::ControlModifier},
        {"alt+return", kThorny, Qt::Key_Return, Qt::AltModifier},
        {"meta+return", kThorny, Qt::Key_Enter, Qt::MetaModifier},
        {"escape with nothing held", kThorny, Qt::Key_Escape, {}},
        {"another key", kThorny, Qt::Key_A, {}},
    };
    for (const Case& c : cases) {
        type(c.text);
        EXPECT_TRUE(press(c.key, c.modifiers)) << c.name;
        EXPECT_EQ(composerText(), c.text) << c.name;
        EXPECT_TRUE(m_guard->allowances().pending.isEmpty()) << c.name;
    }
}

TEST_F(NativeSendGuardTest, NothingIsHeldOutsideAProtectedChatOrWithCoolCheckOff)
{
    type(kThorny);
    m_coolCheck = false;
    m_guard->refresh();
    EXPECT_TRUE(press(Qt::Key_Return));
    m_coolCheck = true;
    m_guard->hooks.currentTitle = [](NativeIMApp) { return std::optional(QStringLiteral("闲聊")); };
    m_guard->refresh();
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(composerText(), kThorny);
    // A focused field above the message area's middle is not the composer.
    m_guard->hooks.currentTitle = [](NativeIMApp) { return std::optional(QStringLiteral("项目群")); };
    m_guard->refresh();
    m_ax->setAttribute(el("wecom.search"), ax::attr::value, kThorny);
    m_ax->setFocusedElement(kWecomPid, el("wecom.search"));
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(m_log.named(QStringLiteral("sendCheck")).last().details.fields.value(QStringLiteral("composer")),
              QStringLiteral("other"));
}

TEST_F(NativeSendGuardTest, ReturnAndEscapeDuringACompositionBelongToTheInputMethod)
{
    EXPECT_EQ(m_inputMethods->starts(), 1);
    // Pinyin typed after a thorny draft: Return commits it and must not count as a send.
    type(kThorny);
    m_inputMethods->setComposing(true);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_TRUE(press(Qt::Key_Enter));
    EXPECT_EQ(composerText(), kThorny);
    EXPECT_TRUE(m_guard->allowances().pending.isEmpty());
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
    EXPECT_TRUE(m_log.named(QStringLiteral("sendCheck")).isEmpty());
    EXPECT_EQ(m_log.named(QStringLiteral("sendComposing")).size(), 2);

    // Committed: the next Return is a send again and is held.
    m_inputMethods->setComposing(false);
    EXPECT_FALSE(press(Qt::Key_Return));
    ASSERT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    const QString suggestion = composerText();

    // Escape while composing over the held suggestion cancels the composition; the held send stays for a later
    // Escape, and a click on the send button is still a send.
    m_inputMethods->setComposing(true);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(composerText(), suggestion);
    EXPECT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    m_inputMethods->setComposing(false);
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_EQ(composerText(), kThorny);
}

TEST_F(NativeSendGuardTest, AReturnRightAfterTypingWaitsForTheCompositionItMayHaveBegun)
{
    type(kThorny);
    // The input method announces the composition while the Return waits: it commits, nothing is checked.
    bool delivered = false;
    std::thread key(
        [&] { delivered = m_tap->pressAfterTyping(Qt::Key_Return, kWecomPid, std::chrono::milliseconds(5)); });
    ASSERT_TRUE(waitUntil([&] { return m_inputMethods->waiting() == 1; }));
    m_inputMethods->setComposing(true);
    key.join();
    settle();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(composerText(), kThorny);
    EXPECT_TRUE(m_log.named(QStringLiteral("sendCheck")).isEmpty());
    EXPECT_EQ(m_log.named(QStringLiteral("sendComposing")).size(), 1);
    m_inputMethods->setComposing(false);

    // No news within the grace: a send like any other, held.
    EXPECT_FALSE(m_tap->pressAfterTyping(Qt::Key_Return, kWecomPid, std::chrono::milliseconds(5)));
    settle();
    EXPECT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_EQ(composerText(), kThorny);

    // Typed long before: nothing to wait for, the Return is checked at once.
    EXPECT_TRUE(press(Qt::Key_Return)); // the restored original passes once
    type(kThorny);
    EXPECT_FALSE(m_tap->pressAfterTyping(Qt::Key_Return, kWecomPid, std::chrono::seconds(2)));
    EXPECT_EQ(m_log.named(QStringLiteral("sendComposing")).size(), 1);
}

TEST_F(NativeSendGuardTest, ACompositionOutsideAGuardedChatLogsNothing)
{
    m_inputMethods->setComposing(true);
    m_coolCheck = false;
    m_guard->refresh();
    // Straight to the callback, as a key the tap still held when cool check went off.
    EXPECT_FALSE(m_guard->handleTapEvent({Qt::Key_Return, {}, kWecomPid}));
    EXPECT_TRUE(m_log.named(QStringLiteral("sendComposing")).isEmpty());
    m_coolCheck = true;
    m_guard->refresh();
    EXPECT_FALSE(m_guard->handleTapEvent({Qt::Key_Return, {}, kWecomPid}));
    EXPECT_EQ(m_log.named(QStringLiteral("sendComposing")).size(), 1);
}

TEST_F(NativeSendGuardTest, TheGuardedClientsComposerIsReadAheadOnceAndRetriedOnlyAfterAWhile)
{
    // Started in front of WeCom's protected chat: its composer was read before any Return.
    ASSERT_TRUE(waitUntil([&] { return m_guard->preparedClient() == kWecomPid; }));
    std::atomic<int> reads = 0;
    const auto counted = [&](const char* name) {
        m_ax->setAttributeProvider(el(name), ax::attr::value, [&reads] {
            ++reads;
            return AXResult(AXValue(QString()));
        });
    };
    counted("wecom.composer");
    m_guard->refresh();
    m_guard->refresh();
    QThread::msleep(50);
    EXPECT_EQ(reads.load(), 0) << "a client read ahead is not read again";

    // DingTalk in front with its composer not focused: the read ahead fails, and is not repeated at every refresh.
    m_ax->setFocusedElement(kDingPid, el("ding.send"));
    counted("ding.composer");
    focus(kDingPid);
    QThread::msleep(50);
    m_ax->setFocusedElement(kDingPid, el("ding.composer"));
    m_guard->refresh();
    QThread::msleep(50);
    EXPECT_EQ(m_guard->preparedClient(), kWecomPid);
    EXPECT_EQ(reads.load(), 0);
    // Five seconds on, it is tried again and succeeds.
    m_clock.setStep(std::chrono::seconds(6));
    m_guard->refresh(); // the clock moves on after this reading
    m_guard->refresh();
    m_clock.setStep(std::chrono::milliseconds(0));
    EXPECT_TRUE(waitUntil([&] { return m_guard->preparedClient() == kDingPid; }));
    EXPECT_EQ(reads.load(), 1);
}

TEST_F(NativeSendGuardTest, EscapeRestoresTheOriginalWhichThenPassesOnce)
{
    type(kThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_EQ(composerText(), kThorny);
    EXPECT_EQ(m_guard->model().state().kind, Kind::restored);
    EXPECT_EQ(m_guard->panel()->frame().height(), 52);
    EXPECT_EQ(m_log.named(QStringLiteral("restore")).last().details.fields.value(QStringLiteral("ok")),
              QStringLiteral("true"));
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(m_log.named(QStringLiteral("send")).last().details.fields.value(QStringLiteral("what")),
              QStringLiteral("original"));
    // The allowance is spent: the same text is checked again.
    EXPECT_FALSE(press(Qt::Key_Return));
}

TEST_F(NativeSendGuardTest, AnEditedRestoredOriginalIsScannedAndTheAllowanceGone)
{
    type(kThorny);
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    type(kThorny + QStringLiteral("！"));
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_FALSE(m_guard->allowances().allowedOriginal.has_value());
}

TEST_F(NativeSendGuardTest, AFailedWriteKeepsTheOriginalHeldSoEscapeCanRestoreIt)
{
    // The client takes the original back but mangles the suggestion.
    const QString suggestion = suggestionFor(kThorny);
    m_ax->setValueFilter(el("wecom.composer"),
                         [suggestion](const QString& text) { return text == suggestion ? text.left(3) : text; });
    type(kThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_EQ(m_guard->model().state().kind, Kind::noSuggestion);
    EXPECT_EQ(m_guard->panel()->frame().height(), 120);
    ASSERT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    EXPECT_EQ(m_guard->allowances().pending[NativeIMApp::wecom].original, kThorny);
    EXPECT_EQ(m_log.named(QStringLiteral("sendBlocked")).size(), 1);

    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_EQ(composerText(), kThorny);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(m_log.named(QStringLiteral("send")).last().details.fields.value(QStringLiteral("what")),
              QStringLiteral("original"));
}

TEST_F(NativeSendGuardTest, TheCardsRestoreButtonOnANoSuggestionCardRestoresToo)
{
    const QString suggestion = suggestionFor(kThorny);
    m_ax->setValueFilter(el("wecom.composer"),
                         [suggestion](const QString& text) { return text == suggestion ? QString() : text; });
    type(kThorny);
    press(Qt::Key_Return);
    m_guard->model().onRestore();
    settle();
    EXPECT_EQ(m_guard->model().state().kind, Kind::restored);
    EXPECT_EQ(m_guard->allowances().allowedOriginal, std::pair(NativeIMApp::wecom, kThorny));
}

TEST_F(NativeSendGuardTest, EachClientKeepsItsOwnHeldSend)
{
    type(kThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    focus(kDingPid);
    const QString other = QStringLiteral("你们到底会不会做事？赶紧给我弄好！");
    type(other, "ding.composer");
    EXPECT_FALSE(press(Qt::Key_Return, {}, kDingPid));
    // Escape in DingTalk restores DingTalk's original; WeCom's held send is still there.
    EXPECT_FALSE(press(Qt::Key_Escape, {}, kDingPid));
    EXPECT_EQ(composerText("ding.composer"), other);
    ASSERT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    focus(kWecomPid);
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_EQ(composerText(), kThorny);
}

TEST_F(NativeSendGuardTest, AHungClientDuringEscapeKeepsTheHeldSend)
{
    type(kThorny);
    press(Qt::Key_Return);
    m_ax->setHung(el("wecom.app"), true);
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    EXPECT_EQ(m_log.named(QStringLiteral("restore")).last().details.fields.value(QStringLiteral("ok")),
              QStringLiteral("false"));
    m_ax->setHung(el("wecom.app"), false);
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_EQ(composerText(), kThorny);
}

TEST_F(NativeSendGuardTest, TheTapThreadAsksOnlyTheSnapshotOfTheWorkspace)
{
    // The desktop's workspace is main-thread only: Return, Escape's restore and a click, all on the tap's thread.
    type(kThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_EQ(composerText(), kThorny);
    EXPECT_TRUE(press(Qt::Key_Return)); // the restored original, once
    type(kThorny);
    EXPECT_FALSE(click(QPointF(570, 765)));
    EXPECT_EQ(m_workspace->questionsOffItsThread(), 0);

    // The snapshot follows the refresh: WeCom gone, a restore off the main thread finds no client and lets the
    // held send go.
    ASSERT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    m_workspace->terminate(kWecomPid);
    m_guard->refresh();
    std::thread([&] { m_guard->restoreOriginal(NativeIMApp::wecom); }).join();
    settle();
    EXPECT_FALSE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    EXPECT_EQ(m_workspace->questionsOffItsThread(), 0);
}

TEST_F(NativeSendGuardTest, AnUnreadableComposerLetsTheSendPass)
{
    type(kThorny);
    m_ax->setHung(el("wecom.app"), true);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(m_log.named(QStringLiteral("sendCheck")).last().details.fields.value(QStringLiteral("composer")),
              QStringLiteral("none"));
}

TEST_F(NativeSendGuardTest, UseSuggestionPostsReturnAndAFailedPostKeepsEverything)
{
    type(kThorny);
    press(Qt::Key_Return);
    m_keys->setFailingKey(Qt::Key_Return);
    m_guard->model().onUseSuggestion();
    const auto failed = m_log.named(QStringLiteral("sendPostFailed"));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].details.level, LogLevel::warn);
    EXPECT_EQ(failed[0].details.fields.value(QStringLiteral("what")), QStringLiteral("suggestion"));
    EXPECT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    EXPECT_EQ(m_guard->model().state().kind, Kind::blocked);

    m_keys->setFailingKey(Qt::Key_unknown);
    m_guard->model().onUseSuggestion();
    ASSERT_EQ(m_keys->posts().size(), 1);
    EXPECT_EQ(m_keys->posts()[0].pid, kWecomPid);
    EXPECT_EQ(m_keys->posts()[0].keys, QKeyCombination(Qt::Key_Return));
    EXPECT_FALSE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
}

TEST_F(NativeSendGuardTest, SendOriginalPostsAndTheAllowanceExpires)
{
    type(kThorny);
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    m_guard->model().onSendOriginal();
    EXPECT_EQ(m_keys->posts().size(), 1);
    EXPECT_EQ(m_log.named(QStringLiteral("send")).last().details.fields.value(QStringLiteral("what")),
              QStringLiteral("originalByChoice"));
    ASSERT_TRUE(m_guard->allowances().allowedOriginal.has_value());
    m_guard->expireAllowedOriginal(NativeIMApp::wecom, QStringLiteral("别的"));
    EXPECT_TRUE(m_guard->allowances().allowedOriginal.has_value());
    m_guard->expireAllowedOriginal(NativeIMApp::wecom, kThorny);
    EXPECT_FALSE(m_guard->allowances().allowedOriginal.has_value());
}

TEST_F(NativeSendGuardTest, EditMoreAndRant)
{
    type(kThorny);
    press(Qt::Key_Return);
    m_guard->model().onEditMore();
    EXPECT_TRUE(m_guard->allowances().pending.isEmpty());
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);

    type(kThorny);
    press(Qt::Key_Return);
    m_guard->model().onRant();
    settle();
    EXPECT_EQ(composerText(), kThorny);
    EXPECT_FALSE(m_guard->allowances().allowedOriginal.has_value());
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
    ASSERT_EQ(m_rants.size(), 1);
    EXPECT_EQ(m_rants[0], std::pair(NativeIMApp::wecom, kThorny));
}

TEST_F(NativeSendGuardTest, TheRantTextPassesOnceAndCountsASentRant)
{
    const QString filled = QStringLiteral("收到，这件事我来跟进。");
    m_guard->setRantText(NativeIMApp::wecom, filled);
    type(filled);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(m_rantsSent, 1);
    EXPECT_FALSE(m_guard->allowances().rantText.has_value());
}

TEST_F(NativeSendGuardTest, ACheckPastItsBudgetChangesNothing)
{
    // Every clock reading is half a second later: past the budget at the first look.
    m_clock.setStep(std::chrono::milliseconds(500));
    type(kThorny);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(composerText(), kThorny);
    EXPECT_TRUE(m_guard->allowances().pending.isEmpty());
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
    const auto late = m_log.named(QStringLiteral("sendCheckLate"));
    ASSERT_EQ(late.size(), 1);
    EXPECT_EQ(late[0].details.level, LogLevel::warn);
    // An allowance is not spent by a late check either.
    m_guard->setRantText(NativeIMApp::wecom, kClean);
    type(kClean);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_TRUE(m_guard->allowances().rantText.has_value());
}

TEST_F(NativeSendGuardTest, ADecisionAfterTheKeyWentOnHoldsNothingShowsNoCardAndLeavesTheNextSendClean)
{
    // The tap's time-out passed before the check could claim the key: the key went on, the draft with it.
    struct Case {
        const char* name;
        EventTap::KeyEvent event;
        const char* trigger;
    };
    const Case cases[] = {
        {"return", {.key = Qt::Key_Return, .modifiers = {}, .pid = kWecomPid}, "return"},
        {"send button",
         {.key = Qt::Key_unknown, .modifiers = {}, .pid = kWecomPid, .leftButton = QPointF(570, 765)},
         "button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype lateBefore = m_log.named(QStringLiteral("sendDecisionLate")).size();
        const qsizetype interceptedBefore = m_log.named(QStringLiteral("sendIntercepted")).size();
        type(kThorny);
        int asked = 0;
        EventTap::KeyEvent late = c.event;
        late.answer = [&](bool swallow) {
            ++asked;
            EXPECT_TRUE(swallow);
            return false;
        };
        EXPECT_FALSE(m_guard->handleTapEvent(late));
        settle();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(composerText(), kThorny); // no wording written over what was sent
        EXPECT_TRUE(m_guard->allowances().pending.isEmpty());
        EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
        EXPECT_TRUE(m_guard->panel() == nullptr || !m_guard->panel()->isVisible());
        EXPECT_EQ(m_log.named(QStringLiteral("sendIntercepted")).size(), interceptedBefore);
        const auto logged = m_log.named(QStringLiteral("sendDecisionLate"));
        ASSERT_EQ(logged.size(), lateBefore + 1);
        EXPECT_EQ(logged.last().details.level, LogLevel::warn);
        EXPECT_EQ(logged.last().details.platform, ChatSource::wecom);
        EXPECT_EQ(logged.last().details.fields.value(QStringLiteral("trigger")), QString::fromLatin1(c.trigger));

        // The next send decided in time is held as ever.
        EXPECT_FALSE(press(Qt::Key_Return));
        EXPECT_EQ(m_guard->model().state().kind, Kind::blocked);
        EXPECT_TRUE(m_guard->panel()->isVisible());
        EXPECT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
        m_guard->editMore();
        ASSERT_TRUE(m_guard->allowances().pending.isEmpty());
    }
}

TEST_F(NativeSendGuardTest, ALateDecisionOverAHeldSendEndsItsCardAndRestoresNothing)
{
    type(kThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    ASSERT_TRUE(m_guard->panel()->isVisible());
    // Another thorny draft over the wording, sent by a key the check claimed too late.
    const QString other = QStringLiteral("你到底会不会做事？赶紧改！");
    ASSERT_FALSE(ThornDetector::analyze(other).isEmpty());
    type(other);
    EXPECT_FALSE(m_guard->handleTapEvent(
        {.key = Qt::Key_Return, .modifiers = {}, .pid = kWecomPid, .answer = [](bool) { return false; }}));
    settle();
    EXPECT_TRUE(m_guard->allowances().pending.isEmpty());
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
    EXPECT_FALSE(m_guard->panel()->isVisible());
    EXPECT_EQ(m_log.named(QStringLiteral("sendDecisionLate")).size(), 1);
    // Escape finds nothing held: the original is not put back over what the user has now.
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(composerText(), other);
    EXPECT_TRUE(m_log.named(QStringLiteral("restore")).isEmpty());
}

TEST_F(NativeSendGuardTest, AClickOnTheSendButtonIsHeldLikeReturn)
{
    type(kThorny);
    // Beside the button: passes untouched.
    EXPECT_TRUE(click(QPointF(300, 300)));
    EXPECT_TRUE(click(QPointF(110, 760))); // the emoji button
    EXPECT_EQ(composerText(), kThorny);
    // Another application's window over the button: passes.
    m_windows->setWindows({{.ownerPid = 999, .bounds = QRectF(500, 700, 200, 100), .windowId = 20},
                           {.ownerPid = kWecomPid, .bounds = QRectF(0, 100, 700, 700), .windowId = 11}});
    EXPECT_TRUE(click(QPointF(570, 765)));
    m_windows->setWindows({{.ownerPid = kWecomPid, .bounds = QRectF(0, 100, 700, 700), .windowId = 11}});
    EXPECT_FALSE(click(QPointF(570, 765)));
    EXPECT_EQ(m_log.named(QStringLiteral("sendIntercepted")).last().details.fields.value(QStringLiteral("trigger")),
              QStringLiteral("button"));
    EXPECT_EQ(m_guard->model().state().kind, Kind::blocked);
}

TEST_F(NativeSendGuardTest, TheWatchDropsTheHeldSendWhenTheComposerChanges)
{
    type(kThorny);
    press(Qt::Key_Return);
    m_guard->revalidatePanel();
    EXPECT_TRUE(m_guard->panel()->isVisible());
    // Another application in front: the card is ordered out but kept.
    m_workspace->setFrontmost(999);
    m_guard->revalidatePanel();
    EXPECT_FALSE(m_guard->panel()->isVisible());
    EXPECT_EQ(m_guard->model().state().kind, Kind::blocked);
    m_workspace->setFrontmost(kWecomPid);
    m_guard->revalidatePanel();
    EXPECT_TRUE(m_guard->panel()->isVisible());
    // The user types: the held send and the card go.
    type(QStringLiteral("算了"));
    m_guard->revalidatePanel();
    EXPECT_TRUE(m_guard->allowances().pending.isEmpty());
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
    EXPECT_FALSE(m_guard->watchRunning());
}

TEST_F(NativeSendGuardTest, AWindowDragHidesTheCardUntilItEnds)
{
    type(kThorny);
    press(Qt::Key_Return);
    m_guard->setWindowDragHidden(true, NativeIMApp::wecom);
    EXPECT_FALSE(m_guard->panel()->isVisible());
    m_guard->revalidatePanel();
    EXPECT_FALSE(m_guard->panel()->isVisible());
    m_guard->setWindowDragHidden(false, NativeIMApp::wecom);
    EXPECT_TRUE(m_guard->panel()->isVisible());
}

TEST_F(NativeSendGuardTest, StopRemovesTheTapAndHidesTheCard)
{
    type(kThorny);
    press(Qt::Key_Return);
    m_guard->stop();
    EXPECT_FALSE(m_guard->hasTap());
    EXPECT_FALSE(m_tap->isRunning());
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
    type(kThorny);
    EXPECT_TRUE(press(Qt::Key_Return));
    m_guard->start();
    EXPECT_TRUE(m_guard->hasTap());
    EXPECT_FALSE(press(Qt::Key_Return));
}

} // namespace
} // namespace wexora

namespace wexora {
namespace {

using namespace fixtures;

// The guard on a tap that gives up after 200 ms, in front of a client whose every answer takes 150 ms.
class SlowClientTest : public SendGuardFixture {
protected:
    void SetUp() override
    {
        m_tap = std::make_shared<SimulatedEventTap>(std::chrono::milliseconds(200));
        m_realClock = true;
        SendGuardFixture::SetUp();
    }
};

TEST_F(SlowClientTest, ALateDecisionLetsTheKeyPassAndChangesNothingAfterwards)
{
    const QString thorny = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");
    type(thorny);
    m_ax->setDefaultLatency(0.15);
    EXPECT_TRUE(press(Qt::Key_Return)); // the tap's time-out let it through
    // The decision goes on on the tap's thread and stops at its budget, before any write.
    const QDeadlineTimer deadline(60000);
    while (m_log.named(QStringLiteral("sendCheckLate")).isEmpty() && !deadline.hasExpired())
        QThread::msleep(20);
    settle();
    ASSERT_EQ(m_log.named(QStringLiteral("sendCheckLate")).size(), 1);
    m_ax->setDefaultLatency(0);
    EXPECT_EQ(composerText(), thorny);
    EXPECT_TRUE(m_guard->allowances().pending.isEmpty());
    EXPECT_EQ(m_guard->model().state().kind, NativeCoolCheckModel::State::Kind::hidden);
    EXPECT_TRUE(m_log.named(QStringLiteral("sendIntercepted")).isEmpty());
}

TEST_F(SendGuardFixture, NoKeyIsLostOrDoubledAcrossStopAndStart)
{
    const QString clean = QStringLiteral("好的，收到。");
    type(clean);
    QList<Qt::Key> sent;
    const auto pressAndNote = [&](Qt::Key key) {
        if (press(key))
            sent.append(key);
    };
    pressAndNote(Qt::Key_A);
    pressAndNote(Qt::Key_Return);
    m_guard->stop();
    pressAndNote(Qt::Key_B);
    pressAndNote(Qt::Key_Return);
    m_guard->start();
    pressAndNote(Qt::Key_C);
    pressAndNote(Qt::Key_Enter);
    QList<Qt::Key> delivered;
    for (const auto& event : m_tap->delivered())
        delivered.append(event.key);
    EXPECT_EQ(delivered,
              (QList<Qt::Key>{Qt::Key_A, Qt::Key_Return, Qt::Key_B, Qt::Key_Return, Qt::Key_C, Qt::Key_Enter}));
    EXPECT_EQ(delivered, sent);
}

} // namespace
} // namespace wexora

#include "engine/MockRewriteService.h"

namespace wexora {
namespace {

using namespace fixtures;
using Kind = NativeCoolCheckModel::State::Kind;

// The chat's messages are judged by the model: a held send waits for its wording.
class ModelClientTest : public SendGuardFixture {
protected:
    void SetUp() override
    {
        m_service = std::make_shared<MockRewriteService>();
        SendGuardFixture::SetUp();
    }
    // Runs the main thread until the wording came (or a minute passed, for a loaded machine).
    bool waitForWording()
    {
        const QDeadlineTimer deadline(60000);
        while (m_guard->model().thinking() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return !m_guard->model().thinking();
    }
    const QString m_thorny = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");
};

TEST_F(ModelClientTest, SendsWaitForTheWordingWhichThenGoesIntoTheComposer)
{
    type(m_thorny);
    // Pressed twice before the main thread runs: the model has not been asked yet.
    EXPECT_FALSE(m_tap->press(Qt::Key_Return, {}, kWecomPid));
    EXPECT_EQ(composerText(), m_thorny); // untouched until the wording is there
    EXPECT_EQ(m_log.named(QStringLiteral("sendIntercepted")).last().details.fields.value(QStringLiteral("model")),
              QStringLiteral("true"));
    EXPECT_FALSE(m_tap->press(Qt::Key_Return, {}, kWecomPid));
    EXPECT_EQ(m_log.named(QStringLiteral("sendWaitingModel")).size(), 1);
    settle();
    EXPECT_EQ(m_guard->model().state().kind, Kind::blocked);

    ASSERT_TRUE(waitForWording());
    const QString wording = composerText();
    EXPECT_NE(wording, m_thorny);
    ASSERT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    EXPECT_EQ(m_guard->allowances().pending[NativeIMApp::wecom].suggestion, wording);
    EXPECT_EQ(m_log.named(QStringLiteral("coolCheckSuggestion")).size(), 1);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(m_log.named(QStringLiteral("send")).last().details.fields.value(QStringLiteral("what")),
              QStringLiteral("suggestion"));
}

TEST_F(ModelClientTest, AReturnClaimedTooLateWhileTheModelThinksEndsTheHeldSendAndTheWordingChangesNothing)
{
    type(m_thorny);
    // Held before the main thread runs: the model has not been asked yet.
    EXPECT_FALSE(m_tap->press(Qt::Key_Return, {}, kWecomPid));
    ASSERT_TRUE(m_guard->allowances().pending.value(NativeIMApp::wecom).thinking);
    // Pressed again while the wording is awaited, and claimed after the tap's time-out: the original went out.
    // Decided on a thread of its own, as the tap's are, so the card's work reaches the main thread in order.
    std::thread tapThread([&] {
        EXPECT_FALSE(m_guard->handleTapEvent(
            {.key = Qt::Key_Return, .modifiers = {}, .pid = kWecomPid, .answer = [](bool) { return false; }}));
    });
    tapThread.join();
    settle();
    EXPECT_TRUE(m_log.named(QStringLiteral("sendWaitingModel")).isEmpty());
    ASSERT_EQ(m_log.named(QStringLiteral("sendDecisionLate")).size(), 1);
    EXPECT_EQ(m_log.named(QStringLiteral("sendDecisionLate"))[0].details.fields.value(QStringLiteral("droppedHeld")),
              QStringLiteral("true"));
    EXPECT_TRUE(m_guard->allowances().pending.isEmpty());
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
    // The wording is no longer asked for, and nothing is written over what was sent.
    EXPECT_FALSE(m_guard->suggestionRunning());
    EXPECT_EQ(composerText(), m_thorny);
}

TEST_F(ModelClientTest, AFailedWriteOfTheWordingKeepsTheOriginalHeld)
{
    // The client keeps only the original; any other text comes back cut.
    const QString original = m_thorny;
    m_ax->setValueFilter(el("wecom.composer"),
                         [original](const QString& text) { return text == original ? text : text.left(2); });
    type(m_thorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    ASSERT_TRUE(waitForWording());
    EXPECT_EQ(m_guard->model().state().kind, Kind::noSuggestion);
    ASSERT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    EXPECT_EQ(m_guard->allowances().pending[NativeIMApp::wecom].original, m_thorny);
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_EQ(composerText(), m_thorny);
    EXPECT_TRUE(press(Qt::Key_Return));
}

TEST_F(ModelClientTest, TypingWhileWaitingDropsTheHeldSendAndTheLateWordingChangesNothing)
{
    type(m_thorny);
    EXPECT_FALSE(m_tap->press(Qt::Key_Return, {}, kWecomPid));
    settle(); // the card shows and the model is asked
    type(QStringLiteral("算了，我自己来"));
    m_guard->revalidatePanel();
    EXPECT_TRUE(m_guard->allowances().pending.isEmpty());
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
    settle();
    EXPECT_EQ(composerText(), QStringLiteral("算了，我自己来"));
    EXPECT_FALSE(m_guard->suggestionRunning());
}

} // namespace
} // namespace wexora

namespace wexora {
namespace {

using namespace fixtures;
using Kind = NativeCoolCheckModel::State::Kind;

// WeCom's composer as a Chromium or Electron client shows it: it reads and takes keys, but no direct write.
class WebComposerTest : public SendGuardFixture {
protected:
    void SetUp() override
    {
        SendGuardFixture::SetUp();
        m_ax->setWriteHook(el("wecom.composer"), ax::attr::value,
                           [](const AXValue&) { return AXError::attributeUnsupported; });
        m_pasteboard->setString(QStringLiteral("用户复制的链接"));
        m_userItems = m_pasteboard->items();
    }
    // The composer as the user left it: typed, focused, caret at the end.
    void typeInto(const QString& text)
    {
        m_ax->setFocusedElement(kWecomPid, el("wecom.composer"));
        m_ax->selectAllInFocused(kWecomPid);
        m_ax->insertInFocused(kWecomPid, text);
    }
    QList<QKeyCombination> posted() const
    {
        QList<QKeyCombination> keys;
        for (const auto& post : m_keys->posts())
            keys.append(post.keys);
        return keys;
    }
    bool waitForCard(Kind kind)
    {
        return waitUntil([&] { return m_guard->model().state().kind == kind && !m_guard->composerWriting(); });
    }

    const QString m_thorny = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");
    const QKeyCombination m_selectAll = kCommandModifier | Qt::Key_A;
    const QKeyCombination m_paste = kCommandModifier | Qt::Key_V;
    QList<PasteboardItem> m_userItems;
};

TEST_F(WebComposerTest, TheLocalSuggestionIsPastedInTheCardOffersItAndItIsSentOnce)
{
    typeInto(m_thorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    const QString suggestion = OutgoingReview::coolCheckSuggestion(m_thorny, RantTone::firm);
    ASSERT_TRUE(waitForCard(Kind::blocked));
    EXPECT_FALSE(m_guard->model().thinking()) << "the card offers the wording once it is in";
    EXPECT_EQ(composerText(), suggestion);
    EXPECT_EQ(posted(), (QList<QKeyCombination>{m_selectAll, m_paste}));
    EXPECT_EQ(m_pasteboard->items(), m_userItems) << "the user's clipboard is back";
    EXPECT_EQ(m_guard->allowances().pending[NativeIMApp::wecom].suggestion, suggestion);
    EXPECT_EQ(m_log.named(QStringLiteral("sendIntercepted")).last().details.fields.value(QStringLiteral("model")),
              QStringLiteral("false"));
    EXPECT_TRUE(m_log.named(QStringLiteral("sendBlocked")).isEmpty());

    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(m_log.named(QStringLiteral("send")).last().details.fields.value(QStringLiteral("what")),
              QStringLiteral("suggestion"));
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
}

TEST_F(WebComposerTest, ReturnsWhileTheWordingIsPastedAreSwallowedAndTheWatchWaitsForIt)
{
    m_keys->setLag(80);
    typeInto(m_thorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    ASSERT_TRUE(m_guard->composerWriting());
    EXPECT_TRUE(m_guard->model().thinking());
    EXPECT_FALSE(m_tap->press(Qt::Key_Return, {}, kWecomPid)) << "a second Return waits for the wording";
    EXPECT_EQ(m_log.named(QStringLiteral("sendWaitingModel")).size(), 1);
    // The composer is half changed under the paste: the watch must not take that for the user's typing.
    ASSERT_TRUE(waitUntil([&] { return m_keys->posts().size() == 1 && composerText() == m_thorny; }));
    m_guard->revalidatePanel();
    EXPECT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    ASSERT_TRUE(waitForCard(Kind::blocked));
    EXPECT_EQ(composerText(), OutgoingReview::coolCheckSuggestion(m_thorny, RantTone::firm));
    EXPECT_EQ(m_pasteboard->items(), m_userItems);
}

TEST_F(WebComposerTest, StillSendingTheOriginalPastesItBackAndItPassesUnchanged)
{
    typeInto(m_thorny);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitForCard(Kind::blocked));
    m_guard->model().onRestore(); // "仍然发原句 Esc"
    ASSERT_TRUE(waitForCard(Kind::restored));
    EXPECT_EQ(composerText(), m_thorny);
    EXPECT_EQ(m_guard->allowances().allowedOriginal, std::pair(NativeIMApp::wecom, m_thorny));
    EXPECT_EQ(m_log.named(QStringLiteral("restore")).last().details.fields.value(QStringLiteral("ok")),
              QStringLiteral("true"));
    EXPECT_EQ(m_pasteboard->items(), m_userItems);

    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(m_log.named(QStringLiteral("send")).last().details.fields.value(QStringLiteral("what")),
              QStringLiteral("original"));
}

TEST_F(WebComposerTest, EscapeOnTheHoldThreadIsSwallowedAndThePasteFollowsOnTheMainThread)
{
    typeInto(m_thorny);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitForCard(Kind::blocked));
    const qsizetype before = m_keys->posts().size();
    EXPECT_FALSE(m_tap->press(Qt::Key_Escape, {}, kWecomPid));
    EXPECT_EQ(m_keys->posts().size(), before) << "no key is posted while the hold is on";
    ASSERT_TRUE(waitForCard(Kind::restored));
    EXPECT_EQ(composerText(), m_thorny);
}

TEST_F(WebComposerTest, EscapeWhileTheWordingIsPastedPutsTheOriginalBackOnceThePasteIsIn)
{
    m_keys->setLag(80);
    typeInto(m_thorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    ASSERT_TRUE(m_guard->composerWriting());
    EXPECT_FALSE(m_tap->press(Qt::Key_Escape, {}, kWecomPid)) << "the client never sees the Escape";
    ASSERT_TRUE(waitForCard(Kind::restored));
    EXPECT_EQ(composerText(), m_thorny);
    EXPECT_EQ(m_guard->allowances().allowedOriginal, std::pair(NativeIMApp::wecom, m_thorny));
    EXPECT_EQ(m_pasteboard->items(), m_userItems);
}

TEST_F(WebComposerTest, AFailedPasteKeepsTheOriginalHeldAndEscapeThenNeedsNoWrite)
{
    m_keys->setFailingKey(Qt::Key_V);
    typeInto(m_thorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    ASSERT_TRUE(waitForCard(Kind::noSuggestion));
    EXPECT_EQ(composerText(), m_thorny);
    ASSERT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
    EXPECT_FALSE(m_guard->allowances().pending[NativeIMApp::wecom].suggestion.has_value());
    EXPECT_EQ(m_pasteboard->items(), m_userItems);

    // The composer still holds the original: it is let go as it is, with no key and no write.
    const qsizetype before = m_keys->posts().size();
    EXPECT_FALSE(press(Qt::Key_Escape));
    ASSERT_TRUE(waitForCard(Kind::restored));
    EXPECT_EQ(m_keys->posts().size(), before);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(composerText(), m_thorny);
}

TEST_F(WebComposerTest, WithoutKeysOrAPasteboardTheSendIsHeldWithoutAWording)
{
    m_guard.reset();
    m_guard = std::make_unique<NativeSendGuard>(
        NativeSendGuardSession{.coolCheck = [] { return true; },
                               .isProtected = [](const QString&, ChatSource) { return true; }},
        NativeSendGuardLayers{
            .accessibility = m_ax, .workspace = m_workspace, .windows = m_windows, .tap = m_tap, .log = &m_log});
    m_guard->hooks.currentTitle = [](NativeIMApp) { return std::optional(QStringLiteral("项目群")); };
    m_guard->hooks.messageArea = [](NativeIMApp) { return std::optional(QRectF(0, 130, 700, 670)); };
    m_guard->start();
    typeInto(m_thorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_EQ(m_guard->model().state().kind, Kind::noSuggestion);
    EXPECT_EQ(composerText(), m_thorny);
    EXPECT_EQ(m_log.named(QStringLiteral("sendBlocked")).size(), 1);
}

} // namespace
} // namespace wexora

namespace wexora {
namespace {

using namespace fixtures;
using Kind = NativeCoolCheckModel::State::Kind;

// A model client whose composer takes no direct write: the model's wording is pasted in too, and the original
// the composer still holds while the model thinks is let go without any write.
class WebComposerModelTest : public WebComposerTest {
protected:
    void SetUp() override
    {
        m_service = std::make_shared<MockRewriteService>();
        WebComposerTest::SetUp();
    }
};

TEST_F(WebComposerModelTest, EscapeWhileTheModelThinksNeedsNoWriteAndTheLateWordingChangesNothing)
{
    typeInto(m_thorny);
    EXPECT_FALSE(m_tap->press(Qt::Key_Return, {}, kWecomPid));
    EXPECT_FALSE(m_tap->press(Qt::Key_Escape, {}, kWecomPid));
    settle();
    EXPECT_EQ(m_guard->model().state().kind, Kind::restored);
    EXPECT_TRUE(m_keys->posts().isEmpty());
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(composerText(), m_thorny);
    EXPECT_TRUE(m_keys->posts().isEmpty());
}

TEST_F(WebComposerModelTest, TheModelsWordingIsPastedIn)
{
    typeInto(m_thorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] { return !m_guard->model().thinking() && !m_guard->composerWriting(); }));
    EXPECT_EQ(m_guard->model().state().kind, Kind::blocked);
    EXPECT_NE(composerText(), m_thorny);
    EXPECT_EQ(m_guard->allowances().pending[NativeIMApp::wecom].suggestion, composerText());
    EXPECT_EQ(posted(), (QList<QKeyCombination>{m_selectAll, m_paste}));
    EXPECT_EQ(m_pasteboard->items(), m_userItems);
}

} // namespace
} // namespace wexora
