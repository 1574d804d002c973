#include "CounterFixture.h"

#include "base/TextUnits.h"
#include "counter/CounterOverlayPanel.h"
#include "counter/NativeCounterContent.h"
#include "doubles/SimulatedKeyPoster.h"
#include "support/RunTask.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using Mode = NativeCounterController::Mode;
using Phase = CounterSession::Phase;

TEST(NativeCounterController, OpeningDraftsAndPutsThePanelJustAboveTheComposer)
{
    CounterFixture f;
    f.open(QStringLiteral("\u200B 我的原话 \n"));
    NativeCounterController& c = *f.controller;
    EXPECT_EQ(c.mode(), Mode::panel);
    EXPECT_FALSE(c.note());
    EXPECT_EQ(c.counter().originalDraft(), QStringLiteral("我的原话"));
    EXPECT_EQ(c.counter().style(), CounterStyle::soul);
    EXPECT_EQ(c.counter().phase(), Phase::ready) << "the rule service drafts at once";
    EXPECT_TRUE(c.isWatching());

    const auto opened = f.log.named(QStringLiteral("nativeOpened"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].category, QStringLiteral("counter"));
    EXPECT_EQ(opened[0].details.platform, ChatSource::wecom);
    EXPECT_EQ(opened[0].details.fields, (LogFields{{QStringLiteral("style"), QStringLiteral("soul")},
                                                   {QStringLiteral("polish"), QStringLiteral("true")},
                                                   {QStringLiteral("context"), QStringLiteral("1")}}));

    ASSERT_TRUE(c.panel());
    EXPECT_TRUE(c.panel()->isVisible());
    const QRect frame = c.panel()->geometry();
    EXPECT_EQ(frame.width(), 848) << "the composer's 880 less 32";
    EXPECT_EQ(frame.x(), 310 + 440 - 424) << "centred on the composer";
    EXPECT_EQ(frame.y() + frame.height(), 660 - 8) << "8 above the composer";
    EXPECT_FALSE(c.panel()->allowsKey());
}

TEST(NativeCounterController, WhatOpeningSaysWithoutAComposerOrAMessage)
{
    {
        CounterFixture f;
        f.open(QString(), false);
        EXPECT_EQ(f.controller->note(), NativeCounterController::kNoComposerNote);
        EXPECT_EQ(f.controller->counter().phase(), Phase::ready) << "drafting goes on";
        EXPECT_FALSE(f.controller->canFill());
    }
    {
        CounterFixture f;
        f.open(QString(), true, std::nullopt);
        EXPECT_EQ(f.controller->note(), NativeCounterController::kNoMessageNote);
        EXPECT_EQ(f.controller->counter().phase(), Phase::idle);
        EXPECT_EQ(f.controller->mode(), Mode::panel);
        EXPECT_EQ(f.log.named(QStringLiteral("nativeOpened"))[0].details.fields.value(QStringLiteral("context")),
                  QStringLiteral("-1"));
    }
}

TEST(NativeCounterController, AConfirmedFillWritesTheDraftHandsItOnAndGivesTheClientTheFocus)
{
    CounterFixture f(false);
    f.open();
    NativeCounterController& c = *f.controller;
    const QString draft = c.counter().text();
    ASSERT_TRUE(c.canFill()) << draft.toStdString();
    f.workspace.setFrontmost(999);
    c.fill();
    EXPECT_EQ(f.composerText(), draft);
    EXPECT_EQ(c.mode(), Mode::filled);
    EXPECT_EQ(c.counter().phase(), Phase::idle);
    EXPECT_EQ(c.filledStyle(), CounterStyle::soul);
    EXPECT_EQ(c.savedInput(), QStringLiteral("我的原话"));
    ASSERT_EQ(f.filled.size(), 1u);
    EXPECT_EQ(f.filled[0], std::pair(NativeIMApp::wecom, draft));
    EXPECT_EQ(f.workspace.frontmostApplication()->pid, CounterFixture::kPid) << "activated again";
    const AXResult focused = f.accessibility->attributeValue(f.accessibility->applicationElement(CounterFixture::kPid),
                                                             ax::attr::focusedUIElement);
    ASSERT_TRUE(focused && std::holds_alternative<AXElement>(*focused));
    EXPECT_EQ(std::get<AXElement>(*focused).identity(), f.composer.identity()) << "the composer has the focus";
    const auto logged = f.log.named(QStringLiteral("nativeFilled"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].details.fields.value(QStringLiteral("len")), QString::number(text::characterCount(draft)));
}

TEST(NativeCounterController, AWriteTheComposerDoesNotTakeLeavesThePanelWithANote)
{
    CounterFixture f(false);
    f.open();
    // The client answers the write but keeps its old text.
    f.accessibility->setWriteHook(f.composer, ax::attr::value, [](const AXValue&) { return AXError{}; });
    f.controller->fill();
    EXPECT_EQ(f.controller->mode(), Mode::panel);
    EXPECT_EQ(f.controller->note(), NativeCounterController::kFillNotConfirmedNote);
    EXPECT_TRUE(f.filled.empty());
    const auto failed = f.log.named(QStringLiteral("nativeFillFailed"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].details.level, LogLevel::warn);
    EXPECT_EQ(failed[0].details.platform, ChatSource::wecom);
}

TEST(NativeCounterController, AComposerThatCannotBeReadIsNeverWrittenOver)
{
    CounterFixture f(false);
    f.open();
    f.accessibility->setAttributeError(f.composer, ax::attr::value, AXError::cannotComplete);
    f.controller->fill();
    EXPECT_EQ(f.controller->note(), NativeCounterController::kUnreadableComposerNote);
    EXPECT_EQ(f.controller->mode(), Mode::panel);
    EXPECT_TRUE(f.filled.empty());
    f.accessibility->removeAttribute(f.composer, ax::attr::value);
    f.accessibility->setAttribute(f.composer, ax::attr::value, QStringLiteral("我的原话"));
    EXPECT_EQ(f.composerText(), QStringLiteral("我的原话"));
}

TEST(NativeCounterController, OnlyAnEmptiedComposerClosesTheFilledPanel)
{
    CounterFixture f(false);
    f.open();
    NativeCounterController& c = *f.controller;
    // While drafting the composer is not watched for emptiness.
    f.setComposerText(QString());
    c.checkSentOrCleared();
    EXPECT_EQ(c.mode(), Mode::panel);
    f.setComposerText(QStringLiteral("我的原话"));
    c.fill();
    ASSERT_EQ(c.mode(), Mode::filled);

    f.accessibility->setAttributeError(f.composer, ax::attr::value, AXError::cannotComplete);
    c.checkSentOrCleared();
    EXPECT_EQ(c.mode(), Mode::filled) << "an unreadable composer decides nothing";
    EXPECT_TRUE(f.log.named(QStringLiteral("nativeSentOrCleared")).empty());

    f.accessibility->setAttribute(f.composer, ax::attr::value, QStringLiteral("\u200B\n "));
    c.checkSentOrCleared();
    EXPECT_EQ(c.mode(), Mode::hidden);
    const auto sent = f.log.named(QStringLiteral("nativeSentOrCleared"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].details.platform, ChatSource::wecom);
    EXPECT_FALSE(c.isWatching());
}

TEST(NativeCounterController, AnotherDraftAfterAFillStillRestoresTheTextFromBeforeTheFirst)
{
    CounterFixture f(false);
    f.open();
    NativeCounterController& c = *f.controller;
    c.fill();
    c.reopen();
    EXPECT_EQ(c.mode(), Mode::panel);
    EXPECT_EQ(c.counter().originalDraft(), QStringLiteral("我的原话"));
    EXPECT_EQ(c.counter().context(), CounterFixture::context());
    c.counter().selectStyle(CounterStyle::thickBlack);
    c.fill();
    EXPECT_EQ(c.filledStyle(), CounterStyle::thickBlack);
    EXPECT_EQ(c.savedInput(), QStringLiteral("我的原话"));
    c.restoreInput();
    EXPECT_EQ(f.composerText(), QStringLiteral("我的原话"));
    EXPECT_EQ(c.mode(), Mode::hidden);
}

TEST(NativeCounterController, AComposerThatTakesOnlyAPasteIsFilledAndRestoredThroughTheClipboard)
{
    // A Chromium-based client's composer: it reads and takes keys, but no direct write.
    constexpr qint64 kWebPid = 4102;
    auto ax = SimulatedAccessibility::create();
    const QString json = QStringLiteral(R"({"pid": 4102, "app": {"role": "AXApplication", "name": "webapp",
        "children": [{"role": "AXWindow", "name": "webwindow", "frame": [0, 0, 1200, 800], "children": [
          {"role": "AXTextArea", "name": "webcomposer", "frame": [310, 660, 880, 100], "editable": true,
           "text": "我的原话"}]}]}})");
    ASSERT_TRUE(ax->loadApplication(QJsonDocument::fromJson(json.toUtf8()).object()).has_value());
    const AXElement composer = ax->element(QStringLiteral("webcomposer"));
    ax->setWriteHook(composer, ax::attr::value, [](const AXValue&) { return AXError::attributeUnsupported; });
    ax->setFocusedElement(kWebPid, composer);
    SimulatedWorkspace workspace;
    workspace.addApplication({.pid = kWebPid, .bundleIdentifier = QStringLiteral("com.alibaba.DingTalkMac")});
    workspace.setFrontmost(kWebPid);
    auto pasteboard = std::make_shared<MemoryPasteboard>();
    pasteboard->setString(QStringLiteral("用户复制的"));
    SimulatedKeyPoster keys(ax, pasteboard);
    keys.setLag(20); // the client acts on each key a moment later
    NativeCounterController c(std::make_shared<MockRewriteService>(), CounterStyle::evidence,
                              NativeCounterControllerLayers{.accessibility = ax.get(),
                                                            .workspace = &workspace,
                                                            .pasteboard = pasteboard.get(),
                                                            .keys = &keys,
                                                            .showsWindows = false});
    c.setTarget(NativeIMApp::dingtalk, NativeComposerBox{.element = composer, .pid = kWebPid}, nullptr, QString());
    c.open(QStringLiteral("项目群"), CounterFixture::context(), QStringLiteral("我的原话"), Skin::glassLight(),
           CounterStyle::soul, std::nullopt);
    const QString draft = c.counter().text();
    ASSERT_TRUE(c.canFill()) << draft.toStdString();
    c.fill();
    EXPECT_TRUE(c.isWriting());
    EXPECT_FALSE(c.canFill()) << "one write at a time";
    ASSERT_TRUE(waitUntil([&] { return c.mode() == Mode::filled; }));
    EXPECT_EQ(ax->editableText(composer), draft);
    EXPECT_EQ(pasteboard->string(), QStringLiteral("用户复制的"));

    c.restoreInput();
    ASSERT_TRUE(waitUntil([&] { return c.mode() == Mode::hidden; }));
    EXPECT_EQ(ax->editableText(composer), QStringLiteral("我的原话"));
    EXPECT_EQ(pasteboard->string(), QStringLiteral("用户复制的"));
}

TEST(NativeCounterController, ARestoreTheComposerRefusesKeepsThePanelAndCopiesTheOriginal)
{
    CounterFixture f(false);
    f.open();
    NativeCounterController& c = *f.controller;
    c.fill();
    f.accessibility->setWriteHook(f.composer, ax::attr::value, [](const AXValue&) { return AXError::cannotComplete; });
    c.restoreInput();
    EXPECT_EQ(c.mode(), Mode::filled);
    EXPECT_EQ(c.note(), NativeCounterController::kRestoreFailedNote);
    EXPECT_EQ(f.pasteboard.string(), QStringLiteral("我的原话"));
    EXPECT_EQ(c.savedInput(), QStringLiteral("我的原话"));
}

TEST(NativeCounterController, OnlyAnotherChatOfTheSameClientClosesThePanel)
{
    CounterFixture f(false);
    f.open();
    NativeCounterController& c = *f.controller;
    c.conversationChanged(NativeIMApp::dingtalk, QStringLiteral("别的群"));
    EXPECT_EQ(c.mode(), Mode::panel);
    c.conversationChanged(NativeIMApp::wecom, QStringLiteral("项目群(12)"));
    EXPECT_EQ(c.mode(), Mode::panel) << "a decorated form of the same title";
    c.conversationChanged(NativeIMApp::wecom, QStringLiteral("别的群"));
    EXPECT_EQ(c.mode(), Mode::hidden);
}

TEST(NativeCounterController, ThePanelHidesWhileTheWindowIsDraggedOrTheClientIsNotInFront)
{
    CounterFixture f;
    f.open();
    NativeCounterController& c = *f.controller;
    ASSERT_TRUE(c.panel() && c.panel()->isVisible());
    c.setWindowDragHidden(true, NativeIMApp::wecom);
    EXPECT_FALSE(c.panel()->isVisible());
    c.setWindowDragHidden(false, NativeIMApp::wecom);
    EXPECT_TRUE(c.panel()->isVisible());
    f.workspace.setFrontmost(999);
    c.layoutPanel();
    EXPECT_FALSE(c.panel()->isVisible());
    f.workspace.setFrontmost(CounterFixture::kPid);
    c.layoutPanel();
    EXPECT_TRUE(c.panel()->isVisible());
    c.close();
    EXPECT_FALSE(c.panel());
}

TEST(NativeCounterController, ThePanelTakesKeysOnlyWhileTheDraftHasBlanks)
{
    CounterFixture f;
    f.open();
    NativeCounterController& c = *f.controller;
    c.counter().setText(QStringLiteral("周四【待补：日期】前给你"));
    c.layoutPanel();
    EXPECT_TRUE(c.panel()->allowsKey());
    EXPECT_FALSE(c.canFill());
    c.panel()->content().setEntry(QStringLiteral("日期"), QStringLiteral("下午"));
    c.panel()->content().applyEntry(QStringLiteral("日期"));
    c.layoutPanel();
    EXPECT_FALSE(c.panel()->allowsKey());
    EXPECT_TRUE(c.canFill());
}

TEST(NativeCounterController, ANarrowComposerAtTheTopGetsA600PanelBelowIt)
{
    CounterFixture f(true, QRectF(100, 20, 400, 60));
    f.open();
    const QRect frame = f.controller->panel()->geometry();
    EXPECT_EQ(frame.width(), 600);
    EXPECT_EQ(frame.x(), 0) << "clamped to the screen's left edge";
    EXPECT_EQ(frame.y(), 20 + 60 + 8) << "below the composer";
}

} // namespace
} // namespace wexora
