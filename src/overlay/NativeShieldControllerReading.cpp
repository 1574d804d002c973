#include "overlay/NativeShieldControllerState.h"
#include "platform/AXNames.h"

namespace wexora {

namespace {

constexpr double kFrontPollInterval = 0.15;
constexpr double kBackPollInterval = 0.6;
constexpr int kConfirmSwitchMs = 300;
constexpr int kUnreadableFromRead = 4;
constexpr double kDragFrameTolerance = 8;
// How long after a move the window server told of a read that does not show it yet is taken for a lagging one:
// Qt's tree answered the old place for 0.2 s on a quiet machine, Chromium's for over a second on a loaded one.
// Past it a read is believed, so a tree that keeps its own idea of the window cannot hold reading up for good.
constexpr double kLaggingReadSeconds = 2.5;
// How long a chat coming back stays covered while its reads find nothing, disagree or put its message area
// elsewhere in a window that stayed put (Chromium's tree, rebuilt after a restore, answered no conversation for
// 50-300 ms and misplaced elements for a while after: over a second on a loaded machine).
constexpr double kReturnDoubtSeconds = 2.5;
// How far the message area may reach beyond the window's own frame (decorations, rounding).
constexpr double kWindowFrameTolerance = 8;
// A still chat's reads render again at least this often (monotonic seconds), for what changes without telling
// the controller (a judgment another path left in the engine's cache).
constexpr double kStillRenderRefreshSeconds = 2.0;
// A client tells of a change before it has laid it out: a page appending a message sends the new row's events,
// then scrolls the list at its next frame without an event, and its tree has the new places some frames later.
// Reads this long after the last event, twice, find the rows where they went before the next poll would; a
// still chat sends no event and costs nothing more.
constexpr int kAfterEventReadMs = 50;
constexpr int kAfterEventReads = 2;

// A client that told of a row added or removed may answer the rows' old places for a while (Chromium's tree did
// for up to about 450 ms on a loaded machine): the cover stays this long at most while its reads do not show the
// rows laid out.
constexpr double kListChangeDoubtSeconds = 1.0;

// Two reads show the same rows: equal messages, each where it was.
bool sameRows(const ConversationSnapshot& a, const ConversationSnapshot& b)
{
    if (!(a == b) || a.rowFrames != b.rowFrames)
        return false;
    for (qsizetype i = 0; i < a.messages.size(); ++i) {
        const ConversationMessage& x = a.messages[i];
        const ConversationMessage& y = b.messages[i];
        if (x.frame != y.frame || x.rowFrame != y.rowFrame || x.day != y.day)
            return false;
    }
    return true;
}

// Two of the frames lie over each other (more than a rounding's overlap): a list laid out never does so, a tree
// caught between a row's arrival and its place does (Chromium's answers the new row at the last row's place).
bool anyOverlap(const QList<QRectF>& frames)
{
    for (qsizetype i = 0; i < frames.size(); ++i) {
        for (qsizetype j = i + 1; j < frames.size(); ++j) {
            const QRectF both = frames[i].intersected(frames[j]);
            if (both.height() > 2 && both.width() > 2)
                return true;
        }
    }
    return false;
}

// Every row and every bubble of the read has a place of its own.
bool rowsLaidOut(const ConversationSnapshot& snapshot)
{
    QList<QRectF> bubbles;
    for (const ConversationMessage& message : snapshot.messages) {
        if (message.frame)
            bubbles.append(*message.frame);
    }
    return !anyOverlap(snapshot.rowFrames) && !anyOverlap(bubbles);
}

// The last message lies whole in the message area (a point of rounding allowed).
bool endShown(const ConversationSnapshot& snapshot)
{
    if (!snapshot.visibleFrame || snapshot.messages.isEmpty() || !snapshot.messages.last().frame)
        return false;
    return snapshot.messages.last().frame->bottom() <= snapshot.visibleFrame->bottom() + 1;
}

// A list that showed its end follows a row added there, as chat lists do, but a toolkit may lay the row out a turn
// before it scrolls to it (Qt's scroll area scrolls once its range has grown): a read with the rows where they were
// and a new last message cut off below the area is one of the list before its scroll.
bool scrollToEndPending(const std::optional<ConversationSnapshot>& before, const ConversationSnapshot& now)
{
    if (!before || !endShown(*before) || now.messages.size() <= before->messages.size() || endShown(now) ||
        !now.visibleFrame || !now.messages.last().frame)
        return false;
    const ConversationMessage& lastBefore = before->messages.last();
    const ConversationMessage& sameInNow = now.messages[before->messages.size() - 1];
    return sameInNow == lastBefore && sameInNow.frame == lastBefore.frame;
}

// Two reads show the same: equal messages, each where it was, in the same visible area.
bool sameRead(const ConversationSnapshot& a, const ConversationSnapshot& b)
{
    return a.visibleFrame == b.visibleFrame && sameRows(a, b);
}

// The read's message area lies in the window and each message it found meets that area.
bool readLiesInWindow(const ConversationSnapshot& snapshot, const std::optional<QRectF>& window)
{
    if (!snapshot.visibleFrame || !window)
        return false;
    const QRectF area = *snapshot.visibleFrame;
    if (area.isEmpty() ||
        !window->adjusted(-kWindowFrameTolerance, -kWindowFrameTolerance, kWindowFrameTolerance, kWindowFrameTolerance)
             .contains(area))
        return false;
    for (const ConversationMessage& message : snapshot.messages) {
        if (message.frame && !message.frame->intersects(area))
            return false;
    }
    return true;
}

} // namespace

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
    const quint64 readNumber = ++s.readsStarted;
    const int generation = s.windowReadGeneration;
    const quint64 serial = s.sourceSerial;
    NativeConversationSource* reader = s.source.get();
    QPointer<NativeShieldController> self(this);
    const std::optional<AXElement> header = s.headerElement;
    reader->queue().async([reader, self, generation, serial, readNumber, header, keep = s.source]() mutable {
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
            [self, generation, serial, readNumber, keep = std::move(keep), result = std::move(result)]() mutable {
                keep.reset();
                if (self)
                    self->d->readFinished(serial, generation, readNumber, result);
            },
            Qt::QueuedConnection);
    });
}

void NativeShieldController::accessibilityEvent(const AXElement& source, const QString& notification)
{
    d->coverListChange(source, notification);
    accessibilityEvent();
}

void NativeShieldController::State::coverListChange(const AXElement& source, const QString& notification)
{
    // A row added to or taken from the message list moves the rows at once, while the read that finds their new
    // places takes a while on a busy client: cover the area until that read is laid out. Only the list's own
    // change counts (a child of the list, or of what in it holds the rows, as a Qt scroll area's content does), so
    // typing in the composer (its text and children change too) never flashes the cover.
    if (notification != ax::notification::created && notification != ax::notification::uiElementDestroyed)
        return;
    const bool ofList = (tableElement && source == *tableElement) || rowParents.contains(source);
    if (!ofList || !panelVisible() || !applied || applied->shieldState != NativeShieldState::protectedChat ||
        !lastSnapshot || !lastSnapshot->visibleFrame || windowDragPhase.kind != WindowDragPhase::Kind::idle)
        return;
    if (!listChangeCover) {
        logEvent(QStringLiteral("coveredOnListChange"));
        apply(NativeShieldLayout::empty(), true, NativeShieldState::protectedChat, *lastSnapshot->visibleFrame);
        listChangeCover = ListChangeCover{.since = monotonic()};
    }
    // A read started before this event may show the rows before it: the change must show in a later one.
    listChangeCover->afterRead = readsStarted;
    listChangeCover->candidate.reset();
}

void NativeShieldController::accessibilityEvent()
{
    d->clientChanged = true;
    d->wakeWindowTick();
    d->followTableScroll();
    poll();
    if (!d->afterEventRead) {
        d->afterEventRead = new QTimer(this);
        d->afterEventRead->setSingleShot(true);
        d->afterEventRead->setInterval(kAfterEventReadMs);
        d->afterEventRead->setTimerType(Qt::PreciseTimer);
        connect(d->afterEventRead, &QTimer::timeout, this, [this] {
            if (++d->afterEventReads < kAfterEventReads)
                d->afterEventRead->start();
            poll();
        });
    }
    d->afterEventReads = 0;
    d->afterEventRead->start();
}

void NativeShieldController::State::readFinished(quint64 serial, int generation, quint64 readNumber,
                                                 const ReadOutcome& result)
{
    reading = false;
    if (source && serial == sourceSerial && generation == windowReadGeneration)
        applyRead(result, readNumber);
    if (readAgain) {
        readAgain = false;
        q.poll();
    }
}

void NativeShieldController::State::applyRead(const ReadOutcome& outcome, quint64 readNumber)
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
    // The window server told of a move the client's accessibility tree does not show yet (its answers lag the
    // move by up to a read or two): such a read would put the panel back where the window was. Read again soon.
    if (!endsDrag && watchedMoveAt && monotonic() - *watchedMoveAt < kLaggingReadSeconds && newWindowFrame &&
        windowFrame && newWindowFrame->size() == windowFrame->size() &&
        newWindowFrame->topLeft() != windowFrame->topLeft()) {
        nextPoll = monotonic(); // the read tick's next turn
        return;
    }
    // The window's element may have its new place before what lies in it (a page's elements follow once the page
    // is told of the move, some frames later): a read whose message area still lies where it lay before the move
    // would lay the cards out where the bubbles were, and the smoothing would take the panel back there.
    if (!endsDrag && watchedMoveAt && monotonic() - *watchedMoveAt < kLaggingReadSeconds &&
        !watchedMoveShift.isNull() && snapshot.visibleFrame && lastSnapshot && lastSnapshot->visibleFrame &&
        frameDistance(*snapshot.visibleFrame, lastSnapshot->visibleFrame->translated(-watchedMoveShift)) < 1) {
        nextPoll = monotonic();
        return;
    }
    if (returnedArea)
        keepReturnedArea(snapshot);
    // Right after a window comes back its tree may answer places it makes up (Chromium's, for a moment): while
    // the window server has the window where it was, a read putting the chat elsewhere is not laid out.
    if (returnCoverShown && snapshot.visibleFrame && returnCoverShown->windowServerFrame && layers.windowState &&
        monotonic() - returnCoverSince < kReturnDoubtSeconds) {
        const std::optional<QRectF> server = layers.windowState(returnCoverShown->window).frame;
        if (server && server->topLeft() == returnCoverShown->windowServerFrame->topLeft() &&
            frameDistance(*snapshot.visibleFrame, returnCoverShown->area) >= 8) {
            nextPoll = monotonic();
            return;
        }
    }
    // A chat coming back opens its cover only on a read that lies in its window and that the next read agrees
    // with: one read of a tree being rebuilt may place the elements anywhere, and a hole laid from it would show
    // the text it should cover.
    if (returnCoverShown && monotonic() - returnCoverSince < kReturnDoubtSeconds) {
        const bool plausible =
            readLiesInWindow(snapshot, newWindowFrame       ? newWindowFrame
                                       : layers.windowState ? layers.windowState(returnCoverShown->window).frame
                                                            : std::nullopt);
        if (!plausible || !returnCandidate || !sameRead(snapshot, *returnCandidate)) {
            returnCandidate = plausible ? std::optional<ConversationSnapshot>(snapshot) : std::nullopt;
            nextPoll = monotonic();
            return;
        }
        // The read agreed with counts for settling too, so the cards come with this read.
        settler.settle(*returnCandidate);
    }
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
    rowParents = result.rowParents;
    headerElement = result.header;
    tableFrame = result.tableFrame;
    watchedMoveShift = {};
    failedReads = 0;
    coverOnReturn.reset();
    returnCoverShown.reset();
    returnCandidate.reset();
    // A read started before the list changed shows the rows where they were: the cover waits for the next one.
    if (listChangeCover && readNumber <= listChangeCover->afterRead)
        return;
    // Nor is a later read believed while a row in it has no place of its own (the tree has the new row but not
    // yet the places: Chromium's answers it at the last row's place, the others where they were) or while the list
    // that showed its end has not yet scrolled to the new last row, nor until the next read agrees with it (one
    // read may catch the places on their way). Each such read is followed by the next at the read tick's next turn.
    if (listChangeCover) {
        ListChangeCover& cover = *listChangeCover;
        const double coveredFor = monotonic() - cover.since;
        const bool laidOut = rowsLaidOut(snapshot) && !scrollToEndPending(lastSnapshot, snapshot);
        const bool agreed = laidOut && cover.candidate && sameRows(snapshot, *cover.candidate);
        if (!agreed && coveredFor < kListChangeDoubtSeconds) {
            cover.candidate = laidOut ? std::optional<ConversationSnapshot>(snapshot) : std::nullopt;
            nextPoll = monotonic();
            return;
        }
        logEvent(QStringLiteral("listChangeLaidOut"), LogLevel::info,
                 {{QStringLiteral("afterMs"), QString::number(qint64(coveredFor * 1000))},
                  {QStringLiteral("agreed"), logFlag(agreed)}});
    }
    const bool listCoverLifts = listChangeCover.has_value();
    listChangeCover.reset();
    // A still chat (its read handed out again, or walked and found the same): settling, judging and laying it
    // out would give what is shown.
    if (!endsDrag && !listCoverLifts && renderIsCurrent(snapshot)) {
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

void NativeShieldController::State::keepReturnedArea(ConversationSnapshot& snapshot)
{
    const std::optional<QRectF> server =
        layers.windowState ? layers.windowState(returnedArea->window).frame : std::nullopt;
    const QRectF kept = returnedArea->area;
    const std::optional<QRectF> read = snapshot.visibleFrame;
    // Where the window is as it was, the same area cut short at the bottom is the tree's stale clip: the area
    // kept is laid out instead, so what lies below the clip stays under the cover.
    if (server && server == returnedArea->windowServerFrame && read && qAbs(read->left() - kept.left()) < 1 &&
        qAbs(read->top() - kept.top()) < 1 && qAbs(read->width() - kept.width()) < 1 &&
        read->height() < kept.height()) {
        snapshot.visibleFrame = kept;
        return;
    }
    // Moved or resized, or the tree answers the whole area again: its reads are believed from now on.
    if (!server || server != returnedArea->windowServerFrame || (read && frameDistance(*read, kept) < 1))
        returnedArea.reset();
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
    // Only a header that answers another title shows that the user went elsewhere. One that answers nothing (a
    // tree too busy to answer, an element on its way to being rebuilt) leaves the chat in doubt: a protected
    // chat's window still there is then covered whole, since what the holes show may no longer be what was read.
    const bool inDoubt = lastTitle && !header;
    const bool sameChat = lastTitle ? !conversationTitleChanged(*lastTitle, header) : !header;
    if (sameChat && lastTitle && lastSnapshot && isProtected(*lastTitle)) {
        const ShieldSettings& settings = session->store().settings();
        const bool paused = settings.pausedUntil && *settings.pausedUntil > now();
        if (!paused && lastSnapshot->visibleFrame) {
            if (failedReads < kUnreadableFromRead) {
                if (inDoubt && panelVisible() && panel->opaqueCover())
                    coverWholeArea();
                return;
            }
            if (!model->unreadable())
                logEvent(QStringLiteral("unreadable"), LogLevel::warn);
            model->setUnreadable(true);
            model->setStatus(NativePetStatus::unreadable);
            apply(NativeShieldLayout::empty(), true, NativeShieldState::protectedChat, *lastSnapshot->visibleFrame);
            return;
        }
    }
    // The cover put over a chat coming back stays through the reads that find nothing yet: a window just mapped
    // again answers nothing while its tree is built anew (Chromium's for up to 300 ms), until the chat reads
    // back or the doubt runs out; it is read again at the next turn meanwhile.
    const bool returning = returnCoverShown && monotonic() - returnCoverSince < kReturnDoubtSeconds;
    const bool coveredChat = returnCoverShown.has_value() || (lastSnapshot && isProtected(lastSnapshot->title));
    if ((returning || (failedReads <= 2 && coveredChat)) && panelVisible() && panel->opaqueCover()) {
        coverWholeArea();
        if (returning)
            nextPoll = monotonic();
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
    listChangeCover.reset();
    settler.reset();
    lastSnapshot.reset();
    lastTitle.reset();
    lastSeenThornKey.reset();
    headerElement.reset();
    tableElement.reset();
    rowParents.clear();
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

} // namespace wexora
