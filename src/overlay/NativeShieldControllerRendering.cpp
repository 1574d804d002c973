#include "overlay/NativeShieldControllerState.h"

namespace wexora {

namespace {

constexpr int kNudgeClearMs = 8000;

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

} // namespace

// MARK: rendering

void NativeShieldController::render()
{
    State& s = *d;
    if (!s.lastSnapshot || !s.lastSnapshot->visibleFrame || !s.session) {
        s.hideOverlays();
        return;
    }
    // The message list moved under the last read: its cards wait for the read that shows where the rows went.
    if (s.listChangeCover)
        return;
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

} // namespace wexora
