#include "overlay/NativeShieldControllerState.h"

namespace wexora {

namespace {

constexpr int kActivationStackingMs = 50;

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
            if (!self)
                return;
            self->d->wakeWindowTick();
            // A protected chat put away may be back: covered on this turn of the event loop, not at the tick's next
            // (up to 8 ms later, while the client paints its window).
            if (self->d->coverOnReturn)
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        if (self)
                            self->windowTick();
                    },
                    Qt::QueuedConnection);
        });
    }

    if (d->layers.workspace) {
        QPointer<NativeShieldController> self(this);
        Workspace::Observer observer;
        observer.didActivate = [self](const RunningApplication& application) {
            if (!self)
                return;
            if (application.pid == self->d->pid) {
                self->d->appHidden = false;
                self->d->coverReturningChat();
            }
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
        visibleFrameStabilizer = {};
        if (layers.accessibility) {
            source = std::make_shared<NativeConversationSource>(layers.accessibility, pid, toString(app), clock);
            ++sourceSerial;
        }
        if (observer) {
            QPointer<NativeShieldController> self(&q);
            observer->setOnEvent([self](const AXElement& element, const QString& notification) {
                if (self)
                    self->accessibilityEvent(element, notification);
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
    visibleFrameStabilizer = {};
    coverOnReturn.reset();
    chatWindowNumber = 0;
    watchedFrame.reset();
    watchedWindowFrame.reset();
    watchedMoveAt.reset();
    watchedMoveShift = {};
    source.reset();
    listChangeCover.reset();
    tableElement.reset();
    rowParents.clear();
    headerElement.reset();
    windowElement.reset();
    tableFrame.reset();
    windowFrame.reset();
}

void NativeShieldController::State::dropChatWindow(NativeProbeState reason)
{
    // A client's tree may stop answering for its window as the window is minimised (reads find no window), and
    // a loaded machine may count that out before the minimising itself: while the window server still has the
    // window, minimised, it was put away, not closed, and its chat is covered when it comes back.
    if (reason == NativeProbeState::noWindow && layers.windowState && chatWindowNumber != 0) {
        const NativeWindowState state = layers.windowState(chatWindowNumber);
        if (state.frame && state.minimized)
            reason = NativeProbeState::imHidden;
    }
    // A protected chat put away: its area is covered at once when the client comes back, before a read.
    returnedArea.reset();
    if (reason != NativeProbeState::imHidden)
        coverOnReturn.reset();
    else if (applied && applied->shieldState == NativeShieldState::protectedChat && lastSnapshot &&
             lastSnapshot->visibleFrame)
        coverOnReturn = ReturnCover{*lastSnapshot->visibleFrame, chatWindowNumber, watchedFrame};
    windowElement.reset();
    chatWindowNumber = 0;
    watchedFrame.reset();
    watchedWindowFrame.reset();
    watchedMoveAt.reset();
    watchedMoveShift = {};
    windowFrame.reset();
    failedReads = 0;
    resetChat();
    pendingSwitchTitle.reset();
    windowMisses = tracker(0.35);
    minimizeMisses = tracker(0.08);
    stackingMisses = tracker(0.35);
    // The window gone or hidden: what comes back may have another size, and a message area kept from before
    // would size the covers until it is doubted away.
    visibleFrameStabilizer = {};
    lastStacking.reset();
    if (source)
        source->invalidate(false);
    setProbe(reason);
    hideOverlays();
    resetWindowDrag();
}

void NativeShieldController::State::coverReturningChat()
{
    if (!coverOnReturn || !panel || windowDragPhase.kind != WindowDragPhase::Kind::idle)
        return;
    const ReturnCover cover = *coverOnReturn;
    coverOnReturn.reset();
    appHidden = false; // its window is back
    // Opaque over the whole area, as while a chat first settles; the read asked for now lays the cards.
    logEvent(QStringLiteral("coveredOnReturn"));
    apply(NativeShieldLayout::empty(), true, NativeShieldState::protectedChat, cover.area);
    returnCoverShown = cover;
    returnCoverSince = monotonic();
    returnCandidate.reset();
    returnedArea = cover.windowServerFrame ? std::optional<ReturnCover>(cover) : std::nullopt;
    orderPanelAbove(levels.value(panel.get(), 0), cover.window);
    nextPoll = monotonic();
    q.poll();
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
    returnCoverShown.reset();
    returnCandidate.reset();
    listChangeCover.reset();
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

bool NativeShieldController::readsAfterEventPending() const
{
    return d->afterEventRead && d->afterEventRead->isActive();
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

} // namespace wexora
