#include "CounterFixture.h"

#include "counter/NativeCounterRules.h"
#include "doubles/SimulatedEventMonitors.h"
#include "doubles/SimulatedHotKeys.h"
#include "doubles/SimulatedKeyPoster.h"
#include "doubles/SimulatedWindowList.h"
#include "engine/CounterRedLines.h"
#include "engine/ShieldEngine.h"
#include "overlay/NativeShieldCoordinator.h"
#include "session/unit/ScriptedSession.h"
#include "stores/ShieldStore.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using Mode = NativeCounterController::Mode;

constexpr qint64 kFeishuPid = 5301;

// The coordinator over simulated desktop layers with the real counter controller (no windows), as the
// composition root builds it.
class CounterWithCoordinator : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_harness.m_store.updateSettings([](ShieldSettings& settings) {
            settings.onboardingDone = true;
            settings.nativeShield = true;
            settings.lastCounterStyle = CounterStyle::evidence;
        });
        auto counter =
            std::make_unique<NativeCounterController>(m_session.engine().service(), CounterStyle::evidence,
                                                      NativeCounterControllerLayers{.accessibility = m_ax.get(),
                                                                                    .workspace = m_workspace.get(),
                                                                                    .pasteboard = m_pasteboard.get(),
                                                                                    .showsWindows = false});
        m_counter = counter.get();
        m_coordinator = std::make_unique<NativeShieldCoordinator>(
            m_session,
            NativeShieldCoordinatorLayers{.desktop = {m_ax, m_workspace, m_keys, m_pasteboard, m_windows},
                                          .monitors = &m_monitors,
                                          .hotKeys = &m_hotKeys,
                                          .clock = &m_harness.m_clock,
                                          .log = &m_harness.m_logger},
            nullptr, std::move(counter));
        const auto pid =
            m_ax->loadApplicationFile(QStringLiteral(WEXORA_TEST_DATA_DIR "/accessibility/feishu-desktop.json"));
        ASSERT_TRUE(pid.has_value()) << pid.error().toStdString();
        m_workspace->addApplication(RunningApplication{kFeishuPid, QStringLiteral("com.electron.lark")});
        m_workspace->setFrontmost(kFeishuPid);
        m_coordinator->refresh();
    }

    void TearDown() override
    {
        m_coordinator.reset();
        ScriptedHarness::settle();
    }

    ScriptedHarness m_harness;
    ShieldSession& m_session = m_harness.make();
    std::shared_ptr<SimulatedAccessibility> m_ax = SimulatedAccessibility::create();
    std::shared_ptr<SimulatedWorkspace> m_workspace = std::make_shared<SimulatedWorkspace>();
    std::shared_ptr<MemoryPasteboard> m_pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<SimulatedKeyPoster> m_keys = std::make_shared<SimulatedKeyPoster>(m_ax, m_pasteboard);
    std::shared_ptr<SimulatedWindowList> m_windows = std::make_shared<SimulatedWindowList>();
    SimulatedEventMonitors m_monitors;
    SimulatedHotKeys m_hotKeys;
    NativeCounterController* m_counter = nullptr;
    std::unique_ptr<NativeShieldCoordinator> m_coordinator;
};

TEST_F(CounterWithCoordinator, TheFeishuCounterKeyDraftsAndTheFillKeyPutsTheDraftIntoTheComposer)
{
    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kCounterKey));
    ASSERT_TRUE(waitUntil([&] { return m_counter->mode() == Mode::panel; }));
    ASSERT_TRUE(m_counter->hasFeishuInput());
    EXPECT_EQ(m_counter->counter().service(), m_session.engine().service());
    ASSERT_EQ(m_counter->counter().phase(), CounterSession::Phase::ready)
        << m_counter->note().value_or("").toStdString();
    // The rules leave blanks for the user: filled in as the panel's rows do.
    QString draft = m_counter->counter().text();
    for (const QString& name : findPlaceholders(draft))
        draft = applyPlaceholderEntry(draft, name, QStringLiteral("周四")).value_or(draft);
    m_counter->counter().setText(draft);
    ASSERT_TRUE(m_counter->canFill()) << draft.toStdString();

    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kFillKey));
    ASSERT_TRUE(waitUntil([&] { return !m_counter->isWriting() && m_counter->mode() != Mode::panel; }));
    EXPECT_EQ(m_counter->mode(), Mode::filled) << m_counter->note().value_or("").toStdString();
    EXPECT_EQ(m_counter->expectedFeishuDraft(), draft);
    EXPECT_EQ(m_harness.m_store.settings().lastCounterStyle, m_counter->filledStyle());
    const QString composerText = m_ax->editableText(m_ax->element(QStringLiteral("feishu.composer")));
    EXPECT_EQ(composerText, draft);
}

} // namespace
} // namespace wexora
