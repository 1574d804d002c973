#pragma once

#include "session/unit/ScriptedSession.h"

#include "doubles/MemoryPasteboard.h"
#include "doubles/SimulatedAccessibility.h"
#include "doubles/SimulatedEventMonitors.h"
#include "doubles/SimulatedHotKeys.h"
#include "doubles/SimulatedKeyPoster.h"
#include "doubles/SimulatedWindowList.h"
#include "doubles/SimulatedWorkspace.h"
#include "overlay/NativeCounterControl.h"
#include "overlay/NativeSendGuardControl.h"
#include "overlay/NativeShieldCoordinator.h"
#include "platform/Appearance.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace wexora {

// The send guard as the coordinator sees it: it records what it is told and has a watch exactly while started.
class RecordingSendGuard final : public NativeSendGuardControl {
public:
    void setAllowsFeishu(bool allows) override { allowsFeishu = allows; }
    bool hasTap() const override { return tap; }
    void start() override
    {
        ++starts;
        tap = true;
    }
    void stop() override
    {
        ++stops;
        tap = false;
    }
    void refresh() override { ++refreshes; }
    void setWindowDragHidden(bool hidden, NativeIMApp app) override { dragHidden.append({hidden, app}); }
    void setRantText(NativeIMApp app, const QString& text) override { rantText = {app, text}; }
    void hidePanel() override { ++panelHides; }

    std::optional<bool> allowsFeishu;
    bool tap = false;
    int starts = 0;
    int stops = 0;
    int refreshes = 0;
    int panelHides = 0;
    QList<std::pair<bool, NativeIMApp>> dragHidden;
    std::optional<std::pair<NativeIMApp, QString>> rantText;
};

// The counter-reply controller as the coordinator sees it: it records the target and every opening.
class RecordingCounter final : public NativeCounterControl {
public:
    struct Opening {
        QString title;
        std::optional<CounterContext> context;
        QString draft;
        SkinID skin = SkinID::glass;
        CounterStyle style = CounterStyle::soul;
        std::optional<QStringList> names;
    };

    void setService(std::shared_ptr<RewriteService> rewrite) override { service = std::move(rewrite); }
    void setTarget(std::optional<NativeIMApp> targetApp, std::optional<NativeComposerBox> targetInput,
                   std::shared_ptr<FeishuDesktopQuickReply::CounterInput> targetFeishu, QString expected) override
    {
        app = targetApp;
        input = targetInput;
        feishuInput = std::move(targetFeishu);
        expectedFeishuDraft = std::move(expected);
    }
    bool hasFeishuInput() const override { return feishuInput != nullptr; }
    bool isPanelShown() const override { return shown; }
    std::optional<CounterStyle> filledStyle() const override { return filled; }
    void open(const QString& title, const std::optional<CounterContext>& context, const QString& draft,
              const Skin& skin, CounterStyle style, const std::optional<QStringList>& names) override
    {
        openings.append({title, context, draft, skin.id, style, names});
        shown = true;
    }
    void fill() override { ++fills; }
    void conversationChanged(NativeIMApp changedApp, const std::optional<QString>& title) override
    {
        changes.append({changedApp, title});
    }
    void setWindowDragHidden(bool hidden, NativeIMApp dragApp) override { dragHidden.append({hidden, dragApp}); }

    std::shared_ptr<RewriteService> service;
    std::optional<NativeIMApp> app;
    std::optional<NativeComposerBox> input;
    std::shared_ptr<FeishuDesktopQuickReply::CounterInput> feishuInput;
    QString expectedFeishuDraft;
    bool shown = false;
    std::optional<CounterStyle> filled;
    QList<Opening> openings;
    int fills = 0;
    QList<std::pair<NativeIMApp, std::optional<QString>>> changes;
    QList<std::pair<bool, NativeIMApp>> dragHidden;
};

// One coordinator over a scripted session and simulated desktop layers, with a recording guard and counter and
// the quick-reply hook installed as the composition root does. Nothing runs until a test starts or refreshes it.
class CoordinatorFixture : public ::testing::Test {
protected:
    static constexpr qint64 kWeComPid = 4101;
    static constexpr qint64 kDingTalkPid = 4202;
    static constexpr qint64 kFeishuPid = 5301;

    void SetUp() override
    {
        m_harness.m_store.updateSettings([](ShieldSettings& settings) {
            settings.onboardingDone = true;
            settings.nativeShield = true;
            settings.coolCheck = true;
        });
        auto guard = std::make_unique<RecordingSendGuard>();
        m_guard = guard.get();
        m_coordinator = std::make_unique<NativeShieldCoordinator>(
            m_session,
            NativeShieldCoordinatorLayers{.desktop = {m_ax, m_workspace, m_keys, m_pasteboard, m_windows},
                                          .monitors = &m_monitors,
                                          .hotKeys = &m_hotKeys,
                                          .appearance = &m_appearance,
                                          .clock = &m_harness.m_clock,
                                          .log = &m_harness.m_logger},
            std::move(guard), makeCounter());
        m_coordinator->onFeishuQuickReply = [this](const RunningApplication& feishu) {
            m_quickReplies.append(feishu.pid);
        };
    }

    void TearDown() override
    {
        m_coordinator.reset();
        ScriptedHarness::settle();
    }

    // The counter the coordinator is built with: a recording one, or the real controller where a fixture says.
    virtual std::unique_ptr<NativeCounterControl> makeCounter()
    {
        auto counter = std::make_unique<RecordingCounter>();
        m_counter = counter.get();
        return counter;
    }

    // A chat client's process as the workspace lists it; its window tree comes from its fixture.
    void launch(NativeIMApp app)
    {
        const qint64 pid = app == NativeIMApp::wecom ? kWeComPid : kDingTalkPid;
        if (!m_ax->element(app == NativeIMApp::wecom ? QStringLiteral("wecom.window") : QStringLiteral("ding.window")))
            loadFixture(app == NativeIMApp::wecom ? "wecom-chat.json" : "dingtalk-chat.json");
        m_workspace->addApplication(RunningApplication{pid, bundleIdentifier(app)});
    }

    void launchFeishuInFront()
    {
        loadFixture("feishu-desktop.json");
        m_workspace->addApplication(RunningApplication{kFeishuPid, QStringLiteral("com.electron.lark")});
        m_workspace->setFrontmost(kFeishuPid);
    }

    void loadFixture(const char* name)
    {
        const auto pid = m_ax->loadApplicationFile(QStringLiteral(WEXORA_TEST_DATA_DIR "/accessibility/") +
                                                   QString::fromLatin1(name));
        ASSERT_TRUE(pid.has_value()) << pid.error().toStdString();
    }

    void setSettings(const std::function<void(ShieldSettings&)>& change) { m_harness.m_store.updateSettings(change); }

    NativeShieldController& controller(NativeIMApp app) { return m_coordinator->controller(app); }

    ScriptedHarness m_harness;
    ShieldSession& m_session = m_harness.make();
    std::shared_ptr<SimulatedAccessibility> m_ax = SimulatedAccessibility::create();
    std::shared_ptr<SimulatedWorkspace> m_workspace = std::make_shared<SimulatedWorkspace>();
    std::shared_ptr<MemoryPasteboard> m_pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<SimulatedKeyPoster> m_keys = std::make_shared<SimulatedKeyPoster>(m_ax, m_pasteboard);
    std::shared_ptr<SimulatedWindowList> m_windows = std::make_shared<SimulatedWindowList>();
    SimulatedEventMonitors m_monitors;
    SimulatedHotKeys m_hotKeys;
    ScriptedAppearance m_appearance;
    RecordingSendGuard* m_guard = nullptr;
    RecordingCounter* m_counter = nullptr;
    std::unique_ptr<NativeShieldCoordinator> m_coordinator;
    QList<qint64> m_quickReplies;
};

} // namespace wexora
