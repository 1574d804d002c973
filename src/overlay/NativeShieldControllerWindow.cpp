#include "overlay/NativeShieldControllerState.h"

namespace wexora {

namespace {

constexpr double kSettleSeconds = 0.08;
constexpr int kFloatingLevel = 3;

bool intersectsAny(const QRectF& rect, const QList<QRectF>& rects)
{
    for (const QRectF& other : rects) {
        if (rect.intersects(other))
            return true;
    }
    return false;
}

} // namespace

// MARK: window tracking

void NativeShieldController::windowTick()
{
    State& s = *d;
    if (s.windowDragPhase.kind == WindowDragPhase::Kind::moving) {
        if (!s.leftButtonPressed())
            windowDragEnded();
        return;
    }
    // A protected chat's window put away comes back: covered as the window server tells, before any read.
    if (s.coverOnReturn && s.coverOnReturn->window != 0 && s.layers.windowState) {
        const NativeWindowState state = s.layers.windowState(s.coverOnReturn->window);
        if (state.frame && !state.minimized)
            s.coverReturningChat();
    }
    if (!s.panelVisible()) {
        s.sleepWindowTick(); // showing the panel or a change of the window last watched wakes it
        return;
    }
    const bool watched = s.layers.windowState && s.chatWindowNumber != 0;
    if (!watched && s.accessibilityQuiet())
        return;
    const State::SlowClientGuard guard(s);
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
    // are taken from the desktop's own frames, relative to the one seen last, and applied to the accessibility
    // frame as it was then (a read may have seen the move first: it is not taken twice).
    const std::optional<QRectF> last = watchedFrame;
    const std::optional<QRectF> lastWindowFrame = watchedWindowFrame;
    watchedFrame = frame;
    watchedWindowFrame = windowFrame;
    if (!last || *last == frame || !windowFrame || !panel)
        return false;
    if (leftButtonPressed() && clientFrontmost()) {
        q.windowDragStarted();
        return true;
    }
    const QPointF target = lastWindowFrame.value_or(*windowFrame).topLeft() + (frame.topLeft() - last->topLeft());
    const QPointF by = target - windowFrame->topLeft();
    if (frame.size() == last->size()) {
        if (!by.isNull())
            moveBy(by.x(), by.y());
        watchedMoveAt = monotonic();
        watchedMoveShift += by;
    } else {
        windowFrame = QRectF(target, windowFrame->size() + (frame.size() - last->size()));
    }
    watchedWindowFrame = windowFrame;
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
    // What was read moves with the window too: a render or read before the next one would otherwise put the
    // panel back where the window was (the smoothing took a moved area for a jump to wait out).
    visibleFrameStabilizer.shift(dx, dy);
    // A read already under way saw the window where it was: its frames are dropped, and it is read again.
    ++windowReadGeneration;
    if (lastSnapshot) {
        if (lastSnapshot->visibleFrame)
            lastSnapshot->visibleFrame = lastSnapshot->visibleFrame->translated(dx, dy);
        for (QRectF& row : lastSnapshot->rowFrames)
            row.translate(dx, dy);
        for (ConversationMessage& message : lastSnapshot->messages) {
            if (message.frame)
                message.frame = message.frame->translated(dx, dy);
            if (message.rowFrame)
                message.rowFrame = message.rowFrame->translated(dx, dy);
        }
    }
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
    State& s = *d;
    // A protected chat left on another desktop is covered as a restored one when its window shows again, on the
    // window's own event: the window tick, which would find it unmapped, sleeps once the panel is hidden, and a read
    // after the return comes only once the client has painted. A window still shown here is covered and read at
    // the tick's next turn.
    if (s.layers.windowState && s.chatWindowNumber != 0 && s.applied &&
        s.applied->shieldState == NativeShieldState::protectedChat && s.lastSnapshot && s.lastSnapshot->visibleFrame)
        s.coverOnReturn = State::ReturnCover{*s.lastSnapshot->visibleFrame, s.chatWindowNumber, s.watchedFrame};
    s.wakeWindowTick();
    if (d->panel)
        d->panel->hide();
    d->orderOutCompanions();
    // Back on the chat's desktop the panel shows again with the next read: ask for it now.
    d->nextPoll = d->monotonic();
}

void NativeShieldController::refreshStacking()
{
    State& s = *d;
    if (s.windowDragPhase.kind != WindowDragPhase::Kind::idle || !s.panel ||
        s.model->shieldState() == NativeShieldState::hidden || s.pid == 0 || !s.windowElement || s.accessibilityQuiet())
        return;
    const State::SlowClientGuard guard(s);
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
    // Above the shield panel where the desktop stacks by window: the companions sit over the panel, and follow it
    // when it is stacked again over the chat.
    const quint32 reference = layers.orderAbove && panel && panel->testAttribute(Qt::WA_WState_Created)
                                  ? quint32(panel->winId())
                                  : windowNumber;
    if (window.isVisible() && levels.value(&window, -1) == level && companionReferences.value(&window) == reference)
        return;
    companionReferences[&window] = reference;
    orderAbove(window, level, reference);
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

} // namespace wexora
