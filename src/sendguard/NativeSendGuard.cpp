#include "sendguard/NativeSendGuard.h"

#include "chatapps/AXHelpers.h"
#include "chatapps/ComposerWriter.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "design/Skin.h"
#include "engine/FaithfulnessChecker.h"
#include "engine/OutgoingReview.h"
#include "engine/RantConversion.h"
#include "engine/RewriteService.h"
#include "engine/ShieldEngine.h"
#include "engine/ThornDetector.h"
#include "overlay/NativeAppearance.h"
#include "platform/AXNames.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/InputMethodWatcher.h"
#include "platform/KeyPoster.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "platform/WorkspaceSnapshot.h"
#include "platform/gui/ScreenCoordinates.h"
#include "sendguard/CoolCheckWording.h"
#include "sendguard/FeishuSendCheck.h"
#include "sendguard/NativeCoolCheckPanel.h"
#include "session/ShieldSession.h"
#include "stores/ShieldStore.h"
#include "stores/StatsStore.h"

#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

namespace wexora {

namespace {

constexpr std::array<NativeIMApp, 2> kApps = {NativeIMApp::wecom, NativeIMApp::dingtalk};

QString trueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Characters as the user counts them in the log's lengths: UTF-16 units would count an emoji twice.
QString lengthOf(const QString& text)
{
    return QString::number(text.toUcs4().size());
}

QStringList fragmentsOf(const ThornAnalysis& analysis)
{
    QStringList fragments;
    for (const Thorn& thorn : analysis.thorns)
        fragments.append(thorn.fragment);
    return fragments;
}

} // namespace

NativeSendGuardSession NativeSendGuardSession::of(ShieldSession& session)
{
    const QPointer<ShieldSession> weak(&session);
    return {
        .coolCheck = [weak] { return weak && weak->store().settings().coolCheck; },
        .isProtected = [weak](const QString& title,
                              ChatSource source) { return weak && weak->store().protectedChat(title, source); },
        .modelInUse =
            [weak] {
                if (!weak)
                    return false;
                const auto& service = weak->engine().service();
                return service && service->judgesAllMessages() && !weak->engine().lastServiceError();
            },
        .maskNames = [weak] { return weak && weak->store().settings().maskNames; },
        .recordRantSent =
            [weak] {
                if (weak)
                    weak->store().stats().recordRantSent();
            },
        .service = [weak]() -> std::shared_ptr<RewriteService> { return weak ? weak->engine().service() : nullptr; },
    };
}

NativeSendGuard::NativeSendGuard(NativeSendGuardSession session, NativeSendGuardLayers layers, QObject* parent)
    : QObject(parent),
      m_session(std::move(session)),
      m_layers(std::move(layers)),
      m_snapshot(std::make_shared<WorkspaceSnapshot>())
{
    QPointer<NativeSendGuard> self(this);
    m_model.onUseSuggestion = [self] {
        if (self)
            self->useSuggestion();
    };
    m_model.onSendOriginal = [self] {
        if (self)
            self->sendOriginal();
    };
    m_model.onEditMore = [self] {
        if (self)
            self->editMore();
    };
    m_model.onRestore = [self] {
        if (self && self->m_panelApp)
            self->restoreOriginal(*self->m_panelApp);
    };
    m_model.onRant = [self] {
        if (self)
            self->rant();
    };
    m_feishu = std::make_unique<FeishuSendCheck>(
        FeishuSendCheckSession{
            .modelInUse = m_session.modelInUse, .maskNames = m_session.maskNames, .service = m_session.service},
        FeishuSendCheck::Layers{.context = {m_layers.accessibility, m_layers.workspace, m_layers.keys,
                                            m_layers.pasteboard, m_layers.windows},
                                .appearance = m_layers.appearance,
                                .clock = m_layers.clock,
                                .log = m_layers.log,
                                .makePanel = m_layers.makePanel,
                                .tapWorkspace = m_snapshot,
                                .suggestionLimitSeconds = m_layers.suggestionLimitSeconds});
}

NativeSendGuard::~NativeSendGuard()
{
    // The tap's thread calls into this object: it ends before anything here goes.
    if (m_layers.tap && hasTap())
        m_layers.tap->stop();
    if (m_prepare.joinable())
        m_prepare.join();
    if (m_suggestionToken)
        m_suggestionToken->cancel();
    m_restoreToken.cancel();
    if (m_activationObserver && m_layers.workspace)
        m_layers.workspace->removeObserver(m_activationObserver);
}

// ---- control ----

void NativeSendGuard::setAllowsFeishu(bool allows)
{
    m_allowsFeishu = allows;
}

bool NativeSendGuard::hasTap() const
{
    std::lock_guard lock(m_lock);
    return m_tapRunning;
}

void NativeSendGuard::start()
{
    if (hasTap() || !m_layers.tap || !m_layers.accessibility || !m_layers.accessibility->isProcessTrusted())
        return;
    // Compositions are only known from their start on: the watch begins before any key is held.
    if (m_layers.inputMethods)
        m_layers.inputMethods->start();
    refresh();
    if (m_layers.workspace) {
        if (m_activationObserver)
            m_layers.workspace->removeObserver(m_activationObserver);
        QPointer<NativeSendGuard> self(this);
        m_activationObserver = m_layers.workspace->addObserver({.didActivate = [self](const RunningApplication&) {
            if (self)
                self->refresh();
        }});
    }
    // The tap's own thread runs the callback; start returns once the tap runs or failed.
    const bool running = m_layers.tap->start([this](const EventTap::KeyEvent& event) { return handleTapEvent(event); });
    {
        std::lock_guard lock(m_lock);
        m_tapRunning = running;
    }
    if (m_layers.log) {
        m_layers.log->log(QStringLiteral("native"),
                          running ? QStringLiteral("sendGuardStarted") : QStringLiteral("sendGuardTapFailed"),
                          {.level = running ? LogLevel::info : LogLevel::warn});
    }
    refresh();
}

void NativeSendGuard::stop()
{
    bool running = false;
    {
        std::lock_guard lock(m_lock);
        running = m_tapRunning;
        m_tapRunning = false;
    }
    if (running && m_layers.tap)
        m_layers.tap->stop();
    if (m_activationObserver && m_layers.workspace) {
        m_layers.workspace->removeObserver(m_activationObserver);
        m_activationObserver = 0;
    }
    m_feishu->endAnyReview();
    hidePanel();
}

void NativeSendGuard::refresh()
{
    Watched watched;
    watched.enabled = m_session.coolCheck && m_session.coolCheck();
    std::optional<RunningApplication> front;
    if (m_layers.workspace) {
        m_snapshot->take(*m_layers.workspace);
        front = m_layers.workspace->frontmostApplication();
    }
    if (front && !front->bundleIdentifier.isEmpty()) {
        for (NativeIMApp app : kApps) {
            if (bundleIdentifier(app) == front->bundleIdentifier) {
                watched.frontmost = std::pair{front->pid, app};
                break;
            }
        }
    }
    if (watched.enabled && m_allowsFeishu && front && FeishuDesktopQuickReply::isFeishuApp(*front))
        watched.feishuPid = front->pid;
    if (m_session.isProtected) {
        for (NativeIMApp app : kApps) {
            const auto title = hooks.currentTitle ? hooks.currentTitle(app) : std::nullopt;
            if (!title || !m_session.isProtected(*title, chatSource(app)))
                continue;
            if (const auto area = hooks.messageArea ? hooks.messageArea(app) : std::nullopt)
                watched.guardedAreas.insert(app, *area);
        }
    }
    QSet<NativeIMApp> modelApps;
    if (m_session.modelInUse && m_session.modelInUse()) {
        for (auto it = watched.guardedAreas.cbegin(); it != watched.guardedAreas.cend(); ++it)
            modelApps.insert(it.key());
    }
    // The tap holds keys only for the client that can need a decision: the Feishu client while its review is
    // allowed, else the guarded client in front.
    std::optional<qint64> watch = watched.feishuPid;
    if (!watch && watched.enabled && watched.frontmost && watched.guardedAreas.contains(watched.frontmost->second))
        watch = watched.frontmost->first;
    if (!watched.feishuPid)
        m_feishu->endAnyReview();
    if (watched.enabled && (watched.feishuPid || watch))
        prepareAhead(watched.feishuPid ? std::nullopt : watch);
    bool running = false;
    {
        std::lock_guard lock(m_lock);
        m_watched = watched;
        m_modelApps = modelApps;
        running = m_tapRunning;
    }
    if (running && m_layers.tap)
        m_layers.tap->watch(watch);
}

void NativeSendGuard::prepareAhead(std::optional<qint64> pid)
{
    // A cold first check compiles the thorn lexicon and reads the client's whole tree to find the focused
    // composer; a first Return paying for both can run past its budget and pass unchecked. Done off the main thread
    // as soon as a guarded client shows, what the check needs is ready (the accessibility layer keeps the tree
    // while the client's change events come in).
    const bool engine = !m_enginePrepared;
    const qint64 now = nowNs();
    if (pid && (*pid == m_preparedPid.load() ||
                (m_prepareTried && m_prepareTried->first == *pid &&
                 now - m_prepareTried->second < std::chrono::nanoseconds(kPrepareRetry).count())))
        pid.reset();
    if (!engine && !pid)
        return;
    if (m_preparing.exchange(true))
        return; // one at a time; the next refresh asks again
    if (m_prepare.joinable())
        m_prepare.join(); // finished: m_preparing was clear
    m_enginePrepared = true;
    if (pid)
        m_prepareTried = std::pair{*pid, now};
    const std::shared_ptr<Accessibility> accessibility = pid ? m_layers.accessibility : nullptr;
    m_prepare = std::thread([this, engine, pid, accessibility] {
        if (engine) {
            // A draft that takes the thorny path, so the wording's rules are compiled too.
            const QString sample = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");
            if (!ThornDetector::analyze(sample).isEmpty())
                (void)OutgoingReview::coolCheckSuggestion(sample, RantTone::firm);
        }
        if (accessibility && pid) {
            const AXElement application = accessibility->applicationElement(*pid);
            application.setMessagingTimeout(kComposerTimeout);
            // Not read yet (the tree shows a moment after the window, or the focus is elsewhere): a later
            // refresh tries again.
            if (const auto composer = axFocusedTextArea(application);
                composer && axFrame(*composer) && axStringAttribute(*composer, ax::attr::value))
                m_preparedPid = *pid;
        }
        m_preparing = false;
    });
}

void NativeSendGuard::setWindowDragHidden(bool hidden, NativeIMApp app)
{
    if (hidden) {
        m_windowDragHidden.insert(app);
        if (m_panelApp == app && m_panel)
            m_panel->orderOut();
        return;
    }
    m_windowDragHidden.remove(app);
    if (m_panelApp == app)
        revalidatePanel();
}

void NativeSendGuard::setRantText(NativeIMApp app, const QString& text)
{
    std::lock_guard lock(m_lock);
    m_allowances.rantText = std::pair{app, text};
}

void NativeSendGuard::hidePanel()
{
    if (m_suggestionToken) {
        m_suggestionToken->cancel();
        m_suggestionToken.reset();
    }
    m_watchTimer.reset();
    m_model.setThinking(false);
    m_model.setState(NativeCoolCheckModel::State::hidden());
    m_panelApp.reset();
    if (m_panel)
        m_panel->orderOut();
}

// ---- the tap ----

bool NativeSendGuard::handleTapEvent(const EventTap::KeyEvent& event)
{
    const bool click = event.leftButton.has_value();
    if (!click && event.key != Qt::Key_Return && event.key != Qt::Key_Enter && event.key != Qt::Key_Escape)
        return false;
    Watched watched;
    {
        std::lock_guard lock(m_lock);
        watched = m_watched;
    }
    // Return during a composition commits the pinyin and Escape cancels it; neither sends anything, so the input
    // method gets them untouched, whatever the composer holds.
    const bool guarded =
        watched.frontmost && watched.enabled && watched.guardedAreas.contains(watched.frontmost->second);
    // A modified Return is never a send in WeCom or DingTalk: it need not wait for news of a composition.
    const bool mayWait =
        watched.feishuPid ||
        !(event.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!click && (watched.feishuPid || guarded) && keyBelongsToInputMethod(event, mayWait)) {
        if (m_layers.log) {
            m_layers.log->log(
                QStringLiteral("native"), QStringLiteral("sendComposing"),
                {.platform = watched.feishuPid ? std::optional(ChatSource::feishu)
                                               : std::optional(chatSource(watched.frontmost->second)),
                 .fields = {{QStringLiteral("key"),
                             event.key == Qt::Key_Escape ? QStringLiteral("escape") : QStringLiteral("return")}}});
        }
        return false;
    }
    if (watched.feishuPid)
        return m_feishu->handle(event, *watched.feishuPid);
    if (!guarded)
        return false;
    const auto [pid, app] = *watched.frontmost;
    const QRectF area = watched.guardedAreas.value(app);
    if (click) {
        if (!isSendButton(pid, *event.leftButton))
            return false;
        return checkSend(app, pid, QStringLiteral("button"), area, event.answer);
    }
    if (event.key == Qt::Key_Escape) {
        bool held = false;
        {
            std::lock_guard lock(m_lock);
            held = m_allowances.pending.contains(app);
        }
        if (!held)
            return false;
        restoreOriginal(app);
        return true;
    }
    if (event.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return checkSend(app, pid, QStringLiteral("return"), area, event.answer);
}

bool NativeSendGuard::keyBelongsToInputMethod(const EventTap::KeyEvent& event, bool mayWait) const
{
    if (!m_layers.inputMethods)
        return false;
    if (m_layers.inputMethods->isComposing())
        return true;
    if (!mayWait || event.key == Qt::Key_Escape || !event.typedAt)
        return false;
    // Typed at once after a key: the composition that key began may still be on its way.
    const auto now = std::chrono::steady_clock::now();
    return now - *event.typedAt < kCompositionGrace &&
           m_layers.inputMethods->waitForComposition(now + kCompositionGrace);
}

bool NativeSendGuard::isSendButton(qint64 pid, QPointF point) const
{
    if (!m_layers.windows || !m_layers.accessibility || topWindowOwnerPID(*m_layers.windows, point) != pid)
        return false;
    const AXElement application = m_layers.accessibility->applicationElement(pid);
    application.setMessagingTimeout(kHitTestTimeout);
    const auto element = axElementAtPosition(application, point);
    if (!element || axProcessId(*element) != pid || axStringAttribute(*element, ax::attr::role) != ax::role::button)
        return false;
    const QString label = axStringAttribute(*element, ax::attr::title).value_or(QString()) +
                          axStringAttribute(*element, ax::attr::description).value_or(QString());
    return label.contains(QStringLiteral("发送")) || label.contains(QStringLiteral("send"), Qt::CaseInsensitive);
}

bool NativeSendGuard::checkSend(NativeIMApp app, qint64 pid, const QString& trigger, const QRectF& area,
                                const std::function<bool(bool swallow)>& answer)
{
    const qint64 started = nowNs();
    const auto late = [&] {
        const qint64 elapsedNs = nowNs() - started;
        if (elapsedNs <= std::chrono::nanoseconds(kCheckBudget).count())
            return false;
        log(QStringLiteral("sendCheckLate"), app, {{QStringLiteral("trigger"), trigger}}, LogLevel::warn,
            double(elapsedNs) / 1e6);
        return true;
    };
    if (!m_layers.accessibility)
        return false;
    const AXElement application = m_layers.accessibility->applicationElement(pid);
    application.setMessagingTimeout(kComposerTimeout);
    const auto composer = axFocusedTextArea(application);
    if (!composer) {
        log(QStringLiteral("sendCheck"), app,
            {{QStringLiteral("trigger"), trigger},
             {QStringLiteral("composer"), QStringLiteral("none")},
             {QStringLiteral("action"), QStringLiteral("pass")}});
        return false;
    }
    if (!composerInArea(axFrame(*composer), area)) {
        log(QStringLiteral("sendCheck"), app,
            {{QStringLiteral("trigger"), trigger},
             {QStringLiteral("composer"), QStringLiteral("other")},
             {QStringLiteral("action"), QStringLiteral("pass")}});
        return false;
    }
    const QString text = axStringAttribute(*composer, ax::attr::value).value_or(QString());
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    {
        std::unique_lock lock(m_lock);
        const auto it = m_allowances.pending.constFind(app);
        if (it != m_allowances.pending.cend() && it->thinking) {
            lock.unlock();
            if (answer && !answer(true)) {
                dropLateDecision(app, trigger, started);
                return false;
            }
            log(QStringLiteral("sendWaitingModel"), app, {{QStringLiteral("trigger"), trigger}});
            return true;
        }
    }
    if (late())
        return false;
    NativeSendAllowed allowed = NativeSendAllowed::none;
    {
        std::lock_guard lock(m_lock);
        allowed = m_allowances.allowance(app, text);
    }
    if (allowed != NativeSendAllowed::none) {
        log(QStringLiteral("send"), app,
            {{QStringLiteral("what"), allowedName(allowed)}, {QStringLiteral("trigger"), trigger}});
        onMain([this, allowed] { finishAllowedSend(allowed); });
        return false;
    }
    const ThornAnalysis analysis = ThornDetector::analyze(text);
    log(QStringLiteral("sendCheck"), app,
        {{QStringLiteral("trigger"), trigger},
         {QStringLiteral("len"), lengthOf(text)},
         {QStringLiteral("thorny"), trueFalse(!analysis.isEmpty())}});
    if (late())
        return false;
    if (analysis.isEmpty()) {
        {
            std::lock_guard lock(m_lock);
            m_allowances.pending.remove(app);
        }
        onMain([this] { hidePanel(); });
        return false;
    }
    const QString suggestion = OutgoingReview::coolCheckSuggestion(trimmed, RantTone::firm);
    bool thinking = false;
    bool written = false;
    bool paste = false; // the composer takes no direct write: the wording is pasted from the main thread
    const bool usable =
        !suggestion.trimmed().isEmpty() && suggestion != trimmed && ThornDetector::analyze(suggestion).isEmpty();
    bool model = false;
    if (usable) {
        std::lock_guard lock(m_lock);
        model = m_modelApps.contains(app);
    }
    if (usable && !model && late())
        return false;
    // The key is claimed before the composer, the held send or the card change: a key that went on at the
    // tap's time-out has sent the draft, and a card for it would hold a message already gone.
    if (answer && !answer(true)) {
        dropLateDecision(app, trigger, started);
        return false;
    }
    if (usable) {
        if (model) {
            thinking = true;
        } else {
            switch (writeComposerDirectly(suggestion, *composer)) {
            case DirectComposerWrite::written:
                written = true;
                break;
            case DirectComposerWrite::refused:
                break;
            case DirectComposerWrite::notOffered:
                // Keys cannot reach the client while this one is held, and the pasteboard is the main
                // thread's: the paste follows the card there, and sends wait for it as for a model's wording.
                thinking = paste = m_layers.keys && m_layers.pasteboard;
                break;
            }
        }
    }
    const std::optional<QRectF> frame = axFrame(*composer);
    const QStringList fragments = fragmentsOf(analysis);
    const bool held = thinking || written;
    // Every thorny send stays held, with or without a wording: Esc can always bring the original back.
    {
        std::lock_guard lock(m_lock);
        m_allowances.pending.insert(app,
                                    NativeSendPending{.original = text,
                                                      .suggestion = held ? std::optional(suggestion) : std::nullopt,
                                                      .thinking = thinking});
    }
    if (held) {
        log(QStringLiteral("sendIntercepted"), app,
            {{QStringLiteral("trigger"), trigger},
             {QStringLiteral("len"), lengthOf(text)},
             {QStringLiteral("model"), trueFalse(thinking && !paste)}},
            LogLevel::info, double(nowNs() - started) / 1e6);
    } else {
        log(QStringLiteral("sendBlocked"), app, {{QStringLiteral("trigger"), trigger}});
    }
    const AXElement composerElement = *composer;
    const QList<ToneTag> tags = analysis.tags;
    onMain([=, this] {
        showPanel(thinking, held, text, tags, frame, app, suggestion, composerElement, fragments, !paste);
    });
    return true;
}

void NativeSendGuard::restoreOriginal(NativeIMApp app, bool showRestored)
{
    std::optional<NativeSendPending> pending;
    {
        std::lock_guard lock(m_lock);
        if (const auto it = m_allowances.pending.constFind(app); it != m_allowances.pending.cend())
            pending = *it;
    }
    if (!pending)
        return;
    // A paste under way is waited out: the composer is changing under it. The wording's paste puts the original
    // back once it is in; the user's Escape is not lost to a paste a busy machine made slow.
    if (pending->writing) {
        std::lock_guard lock(m_lock);
        if (const auto it = m_allowances.pending.find(app); it != m_allowances.pending.end() && it->writing)
            it->restoreAfterWrite = true;
        return;
    }
    const Workspace* workspace = workspaceHere();
    const bool running = workspace && runningApplication(app, *workspace);
    if (!running) {
        {
            std::lock_guard lock(m_lock);
            m_allowances.pending.remove(app);
        }
        onMain([this] { hidePanel(); });
        return;
    }
    // A client that does not answer keeps its held send: the original can still be put back later.
    const auto composer = composerOf(app);
    if (!composer) {
        log(QStringLiteral("restore"), app, {{QStringLiteral("ok"), trueFalse(false)}});
        return;
    }
    // Nothing was written over it (no wording, or the model's still awaited): the original goes as it is.
    if (composerReads(*composer, pending->original)) {
        finishRestore(app, pending->original, true, axFrame(*composer), showRestored);
        return;
    }
    switch (writeComposerDirectly(pending->original, *composer)) {
    case DirectComposerWrite::written:
        finishRestore(app, pending->original, true, axFrame(*composer), showRestored);
        return;
    case DirectComposerWrite::refused:
        finishRestore(app, pending->original, false, std::nullopt, showRestored);
        return;
    case DirectComposerWrite::notOffered:
        break;
    }
    {
        std::lock_guard lock(m_lock);
        const auto it = m_allowances.pending.find(app);
        if (it == m_allowances.pending.end() || it->original != pending->original || it->writing)
            return;
        // Sends wait while the original goes back.
        it->thinking = true;
        it->writing = true;
    }
    const QString original = pending->original;
    const AXElement element = *composer;
    onMain([this, app, original, element, showRestored] {
        runRestore(QPointer<NativeSendGuard>(this), m_restoreToken, app, original, element, showRestored);
    });
}

QCoro::Task<void> NativeSendGuard::runRestore(QPointer<NativeSendGuard> self, CancellationToken token, NativeIMApp app,
                                              QString original, AXElement composer, bool showRestored)
{
    ++self->m_composerWrites;
    auto writing =
        writeComposerText({self->m_layers.keys.get(), self->m_layers.pasteboard.get()}, original, composer, token);
    const bool ok = co_await writing;
    if (!self || token.isCancelled())
        co_return;
    --self->m_composerWrites;
    {
        std::lock_guard lock(self->m_lock);
        if (auto it = self->m_allowances.pending.find(app); it != self->m_allowances.pending.end() && it->writing) {
            // A failed paste keeps the send held, as a failed direct write does.
            it->writing = false;
            it->thinking = false;
        }
    }
    self->finishRestore(app, original, ok, ok ? axFrame(composer) : std::nullopt, showRestored);
}

void NativeSendGuard::finishRestore(NativeIMApp app, const QString& original, bool ok, std::optional<QRectF> frame,
                                    bool showRestored)
{
    {
        std::lock_guard lock(m_lock);
        if (ok) {
            m_allowances.pending.remove(app);
            if (showRestored)
                m_allowances.allowedOriginal = std::pair{app, original};
        }
        // A failed write keeps the send held: the original is still ours to put back.
    }
    log(QStringLiteral("restore"), app, {{QStringLiteral("ok"), trueFalse(ok)}});
    if (!ok || !showRestored)
        return;
    onMain([this, frame, app] {
        m_model.setState(NativeCoolCheckModel::State::restored());
        m_model.setThinking(false);
        placePanel(frame, app);
    });
}

void NativeSendGuard::dropLateDecision(NativeIMApp app, const QString& trigger, qint64 startedNs)
{
    bool dropped = false;
    {
        std::lock_guard lock(m_lock);
        dropped = m_allowances.pending.remove(app) > 0;
    }
    log(QStringLiteral("sendDecisionLate"), app,
        {{QStringLiteral("trigger"), trigger}, {QStringLiteral("droppedHeld"), trueFalse(dropped)}}, LogLevel::warn,
        double(nowNs() - startedNs) / 1e6);
    // An earlier held send of this client is over too: its draft was replaced by the one that went.
    onMain([this, app] {
        if (m_panelApp == app)
            hidePanel();
    });
}

// ---- the card's buttons ----

bool NativeSendGuard::postReturn(NativeIMApp app, const QString& what)
{
    const auto running = m_layers.workspace ? runningApplication(app, *m_layers.workspace) : std::nullopt;
    QString reason;
    if (!running)
        reason = QStringLiteral("notRunning");
    else if (!m_layers.keys)
        reason = QStringLiteral("noKeys");
    else if (!m_layers.keys->postKey(running->pid, QKeyCombination(Qt::Key_Return)))
        reason = QStringLiteral("postFailed");
    if (reason.isEmpty())
        return true;
    log(QStringLiteral("sendPostFailed"), app, {{QStringLiteral("what"), what}, {QStringLiteral("reason"), reason}},
        LogLevel::warn);
    return false;
}

void NativeSendGuard::useSuggestion()
{
    if (!m_panelApp) {
        hidePanel();
        return;
    }
    const NativeIMApp app = *m_panelApp;
    std::optional<NativeSendPending> pending;
    {
        std::lock_guard lock(m_lock);
        if (const auto it = m_allowances.pending.constFind(app); it != m_allowances.pending.cend())
            pending = *it;
    }
    if (!pending || !pending->suggestion) {
        hidePanel();
        return;
    }
    if (pending->thinking)
        return;
    // Posted first: when Return cannot reach the client, the held send and its card stay.
    if (!postReturn(app, QStringLiteral("suggestion")))
        return;
    {
        std::lock_guard lock(m_lock);
        m_allowances.pending.remove(app);
    }
    hidePanel();
    log(QStringLiteral("send"), app,
        {{QStringLiteral("what"), QStringLiteral("suggestion")}, {QStringLiteral("trigger"), QStringLiteral("card")}});
}

void NativeSendGuard::sendOriginal()
{
    std::optional<std::pair<NativeIMApp, QString>> allowed;
    {
        std::lock_guard lock(m_lock);
        allowed = m_allowances.allowedOriginal;
    }
    if (!allowed) {
        hidePanel();
        return;
    }
    if (!postReturn(allowed->first, QStringLiteral("originalByChoice")))
        return;
    hidePanel();
    log(QStringLiteral("send"), allowed->first,
        {{QStringLiteral("what"), QStringLiteral("originalByChoice")},
         {QStringLiteral("trigger"), QStringLiteral("card")}});
    QPointer<NativeSendGuard> self(this);
    QTimer::singleShot(kAllowedOriginalLifetimeMs, this, [self, allowed] {
        if (self)
            self->expireAllowedOriginal(allowed->first, allowed->second);
    });
}

void NativeSendGuard::expireAllowedOriginal(NativeIMApp app, const QString& text)
{
    std::lock_guard lock(m_lock);
    if (m_allowances.allowedOriginal == std::pair{app, text})
        m_allowances.allowedOriginal.reset();
}

void NativeSendGuard::editMore()
{
    if (m_panelApp) {
        std::lock_guard lock(m_lock);
        m_allowances.pending.remove(*m_panelApp);
    }
    hidePanel();
}

void NativeSendGuard::rant()
{
    if (!m_panelApp)
        return;
    const NativeIMApp app = *m_panelApp;
    std::optional<NativeSendPending> pending;
    {
        std::lock_guard lock(m_lock);
        if (const auto it = m_allowances.pending.constFind(app); it != m_allowances.pending.cend())
            pending = *it;
    }
    if (!pending)
        return;
    restoreOriginal(app, false);
    {
        std::lock_guard lock(m_lock);
        m_allowances.allowedOriginal.reset();
    }
    hidePanel();
    if (hooks.onRant)
        hooks.onRant(app, pending->original);
}

void NativeSendGuard::finishAllowedSend(NativeSendAllowed allowed)
{
    if (allowed == NativeSendAllowed::rant && m_session.recordRantSent)
        m_session.recordRantSent();
    hidePanel();
}

// ---- the card on screen ----

NativeCoolCheckPanel& NativeSendGuard::ensurePanel()
{
    if (!m_panel)
        m_panel = m_layers.makePanel ? m_layers.makePanel(m_model) : std::make_unique<NativeCoolCheckPanel>(m_model);
    return *m_panel;
}

void NativeSendGuard::showPanel(bool thinking, bool held, const QString& original, const QList<ToneTag>& tags,
                                const std::optional<QRectF>& composerFrame, NativeIMApp app, const QString& suggestion,
                                const AXElement& composer, const QStringList& fragments, bool askModel)
{
    m_model.setSkin(Skin::native(systemIsDarkMode(m_layers.appearance)));
    m_model.setThinking(thinking);
    m_model.setState(held ? NativeCoolCheckModel::State::blocked(original, tags)
                          : NativeCoolCheckModel::State::noSuggestion(original, tags));
    placePanel(composerFrame, app);
    if (thinking)
        requestSuggestion(app, original, suggestion, composer, fragments, askModel);
}

void NativeSendGuard::placePanel(const std::optional<QRectF>& composerFrame, NativeIMApp app)
{
    m_panelApp = app;
    if (m_windowDragHidden.contains(app)) {
        if (m_panel)
            m_panel->orderOut();
        startWatch();
        return;
    }
    if (!composerFrame)
        return;
    const auto height = coolCheckCardHeight(m_model.state());
    if (!height)
        return;
    const QRectF screen = screenRectFromAX(coolCheckCardFrame(*composerFrame, *height));
    NativeCoolCheckPanel& panel = ensurePanel();
    panel.setFrame(qtRectFromScreen(screen));
    panel.orderFront();
    startWatch();
}

void NativeSendGuard::startWatch()
{
    if (m_watchTimer)
        return;
    m_watchTimer = std::make_unique<QTimer>();
    m_watchTimer->setInterval(kWatchIntervalMs);
    connect(m_watchTimer.get(), &QTimer::timeout, this, &NativeSendGuard::revalidatePanel);
    m_watchTimer->start();
}

bool NativeSendGuard::watchRunning() const
{
    return m_watchTimer != nullptr;
}

void NativeSendGuard::revalidatePanel()
{
    using Kind = NativeCoolCheckModel::State::Kind;
    // A paste changes the composer step by step: what it holds meanwhile says nothing about the user.
    if (m_composerWrites > 0)
        return;
    NativeSendAllowances allowances = this->allowances();
    const auto& state = m_model.state();
    std::optional<NativeIMApp> app;
    QString expected;
    switch (state.kind) {
    case Kind::blocked:
    case Kind::noSuggestion:
        // The card belongs to the client it was placed for; its held send says what the composer must hold.
        if (m_panelApp && allowances.pending.contains(*m_panelApp)) {
            const NativeSendPending& pending = allowances.pending[*m_panelApp];
            app = m_panelApp;
            expected = pending.thinking || !pending.suggestion ? pending.original : *pending.suggestion;
        }
        if (state.kind == Kind::noSuggestion && frontmostNativeApp() != app)
            app.reset();
        break;
    case Kind::restored:
        if (allowances.allowedOriginal) {
            app = allowances.allowedOriginal->first;
            expected = allowances.allowedOriginal->second;
        }
        break;
    case Kind::feishuReview:
    case Kind::hidden:
    case Kind::feishuApproved:
        break;
    }
    if (!app) {
        hidePanel();
        return;
    }
    if (m_windowDragHidden.contains(*app))
        return;
    std::optional<qint64> pid;
    const auto composer = frontmostNativeApp() == app ? composerOf(*app, &pid) : std::nullopt;
    if (!composer) {
        if (m_panel)
            m_panel->orderOut();
        return;
    }
    const auto value = axStringAttribute(*composer, ax::attr::value);
    if (!value) {
        // An unreadable composer decides nothing; the next tick looks again.
        if (m_panel)
            m_panel->orderOut();
        return;
    }
    if (*value == expected) {
        placePanel(axFrame(*composer), *app);
        return;
    }
    dropHeld(*app);
    hidePanel();
}

void NativeSendGuard::dropHeld(NativeIMApp app)
{
    using Kind = NativeCoolCheckModel::State::Kind;
    std::lock_guard lock(m_lock);
    const Kind kind = m_model.state().kind;
    if (kind == Kind::blocked || kind == Kind::noSuggestion)
        m_allowances.pending.remove(app);
    else if (kind == Kind::restored)
        m_allowances.allowedOriginal.reset();
}

std::optional<NativeIMApp> NativeSendGuard::frontmostNativeApp() const
{
    if (!m_layers.workspace)
        return std::nullopt;
    const auto front = m_layers.workspace->frontmostApplication();
    if (!front)
        return std::nullopt;
    for (NativeIMApp app : kApps) {
        if (const auto running = runningApplication(app, *m_layers.workspace); running && running->pid == front->pid)
            return app;
    }
    return std::nullopt;
}

// ---- the model's wording ----

void NativeSendGuard::requestSuggestion(NativeIMApp app, const QString& original, const QString& localSuggestion,
                                        const AXElement& composer, const QStringList& fragments, bool askModel)
{
    if (m_suggestionToken) {
        m_suggestionToken->cancel();
        m_suggestionToken.reset();
    }
    // No service: the local suggestion goes in at once.
    const auto service = askModel && m_session.service ? m_session.service() : nullptr;
    std::optional<QStringList> names;
    if (service && m_session.maskNames && m_session.maskNames()) {
        if (const auto title = hooks.currentTitle ? hooks.currentTitle(app) : std::nullopt)
            names = QStringList{*title};
    }
    const qint64 startedNs = nowNs();
    CancellationToken token;
    m_suggestionToken = token;
    runSuggestion(QPointer<NativeSendGuard>(this), token, app, original, localSuggestion, composer, fragments, service,
                  names, startedNs);
}

QCoro::Task<void> NativeSendGuard::runSuggestion(QPointer<NativeSendGuard> self, CancellationToken token,
                                                 NativeIMApp app, QString original, QString localSuggestion,
                                                 AXElement composer, QStringList fragments,
                                                 std::shared_ptr<RewriteService> service,
                                                 std::optional<QStringList> names, qint64 startedNs)
{
    const bool askedModel = service != nullptr;
    std::optional<QString> modelText;
    if (askedModel) {
        const double limit = self->m_layers.suggestionLimitSeconds.value_or(kSuggestionLimitSeconds);
        auto asking = askCoolCheckWording(original, std::move(service), std::move(names), fragments, limit, token);
        modelText = co_await asking;
        if (!self || token.isCancelled())
            co_return;
    }
    if (!self->beginWording(app, original)) {
        self->m_suggestionToken.reset();
        co_return;
    }
    composer.setMessagingTimeout(kComposerTimeout);
    if (!composerReads(composer, original)) {
        // The user typed meanwhile: what the card was about is gone.
        self->m_suggestionToken.reset();
        self->dropPending(app, original);
        self->hidePanel();
        co_return;
    }
    const QString text = modelText.value_or(localSuggestion);
    ++self->m_composerWrites;
    auto writing =
        writeComposerText({self->m_layers.keys.get(), self->m_layers.pasteboard.get()}, text, composer, token);
    const bool ok = co_await writing;
    if (!self)
        co_return;
    --self->m_composerWrites;
    if (token.isCancelled()) {
        // The card went meanwhile: nothing is held for a wording that may be half in.
        self->dropPending(app, original);
        co_return;
    }
    self->m_suggestionToken.reset();
    self->wordingWritten(app, original, text, ok, askedModel, modelText.has_value(), composer, startedNs);
}

bool NativeSendGuard::beginWording(NativeIMApp app, const QString& original)
{
    std::lock_guard lock(m_lock);
    const auto it = m_allowances.pending.find(app);
    if (it == m_allowances.pending.end() || it->original != original || !it->thinking || it->writing)
        return false;
    it->writing = true;
    return true;
}

void NativeSendGuard::dropPending(NativeIMApp app, const QString& original)
{
    std::lock_guard lock(m_lock);
    if (const auto it = m_allowances.pending.constFind(app);
        it != m_allowances.pending.cend() && it->original == original)
        m_allowances.pending.remove(app);
}

void NativeSendGuard::wordingWritten(NativeIMApp app, const QString& original, const QString& text, bool ok,
                                     bool askedModel, bool usedModel, const AXElement& composer, qint64 startedNs)
{
    bool restore = false;
    {
        std::lock_guard lock(m_lock);
        const auto it = m_allowances.pending.find(app);
        if (it == m_allowances.pending.end() || it->original != original)
            return;
        restore = it->restoreAfterWrite;
        // A failed write keeps the original held without a wording, as a failed write in the check leaves it.
        *it =
            ok ? NativeSendPending{.original = original, .suggestion = text} : NativeSendPending{.original = original};
    }
    m_model.setThinking(false);
    if (!ok) {
        m_model.setState(NativeCoolCheckModel::State::noSuggestion(original, m_model.state().tags));
        placePanel(axFrame(composer), app);
    } else if (askedModel && m_layers.log) {
        m_layers.log->log(QStringLiteral("llm"), QStringLiteral("coolCheckSuggestion"),
                          {.platform = chatSource(app),
                           .durationMs = double(nowNs() - startedNs) / 1e6,
                           .fields = {{QStringLiteral("usedModel"), trueFalse(usedModel)}}});
    }
    if (restore)
        restoreOriginal(app);
}

// ---- helpers ----

NativeSendAllowances NativeSendGuard::allowances() const
{
    std::lock_guard lock(m_lock);
    return m_allowances;
}

void NativeSendGuard::onMain(std::function<void()> work)
{
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // Queued to this object: a guard destroyed meanwhile drops the work.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void NativeSendGuard::log(const QString& name, NativeIMApp app, LogFields fields, LogLevel level,
                          std::optional<double> durationMs) const
{
    if (!m_layers.log)
        return;
    m_layers.log->log(
        QStringLiteral("native"), name,
        {.level = level, .platform = chatSource(app), .durationMs = durationMs, .fields = std::move(fields)});
}

std::optional<AXElement> NativeSendGuard::composerOf(NativeIMApp app, std::optional<qint64>* pid) const
{
    const Workspace* workspace = workspaceHere();
    if (!workspace || !m_layers.accessibility)
        return std::nullopt;
    const auto running = runningApplication(app, *workspace);
    if (!running)
        return std::nullopt;
    if (pid)
        *pid = running->pid;
    const AXElement application = m_layers.accessibility->applicationElement(running->pid);
    application.setMessagingTimeout(kComposerTimeout);
    return axFocusedTextArea(application);
}

const Workspace* NativeSendGuard::workspaceHere() const
{
    if (!m_layers.workspace)
        return nullptr;
    return QThread::currentThread() == thread() ? m_layers.workspace.get() : m_snapshot.get();
}

qint64 NativeSendGuard::nowNs() const
{
    return (m_layers.clock ? *m_layers.clock : static_cast<const Clock&>(SystemClock::shared())).monotonicNanoseconds();
}

} // namespace wexora
