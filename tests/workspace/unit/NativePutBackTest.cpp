#include "workspace/NativePutBack.h"

#include "doubles/MemoryPasteboard.h"
#include "doubles/SimulatedAccessibility.h"
#include "doubles/SimulatedKeyPoster.h"
#include "doubles/SimulatedWorkspace.h"
#include "platform/AXNames.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

constexpr qint64 kWeComPid = 4101;

// The WeCom chat window of the fixture, read live through the same reader the shield uses.
struct WeComChat {
    void load()
    {
        const auto pid = ax->loadApplicationFile(QStringLiteral(WEXORA_TEST_DATA_DIR "/accessibility/wecom-chat.json"));
        ASSERT_TRUE(pid.has_value()) << pid.error().toStdString();
        ASSERT_EQ(*pid, kWeComPid);
        workspace->addApplication(RunningApplication{kWeComPid, bundleIdentifier(NativeIMApp::wecom)});
    }

    PutBackOutcome putBack(const QString& expected, const QString& text = QStringLiteral("好的，今晚确认"))
    {
        return runTask(putBackIntoNativeChat(ax, workspace, accessibilityChatTitle(ax), NativeIMApp::wecom, expected,
                                             text, {}))
            .value_or(PutBackOutcome::refused(QStringLiteral("never ended")));
    }

    QString composerText() { return ax->editableText(ax->element(QStringLiteral("wecom.composer"))); }

    std::shared_ptr<SimulatedAccessibility> ax = SimulatedAccessibility::create();
    std::shared_ptr<SimulatedWorkspace> workspace = std::make_shared<SimulatedWorkspace>();
};

class NativePutBackTest : public ::testing::Test, protected WeComChat {
protected:
    void SetUp() override { load(); }
};

TEST_F(NativePutBackTest, ReplyGoesIntoTheEmptyComposerOfTheSameConversation)
{
    EXPECT_EQ(putBack(QStringLiteral(" 李四 ")), PutBackOutcome::filled());
    EXPECT_EQ(composerText(), QStringLiteral("好的，今晚确认"));
}

TEST_F(NativePutBackTest, AComposerThatTakesOnlyAPasteIsPastedIntoAndTheClipboardGivenBack)
{
    // A Chromium-based client: the composer reads and takes keys, but no direct write.
    const AXElement composer = ax->element(QStringLiteral("wecom.composer"));
    ax->setWriteHook(composer, ax::attr::value, [](const AXValue&) { return AXError::attributeUnsupported; });
    ax->setFocusedElement(kWeComPid, composer);
    auto pasteboard = std::make_shared<MemoryPasteboard>();
    pasteboard->setString(QStringLiteral("用户复制的"));
    SimulatedKeyPoster keys(ax, pasteboard);
    const auto outcome = runTask(putBackIntoNativeChat(ax, workspace, accessibilityChatTitle(ax), NativeIMApp::wecom,
                                                       QStringLiteral("李四"), QStringLiteral("好的，今晚确认"),
                                                       {.keys = &keys, .pasteboard = pasteboard.get()}));
    EXPECT_EQ(outcome, PutBackOutcome::filled());
    EXPECT_EQ(composerText(), QStringLiteral("好的，今晚确认"));
    EXPECT_EQ(pasteboard->string(), QStringLiteral("用户复制的"));
    // Without keys and a pasteboard it is refused, and nothing is written.
    ax->setAttribute(composer, ax::attr::value, QString());
    EXPECT_EQ(putBack(QStringLiteral("李四")), PutBackOutcome::refused(putback::kNotAccepted));
    EXPECT_TRUE(composerText().isEmpty());
}

TEST_F(NativePutBackTest, ConversationSwitchedSinceTheSelectionIsRefusedAndNothingIsWritten)
{
    ax->setAttribute(ax->element(QStringLiteral("wecom.title")), ax::attr::value, AXValue(QStringLiteral("王五")));
    EXPECT_EQ(putBack(QStringLiteral("李四")), PutBackOutcome::refused(putback::kConversationChanged));
    EXPECT_TRUE(composerText().isEmpty());
}

TEST_F(NativePutBackTest, RefusalsFollowTheirOrder)
{
    struct Case {
        const char* name;
        std::function<void(WeComChat&)> arrange;
        QString refusal;
    };
    const Case cases[] = {
        {"client quit", [](WeComChat& t) { t.workspace->terminate(kWeComPid); }, putback::kAppQuit},
        {"window minimised",
         [](WeComChat& t) {
             t.ax->setAttribute(t.ax->element(QStringLiteral("wecom.window")), ax::attr::minimized, AXValue(true));
         },
         putback::kWindowChanged},
        {"composer holds the user's text",
         [](WeComChat& t) {
             const AXElement composer = t.ax->element(QStringLiteral("wecom.composer"));
             t.ax->setFocusedElement(kWeComPid, composer);
             t.ax->insertInFocused(kWeComPid, QStringLiteral("我正在写"));
         },
         putback::kComposerBusy},
    };
    for (const Case& c : cases) {
        WeComChat fresh;
        fresh.load();
        c.arrange(fresh);
        EXPECT_EQ(fresh.putBack(QStringLiteral("李四")), PutBackOutcome::refused(c.refusal)) << c.name;
    }
}

} // namespace
} // namespace wexora
