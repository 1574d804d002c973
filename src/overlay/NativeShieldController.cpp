#include "overlay/NativeShieldController.h"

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

namespace {

const QString kNative = QStringLiteral("native");

constexpr double kFrontPollInterval = 0.15;
constexpr double kBackPollInterval = 0.6;
constexpr double kSettleSeconds = 0.08;
constexpr int kConfirmSwitchMs = 300;
constexpr int kActivationStackingMs = 50;
constexpr int kNudgeClearMs = 8000;
constexpr int kUnreadableFromRead = 4;
constexpr double kDragFrameTolerance = 8;
constexpr int kFloatingLevel = 3;
constexpr auto kSlowClientAnswer = std::chrono::milliseconds(50);
constexpr double kSlowClientQuietSeconds = 1.0;
// A still chat's reads render again at least this often (monotonic seconds), for what changes without telling
// the controller (a judgment another path left in the engine's cache).
constexpr double kStillRenderRefreshSeconds = 2.0;

NativeWindowMissTracker tracker(double grace)
{
    return NativeWindowMissTracker{.misses = 0, .limit = 3, .firstMissAt = std::nullopt, .grace = grace};
}

// The chat clients' own background behind the cover, so a covered area looks like the empty chat.
QColor coverColor(NativeIMApp app, NativeAppearance appearance)
{
    const bool dark = appearance == NativeAppearance::dark;
    if (app == NativeIMApp::wecom)
        return dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
    return dark ? QColor(28, 28, 30) : QColor(246, 247, 251);
}

QString cardKindName(NativeCard::Kind kind)
{
    switch (kind) {
    case NativeCard::Kind::pending:
        return QStringLiteral("pending");
    case NativeCard::Kind::softened:
        return QStringLiteral("softened");
    case NativeCard::Kind::notice:
        return QStringLiteral("notice");
    }
    return {};
}

// Two reads show the same: equal messages, each where it was, in the same visible area.
bool sameRead(const ConversationSnapshot& a, const ConversationSnapshot& b)
{
    if (!(a == b) || a.visibleFrame != b.visibleFrame || a.rowFrames != b.rowFrames)
        return false;
    for (qsizetype i = 0; i < a.messages.size(); ++i) {
        const ConversationMessage& x = a.messages[i];
        const ConversationMessage& y = b.messages[i];
        if (x.frame != y.frame || x.rowFrame != y.rowFrame || x.day != y.day)
            return false;
    }
    return true;
}

bool intersectsAny(const QRectF& rect, const QList<QRectF>& rects)
{
    for (const QRectF& other : rects) {
        if (rect.intersects(other))
            return true;
    }
    return false;
}

} // namespace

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
    std::optional<AXElement> tableElement;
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
    // The desktop's frame of the chat window at the last tick (window-state path).
    std::optional<QRectF> watchedFrame;
    // The client reported a change since the header was last found unchanged (window-state path).
    bool clientChanged = true;
    // A client that answered the main thread's requests slowly is left alone by the fast ticks until then
    // (monotonic seconds); the reads off the main thread still see what became of it.
    double accessibilityQuietUntil = 0;
    // The window level each of our panels was last ordered at.
    QHash<const QWidget*, int> levels;

    // Helpers.
    double monotonic() const { return double(clock.monotonicNanoseconds()) / 1e9; }
    QDateTime now() const { return clock.now(); }
    ChatSource chatSourceOf() const { return chatSource(app); }
    void logEvent(const QString& name, LogLevel level = LogLevel::info, LogFields fields = {})
    {
        log.log(kNative, name, {.level = level, .platform = chatSourceOf(), .fields = std::move(fields)});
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

    // Measures the main thread's requests of one tick; a slow answer (a hung client) quiets the ticks.
    struct SlowClientGuard {
        State& state;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
        ~SlowClientGuard()
        {
            if (std::chrono::steady_clock::now() - started > kSlowClientAnswer)
                state.accessibilityQuietUntil = state.monotonic() + kSlowClientQuietSeconds;
        }
    };

    // Lifecycle.
    bool attachIfRunning();
    void detachProcess();
    void dropChatWindow(NativeProbeState reason);
    void hideOverlays();
    void setProbe(NativeProbeState state);
    void resetWindowDrag();
    void orderOutCompanions();

    // Reading.
    void readFinished(quint64 serial, int generation, const ReadOutcome& result);
    void applyRead(const ReadOutcome& outcome);
    void applyUnreadable(bool windowOpen, const std::optional<QString>& headerText);
    // Whether what is on the panel is what rendering `snapshot` would put there.
    bool renderIsCurrent(const ConversationSnapshot& snapshot) const;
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

namespace {

QString keyOfCardId(const QString& id)
{
    const QStringList parts = id.split(QLatin1Char('#'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.first();
}

} // namespace

NativeShieldController::NativeShieldController(NativeIMApp app, ShieldSession* session,
                                               NativeShieldControllerLayers layers, QObject* parent)
    : QObject(parent), d(std::make_unique<State>(*this, app, session, std::move(layers)))
{
    d->model = std::make_unique<NativeShieldModel>();
    d->compactPetModel =
        std::make_unique<WexoraCompactPetTileModel>(NativePetStatus::idle, QString(), Skin::glassLight());
    if (d->layers.accessibility)
        d->observer = std::make_unique<NativeAXObserver>(d->layers.accessibility);
    d->nextPoll = d->monotonic();
    d->lastAppearance = nativeAppearance(systemIsDarkMode(d->layers.appearance));
    d->model->setAppName(displayName(app));
    d->wireModel();
    if (session) {
        connect(&session->store(), &ShieldStore::changed, this, [this] {
            d->renderInputsChanged = true;
            d->memoryInputsChanged = true;
        });
        connect(session, &ShieldSession::changed, this, [this] { d->renderInputsChanged = true; });
    }
    QPointer<NativeShieldController> self(this);
    d->compactPetModel->onExpand = [self] {
        if (self)
            self->d->setFloatingPetEnabled(true);
    };
}

NativeShieldController::~NativeShieldController()
{
    // The observer calls back on the main thread only while it lives; stop it before the rest goes.
    if (d->observer)
        d->observer->stop();
    for (const int token : std::as_const(d->workspaceObservers)) {
        if (d->layers.workspace)
            d->layers.workspace->removeObserver(token);
    }
}

NativeIMApp NativeShieldController::app() const
{
    return d->app;
}

// MARK: lifecycle

void NativeShieldController::start()
{
    if (!d->timers.isEmpty())
        return;
    const auto makeTimer = [this](int ms, void (NativeShieldController::*step)(), Qt::TimerType type) {
        auto* timer = new QTimer(this);
        timer->setInterval(ms);
        timer->setTimerType(type);
        connect(timer, &QTimer::timeout, this, step);
        timer->start();
        d->timers.append(timer);
    };
    makeTimer(50, &NativeShieldController::readTick, Qt::CoarseTimer);
    makeTimer(8, &NativeShieldController::windowTick, Qt::PreciseTimer);
    d->windowTimer = d->timers.last();
    makeTimer(100, &NativeShieldController::refreshStacking, Qt::CoarseTimer);
    if (d->layers.windowStateChanges) {
        QPointer<NativeShieldController> self(this);
        d->layers.windowStateChanges([self] {
            if (self)
                self->d->wakeWindowTick();
        });
    }

    if (d->layers.workspace) {
        QPointer<NativeShieldController> self(this);
        Workspace::Observer observer;
        observer.didActivate = [self](const RunningApplication& application) {
            if (!self)
                return;
            if (application.pid == self->d->pid)
                self->d->appHidden = false;
            self->appDidActivate();
        };
        observer.spaceDidChange = [self] {
            if (self)
                self->spaceDidChange();
        };
        observer.didHide = [self](const RunningApplication& application) {
            if (self)
                self->appDidHide(application.pid);
        };
        d->workspaceObservers.append(d->layers.workspace->addObserver(std::move(observer)));
    }
    d->logEvent(QStringLiteral("shieldStarted"));
    d->setProbe(NativeProbeState::searching);
}

void NativeShieldController::stop()
{
    for (QTimer* timer : std::as_const(d->timers)) {
        timer->stop();
        timer->deleteLater();
    }
    d->timers.clear();
    d->windowTimer = nullptr;
    if (d->layers.windowStateChanges)
        d->layers.windowStateChanges(nullptr);
    for (const int token : std::as_const(d->workspaceObservers)) {
        if (d->layers.workspace)
            d->layers.workspace->removeObserver(token);
    }
    d->workspaceObservers.clear();
    if (d->observer)
        d->observer->stop();
    if (d->panel)
        d->panel->hide();
    if (d->compactPetPanel)
        d->compactPetPanel->hide();
    d->compactPetPanel.reset();
    d->compactPetFrame.reset();
    if (d->rantEntryPanel)
        d->rantEntryPanel->hide();
    d->rantEntryPanel.reset();
    d->detachProcess();
    d->settler.reset();
    d->lastSnapshot.reset();
    d->lastTitle.reset();
    d->lastSeenSoftenedKey.reset();
    d->softenedKeysSeen.clear();
    d->applied.reset();
    d->lastStacking.reset();
    d->appHidden = false;
    d->setProbe(NativeProbeState::stopped);
    d->resetWindowDrag();
}

bool NativeShieldController::isStarted() const
{
    return !d->timers.isEmpty();
}

bool NativeShieldController::windowTickRunning() const
{
    return d->windowTimer && d->windowTimer->isActive();
}

bool NativeShieldController::State::attachIfRunning()
{
    const auto running = runningApp();
    if (running && running->pid != pid) {
        pid = running->pid;
        appHidden = false;
        if (layers.accessibility) {
            source = std::make_shared<NativeConversationSource>(layers.accessibility, pid, toString(app), clock);
            ++sourceSerial;
        }
        if (observer) {
            QPointer<NativeShieldController> self(&q);
            observer->setOnEvent([self] {
                if (self)
                    self->accessibilityEvent();
            });
            observer->start(pid);
        }
    } else if (!running && pid != 0) {
        hideOverlays();
        detachProcess();
        if (observer)
            observer->stop();
    }
    return running.has_value();
}

void NativeShieldController::State::detachProcess()
{
    pid = 0;
    chatWindowNumber = 0;
    watchedFrame.reset();
    source.reset();
    tableElement.reset();
    headerElement.reset();
    windowElement.reset();
    tableFrame.reset();
    windowFrame.reset();
}

void NativeShieldController::State::dropChatWindow(NativeProbeState reason)
{
    windowElement.reset();
    chatWindowNumber = 0;
    watchedFrame.reset();
    windowFrame.reset();
    failedReads = 0;
    resetChat();
    pendingSwitchTitle.reset();
    windowMisses = tracker(0.35);
    minimizeMisses = tracker(0.08);
    stackingMisses = tracker(0.35);
    if (reason == NativeProbeState::imHidden) {
        visibleFrameStabilizer.committed.reset();
        visibleFrameStabilizer.lastWindow.reset();
    }
    visibleFrameStabilizer.pending.reset();
    visibleFrameStabilizer.pendingStreak = 0;
    visibleFrameStabilizer.pendingSince.reset();
    lastStacking.reset();
    if (source)
        source->invalidate(false);
    setProbe(reason);
    hideOverlays();
    resetWindowDrag();
}

void NativeShieldController::State::orderOutCompanions()
{
    if (compactPetPanel)
        compactPetPanel->hide();
    if (rantEntryPanel)
        rantEntryPanel->hide();
}

void NativeShieldController::State::hideOverlays()
{
    applied.reset();
    lastStacking.reset();
    if (panel)
        panel->hide();
    compactPetFrame.reset();
    orderOutCompanions();
    model->setShieldState(NativeShieldState::hidden);
    model->setLayout(NativeShieldLayout::empty());
    clearNudge();
}

void NativeShieldController::State::clearNudge()
{
    nudgeClearTask.reset();
    model->setNudge(std::nullopt);
}

void NativeShieldController::State::setProbe(NativeProbeState state)
{
    if (state == probe)
        return;
    const NativeProbeState old = probe;
    probe = state;
    logEvent(QStringLiteral("probe"), state == NativeProbeState::noAccess ? LogLevel::warn : LogLevel::info,
             {{QStringLiteral("state"), toString(state)}});
    if ((old == NativeProbeState::attached) != (state == NativeProbeState::attached) && q.onConversationChange)
        q.onConversationChange();
}

void NativeShieldController::appDidHide(qint64 pid)
{
    if (pid == 0 || pid != d->pid)
        return;
    d->appHidden = true;
    d->dropChatWindow(NativeProbeState::imHidden);
}

void NativeShieldController::appDidActivate()
{
    QPointer<NativeShieldController> self(this);
    QTimer::singleShot(kActivationStackingMs, this, [self] {
        if (self)
            self->refreshStacking();
    });
}

NativeProbeState NativeShieldController::probe() const
{
    return d->probe;
}

bool NativeShieldController::isReading() const
{
    return d->reading;
}

const std::optional<ConversationSnapshot>& NativeShieldController::lastSnapshot() const
{
    return d->lastSnapshot;
}

const ConversationMemory& NativeShieldController::memory() const
{
    return d->memory;
}

std::optional<QRectF> NativeShieldController::windowFrame() const
{
    return d->windowFrame;
}

qint64 NativeShieldController::pid() const
{
    return d->pid;
}

bool NativeShieldController::mouseDownOnWindowChrome() const
{
    return d->mouseDownOnWindowChrome;
}

void NativeShieldController::setMouseDownOnWindowChrome(bool down)
{
    d->mouseDownOnWindowChrome = down;
}

NativeShieldController::WindowDragPhase NativeShieldController::windowDragPhase() const
{
    return d->windowDragPhase;
}

bool NativeShieldController::compactPetVisible() const
{
    return d->compactPetVisible;
}

void NativeShieldController::setCompactPetVisible(bool visible)
{
    d->compactPetVisible = visible;
}

std::optional<QRectF> NativeShieldController::compactPetFrame() const
{
    return d->compactPetFrame;
}

void NativeShieldController::hideCompactPet()
{
    if (d->compactPetPanel)
        d->compactPetPanel->hide();
}

void NativeShieldController::setCompactPetFrame(const QRectF& frame)
{
    d->compactPetFrame = frame;
    if (!d->compactPetVisible)
        return;
    d->compactPetModel->update(d->model->status(), displayName(d->app), d->model->skin());
    if (!d->compactPetPanel && d->layers.compactPetTilePanel)
        d->compactPetPanel = d->layers.compactPetTilePanel(*d->compactPetModel);
    if (d->compactPetPanel && d->compactPetPanel->isVisible()) {
        const QRect placed = qtRectFromScreen(frame).toAlignedRect();
        if (d->compactPetPanel->geometry() != placed)
            d->compactPetPanel->setGeometry(placed);
    }
}

NativeShieldModel& NativeShieldController::model() const
{
    return *d->model;
}

NativeShieldPanel* NativeShieldController::panel() const
{
    return d->panel.get();
}

NativeShieldRantEntryPanel* NativeShieldController::rantEntryPanel() const
{
    return d->rantEntryPanel.get();
}

QWidget* NativeShieldController::compactPetPanel() const
{
    return d->compactPetPanel.get();
}

std::optional<WexoraFloatingPetContext> NativeShieldController::petContext()
{
    if (!d->lastSnapshot || !d->session)
        return std::nullopt;
    ShieldStore& store = d->session->store();
    const QString& title = d->lastSnapshot->title;
    const std::optional<ProtectedChat> chat = store.protectedChat(title, d->chatSourceOf());
    const ShieldSettings& settings = store.settings();
    const NativeShieldModel& model = *d->model;

    WexoraFloatingPetContext context;
    context.sessionKey = toString(d->app) + QLatin1Char('|') + messageFingerprint(title);
    context.source = d->chatSourceOf();
    context.appName = displayName(d->app);
    if (d->windowFrame) {
        const double height = primaryScreenHeight();
        if (height > 0)
            context.conversationFrame = screenRectFromAX(*d->windowFrame, height);
    }
    context.skin = model.skin();
    context.status = model.status();
    context.isProtected = chat.has_value();
    context.isGloballyPaused = settings.pausedUntil && *settings.pausedUntil > d->now();
    context.isPresentationPaused = chat && chat->pauseWhilePresenting;
    context.isProcessing = model.status() == NativePetStatus::processing || model.status() == NativePetStatus::takeover;
    context.level = model.level();
    context.coolCheck = settings.coolCheck;
    context.canRant = chat.has_value();
    context.speaks = settings.wexoraSpeaks;
    context.nudge = model.nudge();
    context.successRevision = d->petSuccessRevision;

    QPointer<NativeShieldController> self(this);
    const auto via = [self](auto call) {
        return [self, call](auto... args) {
            if (self)
                call(self->d->model->callbacks(), args...);
        };
    };
    WexoraPetActions& actions = context.actions;
    actions.protect = via([](const NativeShieldModel::Callbacks& m) { m.onProtect(); });
    actions.unprotect = via([](const NativeShieldModel::Callbacks& m) { m.onUnprotect(); });
    actions.pause = via([](const NativeShieldModel::Callbacks& m) { m.onPause(); });
    actions.resume = via([](const NativeShieldModel::Callbacks& m) { m.onResume(); });
    actions.setLevel = via([](const NativeShieldModel::Callbacks& m, SoftenLevel level) { m.onLevel(level); });
    actions.setCoolCheck = via([](const NativeShieldModel::Callbacks& m, bool on) { m.onCoolCheck(on); });
    actions.setPresentationPause =
        via([](const NativeShieldModel::Callbacks& m, bool on) { m.onPresentationPause(on); });
    actions.setSpeaks = via([](const NativeShieldModel::Callbacks& m, bool on) { m.onSpeaks(on); });
    actions.returnToShield = [] {};
    actions.openApp = via([](const NativeShieldModel::Callbacks& m) { m.onOpenApp(); });
    actions.manageChats = via([](const NativeShieldModel::Callbacks& m) { m.onManageChats(); });
    actions.openCounter = via([](const NativeShieldModel::Callbacks& m) { m.onRant(); });
    actions.closePet = [self] {
        if (self)
            self->d->setFloatingPetEnabled(false);
    };
    actions.setFloatingPetEnabled = [self](bool on) {
        if (self)
            self->d->setFloatingPetEnabled(on);
    };
    return context;
}

// MARK: reading

void NativeShieldController::readTick()
{
    autoFoldRevealed();
    if (d->monotonic() >= d->nextPoll)
        poll();
}

void NativeShieldController::autoFoldRevealed()
{
    if (d->revealed.isEmpty() || !d->session)
        return;
    const qint64 limitMs = d->session->store().settings().autoFoldMinutes * 60 * 1000;
    const QDateTime now = d->now();
    bool removed = false;
    for (auto it = d->revealed.begin(); it != d->revealed.end();) {
        if (it.value().msecsTo(now) >= limitMs) {
            it = d->revealed.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        render();
}

void NativeShieldController::poll()
{
    State& s = *d;
    const double now = s.monotonic();
    if (s.windowDragPhase.kind == WindowDragPhase::Kind::moving)
        return;
    if (s.windowDragPhase.kind == WindowDragPhase::Kind::settling && now < s.windowDragPhase.until)
        return;
    if (!s.attachIfRunning()) {
        s.hideOverlays();
        return;
    }
    if (!s.source) {
        s.hideOverlays();
        return;
    }
    if (!s.layers.accessibility->isProcessTrusted()) {
        s.setProbe(NativeProbeState::noAccess);
        s.hideOverlays();
        return;
    }
    if (s.appHidden) {
        if (s.probe != NativeProbeState::imHidden)
            s.dropChatWindow(NativeProbeState::imHidden);
        return;
    }
    s.nextPoll = now + (s.clientFrontmost() ? kFrontPollInterval : kBackPollInterval);
    if (s.reading) {
        s.readAgain = true;
        return;
    }
    s.reading = true;
    const int generation = s.windowReadGeneration;
    const quint64 serial = s.sourceSerial;
    NativeConversationSource* reader = s.source.get();
    QPointer<NativeShieldController> self(this);
    const std::optional<AXElement> header = s.headerElement;
    reader->queue().async([reader, self, generation, serial, header, keep = s.source]() mutable {
        // Everything the result is checked with is asked here too, so a hung client never holds the main thread.
        ReadOutcome result{.read = reader->read()};
        if (result.read.window) {
            result.minimized = axIsMinimized(*result.read.window);
            if (result.minimized == false)
                result.windowFrame = axFrame(*result.read.window);
        }
        if (!result.read.snapshot && header)
            result.previousHeaderText = axValueOrTitle(*header);
        QObject* context = QCoreApplication::instance();
        if (!context)
            return;
        // The source goes back to the main thread with the result and is released there.
        QMetaObject::invokeMethod(
            context,
            [self, generation, serial, keep = std::move(keep), result = std::move(result)]() mutable {
                keep.reset();
                if (self)
                    self->d->readFinished(serial, generation, result);
            },
            Qt::QueuedConnection);
    });
}

void NativeShieldController::accessibilityEvent()
{
    d->clientChanged = true;
    d->wakeWindowTick();
    d->followTableScroll();
    poll();
}

void NativeShieldController::State::readFinished(quint64 serial, int generation, const ReadOutcome& result)
{
    reading = false;
    if (source && serial == sourceSerial && generation == windowReadGeneration)
        applyRead(result);
    if (readAgain) {
        readAgain = false;
        q.poll();
    }
}

void NativeShieldController::State::applyRead(const ReadOutcome& outcome)
{
    const NativeConversationSource::Result& result = outcome.read;
    if (appHidden)
        return;
    if (result.window) {
        const std::optional<bool> minimized = outcome.minimized;
        if (minimized == true)
            return;
        if (!minimized) {
            if (windowMisses.recordMiss(monotonic()))
                dropChatWindow(NativeProbeState::noWindow);
            return;
        }
    }
    if (!result.snapshot) {
        applyUnreadable(result.windowOpen, outcome.previousHeaderText);
        return;
    }
    ConversationSnapshot snapshot = *result.snapshot;
    const std::optional<QRectF> newWindowFrame = result.window ? outcome.windowFrame : std::nullopt;
    const bool endsDrag = windowDragPhase.kind != WindowDragPhase::Kind::idle;
    if (endsDrag) {
        const bool inside =
            snapshot.visibleFrame && newWindowFrame &&
            newWindowFrame
                ->adjusted(-kDragFrameTolerance, -kDragFrameTolerance, kDragFrameTolerance, kDragFrameTolerance)
                .contains(*snapshot.visibleFrame);
        if (!inside)
            return;
        visibleFrameStabilizer = {};
        windowDragPhase = {};
    }
    if (snapshot.visibleFrame) {
        const std::optional<QRectF> frameForStabilizer =
            endsDrag ? newWindowFrame : (newWindowFrame ? newWindowFrame : windowFrame);
        snapshot.visibleFrame =
            visibleFrameStabilizer.stabilize(*snapshot.visibleFrame, frameForStabilizer, monotonic());
    }
    if (result.window) {
        windowElement = result.window;
        windowFrame = newWindowFrame;
    }
    tableElement = result.table;
    headerElement = result.header;
    tableFrame = result.tableFrame;
    failedReads = 0;
    // A still chat (its read handed out again, or walked and found the same): settling, judging and laying it
    // out would give what is shown.
    if (!endsDrag && renderIsCurrent(snapshot)) {
        windowMisses.reset();
        if (memoryInputsChanged)
            recordMemory(snapshot);
        return;
    }
    model->setUnreadable(false);

    if (settler.settle(snapshot)) {
        revealed.clear();
        int incoming = 0;
        int outgoing = 0;
        for (const ConversationMessage& message : snapshot.messages) {
            incoming += message.direction == ConversationMessage::Direction::incoming;
            outgoing += message.direction == ConversationMessage::Direction::outgoing;
        }
        logEvent(QStringLiteral("conversation"), LogLevel::info,
                 {{QStringLiteral("messages"), QString::number(snapshot.messages.size())},
                  {QStringLiteral("incoming"), QString::number(incoming)},
                  {QStringLiteral("outgoing"), QString::number(outgoing)},
                  {QStringLiteral("readMs"), QString::number(qint64(result.readMs))},
                  {QStringLiteral("protected"), logFlag(isProtected(snapshot.title))}});
    }
    const bool titleChanged = !lastSnapshot || conversationTitleChanged(lastSnapshot->title, snapshot.title);
    lastSnapshot = snapshot;
    lastTitle = snapshot.title;
    windowMisses.reset();
    pendingSwitchTitle.reset();
    if (titleChanged) {
        lastSeenThornKey.reset();
        lastSeenSoftenedKey.reset();
        softenedKeysSeen.clear();
        clearNudge();
        setProbe(NativeProbeState::attached);
        if (q.onConversationChange)
            q.onConversationChange();
    } else {
        setProbe(NativeProbeState::attached);
    }
    q.render();
    if (endsDrag) {
        if (q.onWindowDragVisibilityChange)
            q.onWindowDragVisibilityChange(false);
        logEvent(QStringLiteral("windowDragFrameRefreshed"));
    }
    if (!settler.candidate) {
        switchDetectedAt.reset();
        model->setTakeover(false);
        recordMemory(snapshot);
    }
}

bool NativeShieldController::State::renderIsCurrent(const ConversationSnapshot& snapshot) const
{
    if (renderInputsChanged || !renderedAt || monotonic() - *renderedAt >= kStillRenderRefreshSeconds)
        return false;
    // Anything under way or in flux renders on every read, as it must; so does a render that met a new thorn
    // (its status lasts until the next read).
    if (!lastSnapshot || !applied || !panelVisible() || !panel->scrollOffset().isNull() || settler.candidate ||
        switchDetectedAt || pendingSwitchTitle || model->unreadable() || model->takeover() || renderProcessing ||
        renderThorn || renderIssue || !inFlight.isEmpty() || !snapshot.visibleFrame)
        return false;
    if (nativeAppearance(systemIsDarkMode(layers.appearance)) != lastAppearance || pausedNow() != renderPaused)
        return false;
    if (applied->frame != screenRectFromAX(*snapshot.visibleFrame, primaryScreenHeight()))
        return false;
    return sameRead(snapshot, *lastSnapshot);
}

void NativeShieldController::State::applyUnreadable(bool windowOpen, const std::optional<QString>& headerText)
{
    if (!windowOpen) {
        if (windowMisses.recordMiss(monotonic()))
            dropChatWindow(NativeProbeState::noWindow);
        return;
    }
    ++failedReads;
    const std::optional<QString> header = headerElement ? headerText : std::nullopt;
    const bool sameChat = (header && lastTitle && *header == *lastTitle) || (!header && !lastTitle);
    if (sameChat && lastTitle && lastSnapshot && isProtected(*lastTitle)) {
        const ShieldSettings& settings = session->store().settings();
        const bool paused = settings.pausedUntil && *settings.pausedUntil > now();
        if (!paused && lastSnapshot->visibleFrame) {
            if (failedReads < kUnreadableFromRead)
                return;
            if (!model->unreadable())
                logEvent(QStringLiteral("unreadable"), LogLevel::warn);
            model->setUnreadable(true);
            model->setStatus(NativePetStatus::unreadable);
            apply(NativeShieldLayout::empty(), true, NativeShieldState::protectedChat, *lastSnapshot->visibleFrame);
            return;
        }
    }
    if (failedReads <= 2 && lastSnapshot && isProtected(lastSnapshot->title) && panelVisible() &&
        panel->opaqueCover()) {
        coverWholeArea();
        return;
    }
    forgetChat();
}

void NativeShieldController::State::coverWholeArea()
{
    if (!panel)
        return;
    panel->setHoles({});
    panel->setFills({});
    panel->rebuildShapes();
    applied.reset();
    model->setLayout(NativeShieldLayout::empty());
}

void NativeShieldController::State::resetChat()
{
    settler.reset();
    lastSnapshot.reset();
    lastTitle.reset();
    lastSeenThornKey.reset();
    headerElement.reset();
    tableElement.reset();
    model->setUnreadable(false);
    model->setTakeover(false);
    switchDetectedAt.reset();
}

void NativeShieldController::State::forgetChat()
{
    resetChat();
    setProbe(NativeProbeState::noChat);
    hideOverlays();
}

bool NativeShieldController::detectConversationSwitch()
{
    State& s = *d;
    if (!s.headerElement || !s.panel || s.switchDetectedAt || !s.lastTitle)
        return false;
    const std::optional<QString> title = axValueOrTitle(*s.headerElement);
    if (!conversationTitleChanged(*s.lastTitle, title)) {
        s.pendingSwitchTitle.reset();
        return false;
    }
    if (s.pendingSwitchTitle != title) {
        s.pendingSwitchTitle = title;
        return false;
    }
    s.pendingSwitchTitle.reset();
    if (s.panel->opaqueCover() || s.isProtected(*title))
        s.coverWholeArea();
    s.switchDetectedAt = s.monotonic();
    QPointer<NativeShieldController> self(this);
    const QString switched = *title;
    QTimer::singleShot(kConfirmSwitchMs, this, [self, switched] {
        if (self)
            self->confirmConversationSwitch(switched);
    });
    poll();
    return true;
}

void NativeShieldController::confirmConversationSwitch(const QString& title)
{
    State& s = *d;
    if (!s.switchDetectedAt)
        return;
    const bool unsettled = s.settler.candidate || !s.lastTitle || *s.lastTitle != title;
    if (unsettled && s.isProtected(title)) {
        s.model->setTakeover(true);
        s.model->setStatus(NativePetStatus::takeover);
    }
}

// MARK: window tracking

void NativeShieldController::windowTick()
{
    State& s = *d;
    if (s.windowDragPhase.kind == WindowDragPhase::Kind::moving) {
        if (!s.leftButtonPressed())
            windowDragEnded();
        return;
    }
    if (!s.panelVisible()) {
        s.sleepWindowTick(); // showing the panel wakes it
        return;
    }
    const bool watched = s.layers.windowState && s.chatWindowNumber != 0;
    if (!watched && s.accessibilityQuiet())
        return;
    const State::SlowClientGuard guard{s};
    std::optional<QRectF> observedFrame;
    if (watched) {
        const NativeWindowState state = s.layers.windowState(s.chatWindowNumber);
        if (!s.trackWindow(state.frame ? std::optional<bool>(state.minimized) : std::nullopt))
            return;
        observedFrame = state.frame;
    } else if (s.windowElement) {
        if (!s.trackWindow(axIsMinimized(*s.windowElement)))
            return;
    }
    if (watched ? s.followWatchedFrame(*observedFrame) : s.followWindowFrame())
        return;
    // Watched: the header and the table are asked only after the client told of a change. Until the window or
    // the client tells of one, there is nothing to follow.
    if (watched && !s.clientChanged) {
        s.sleepWindowTick();
        return;
    }
    if (detectConversationSwitch())
        return;
    if (s.panel->opaqueCover() && s.followTableScroll())
        poll();
    if (watched && !s.pendingSwitchTitle)
        s.clientChanged = false;
}

bool NativeShieldController::State::trackWindow(std::optional<bool> minimized)
{
    const double now = monotonic();
    if (minimized == true) {
        windowMisses.reset();
        if (minimizeMisses.recordMiss(now))
            dropChatWindow(NativeProbeState::imHidden);
        return false;
    }
    if (!minimized) {
        minimizeMisses.reset();
        if (windowMisses.recordMiss(now))
            dropChatWindow(NativeProbeState::noWindow);
        return false;
    }
    windowMisses.reset();
    minimizeMisses.reset();
    return true;
}

bool NativeShieldController::State::followWatchedFrame(const QRectF& frame)
{
    // The desktop's frame of the window may differ from the accessibility frame by its decorations: moves
    // are taken from the desktop's own frames, relative to the one seen last.
    const std::optional<QRectF> last = watchedFrame;
    watchedFrame = frame;
    if (!last || *last == frame || !windowFrame || !panel)
        return false;
    if (leftButtonPressed() && clientFrontmost()) {
        q.windowDragStarted();
        return true;
    }
    const double dx = frame.x() - last->x();
    const double dy = frame.y() - last->y();
    if (frame.size() == last->size())
        moveBy(dx, dy);
    else
        windowFrame =
            QRectF(windowFrame->topLeft() + QPointF(dx, dy), windowFrame->size() + (frame.size() - last->size()));
    q.poll();
    return true;
}

void NativeShieldController::State::moveBy(double dx, double dy)
{
    windowFrame = windowFrame->translated(dx, dy);
    // Screen frames grow upwards: a move down by dy is -dy there.
    if (panel->frame())
        panel->setFrame(panel->frame()->translated(dx, -dy));
    if (compactPetPanel && compactPetFrame) {
        compactPetFrame = compactPetFrame->translated(dx, -dy);
        compactPetPanel->move(compactPetPanel->pos() + QPointF(dx, dy).toPoint());
    }
    if (tableFrame)
        tableFrame = tableFrame->translated(dx, dy);
    if (applied)
        applied->frame = applied->frame.translated(dx, -dy);
    q.refreshStacking();
}

bool NativeShieldController::State::followWindowFrame()
{
    if (!windowElement || !windowFrame || !panel)
        return false;
    const std::optional<QRectF> frame = axFrame(*windowElement);
    if (!frame || *frame == *windowFrame)
        return false;
    if (leftButtonPressed() && clientFrontmost()) {
        q.windowDragStarted();
        return true;
    }
    const QRectF old = *windowFrame;
    if (frame->size() == old.size())
        moveBy(frame->x() - old.x(), frame->y() - old.y());
    windowFrame = frame;
    q.poll();
    return true;
}

bool NativeShieldController::State::followTableScroll()
{
    if (!tableElement || !tableFrame || !panelVisible())
        return false;
    const std::optional<QRectF> frame = axFrame(*tableElement);
    if (!frame)
        return false;
    const double dx = frame->x() - tableFrame->x();
    const double dy = frame->y() - tableFrame->y();
    if (dx == 0 && dy == 0)
        return false;
    panel->scrollContent(dx, dy);
    tableFrame = frame;
    return true;
}

void NativeShieldController::windowDragStarted()
{
    State& s = *d;
    if (s.windowDragPhase.kind == WindowDragPhase::Kind::moving)
        return;
    s.windowDragPhase = {WindowDragPhase::Kind::moving, 0};
    s.wakeWindowTick(); // it watches for the button's release
    ++s.windowReadGeneration;
    if (s.panel)
        s.panel->hide();
    s.orderOutCompanions();
    if (onWindowDragVisibilityChange)
        onWindowDragVisibilityChange(true);
    s.logEvent(QStringLiteral("windowDragOverlaysHidden"));
}

void NativeShieldController::windowDragEnded()
{
    State& s = *d;
    if (s.windowDragPhase.kind != WindowDragPhase::Kind::moving)
        return;
    s.mouseDownOnWindowChrome = false;
    const double until = s.monotonic() + kSettleSeconds;
    s.windowDragPhase = {WindowDragPhase::Kind::settling, until};
    if (s.source)
        s.source->invalidate(true);
    s.nextPoll = until;
}

void NativeShieldController::State::resetWindowDrag()
{
    mouseDownOnWindowChrome = false;
    if (windowDragPhase.kind != WindowDragPhase::Kind::idle) {
        windowDragPhase = {};
        if (q.onWindowDragVisibilityChange)
            q.onWindowDragVisibilityChange(false);
    }
}

void NativeShieldController::spaceDidChange()
{
    if (d->panel)
        d->panel->hide();
    d->orderOutCompanions();
}

void NativeShieldController::refreshStacking()
{
    State& s = *d;
    if (s.windowDragPhase.kind != WindowDragPhase::Kind::idle || !s.panel ||
        s.model->shieldState() == NativeShieldState::hidden || s.pid == 0 || !s.windowElement || s.accessibilityQuiet())
        return;
    const State::SlowClientGuard guard{s};
    s.applyStacking(s.stackingResult());
}

QSet<quint32> NativeShieldController::State::ownOverlayNumbers() const
{
    QSet<quint32> numbers;
    const auto add = [&numbers](const QWidget* window) {
        if (window && window->testAttribute(Qt::WA_WState_Created))
            numbers.insert(quint32(window->winId()));
    };
    add(panel.get());
    add(rantEntryPanel.get());
    add(compactPetPanel.get());
    return numbers;
}

StackingResult NativeShieldController::State::stackingResult()
{
    const double now = monotonic();
    const auto miss = [&] {
        return stackingMisses.recordMiss(now) ? StackingResult{.kind = StackingResult::Kind::hide} : StackingResult{};
    };
    // Once the window is known by number, the desktop's own frame of it serves (the list's space, no bus call).
    const std::optional<QRectF> frame = layers.windowState && chatWindowNumber != 0
                                            ? layers.windowState(chatWindowNumber).frame
                                            : axFrame(*windowElement);
    std::optional<QList<NativeOverlayStacking::ListedWindow>> windows;
    if (frame && layers.windowList)
        windows = NativeOverlayStacking::listedWindows(*layers.windowList, QCoreApplication::applicationPid(),
                                                       ownOverlayNumbers());
    if (!frame || !windows)
        return miss();
    const double screenHeight = primaryScreenHeight();
    const QRectF panelFrame = panel->frame().value_or(QRectF());

    const QSet<qint64> chatPids =
        layers.workspace ? NativeOverlayStacking::chatClientPids(*layers.workspace) : QSet<qint64>();
    const auto index = NativeOverlayStacking::chatWindowIndex(*windows, qint32(pid), *frame);
    if (!index)
        return miss();
    stackingMisses.reset();
    const NativeOverlayStacking::ListedWindow& chat = (*windows)[*index];
    if (chatWindowNumber != quint32(chat.windowNumber)) {
        chatWindowNumber = quint32(chat.windowNumber);
        wakeWindowTick();
    }
    StackingResult result{.kind = StackingResult::Kind::stack, .windowNumber = quint32(chat.windowNumber)};
    bool lowered = false;
    for (qsizetype i = 0; i < *index; ++i) {
        const NativeOverlayStacking::ListedWindow& above = (*windows)[i];
        const bool otherProcess = above.pid != chat.pid;
        const bool seen = above.alpha > 0.01;
        if (NativeOverlayStacking::coversChatWindow(above, chat, *frame, chatPids))
            return {.kind = StackingResult::Kind::hide};
        if (above.layer == 0 && seen && otherProcess)
            lowered = true;
        if (above.layer < 20 && seen && !(above.isWexora && above.layer != 0))
            result.occluders.append(above.bounds.translated(-panelFrame.left(), -(screenHeight - panelFrame.bottom())));
    }
    result.level = lowered ? 0 : kFloatingLevel;
    return result;
}

void NativeShieldController::State::applyStacking(const StackingResult& result)
{
    switch (result.kind) {
    case StackingResult::Kind::noChange:
        return;
    case StackingResult::Kind::hide:
        lastStacking.reset();
        if (panel && panel->isVisible())
            panel->hide();
        orderOutCompanions();
        return;
    case StackingResult::Kind::stack:
        break;
    }
    if (result.occluders != panel->occluders()) {
        panel->setOccluders(result.occluders);
        panel->rebuildOcclusion();
    }
    orderPanelAbove(result.level, result.windowNumber);
    const QRectF panelFrame = panel->frame().value_or(QRectF());
    if (!compactPetVisible) {
        if (compactPetPanel)
            compactPetPanel->hide();
    } else if (compactPetPanel) {
        std::optional<QRectF> local;
        if (compactPetFrame)
            local = QRectF(compactPetFrame->left() - panelFrame.left(), panelFrame.bottom() - compactPetFrame->bottom(),
                           compactPetFrame->width(), compactPetFrame->height());
        if (!local || local->isEmpty() || intersectsAny(*local, result.occluders)) {
            compactPetPanel->hide();
        } else {
            const QRect placed = qtRectFromScreen(*compactPetFrame).toAlignedRect();
            if (compactPetPanel->geometry() != placed)
                compactPetPanel->setGeometry(placed);
            orderCompanionAbove(*compactPetPanel, result.level, result.windowNumber);
        }
    }
    placeRantEntry(result.occluders, panelFrame, result.level, result.windowNumber);
}

void NativeShieldController::State::orderAbove(QWidget& window, int level, quint32 windowNumber)
{
    levels[&window] = level;
    if (layers.orderAbove) {
        layers.orderAbove(window, windowNumber, level);
        return;
    }
    window.show();
    window.raise();
}

void NativeShieldController::State::orderPanelAbove(int level, quint32 windowNumber)
{
    const bool levelChanged = levels.value(panel.get(), kFloatingLevel) != level;
    if (!panel->isVisible() && model->shieldState() == NativeShieldState::hidden)
        return;
    const std::pair<quint32, int> target{windowNumber, level};
    if (!panel->isVisible() || lastStacking != target || levelChanged) {
        orderAbove(*panel, level, windowNumber);
        wakeWindowTick();
    }
    lastStacking = target;
}

void NativeShieldController::State::orderCompanionAbove(QWidget& window, int level, quint32 windowNumber)
{
    if (window.isVisible() && levels.value(&window, -1) == level)
        return;
    orderAbove(window, level, windowNumber);
}

void NativeShieldController::State::placeRantEntry(const QList<QRectF>& occluders, const QRectF& panelFrame, int level,
                                                   quint32 windowNumber)
{
    if (model->shieldState() != NativeShieldState::protectedChat || !panelVisible()) {
        if (rantEntryPanel)
            rantEntryPanel->hide();
        return;
    }
    std::optional<QRectF> petRect;
    if (compactPetVisible && compactPetFrame)
        petRect = QRectF(compactPetFrame->left() - panelFrame.left(), panelFrame.bottom() - compactPetFrame->bottom(),
                         compactPetFrame->width(), compactPetFrame->height());
    const QRectF local = rantEntryFrame(petRect, panelFrame.width(), panelFrame.height());
    if (intersectsAny(local, occluders)) {
        if (rantEntryPanel)
            rantEntryPanel->hide();
        return;
    }
    const QRectF screen(panelFrame.left() + local.left(), panelFrame.bottom() - local.bottom(), local.width(),
                        local.height());
    if (!rantEntryPanel)
        rantEntryPanel = NativeShieldRantEntryPanel::make(*model);
    rantEntryPanel->update(*model, screen);
    orderCompanionAbove(*rantEntryPanel, level, windowNumber);
}

// MARK: rendering

void NativeShieldController::render()
{
    State& s = *d;
    if (!s.lastSnapshot || !s.lastSnapshot->visibleFrame || !s.session) {
        s.hideOverlays();
        return;
    }
    const ConversationSnapshot& snapshot = *s.lastSnapshot;
    ShieldStore& store = s.session->store();
    const ShieldSettings& settings = store.settings();
    const bool dark = systemIsDarkMode(s.layers.appearance);
    s.lastAppearance = nativeAppearance(dark);
    s.renderInputsChanged = false;
    s.renderPaused = s.pausedNow();
    s.renderedAt = s.monotonic();
    s.renderIssue.reset();
    s.renderProcessing = false;
    s.renderThorn = false;

    const Skin skin = Skin::native(dark);
    if (s.model->skin().id != skin.id)
        s.model->setSkin(skin);
    const std::optional<ProtectedChat> chat = store.protectedChat(snapshot.title, s.chatSourceOf());
    s.model->setLevel(s.session->effectiveLevel(snapshot.title, s.chatSourceOf()));
    s.model->setCoolCheck(settings.coolCheck);
    s.model->setSpeaks(settings.wexoraSpeaks);

    const NativeShieldChoice choice =
        chooseShieldState(settings.pausedUntil, s.now(), chat, s.settler.candidate.has_value());
    s.model->setPauseWhilePresenting(choice.pauseWhilePresenting);
    if (!choice.buildsLayout) {
        if (choice.status)
            s.model->setStatus(*choice.status);
        s.apply(NativeShieldLayout::empty(), choice.opaque, choice.state, *snapshot.visibleFrame);
        return;
    }
    QList<NativeMessageDecision> decisions;
    decisions.reserve(snapshot.messages.size());
    for (const ConversationMessage& message : snapshot.messages)
        decisions.append(s.decide(message, *chat, snapshot.title));
    QSet<QString> revealedKeys;
    for (auto it = s.revealed.cbegin(); it != s.revealed.cend(); ++it)
        revealedKeys.insert(it.key());
    const NativeShieldLayout layout = NativeShieldLayout::build(snapshot, decisions, revealedKeys);
    s.model->setStatus(nativePetStatus(s.model->unreadable(), s.renderIssue, s.renderProcessing, s.renderThorn));
    s.apply(layout, choice.opaque, choice.state, *snapshot.visibleFrame);
}

NativeMessageDecision NativeShieldController::State::decide(const ConversationMessage& message,
                                                            const ProtectedChat& chat, const QString& title)
{
    if (!session)
        return NativeMessageDecision::show();
    const ShieldSettings& settings = session->store().settings();
    const SoftenLevel level = session->effectiveLevel(title, chatSourceOf());
    const NativeMessageJudgment judgment =
        judgeNativeMessage(session->engine(), message, chat, title, level, settings.maskNames, settings.showToneTags);
    using Effect = NativeMessageJudgment::Effect;
    switch (judgment.effect) {
    case Effect::none:
        break;
    case Effect::softened:
        handleSoftened(judgment.analysis, message.text, title);
        break;
    case Effect::processing:
        renderProcessing = true;
        break;
    case Effect::needsModel: {
        renderProcessing = true;
        if (inFlight.contains(judgment.analysisKey))
            break;
        inFlight.insert(judgment.analysisKey);
        QPointer<NativeShieldController> self(&q);
        const QString key = judgment.analysisKey;
        const bool started = session->engineHost().requestOutcome(
            message.text, level, settings.maskNames, judgment.names,
            [self, key, title](const std::shared_ptr<ShieldEngine>&, const ShieldedMessage::Outcome&) {
                if (!self)
                    return;
                self->d->inFlight.remove(key);
                if (self->d->lastSnapshot && self->d->lastSnapshot->title == title)
                    self->render();
            });
        // Work for the same key already runs elsewhere: its outcome reaches the engine's cache and a later
        // read renders it.
        if (!started)
            inFlight.remove(key);
        break;
    }
    case Effect::serviceDown: {
        renderIssue = NativePetStatus::serviceDown;
        QPointer<NativeShieldController> self(&q);
        session->probeService(message.text, judgment.names, level, [self] {
            if (self)
                self->render();
        });
        break;
    }
    }
    return judgment.decision;
}

void NativeShieldController::State::handleSoftened(const ThornAnalysis& analysis, const QString& text,
                                                   const QString& title)
{
    if (!session)
        return;
    session->store().stats().recordThorn(title, analysis.thorns.size(), messageFingerprint(text));
    const QString key = softenedMessageKey(app, title, text);
    // Each softened message counts once: compared with the last key only, two on screen counted again on every
    // render, and the pet never left its success pose.
    if (!softenedKeysSeen.contains(key)) {
        softenedKeysSeen.insert(key);
        lastSeenSoftenedKey = key;
        ++petSuccessRevision;
    }
    if (!analysis.thorns.isEmpty() && lastSeenThornKey != key) {
        lastSeenThornKey = key;
        renderThorn = true;
        showNudge(thornNudgeKey(app, title), QString::fromUtf8(kThornNudgeText));
    }
}

void NativeShieldController::State::showNudge(const QString& key, const QString& text)
{
    if (!session || !session->store().settings().wexoraSpeaks)
        return;
    if (!nudgeGate.shouldSpeak(key, now()))
        return;
    model->setNudge(text);
    nudgeClearTask = std::make_unique<QTimer>();
    nudgeClearTask->setSingleShot(true);
    QPointer<NativeShieldController> self(&q);
    QObject::connect(nudgeClearTask.get(), &QTimer::timeout, &q, [self] {
        if (self)
            self->d->model->setNudge(std::nullopt);
    });
    nudgeClearTask->start(kNudgeClearMs);
}

void NativeShieldController::State::recordMemory(const ConversationSnapshot& snapshot)
{
    memoryInputsChanged = false;
    ShieldStore* s = store();
    if (!s)
        return;
    const QStringList titles = memory.chats().keys();
    for (const QString& title : titles) {
        if (!s->protectedChat(title, chatSourceOf()))
            memory.remove(title);
    }
    if (s->isProtected(snapshot.title, chatSourceOf()))
        memory.record(snapshot.contextLines(snapshot.title), snapshot.title);
}

void NativeShieldController::State::apply(const NativeShieldLayout& layout, bool opaque, NativeShieldState shieldState,
                                          const QRectF& frame)
{
    if (windowDragPhase.kind != WindowDragPhase::Kind::idle)
        return;
    if (!panel) {
        panel = std::make_unique<NativeShieldPanel>(*model, clock);
        if (layers.preparePanel)
            layers.preparePanel(*panel);
    }
    const double screenHeight = primaryScreenHeight();
    const QRectF panelFrame = screenRectFromAX(frame, screenHeight);
    q.setCompactPetFrame(compactPetTileFrame(panelFrame));
    AppliedOverlay overlay{panelFrame, layout, opaque, shieldState, lastAppearance == NativeAppearance::dark};
    if (applied == overlay && panel->isVisible() && panel->scrollOffset().isNull()) {
        q.refreshStacking();
        return;
    }
    applied = overlay;
    model->setLayout(layout);
    model->setShieldState(shieldState);
    panel->applyRender({.frame = panelFrame,
                        .holes = layout.holes,
                        .fills = layout.fills,
                        .opaque = opaque,
                        .coverColor = coverColor(app, lastAppearance)});
    q.refreshStacking();
    logRender(overlay);
}

void NativeShieldController::State::logRender(const AppliedOverlay& overlay)
{
    QStringList kinds;
    for (const NativeCard& card : overlay.layout.cards)
        kinds.append(cardKindName(card.kind));
    const QRectF& f = overlay.frame;
    const QMap<QString, QString> fields{
        {QStringLiteral("state"), toString(overlay.shieldState)},
        {QStringLiteral("opaque"), logFlag(overlay.opaque)},
        {QStringLiteral("holes"), QString::number(overlay.layout.holes.size())},
        {QStringLiteral("cards"), kinds.join(QLatin1Char(','))},
        {QStringLiteral("reveals"), QString::number(overlay.layout.reveals.size())},
        {QStringLiteral("frame"), QStringLiteral("%1,%2,%3x%4")
                                      .arg(qint64(f.x()))
                                      .arg(qint64(f.y()))
                                      .arg(qint64(f.width()))
                                      .arg(qint64(f.height()))},
        {QStringLiteral("skin"), toString(model->skin().id)},
        {QStringLiteral("settling"), logFlag(settler.candidate.has_value())},
    };
    if (fields == lastRenderLog)
        return;
    lastRenderLog = fields;
    LogFields logged;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        logged.insert(it.key(), it.value());
    logEvent(QStringLiteral("render"), LogLevel::info, logged);
}

// MARK: card actions

void NativeShieldController::State::wireModel()
{
    QPointer<NativeShieldController> self(&q);
    const auto guarded = [self](auto action) {
        return [self, action](auto... args) {
            if (self)
                action(*self->d, args...);
        };
    };
    NativeShieldModel::Callbacks m;
    m.onPeek = guarded([](State& s, const QString& id) { s.peek(id); });
    m.onFold = guarded([](State& s, const QString& id) { s.fold(id); });
    m.onProtect = guarded([](State& s) { s.protect(); });
    m.onUnprotect = guarded([](State& s) { s.unprotect(); });
    m.onPause = guarded([](State& s) {
        if (s.session)
            s.session->pause(1.0);
        s.q.render();
    });
    m.onResume = guarded([](State& s) {
        if (s.session)
            s.session->resume();
        s.q.render();
    });
    m.onLevel = guarded([](State& s, SoftenLevel level) { s.setLevel(level); });
    m.onCoolCheck = guarded([](State& s, bool on) {
        if (ShieldStore* store = s.store())
            store->updateSettings([on](ShieldSettings& settings) { settings.coolCheck = on; });
        s.model->setCoolCheck(on);
    });
    m.onPresentationPause = guarded([](State& s, bool on) { s.setPresentationPause(on); });
    m.onSpeaks = guarded([](State& s, bool on) {
        if (ShieldStore* store = s.store())
            store->updateSettings([on](ShieldSettings& settings) { settings.wexoraSpeaks = on; });
        if (!on)
            s.clearNudge();
    });
    m.onOpenApp = guarded([](State& s) {
        if (s.q.onOpenApp)
            s.q.onOpenApp();
    });
    m.onManageChats = guarded([](State& s) {
        if (s.q.onManageChats)
            s.q.onManageChats();
    });
    m.onRant = guarded([](State& s) {
        if (s.lastSnapshot && s.q.onRant)
            s.q.onRant(s.app, s.lastSnapshot->title);
    });
    model->setCallbacks(std::move(m));
}

void NativeShieldController::State::peek(const QString& id)
{
    revealed.insert(keyOfCardId(id), now());
    if (session)
        session->store().stats().recordPeek();
    logEvent(QStringLiteral("peek"));
    q.render();
}

void NativeShieldController::State::fold(const QString& id)
{
    revealed.remove(keyOfCardId(id));
    q.render();
}

void NativeShieldController::State::protect()
{
    if (!lastSnapshot || !session)
        return;
    bool group = false;
    for (const ConversationMessage& message : lastSnapshot->messages)
        group = group || message.sender.has_value();
    session->store().addChat(lastSnapshot->title, group ? ProtectedChat::Kind::group : ProtectedChat::Kind::direct,
                             chatSourceOf());
    logEvent(QStringLiteral("protect"));
    q.render();
}

void NativeShieldController::State::unprotect()
{
    if (!lastSnapshot)
        return;
    if (session)
        session->store().removeChat(lastSnapshot->title, chatSourceOf());
    q.render();
}

void NativeShieldController::State::updateChatInFront(const std::function<void(ProtectedChat&)>& change)
{
    if (!lastSnapshot)
        return;
    if (ShieldStore* s = store()) {
        if (auto chat = s->protectedChat(lastSnapshot->title, chatSourceOf())) {
            change(*chat);
            s->updateChat(*chat);
        }
    }
    q.render();
}

void NativeShieldController::State::setLevel(SoftenLevel level)
{
    updateChatInFront([level](ProtectedChat& chat) { chat.level = level; });
}

void NativeShieldController::State::setPresentationPause(bool on)
{
    updateChatInFront([on](ProtectedChat& chat) { chat.pauseWhilePresenting = on; });
}

void NativeShieldController::State::setFloatingPetEnabled(bool on)
{
    if (ShieldStore* s = store())
        s->updateSettings([on](ShieldSettings& settings) { settings.wexoraFloatingPetEnabled = on; });
}

} // namespace wexora
