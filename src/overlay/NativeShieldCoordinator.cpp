#include "overlay/NativeShieldCoordinator.h"

#include "base/EventLog.h"
#include "chatapps/ConversationSnapshot.h"
#include "design/Skin.h"
#include "overlay/NativeAppearance.h"
#include "overlay/NativeCounterControl.h"
#include "overlay/NativeSendGuardControl.h"
#include "overlay/NativeShieldModel.h"
#include "overlay/NativeShieldRantEntryPanel.h"
#include "platform/Accessibility.h"
#include "platform/Appearance.h"
#include "platform/HotKeys.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "session/SessionAccount.h"
#include "session/ShieldSession.h"
#include "stores/ShieldStore.h"

#include <QtCore/QSet>

namespace wexora {

namespace {

constexpr std::array kApps{NativeIMApp::wecom, NativeIMApp::dingtalk};

qsizetype indexOf(NativeIMApp app)
{
    return app == NativeIMApp::wecom ? 0 : 1;
}

} // namespace

NativeShieldCoordinator::NativeShieldCoordinator(ShieldSession& session, NativeShieldCoordinatorLayers layers,
                                                 std::unique_ptr<NativeSendGuardControl> sendGuard,
                                                 std::unique_ptr<NativeCounterControl> counter, QObject* parent)
    : QObject(parent),
      m_session(session),
      m_layers(std::move(layers)),
      m_sendGuard(std::move(sendGuard)),
      m_counter(std::move(counter))
{
    m_trusted = m_layers.desktop.accessibility && m_layers.desktop.accessibility->isProcessTrusted();

    NativeShieldControllerLayers controllerLayers{
        .accessibility = m_layers.desktop.accessibility,
        .workspace = m_layers.desktop.workspace.get(),
        .windowList = m_layers.desktop.windows.get(),
        .monitors = m_layers.monitors,
        .clock = m_layers.clock,
        .log = m_layers.log,
        .appearance = m_layers.appearance,
        .compactPetTilePanel = m_layers.compactPetTilePanel,
        .orderAbove = m_layers.orderAbove,
        .preparePanel = m_layers.preparePanel,
    };
    const QPointer self(this);
    for (NativeIMApp app : kApps) {
        const NativeWindowStateReader reader =
            m_layers.makeWindowState ? m_layers.makeWindowState() : NativeWindowStateReader{};
        controllerLayers.windowState = reader.state;
        controllerLayers.windowStateChanges = reader.changes;
        auto controller = std::make_unique<NativeShieldController>(app, &m_session, controllerLayers);
        controller->onOpenApp = [self] {
            if (self)
                self->onOpenApp();
        };
        controller->onManageChats = [self] {
            if (self)
                self->onManageChats();
        };
        controller->onRant = [self](NativeIMApp rantApp, const QString& title) {
            if (self)
                self->openNativeCounter(rantApp, title);
        };
        controller->onConversationChange = [self, app] {
            if (self)
                self->conversationChanged(app, std::nullopt);
        };
        controller->onWindowDragVisibilityChange = [self, app](bool hidden) {
            if (self)
                self->windowDragVisibilityChanged(hidden, app);
        };
        m_controllers[indexOf(app)] = std::move(controller);
    }

    if (m_sendGuard) {
        m_sendGuard->hooks.onRant = [self](NativeIMApp app, const QString& heldText) {
            if (!self)
                return;
            if (const auto& snapshot = self->controller(app).lastSnapshot())
                self->openNativeCounter(app, snapshot->title, heldText);
        };
        m_sendGuard->hooks.currentTitle = [self](NativeIMApp app) -> std::optional<QString> {
            if (!self)
                return std::nullopt;
            if (const auto& snapshot = self->controller(app).lastSnapshot())
                return snapshot->title;
            return std::nullopt;
        };
        m_sendGuard->hooks.messageArea = [self](NativeIMApp app) -> std::optional<QRectF> {
            if (!self)
                return std::nullopt;
            if (const auto& snapshot = self->controller(app).lastSnapshot())
                return snapshot->visibleFrame;
            return std::nullopt;
        };
    }
    if (m_counter) {
        m_counter->hooks.onFilled = [self](NativeIMApp app, const QString& text) {
            if (self)
                self->counterFilled(app, text);
        };
        m_counter->hooks.onFeishuFilled = [self](CounterStyle style) {
            if (self)
                self->feishuCounterFilled(style);
        };
    }
}

NativeShieldCoordinator::~NativeShieldCoordinator()
{
    // Nothing outlives the process's coordinator in the product; in tests the watches go with it.
    if (m_layers.monitors && m_windowPointerMonitor != 0)
        m_layers.monitors->removeMonitor(m_windowPointerMonitor);
    installHotkeys(false);
    for (auto& controller : m_controllers) {
        if (controller->isStarted())
            controller->stop();
    }
}

NativeShieldController& NativeShieldCoordinator::controller(NativeIMApp app) const
{
    return *m_controllers[indexOf(app)];
}

void NativeShieldCoordinator::start()
{
    if (m_started)
        return;
    m_started = true;

    const QPointer self(this);
    if (m_layers.monitors && m_windowPointerMonitor == 0) {
        m_windowPointerMonitor = m_layers.monitors->addGlobalMonitor([self](const EventMonitors::MouseEvent& event) {
            if (event.button != EventMonitors::Button::left)
                return;
            // Handled one turn later, so the controllers are seen as they are then.
            QMetaObject::invokeMethod(
                self.data(),
                [self, kind = event.kind, location = event.location] {
                    if (self)
                        self->windowPointerEvent(kind, location);
                },
                Qt::QueuedConnection);
        });
    }

    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(kRefreshIntervalMs);
    connect(m_timer.get(), &QTimer::timeout, this, &NativeShieldCoordinator::refresh);
    m_timer->start();

    // The values present now are not news; only later, different ones re-render.
    ShieldStore& store = m_session.store();
    m_seenSettings = store.settings();
    m_seenChats = store.chats();
    connect(&store, &ShieldStore::settingsChanged, this, &NativeShieldCoordinator::settingsPublished,
            Qt::QueuedConnection);
    connect(&store, &ShieldStore::chatsChanged, this, &NativeShieldCoordinator::chatsPublished, Qt::QueuedConnection);
    if (m_layers.appearance) {
        connect(m_layers.appearance, &Appearance::colorSchemeChanged, this, [this] {
            QTimer::singleShot(kAppearanceRerenderDelayMs, this, &NativeShieldCoordinator::rerenderControllers);
        });
    }

    refresh();
}

void NativeShieldCoordinator::settingsPublished()
{
    const ShieldSettings& settings = m_session.store().settings();
    if (m_seenSettings == settings)
        return;
    m_seenSettings = settings;
    rerenderControllers();
}

void NativeShieldCoordinator::chatsPublished()
{
    const QList<ProtectedChat>& chats = m_session.store().chats();
    if (m_seenChats == chats)
        return;
    m_seenChats = chats;
    rerenderControllers();
}

void NativeShieldCoordinator::setTrusted(bool trusted)
{
    if (m_trusted == trusted)
        return;
    m_trusted = trusted;
    emit trustedChanged(trusted);
}

bool NativeShieldCoordinator::updateRequired() const
{
    const SessionAccount* account = m_session.account();
    return account && account->requiredVersion().has_value();
}

NativeShieldInputs NativeShieldCoordinator::inputs() const
{
    const ShieldSettings& settings = m_session.store().settings();
    return NativeShieldInputs{
        .trusted = m_trusted,
        .onboardingDone = settings.onboardingDone,
        .nativeShield = settings.nativeShield,
        .coolCheck = settings.coolCheck,
        .updateRequired = updateRequired(),
        .quickReplyInstalled = bool(onFeishuQuickReply),
    };
}

void NativeShieldCoordinator::refresh()
{
    setTrusted(m_layers.desktop.accessibility && m_layers.desktop.accessibility->isProcessTrusted());
    const NativeShieldOutcome outcome = nativeShieldOutcome(inputs());
    installHotkeys(outcome.counterKeysWanted);
    updateFeishuEntry(m_trusted);

    if (m_blockedReason != outcome.blockedReason) {
        m_blockedReason = outcome.blockedReason;
        emit blockedReasonChanged();
    }
    if (m_sendGuard)
        m_sendGuard->setAllowsFeishu(outcome.feishuReviewAllowed);

    QMap<NativeIMApp, bool> running;
    for (NativeIMApp app : kApps) {
        NativeShieldController& c = controller(app);
        const bool clientRuns =
            m_layers.desktop.workspace && runningApplication(app, *m_layers.desktop.workspace).has_value();
        if (outcome.shieldActive && clientRuns) {
            if (!c.isStarted())
                c.start();
            running[app] = true;
        } else {
            if (c.isStarted())
                c.stop();
            running[app] = false;
        }
    }

    for (NativeIMApp app : kApps) {
        NativeShieldController& c = controller(app);
        if (c.compactPetVisible() == compactPetVisible)
            continue;
        c.setCompactPetVisible(compactPetVisible);
        if (compactPetVisible) {
            if (const auto frame = c.compactPetFrame())
                c.setCompactPetFrame(*frame);
            c.refreshStacking();
        } else {
            c.hideCompactPet();
        }
    }

    if (m_running != running) {
        m_running = running;
        emit runningChanged();
    }
    QMap<NativeIMApp, NativeProbeState> probe;
    for (NativeIMApp app : kApps)
        probe[app] = controller(app).probe();
    if (m_probe != probe) {
        m_probe = probe;
        emit probeChanged();
    }

    if (m_sendGuard) {
        if (outcome.guardWanted()) {
            if (!m_sendGuard->hasTap())
                m_sendGuard->start();
            m_sendGuard->refresh();
        } else {
            m_sendGuard->refresh();
            if (m_sendGuard->hasTap())
                m_sendGuard->stop();
        }
    }
}

void NativeShieldCoordinator::windowPointerEvent(EventMonitors::Kind kind, std::optional<QPointF> location)
{
    for (const auto& c : m_controllers) {
        if (!c->isStarted())
            continue;
        switch (kind) {
        case EventMonitors::Kind::dragged:
            if (c->mouseDownOnWindowChrome())
                c->windowDragStarted();
            break;
        case EventMonitors::Kind::up:
            c->setMouseDownOnWindowChrome(false);
            c->windowDragEnded();
            break;
        case EventMonitors::Kind::down: {
            c->setMouseDownOnWindowChrome(false);
            const auto frame = c->windowFrame();
            if (!location || !frame || !isOnWindowChrome(*frame, *location))
                break;
            // Only a press that really lands on the chat window, not on a window above it.
            std::optional<qint64> owner;
            if (m_layers.desktop.windows)
                owner = topWindowOwnerPID(*m_layers.desktop.windows, *location);
            c->setMouseDownOnWindowChrome(owner.has_value() && *owner == c->pid());
            break;
        }
        }
    }
}

void NativeShieldCoordinator::rerenderControllers()
{
    QList<NativeShieldController*> started;
    for (const auto& c : m_controllers) {
        if (c->isStarted())
            started.append(c.get());
    }
    for (NativeShieldController* c : started)
        c->render();
}

std::optional<NativeIMApp> NativeShieldCoordinator::frontmostClient() const
{
    if (!m_layers.desktop.workspace)
        return std::nullopt;
    const auto front = m_layers.desktop.workspace->frontmostApplication();
    if (!front)
        return std::nullopt;
    for (NativeIMApp app : kApps) {
        const auto client = runningApplication(app, *m_layers.desktop.workspace);
        if (client && client->pid == front->pid)
            return app;
    }
    return std::nullopt;
}

std::optional<WexoraFloatingPetContext> NativeShieldCoordinator::frontmostPetContext() const
{
    const auto app = frontmostClient();
    if (!app || !m_running.value(*app))
        return std::nullopt;
    return controller(*app).petContext();
}

std::optional<WexoraFloatingPetContext> NativeShieldCoordinator::petContextForPID(std::optional<qint64> pid) const
{
    if (pid && m_layers.desktop.workspace) {
        for (NativeIMApp app : kApps) {
            const auto client = runningApplication(app, *m_layers.desktop.workspace);
            if (!client || client->pid != *pid)
                continue;
            if (m_running.value(app)) {
                if (auto context = controller(app).petContext())
                    return context;
            }
            break;
        }
    }
    for (NativeIMApp app : kApps) {
        if (!m_running.value(app))
            continue;
        if (auto context = controller(app).petContext())
            return context;
    }
    return std::nullopt;
}

std::optional<WexoraFloatingPetContext> NativeShieldCoordinator::floatingPetContext() const
{
    if (auto context = frontmostPetContext())
        return context;
    std::optional<qint64> pid;
    if (m_layers.desktop.workspace) {
        if (const auto front = m_layers.desktop.workspace->frontmostApplication())
            pid = front->pid;
    }
    return petContextForPID(pid);
}

bool NativeShieldCoordinator::floatingPetContextIsStill() const
{
    for (NativeIMApp app : kApps) {
        if (m_running.value(app))
            return false;
    }
    return true;
}

void NativeShieldCoordinator::watchFloatingPetContext(std::function<void()> changed)
{
    disconnect(m_petContextWatch);
    if (changed)
        m_petContextWatch = connect(this, &NativeShieldCoordinator::runningChanged, this, std::move(changed));
}

void NativeShieldCoordinator::conversationChanged(NativeIMApp app, const std::optional<QString>& title)
{
    if (m_sendGuard)
        m_sendGuard->refresh();
    std::optional<QString> shown = title;
    if (!shown) {
        if (const auto& snapshot = controller(app).lastSnapshot())
            shown = snapshot->title;
    }
    if (m_counter)
        m_counter->conversationChanged(app, shown);
}

void NativeShieldCoordinator::windowDragVisibilityChanged(bool hidden, NativeIMApp app)
{
    if (m_counter)
        m_counter->setWindowDragHidden(hidden, app);
    if (m_sendGuard) {
        m_sendGuard->setWindowDragHidden(hidden, app);
        if (!hidden)
            m_sendGuard->refresh();
    }
}

void NativeShieldCoordinator::counterFilled(NativeIMApp app, const QString& text)
{
    if (m_sendGuard) {
        m_sendGuard->setRantText(app, text);
        m_sendGuard->hidePanel();
    }
    if (m_counter) {
        if (const auto style = m_counter->filledStyle())
            feishuCounterFilled(*style);
    }
}

void NativeShieldCoordinator::feishuCounterFilled(CounterStyle style)
{
    m_session.store().updateSettings([style](ShieldSettings& settings) { settings.lastCounterStyle = style; });
}

Skin NativeShieldCoordinator::currentSkin() const
{
    return systemIsDarkMode(m_layers.appearance) ? Skin::neon() : Skin::glassLight();
}

} // namespace wexora
