#include "CounterFixture.h"

#include "counter/NativeCounterRules.h"
#include "engine/CounterRedLines.h"
#include "engine/ShieldEngine.h"
#include "overlay/widget/CoordinatorFixture.h"
#include "stores/ShieldStore.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using Mode = NativeCounterController::Mode;

// The coordinator over simulated desktop layers with the real counter controller (no windows), as the
// composition root builds it, and the Feishu client in front.
class CounterWithCoordinator : public CoordinatorFixture {
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        setSettings([](ShieldSettings& settings) { settings.lastCounterStyle = CounterStyle::evidence; });
        launchFeishuInFront();
        m_coordinator->refresh();
    }

    std::unique_ptr<NativeCounterControl> makeCounter() override
    {
        auto counter =
            std::make_unique<NativeCounterController>(m_session.engine().service(), CounterStyle::evidence,
                                                      NativeCounterControllerLayers{.accessibility = m_ax.get(),
                                                                                    .workspace = m_workspace.get(),
                                                                                    .pasteboard = m_pasteboard.get(),
                                                                                    .showsWindows = false});
        m_controller = counter.get();
        return counter;
    }

    NativeCounterController* m_controller = nullptr;
};

TEST_F(CounterWithCoordinator, TheFeishuCounterKeyDraftsAndTheFillKeyPutsTheDraftIntoTheComposer)
{
    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kCounterKey));
    ASSERT_TRUE(waitUntil([&] { return m_controller->mode() == Mode::panel; }));
    ASSERT_TRUE(m_controller->hasFeishuInput());
    EXPECT_EQ(m_controller->counter().service(), m_session.engine().service());
    ASSERT_EQ(m_controller->counter().phase(), CounterSession::Phase::ready)
        << m_controller->note().value_or("").toStdString();
    // The rules leave blanks for the user: filled in as the panel's rows do.
    QString draft = m_controller->counter().text();
    for (const QString& name : findPlaceholders(draft))
        draft = applyPlaceholderEntry(draft, name, QStringLiteral("周四")).value_or(draft);
    m_controller->counter().setText(draft);
    ASSERT_TRUE(m_controller->canFill()) << draft.toStdString();

    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kFillKey));
    ASSERT_TRUE(waitUntil([&] { return !m_controller->isWriting() && m_controller->mode() != Mode::panel; }));
    EXPECT_EQ(m_controller->mode(), Mode::filled) << m_controller->note().value_or("").toStdString();
    EXPECT_EQ(m_controller->expectedFeishuDraft(), draft);
    EXPECT_EQ(m_harness.m_store.settings().lastCounterStyle, m_controller->filledStyle());
    const QString composerText = m_ax->editableText(m_ax->element(QStringLiteral("feishu.composer")));
    EXPECT_EQ(composerText, draft);
}

TEST_F(CounterWithCoordinator, AFeishuFillThatCannotBeCheckedIsRefusedWithItsReasonAndChangesNothing)
{
    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kCounterKey));
    ASSERT_TRUE(waitUntil([&] { return m_controller->mode() == Mode::panel; }));
    ASSERT_EQ(m_controller->counter().phase(), CounterSession::Phase::ready);
    QString draft = m_controller->counter().text();
    for (const QString& name : findPlaceholders(draft))
        draft = applyPlaceholderEntry(draft, name, QStringLiteral("周四")).value_or(draft);
    m_controller->counter().setText(draft);
    ASSERT_TRUE(m_controller->canFill());

    const AXElement composer = m_ax->element(QStringLiteral("feishu.composer"));
    const QString clipboard = QStringLiteral("用户自己复制的内容");
    m_pasteboard->setString(clipboard);
    struct Case {
        const char* name;
        std::function<void()> apply;
        std::function<void()> undo;
        QString composerAfter; // what the composer holds while the case applies
        QString reason;
        bool clipboardKept = true;
    };
    // The last case cannot be undone: the conversation's pane is gone.
    const Case cases[] = {
        {"the user typed into the composer meanwhile",
         [&] { m_ax->setAttribute(composer, ax::attr::value, QStringLiteral("我先写了一句")); },
         [&] { m_ax->setAttribute(composer, ax::attr::value, QString()); }, QStringLiteral("我先写了一句"),
         QStringLiteral("输入框里已有内容，不会覆盖")},
        {"the composer does not answer",
         [&] {
             m_ax->setAttributeProvider(composer, ax::attr::value,
                                        [] { return AXResult(std::unexpected(AXError::cannotComplete)); });
         },
         [&] { m_ax->setAttributeProvider(composer, ax::attr::value, nullptr); }, QString(),
         QStringLiteral("没读到输入框，没有放入")},
        // A clipboard that refuses every write cannot be given its content back either.
        {"the clipboard refuses the draft", [&] { m_pasteboard->setRefusesWrites(true); },
         [&] {
             m_pasteboard->setRefusesWrites(false);
             m_pasteboard->setString(clipboard);
         },
         QString(), QStringLiteral("暂时无法使用剪贴板回填"), false},
        {"Feishu cannot be brought to the front",
         [&] {
             m_workspace->setActivationDelay(-1);
             m_workspace->setFrontmost(kWeComPid);
         },
         [&] {
             m_workspace->setActivationDelay(0);
             m_workspace->setFrontmost(kFeishuPid);
         },
         QString(), QStringLiteral("飞书不在前台，没有放入")},
        {"the conversation is gone", [&] { m_ax->kill(m_ax->element(QStringLiteral("feishu.pane"))); }, [] {},
         QString(), QStringLiteral("飞书会话已变化，没有放入输入框")},
    };
    for (const Case& c : cases) {
        c.apply();
        m_controller->fill();
        ASSERT_TRUE(waitUntil([&] { return !m_controller->isWriting(); })) << c.name;
        EXPECT_EQ(m_controller->note().value_or(QString()), c.reason + NativeCounterController::kFeishuRefusalSuffix)
            << c.name;
        // Nothing was filled: the panel keeps the draft and the composer and clipboard are the user's.
        EXPECT_EQ(m_controller->mode(), Mode::panel) << c.name;
        EXPECT_EQ(m_controller->counter().text(), draft) << c.name;
        EXPECT_FALSE(m_controller->filledStyle().has_value()) << c.name;
        EXPECT_EQ(m_ax->editableText(composer), c.composerAfter) << c.name;
        if (c.clipboardKept) {
            EXPECT_EQ(m_pasteboard->string(), std::optional(clipboard)) << c.name;
        }
        c.undo();
    }
}

} // namespace
} // namespace wexora
