#pragma once

#include "chatapps/FeishuDesktopContext.h"
#include "engine/CounterContext.h"
#include "engine/CounterStyle.h"
#include "overlay/NativeCoordinatorRules.h"
#include "overlay/NativeCounterControl.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeSendGuardControl.h"
#include "overlay/NativeShieldController.h"
#include "overlay/WexoraFloatingPetContext.h"
#include "platform/CancellationToken.h"
#include "platform/EventMonitors.h"
#include "platform/Keys.h"
#include "stores/ProtectedChat.h"
#include "stores/ShieldSettings.h"

#include <QCoro/QCoroTask>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace wexora {

class Appearance;
class Clock;
class ConversationMemory;
class EventLog;
class HotKeys;
class NativeShieldModel;
class NativeShieldRantEntryPanel;
class SessionAccount;
class ShieldSession;
struct ConversationSnapshot;

// The desktop layers the coordinator and its controllers act through. Null members: no key or mouse watch, a
// light appearance, the system clock; without accessibility or a workspace nothing is trusted or attached.
struct NativeShieldCoordinatorLayers {
    FeishuDesktopContext desktop; // accessibility, workspace, key poster, pasteboard, window list
    EventMonitors* monitors = nullptr;
    HotKeys* hotKeys = nullptr;
    Appearance* appearance = nullptr;
    const Clock* clock = nullptr;
    EventLog* log = nullptr;
    CompactPetTilePanelFactory compactPetTilePanel;
    // How the controllers put their panels above a chat window and give the shield panel its window shapes.
    std::function<void(QWidget& panel, quint32 clientWindow, int level)> orderAbove;
    std::function<void(NativeShieldPanel& panel)> preparePanel;
    // Makes each controller's own reader of its chat window's state from the desktop's window system; none, or
    // an empty reader, leaves the controller to the accessibility element.
    std::function<NativeWindowStateReader()> makeWindowState;
};

// The hub of the native shield: one controller per chat client (WeCom, then DingTalk), the send guard and
// the counter-reply controller, wired to each other. Once a second (refresh) it checks trust, the settings
// and a required update, starts and stops the controllers, the guard, the counter keys and the Feishu rant
// entry, and publishes the outcome. It watches the left mouse button so that a drag of a chat window hides
// that client's overlays, re-renders the controllers when settings, protected chats or the desktop's scheme
// change, and answers the pet's request for the chat in front. Created and started once; never stopped.
// Main thread only.
class NativeShieldCoordinator : public QObject, public WexoraFloatingPetContextProviding {
    Q_OBJECT

public:
    static constexpr int kRefreshIntervalMs = 1000;
    static constexpr int kAppearanceRerenderDelayMs = 200;
    static inline const QKeyCombination kCounterKey{kCommandModifier | Qt::AltModifier, Qt::Key_J};
    static inline const QKeyCombination kFillKey{kCommandModifier | Qt::AltModifier, Qt::Key_Return};

    // The guard and the counter controller are built by the owner (guard first) and may be none: then the
    // steps that drive them are skipped. `session` and the layers must outlive the coordinator.
    NativeShieldCoordinator(ShieldSession& session, NativeShieldCoordinatorLayers layers,
                            std::unique_ptr<NativeSendGuardControl> sendGuard = nullptr,
                            std::unique_ptr<NativeCounterControl> counter = nullptr, QObject* parent = nullptr);
    ~NativeShieldCoordinator() override;

    // Installs the mouse watch, the 1 s refresh and the subscriptions, then refreshes once.
    void start();
    // The decision pass of every second.
    void refresh();

    // Published state.
    bool trusted() const { return m_trusted; }
    // Also written by whoever asked the user for access.
    void setTrusted(bool trusted);
    const QMap<NativeIMApp, bool>& running() const { return m_running; }
    const QMap<NativeIMApp, NativeProbeState>& probe() const { return m_probe; }
    const std::optional<QString>& blockedReason() const { return m_blockedReason; }

    NativeShieldController& controller(NativeIMApp app) const;
    NativeSendGuardControl* sendGuard() const { return m_sendGuard.get(); }
    NativeCounterControl* counter() const { return m_counter.get(); }
    ShieldSession& session() const { return m_session; }
    bool hotkeysInstalled() const { return m_hotkeysInstalled; }
    NativeShieldRantEntryPanel* feishuEntry() const { return m_feishuEntry.get(); }
    const QTimer* timer() const { return m_timer.get(); }

    // Whether the compact pet tiles beside the chat windows are wanted; written by the owner.
    bool compactPetVisible = false;
    std::function<void()> onOpenApp = [] {};
    std::function<void()> onManageChats = [] {};
    std::function<void(const RunningApplication& feishu)> onFeishuQuickReply;
    std::function<void()> onFeishuCounterUnavailable = [] {};

    // Opens the system's accessibility settings; this desktop has no such page, so nothing happens.
    void openAccessibilitySettings() {}

    std::optional<WexoraFloatingPetContext> floatingPetContext() const override;
    // Still while no controller runs: there is no chat to answer for until one starts.
    bool floatingPetContextIsStill() const override;
    void watchFloatingPetContext(std::function<void()> changed) override;
    std::optional<WexoraFloatingPetContext> frontmostPetContext() const;
    std::optional<WexoraFloatingPetContext> petContextForPID(std::optional<qint64> pid) const;

    void rerenderControllers();

    // The counter keys and the Feishu rant entry.
    void installHotkeys(bool enabled);
    void handleHotkey(Qt::Key key);
    void handleNativeHotkey(Qt::Key key);
    void openNativeCounter(NativeIMApp app, const QString& title, const std::optional<QString>& draft = std::nullopt);
    void openFeishuCounter(const RunningApplication& feishu, bool fromHotKey);
    void updateFeishuEntry(bool trusted);

    // The mouse watch's step for one event (also reached through the monitor, one turn of the loop later).
    void windowPointerEvent(EventMonitors::Kind kind, std::optional<QPointF> location);

    // Handlers of the controllers', guard's and counter's callbacks.
    void conversationChanged(NativeIMApp app, const std::optional<QString>& title);
    void windowDragVisibilityChanged(bool hidden, NativeIMApp app);
    void counterFilled(NativeIMApp app, const QString& text);
    void feishuCounterFilled(CounterStyle style);

signals:
    void trustedChanged(bool trusted);
    void runningChanged();
    void probeChanged();
    void blockedReasonChanged();

private:
    NativeShieldInputs inputs() const;
    bool updateRequired() const;
    std::optional<NativeIMApp> frontmostClient() const;
    Skin currentSkin() const;
    void settingsPublished();
    void chatsPublished();
    void hideFeishuEntry();
    void showFeishuEntry(const QRectF& composerFrame, const RunningApplication& feishu);
    static QCoro::Task<void> captureFeishuCounter(QPointer<NativeShieldCoordinator> self, RunningApplication feishu,
                                                  bool fromHotKey, CancellationToken token);

    ShieldSession& m_session;
    NativeShieldCoordinatorLayers m_layers;
    std::unique_ptr<NativeSendGuardControl> m_sendGuard;
    std::unique_ptr<NativeCounterControl> m_counter;
    std::array<std::unique_ptr<NativeShieldController>, 2> m_controllers;

    bool m_trusted = false;
    QMap<NativeIMApp, bool> m_running;
    QMap<NativeIMApp, NativeProbeState> m_probe;
    std::optional<QString> m_blockedReason;

    bool m_hotkeysInstalled = false;
    int m_windowPointerMonitor = 0;
    // The Feishu entry rides on a model of its own: its skin and its action.
    std::unique_ptr<NativeShieldModel> m_feishuEntryModel;
    std::unique_ptr<NativeShieldRantEntryPanel> m_feishuEntry;
    std::optional<AXElement> m_feishuApp;
    std::optional<qint64> m_feishuPid;
    std::optional<CancellationToken> m_feishuCounterTask;
    std::unique_ptr<QTimer> m_timer;
    QMetaObject::Connection m_petContextWatch;
    std::optional<ShieldSettings> m_seenSettings;
    std::optional<QList<ProtectedChat>> m_seenChats;
    bool m_started = false;
};

} // namespace wexora
