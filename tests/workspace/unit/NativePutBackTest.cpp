#include "workspace/NativePutBack.h"

#include "doubles/SimulatedAccessibility.h"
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
