#pragma once

// The controller's private state, shared by its source files (lifecycle, reading, window tracking and
// stacking, rendering, card actions). Included by those files only.

#include "chatapps/AXHelpers.h"
#include "chatapps/ConversationMemory.h"
#include "chatapps/ConversationSettler.h"
#include "chatapps/ConversationTitles.h"
#include "chatapps/NativeAXObserver.h"
#include "chatapps/NativeConversationSource.h"
#include "chatapps/NativeVisibleFrameStabilizer.h"
#include "chatapps/NativeWindowMissTracker.h"
#include "engine/MessageFingerprint.h"
#include "engine/ShieldEngine.h"
#include "overlay/NativeAppearance.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeMessageJudgment.h"
#include "overlay/NativeOverlayStacking.h"
#include "overlay/NativeShieldController.h"
#include "overlay/NativeShieldLayout.h"
#include "overlay/NativeShieldModel.h"
#include "overlay/NativeShieldPanel.h"
#include "overlay/NativeShieldRantEntryPanel.h"
#include "overlay/NativeShieldStateRules.h"
#include "overlay/WexoraCompactPetTileModel.h"
#include "overlay/WexoraFloatingPetContext.h"
#include "overlay/WexoraNudgeGate.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/EventMonitors.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "platform/gui/ScreenCoordinates.h"
#include "session/ShieldEngineHost.h"
#include "session/ShieldSession.h"
#include "stores/EventLogger.h"
#include "stores/ShieldStore.h"
#include "stores/StatsStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <chrono>

namespace wexora {

// What the stacking tick found: nothing to change, hide everything, or stack above the chat window.
struct StackingResult {
    enum class Kind { noChange, hide, stack };
    Kind kind = Kind::noChange;
    quint32 windowNumber = 0;
    int level = 0;
    QList<QRectF> occluders;
};

// A read and what was asked of its window on the reader's queue right after it.
struct ReadOutcome {
    NativeConversationSource::Result read;
    std::optional<bool> minimized; // none: the window element is no longer valid
    std::optional<QRectF> windowFrame;
    std::optional<QString> previousHeaderText; // no conversation read: the last read's header now
};

// What was last put on the panel.
struct AppliedOverlay {
    QRectF frame; // screen coordinates, origin at the bottom left
    NativeShieldLayout layout;
    bool opaque = false;
    NativeShieldState shieldState = NativeShieldState::hidden;
    bool dark = false;
    bool operator==(const AppliedOverlay&) const = default;
};

struct NativeShieldController::State {
    State(NativeShieldController& owner, NativeIMApp app, ShieldSession* session, NativeShieldControllerLayers layers)
        : q(owner),
          app(app),
          session(session),
          layers(std::move(layers)),
          clock(this->layers.clock ? *this->layers.clock : SystemClock::shared()),
          log(this->layers.log ? *this->layers.log : static_cast<EventLog&>(EventLogger::shared()))
    {}

    // A client whose main-thread answers take longer than this is left alone for a while.
    static constexpr auto kSlowClientAnswer = std::chrono::milliseconds(50);
    static constexpr double kSlowClientQuietSeconds = 1.0;
    static NativeWindowMissTracker tracker(double grace)
    {
        return NativeWindowMissTracker{.misses = 0, .limit = 3, .firstMissAt = std::nullopt, .grace = grace};
    }

    NativeShieldController& q;
    const NativeIMApp app;
    QPointer<ShieldSession> session;
    NativeShieldControllerLayers layers;
    const Clock& clock;
    EventLog& log;

    std::unique_ptr<NativeShieldModel> model;
    std::unique_ptr<NativeShieldPanel> panel;
    std::unique_ptr<WexoraCompactPetTileModel> compactPetModel;
    std::unique_ptr<QWidget> compactPetPanel;
    std::optional<QRectF> compactPetFrame;
    bool compactPetVisible = false;
    std::unique_ptr<NativeShieldRantEntryPanel> rantEntryPanel;
    NativeProbeState probe = NativeProbeState::stopped;
    qint64 pid = 0;
    std::unique_ptr<NativeAXObserver> observer;
    // Shared with the read running on its queue, so a source replaced meanwhile lives until that read is back.
    std::shared_ptr<NativeConversationSource> source;
    quint64 sourceSerial = 0;
    bool reading = false;
    bool readAgain = false;
    // Reads started so far.
    quint64 readsStarted = 0;
    // The message list told of a row added or removed: the rows move before any read shows where, and a client's
    // tree may keep their old places a while after telling (Chromium's lags its paint). The area stays covered
    // opaquely until a read started after the last such event has every row in a place of its own and the next
    // read agrees with it, or until the doubt runs out.
    struct ListChangeCover {
        quint64 afterRead = 0;                         // reads started when the list last told of a change
        double since = 0;                              // when the cover went on (monotonic seconds)
        std::optional<ConversationSnapshot> candidate; // a read with the rows laid out, for the next one to agree with
    };
    std::optional<ListChangeCover> listChangeCover;
    std::optional<AXElement> tableElement;
    QList<AXElement> rowParents; // what a message is added to or taken from (the list, or its rows' holder)
    std::optional<AXElement> headerElement;
    std::optional<AXElement> windowElement;
    std::optional<QRectF> tableFrame;
    std::optional<QRectF> windowFrame;
    ConversationSettler settler;
    std::optional<ConversationSnapshot> lastSnapshot;
    ConversationMemory memory;
    std::optional<QString> lastTitle;
    QHash<QString, QDateTime> revealed;
    QSet<QString> inFlight;
    std::optional<double> switchDetectedAt;
    std::optional<QString> pendingSwitchTitle;
    NativeWindowMissTracker windowMisses = tracker(0.35);
    NativeWindowMissTracker minimizeMisses = tracker(0.08);
    NativeWindowMissTracker stackingMisses = tracker(0.35);
    NativeVisibleFrameStabilizer visibleFrameStabilizer;
    std::optional<std::pair<quint32, int>> lastStacking;
    WindowDragPhase windowDragPhase;
    bool mouseDownOnWindowChrome = false;
    int windowReadGeneration = 0;
    double nextPoll = 0;
    int failedReads = 0;
    QList<QTimer*> timers;
    // The 8 ms window tick; stopped while it has nothing to follow (see wakeWindowTick).
    QTimer* windowTimer = nullptr;
    // Reads again shortly after the client's last event, a few times (see accessibilityEvent).
    QTimer* afterEventRead = nullptr;
    int afterEventReads = 0;
    QList<int> workspaceObservers;
    NativeAppearance lastAppearance = NativeAppearance::light;
    WexoraNudgeGate nudgeGate;
    std::optional<QString> lastSeenThornKey;
    std::optional<QString> lastSeenSoftenedKey;
    // The softened messages of the chat in front already counted for the pet's success reaction.
    QSet<QString> softenedKeysSeen;
    std::unique_ptr<QTimer> nudgeClearTask;
    std::optional<NativePetStatus> renderIssue;
    bool renderProcessing = false;
    bool renderThorn = false;
    int petSuccessRevision = 0;
    std::optional<AppliedOverlay> applied;
    // What the last render went by besides the read: the store or session changed since, the pause in force
    // then, and when it ran (monotonic seconds).
    bool renderInputsChanged = true;
    // The store changed since the memory was last brought up to date (a chat unprotected is forgotten at the
    // next read, rendered or not).
    bool memoryInputsChanged = false;
    bool renderPaused = false;
    std::optional<double> renderedAt;
    QMap<QString, QString> lastRenderLog;
    // The client was hidden as a whole (the desktop told so); cleared when it becomes active again.
    bool appHidden = false;
    // The chat window's number in the desktop's window list, from the last stacking that found it.
    quint32 chatWindowNumber = 0;
    // The desktop's frame of the chat window at the last tick (window-state path), and when it last moved
    // (monotonic seconds).
    std::optional<QRectF> watchedFrame;
    std::optional<double> watchedMoveAt;
    // How far the watched moves since the last read laid out took the window (accessibility coordinates).
    QPointF watchedMoveShift;
    // The accessibility frame of the chat window as it stood at that tick.
    std::optional<QRectF> watchedWindowFrame;
    // The client reported a change since the header was last found unchanged (window-state path).
    bool clientChanged = true;
    // A client that answered the main thread's requests slowly is left alone by the fast ticks until then
    // (monotonic seconds); the reads off the main thread still see what became of it.
    double accessibilityQuietUntil = 0;
    // The window level each of our panels was last ordered at.
    QHash<const QWidget*, int> levels;
    // The message area of the protected chat shown when its window was minimised or hidden, and that window.
    struct ReturnCover {
        QRectF area;
        quint32 window = 0;
        std::optional<QRectF> windowServerFrame; // the window's frame as the window server last told it
    };
    std::optional<ReturnCover> coverOnReturn;
    // That cover is on the panel and no read of the chat has been laid out since.
    std::optional<ReturnCover> returnCoverShown;
    double returnCoverSince = 0;
    // The last read of that chat not laid out yet: the next one must agree with it before the cover opens.
    std::optional<ConversationSnapshot> returnCandidate;
    // The area of a chat that came back, kept while its window stays where and as large as it was: a tree that
    // answers a shorter area there (Chromium's, after a restore, until the page changes) is not believed.
    std::optional<ReturnCover> returnedArea;
    // The window each companion was last ordered above (the shield panel's, or the chat's without one).
    QHash<const QWidget*, quint32> companionReferences;

    // Helpers.
    double monotonic() const { return double(clock.monotonicNanoseconds()) / 1e9; }
    QDateTime now() const { return clock.now(); }
    ChatSource chatSourceOf() const { return chatSource(app); }
    void logEvent(const QString& name, LogLevel level = LogLevel::info, LogFields fields = {})
    {
        log.log(QStringLiteral("native"), name,
                {.level = level, .platform = chatSourceOf(), .fields = std::move(fields)});
    }
    ShieldStore* store() const { return session ? &session->store() : nullptr; }
    bool isProtected(const QString& title) const
    {
        ShieldStore* s = store();
        return s && s->isProtected(title, chatSourceOf());
    }
    std::optional<RunningApplication> runningApp() const
    {
        if (!layers.workspace)
            return std::nullopt;
        return runningApplication(app, *layers.workspace);
    }
    bool clientFrontmost() const
    {
        if (!layers.workspace || pid == 0)
            return false;
        const auto front = layers.workspace->frontmostApplication();
        return front && front->pid == pid;
    }
    bool leftButtonPressed() const
    {
        return layers.monitors && layers.monitors->pressedButtons().testFlag(Qt::LeftButton);
    }
    bool panelVisible() const { return panel && panel->isVisible(); }
    bool pausedNow() const
    {
        const ShieldStore* s = store();
        const std::optional<QDateTime>& until = s ? s->settings().pausedUntil : std::nullopt;
        return until && *until > now();
    }
    bool accessibilityQuiet() const { return monotonic() < accessibilityQuietUntil; }
    // The window tick may sleep only where the window-state reader tells of every change of the window.
    bool windowTickCanSleep() const { return bool(layers.windowStateChanges); }
    void sleepWindowTick()
    {
        if (windowTimer && windowTickCanSleep())
            windowTimer->stop();
    }
    void wakeWindowTick()
    {
        if (windowTimer && !windowTimer->isActive())
            windowTimer->start();
    }

    // Measures the main thread's requests of one tick; a slow answer (a hung client) quiets the ticks. On the
    // controller's clock, as its other timing: a test's clock says when a client was slow, not the machine's load.
    struct SlowClientGuard {
        explicit SlowClientGuard(State& state) : state(state), started(state.clock.monotonicNanoseconds()) {}
        SlowClientGuard(const SlowClientGuard&) = delete;
        SlowClientGuard& operator=(const SlowClientGuard&) = delete;
        ~SlowClientGuard()
        {
            const std::chrono::nanoseconds took(state.clock.monotonicNanoseconds() - started);
            if (took > kSlowClientAnswer)
                state.accessibilityQuietUntil = state.monotonic() + kSlowClientQuietSeconds;
        }
        State& state;
        const qint64 started;
    };

    // Lifecycle.
    bool attachIfRunning();
    void detachProcess();
    void dropChatWindow(NativeProbeState reason);
    void hideOverlays();
    void setProbe(NativeProbeState state);
    void resetWindowDrag();
    void orderOutCompanions();
    // The client came back (activated): covers the protected chat it hid, if any, and reads at once.
    void coverReturningChat();

    // Reading.
    void readFinished(quint64 serial, int generation, quint64 readNumber, const ReadOutcome& result);
    void applyRead(const ReadOutcome& outcome, quint64 readNumber);
    void coverListChange(const AXElement& source, const QString& notification);
    void applyUnreadable(bool windowOpen, const std::optional<QString>& headerText);
    // Whether what is on the panel is what rendering `snapshot` would put there.
    bool renderIsCurrent(const ConversationSnapshot& snapshot) const;
    // A read of a chat back in its window, whose area the tree cuts short, is laid out over the area kept.
    void keepReturnedArea(ConversationSnapshot& snapshot);
    void coverWholeArea();
    // Forgets the chat read (its messages, title, elements and flags), keeping the window.
    void resetChat();
    void forgetChat();

    // Window tracking.
    bool trackWindow(std::optional<bool> minimized);
    bool followWindowFrame();
    bool followWatchedFrame(const QRectF& frame);
    void moveBy(double dx, double dy);
    bool followTableScroll();
    StackingResult stackingResult();
    void applyStacking(const StackingResult& result);
    void orderPanelAbove(int level, quint32 windowNumber);
    void orderAbove(QWidget& window, int level, quint32 windowNumber);
    void orderCompanionAbove(QWidget& window, int level, quint32 windowNumber);
    void placeRantEntry(const QList<QRectF>& occluders, const QRectF& panelFrame, int level, quint32 windowNumber);
    QSet<quint32> ownOverlayNumbers() const;

    // Rendering.
    NativeMessageDecision decide(const ConversationMessage& message, const ProtectedChat& chat, const QString& title);
    void handleSoftened(const ThornAnalysis& analysis, const QString& text, const QString& title);
    void showNudge(const QString& key, const QString& text);
    void clearNudge();
    void recordMemory(const ConversationSnapshot& snapshot);
    void apply(const NativeShieldLayout& layout, bool opaque, NativeShieldState shieldState, const QRectF& frame);
    void logRender(const AppliedOverlay& overlay);

    // Card actions.
    void wireModel();
    void peek(const QString& id);
    void fold(const QString& id);
    void protect();
    void unprotect();
    // Changes the protected chat in front, if it is one, and renders again.
    void updateChatInFront(const std::function<void(ProtectedChat&)>& change);
    void setLevel(SoftenLevel level);
    void setPresentationPause(bool on);
    void setFloatingPetEnabled(bool on);
};

} // namespace wexora
