#pragma once

#include "base/ChatSource.h"
#include "base/EventLog.h"
#include "engine/ToneTag.h"
#include "overlay/NativeSendGuardControl.h"
#include "platform/AXElement.h"
#include "platform/CancellationToken.h"
#include "platform/EventTap.h"
#include "sendguard/NativeCoolCheckModel.h"
#include "sendguard/NativeSendGuardRules.h"

#include <QCoro/QCoroTask>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSet>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QTimer;

namespace wexora {

class Accessibility;
class Appearance;
class Clock;
class EventLog;
class KeyPoster;
class FeishuSendCheck;
class InputMethodWatcher;
class NativeCoolCheckPanel;
class Pasteboard;
class RewriteService;
class ShieldSession;
class WindowList;
class Workspace;
class WorkspaceSnapshot;

// What the guard asks of the shield session, each asked afresh. Unset members answer: cool check off, nothing
// protected, no model, names not masked.
struct NativeSendGuardSession {
    std::function<bool()> coolCheck;
    std::function<bool(const QString& title, ChatSource source)> isProtected;
    // The engine's service judges every message and has not failed last time.
    std::function<bool()> modelInUse;
    std::function<bool()> maskNames;
    std::function<void()> recordRantSent;
    std::function<std::shared_ptr<RewriteService>()> service;

    // Over a session held weakly: once it is gone, cool check is off and nothing is guarded.
    static NativeSendGuardSession of(ShieldSession& session);
};

// The desktop layers the guard acts through. Without a tap nothing is held; without accessibility no
// composer is ever read (every send passes).
struct NativeSendGuardLayers {
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<WindowList> windows;
    std::shared_ptr<EventTap> tap;
    std::shared_ptr<KeyPoster> keys;
    // Composers that take no direct write (Chromium, Electron) are pasted into through it, and the Feishu review
    // fills its suggestion through it; none: such composers are never written.
    std::shared_ptr<Pasteboard> pasteboard;
    // Return and Escape during an input method's composition are the input method's; none: never composing.
    std::shared_ptr<InputMethodWatcher> inputMethods;
    Appearance* appearance = nullptr;
    const Clock* clock = nullptr; // durations and the check's budget; null: the system clock
    EventLog* log = nullptr;
    // How long the model may take for a wording (seconds); none: kSuggestionLimitSeconds.
    std::optional<double> suggestionLimitSeconds;
    // Makes the card's panel (tests hand in their own); none: the real floating panel.
    std::function<std::unique_ptr<NativeCoolCheckPanel>(NativeCoolCheckModel& model)> makePanel;
};

// Holds a plain Return, keypad Enter or send-button click in a protected WeCom or DingTalk chat while the
// draft is checked: a thorny draft is swallowed, a calmer wording goes into the composer (or is asked of the
// model) and the cool-check card shows above the composer. Each client has its own held send. The decision
// runs on the tap's thread while the key waits; it reads and writes the composer there, and everything that
// touches the card runs on the main thread. Made, driven and destroyed on the main thread.
class NativeSendGuard : public QObject, public NativeSendGuardControl {
    Q_OBJECT
public:
    // The check gives up before any write once this much of the hold's one second is gone: the key has
    // passed by then or will pass at the hold's time-out, and nothing may change behind the user's back.
    static constexpr std::chrono::milliseconds kCheckBudget{400};
    // The accessibility time-outs: the composer reads, and the send-button hit test.
    static constexpr double kComposerTimeout = 0.3;
    static constexpr double kHitTestTimeout = 0.2;
    static constexpr int kWatchIntervalMs = 250;
    static constexpr int kAllowedOriginalLifetimeMs = 2000;
    static constexpr double kSuggestionLimitSeconds = 8;
    // An input method announces a composition a moment after its first key: a Return typed right after a key
    // waits this long for that news before it counts as a send.
    static constexpr std::chrono::milliseconds kCompositionGrace{200};
    // A client whose composer could not be read ahead is tried again no sooner than this: each try walks its tree.
    static constexpr std::chrono::seconds kPrepareRetry{5};

    NativeSendGuard(NativeSendGuardSession session, NativeSendGuardLayers layers, QObject* parent = nullptr);
    ~NativeSendGuard() override;

    // NativeSendGuardControl
    void setAllowsFeishu(bool allows) override;
    bool hasTap() const override;
    void start() override;
    void stop() override;
    void refresh() override;
    void setWindowDragHidden(bool hidden, NativeIMApp app) override;
    void setRantText(NativeIMApp app, const QString& text) override;
    void hidePanel() override;

    // The tap's callback (tap thread): true swallows the event.
    bool handleTapEvent(const EventTap::KeyEvent& event);
    // The send decision for the client in front (tap thread): true swallows. `answer` (the held key's, see
    // KeyEvent::answer) is given the swallow before anything changes; a key that already went on leaves no card.
    bool checkSend(NativeIMApp app, qint64 pid, const QString& trigger, const QRectF& area,
                   const std::function<bool(bool swallow)>& answer = {});
    // Writes the client's held original back into its composer (Escape, the card's restore); a composer still
    // holding it is left alone. Without `showRestored` (the rant) no allowance and no card follow.
    void restoreOriginal(NativeIMApp app, bool showRestored = true);
    bool isSendButton(qint64 pid, QPointF point) const;
    std::optional<NativeIMApp> frontmostNativeApp() const;

    // The card (main thread).
    void useSuggestion();
    void sendOriginal();
    void editMore();
    void rant();
    void finishAllowedSend(NativeSendAllowed allowed);
    void expireAllowedOriginal(NativeIMApp app, const QString& text);
    // `askModel` false with `thinking`: the local suggestion is on its way into a composer that needs a paste.
    void showPanel(bool thinking, bool held, const QString& original, const QList<ToneTag>& tags,
                   const std::optional<QRectF>& composerFrame, NativeIMApp app, const QString& suggestion,
                   const AXElement& composer, const QStringList& fragments, bool askModel = true);
    void placePanel(const std::optional<QRectF>& composerFrame, NativeIMApp app);
    void revalidatePanel();

    // What tests and the coordinator look at.
    NativeSendAllowances allowances() const;
    NativeCoolCheckModel& model() { return m_model; }
    NativeCoolCheckPanel* panel() const { return m_panel.get(); }
    std::optional<NativeIMApp> panelApp() const { return m_panelApp; }
    bool watchRunning() const;
    bool suggestionRunning() const { return m_suggestionToken.has_value(); }
    // A wording or the original is being pasted into a composer.
    bool composerWriting() const { return m_composerWrites > 0; }
    FeishuSendCheck& feishu() { return *m_feishu; }
    // The client whose composer was read ahead of its first check (0: none yet).
    qint64 preparedClient() const { return m_preparedPid.load(); }

private:
    struct Watched {
        bool enabled = false;
        std::optional<std::pair<qint64, NativeIMApp>> frontmost;
        std::optional<qint64> feishuPid;
        QMap<NativeIMApp, QRectF> guardedAreas;
    };

    NativeCoolCheckPanel& ensurePanel();
    void onMain(std::function<void()> work);
    void log(const QString& name, NativeIMApp app, LogFields fields, LogLevel level = LogLevel::info,
             std::optional<double> durationMs = std::nullopt) const;
    std::optional<AXElement> composerOf(NativeIMApp app, std::optional<qint64>* pid = nullptr) const;
    qint64 nowNs() const;
    bool postReturn(NativeIMApp app, const QString& what);
    // The send was decided after its key had gone on: it went out, so nothing of it is held or shown.
    void dropLateDecision(NativeIMApp app, const QString& trigger, qint64 startedNs);
    void requestSuggestion(NativeIMApp app, const QString& original, const QString& localSuggestion,
                           const AXElement& composer, const QStringList& fragments, bool askModel);
    static QCoro::Task<void> runSuggestion(QPointer<NativeSendGuard> self, CancellationToken token, NativeIMApp app,
                                           QString original, QString localSuggestion, AXElement composer,
                                           QStringList fragments, std::shared_ptr<RewriteService> service,
                                           std::optional<QStringList> names, qint64 startedNs);
    // Whether the held send still waits for this wording; when it does, it is marked as being written.
    bool beginWording(NativeIMApp app, const QString& original);
    void wordingWritten(NativeIMApp app, const QString& original, const QString& text, bool ok, bool askedModel,
                        bool usedModel, const AXElement& composer, qint64 startedNs);
    void dropPending(NativeIMApp app, const QString& original);
    static QCoro::Task<void> runRestore(QPointer<NativeSendGuard> self, CancellationToken token, NativeIMApp app,
                                        QString original, AXElement composer, bool showRestored);
    void finishRestore(NativeIMApp app, const QString& original, bool ok, std::optional<QRectF> frame,
                       bool showRestored);
    void startWatch();
    void dropHeld(NativeIMApp app);
    void prepareAhead(std::optional<qint64> pid);
    // The workspace as this thread may ask it: the desktop's own on the main thread, elsewhere (the tap's
    // thread) the snapshot each refresh takes of it.
    const Workspace* workspaceHere() const;
    // Whether the input method has a composition for this key: one shown now, or, for a Return typed right after
    // another key (when it may wait), one announced within the grace.
    bool keyBelongsToInputMethod(const EventTap::KeyEvent& event, bool mayWait) const;

    NativeSendGuardSession m_session;
    NativeSendGuardLayers m_layers;
    // The front application and the running clients for the tap's thread, taken on the main thread.
    const std::shared_ptr<WorkspaceSnapshot> m_snapshot;

    mutable std::mutex m_lock; // guards the fields below up to m_tapRunning
    NativeSendAllowances m_allowances;
    Watched m_watched;
    QSet<NativeIMApp> m_modelApps;
    bool m_tapRunning = false;

    // Main thread only.
    bool m_allowsFeishu = false;
    int m_activationObserver = 0;
    NativeCoolCheckModel m_model;
    std::unique_ptr<NativeCoolCheckPanel> m_panel;
    std::optional<NativeIMApp> m_panelApp;
    QSet<NativeIMApp> m_windowDragHidden;
    std::optional<CancellationToken> m_suggestionToken;
    CancellationToken m_restoreToken; // cancelled only when the guard goes: a restore is never abandoned
    int m_composerWrites = 0;         // pastes under way; the watch waits while the composer changes under them
    std::unique_ptr<QTimer> m_watchTimer;
    std::unique_ptr<FeishuSendCheck> m_feishu; // made with the guard, kept for its lifetime
    // What a first check would pay for, done ahead on a thread of its own (joined before the guard goes).
    std::thread m_prepare;
    std::atomic<bool> m_preparing = false;
    bool m_enginePrepared = false;                           // main thread
    std::atomic<qint64> m_preparedPid = 0;                   // the client whose composer was read ahead
    std::optional<std::pair<qint64, qint64>> m_prepareTried; // main thread: the client and when (ns)
};

} // namespace wexora
