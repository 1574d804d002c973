#include "moment/MomentSession.h"

#include "base/EventLog.h"
#include "base/TextUnits.h"
#include "engine/FaithfulnessChecker.h"
#include "platform/Pasteboard.h"

namespace wexora {

namespace {

QString trimmed(const QString& text)
{
    return text.trimmed();
}

QString count(const QString& text)
{
    return QString::number(text::characterCount(text));
}

} // namespace

MomentSession::MomentSession(Pasteboard& pasteboard, EventLog& log, QObject* parent)
    : QObject(parent), m_pasteboard(pasteboard), m_log(log)
{}

MomentSession::~MomentSession() = default;

void MomentSession::setService(std::shared_ptr<MomentGenerating> service)
{
    m_service = std::move(service);
}

void MomentSession::publish()
{
    if (!m_dirty) {
        return;
    }
    m_dirty = false;
    const bool stepMoved = m_publishedStep != m_step;
    const bool sourceMoved = m_publishedSource != m_source;
    const bool focusMoved = m_publishedFocusToken != m_focusToken;
    m_publishedStep = m_step;
    m_publishedSource = m_source;
    m_publishedFocusToken = m_focusToken;
    if (stepMoved) {
        emit stepChanged();
    }
    if (sourceMoved) {
        emit sourceChanged();
    }
    emit changed();
    if (focusMoved) {
        emit focusTokenChanged(m_focusToken);
    }
}

void MomentSession::logEvent(const QString& name, const QMap<QString, QString>& fields)
{
    LogDetails details;
    details.level = LogLevel::info;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        details.fields.insert(it.key(), it.value());
    }
    m_log.log(QStringLiteral("agency"), name, std::move(details));
}

void MomentSession::toast(const QString& text)
{
    if (onToast) {
        onToast(text);
    }
}

// Writes of bound controls.

void MomentSession::setSource(const QString& source)
{
    assign(m_source, source);
    publish();
}

void MomentSession::setStep(Step step)
{
    assign(m_step, step);
    publish();
}

void MomentSession::setSeeState(const LoadState& state)
{
    assign(m_seeState, state);
    publish();
}

void MomentSession::setIntent(std::optional<MomentIntent> intent)
{
    assign(m_intent, intent);
    publish();
}

void MomentSession::setIntentFree(const QString& text)
{
    assign(m_intentFree, text);
    publish();
}

void MomentSession::setAnchorChecked(bool checked)
{
    assign(m_anchorChecked, checked);
    publish();
}

void MomentSession::setAnchorSupplement(const QString& text)
{
    assign(m_anchorSupplement, text);
    publish();
}

void MomentSession::setMeaningLocked(bool locked)
{
    assign(m_meaningLocked, locked);
    publish();
}

void MomentSession::setFeedbackReason(const QString& text)
{
    assign(m_feedbackReason, text);
    publish();
}

void MomentSession::setShowsFeedbackReason(bool shows)
{
    assign(m_showsFeedbackReason, shows);
    publish();
}

void MomentSession::setVariant(int variant)
{
    m_variant = std::max(0, variant);
}

// Entry operations.

void MomentSession::reset()
{
    ++m_generation;
    assign(m_quickDrafts, {});
    assign(m_seeView, std::optional<SeeView>());
    assign(m_seeState, LoadState::idle());
    assign(m_intent, std::optional<MomentIntent>());
    assign(m_intentFree, QString());
    assign(m_anchorSupplement, QString());
    assign(m_candidates, {});
    assign(m_draftState, LoadState::idle());
    assign(m_feedback, std::optional<Feedback>());
    assign(m_feedbackReason, QString());
    assign(m_showsFeedbackReason, false);
    assign(m_meaningLocked, false);
    assign(m_emptyHint, false);
    assign(m_adjustError, std::optional<QString>());
    m_variant = 0;
    m_quickFor.clear();
    m_quickSerial.clear();
    m_seeFor.clear();
    m_candidatesFor.clear();
    m_adjustSerial.clear();
    publish();
}

void MomentSession::openFromChat(const QString& text, const QString& applicationName)
{
    assign(m_entry, MomentEntry::im);
    assign(m_imSourceName, std::optional<QString>(applicationName));
    assign(m_mode, MomentMode::reply);
    assign(m_source, text);
    reset();
    submit();
}

void MomentSession::pasteFromClipboard()
{
    const std::optional<QString> text = m_pasteboard.string();
    const QString pasted = text ? trimmed(*text) : QString();
    if (pasted.isEmpty()) {
        toast(emptyClipboardText());
        return;
    }
    assign(m_entry, MomentEntry::clipboard);
    assign(m_imSourceName, std::optional<QString>());
    assign(m_source, pasted);
    reset();
    assign(m_step, Step::input);
    assign(m_focusToken, m_focusToken + 1);
    publish();
    logEvent(QStringLiteral("clipboardLoaded"), {{QStringLiteral("len"), count(pasted)}});
}

void MomentSession::begin(const QString& text, MomentMode mode, MomentEntry entry)
{
    assign(m_entry, entry);
    assign(m_imSourceName, std::optional<QString>());
    assign(m_mode, mode);
    assign(m_source, text);
    reset();
    assign(m_step, Step::input);
    assign(m_focusToken, m_focusToken + 1);
    publish();
}

void MomentSession::startSample()
{
    assign(m_entry, MomentEntry::sample);
    assign(m_imSourceName, std::optional<QString>());
    assign(m_mode, MomentMode::reply);
    assign(m_source, sampleSource());
    reset();
    submit();
    logEvent(QStringLiteral("sampleStarted"));
}

void MomentSession::newMoment()
{
    assign(m_entry, MomentEntry::manual);
    assign(m_source, QString());
    reset();
    assign(m_step, Step::input);
    assign(m_focusToken, m_focusToken + 1);
    publish();
}

void MomentSession::clear()
{
    ++m_generation;
    assign(m_entry, MomentEntry::manual);
    assign(m_imSourceName, std::optional<QString>());
    assign(m_source, QString());
    reset();
    assign(m_step, Step::input);
    assign(m_focusToken, m_focusToken + 1);
    publish();
}

void MomentSession::setMode(MomentMode mode)
{
    if (mode == m_mode) {
        return;
    }
    assign(m_mode, mode);
    reset();
    assign(m_step, Step::input);
    publish();
}

void MomentSession::dropResultsNotFor(const QString& source)
{
    QMap<QString, QuickDraft> quick = m_quickDrafts;
    for (auto it = quick.begin(); it != quick.end();) {
        if (m_quickFor.value(it.key()) != source) {
            m_quickFor.remove(it.key());
            m_quickSerial.remove(it.key());
            it = quick.erase(it);
        } else {
            ++it;
        }
    }
    assign(m_quickDrafts, quick);
    if ((m_seeView || !m_seeState.isIdle()) && m_seeFor != source) {
        assign(m_seeView, std::optional<SeeView>());
        assign(m_seeState, LoadState::idle());
        m_seeFor.clear();
    }
    if ((!m_candidates.isEmpty() || !m_draftState.isIdle()) && m_candidatesFor != source) {
        assign(m_candidates, {});
        assign(m_draftState, LoadState::idle());
        assign(m_adjustError, std::optional<QString>());
        m_candidatesFor.clear();
        m_adjustSerial.clear();
    }
}

void MomentSession::submit()
{
    const QString text = trimmed(m_source);
    if (text.isEmpty()) {
        assign(m_emptyHint, true);
        assign(m_focusToken, m_focusToken + 1);
        publish();
        return;
    }
    assign(m_emptyHint, false);
    assign(m_source, text);
    // Results made for an earlier text would otherwise be shown as answers to this one.
    dropResultsNotFor(text);
    if (m_entry == MomentEntry::sample) {
        runSampleFlow();
        publish();
        return;
    }
    if (!m_service) {
        m_pendingSubmit = true;
        publish();
        if (onLoginRequired) {
            onLoginRequired();
        }
        return;
    }
    m_pendingSubmit = false;
    ++m_generation;
    if (m_mode == MomentMode::see) {
        requestSee();
    } else {
        assign(m_step, Step::quick);
        assign(m_quickDirection, QuickDirection::clarify);
        generateQuick(QuickDirection::clarify);
    }
    publish();
    if (onGenerateEvent) {
        onGenerateEvent(toString(m_mode));
    }
}

void MomentSession::putAside()
{
    ++m_generation;
    assign(m_step, Step::input);
    publish();
    toast(putAsideText());
    logEvent(QStringLiteral("putAside"));
}

void MomentSession::recordFeedback(Feedback feedback)
{
    assign(m_feedback, std::optional<Feedback>(feedback));
    assign(m_showsFeedbackReason, feedback == Feedback::unlikeMe || feedback == Feedback::meaningChanged);
    publish();
    logEvent(QStringLiteral("draftFeedback"), {{QStringLiteral("kind"), toString(feedback)}});
}

void MomentSession::submitFeedbackReason()
{
    const QString reason = trimmed(m_feedbackReason);
    assign(m_feedbackReason, QString());
    assign(m_showsFeedbackReason, false);
    publish();
    logEvent(QStringLiteral("feedbackReason"), {{QStringLiteral("len"), count(reason)}});
    toast(feedbackThanksText());
}

void MomentSession::copyResult(const QString& text)
{
    m_pasteboard.clearContents();
    m_pasteboard.setString(text);
    toast(copiedText());
    logEvent(QStringLiteral("copied"), {{QStringLiteral("len"), count(text)}});
}

void MomentSession::signInCompleted()
{
    if (!m_pendingSubmit) {
        return;
    }
    m_pendingSubmit = false;
    submit();
}

void MomentSession::signInCancelled()
{
    m_pendingSubmit = false;
    raiseFocusToken();
}

void MomentSession::raiseFocusToken()
{
    assign(m_focusToken, m_focusToken + 1);
    publish();
}

// Generation.

void MomentSession::runSampleFlow()
{
    ++m_generation;
    if (m_mode == MomentMode::see) {
        assign(m_seeView, std::optional<SeeView>(sampleSeeView()));
        assign(m_seeState, LoadState::ready());
        m_seeFor = m_source;
        assign(m_step, Step::see);
        return;
    }
    const auto ready = [](const QString& text) { return QuickDraft{text, text, LoadState::ready(), std::nullopt}; };
    QMap<QString, QuickDraft> drafts;
    if (m_mode == MomentMode::rewrite) {
        assign(m_source, sampleRewriteSource());
        drafts.insert(
            toString(QuickDirection::clarify),
            ready(QStringLiteral("这个需求改动次数较多，今天无法交付。请先确认最终范围，我再给出交付时间。")));
    } else {
        drafts.insert(toString(QuickDirection::clarify),
                      ready(QStringLiteral("我先确认一下剩余工作量，再回复你具体时间。")));
        drafts.insert(toString(QuickDirection::boundary),
                      ready(QStringLiteral("初稿还在收尾。我明天上午先同步进度，再和你确认发出时间。")));
    }
    m_quickFor.clear();
    m_quickSerial.clear();
    for (auto it = drafts.begin(); it != drafts.end(); ++it) {
        m_quickFor.insert(it.key(), m_source);
    }
    assign(m_quickDrafts, drafts);
    assign(m_quickDirection, QuickDirection::clarify);
    assign(m_step, Step::quick);
}

void MomentSession::sampleCandidates()
{
    // The draft of the direction in view (as the user may have edited it) comes first, the other one second.
    const QString current = toString(m_quickDirection);
    QList<QString> order{current};
    for (auto it = m_quickDrafts.begin(); it != m_quickDrafts.end(); ++it) {
        if (it.key() != current) {
            order.append(it.key());
        }
    }
    QMap<CandidateKind, QuickDraft> candidates;
    for (const QString& direction : order) {
        const auto found = m_quickDrafts.find(direction);
        if (found == m_quickDrafts.end() || found->text.trimmed().isEmpty()) {
            continue;
        }
        const CandidateKind kind = candidates.isEmpty() ? CandidateKind::close : CandidateKind::alt;
        candidates.insert(kind, QuickDraft{found->text, found->text, LoadState::ready(), std::nullopt});
        if (kind == CandidateKind::alt) {
            break;
        }
    }
    if (candidates.isEmpty()) {
        return;
    }
    assign(m_candidates, candidates);
    assign(m_selectedCandidate, CandidateKind::close);
    assign(m_draftState, LoadState::ready());
    assign(m_feedback, std::optional<Feedback>());
    assign(m_showsFeedbackReason, false);
    assign(m_meaningLocked, false);
    assign(m_adjustError, std::optional<QString>());
    m_candidatesFor = m_source;
    publish();
}

MomentRequest MomentSession::quickRequest(QuickDirection direction) const
{
    MomentRequest request;
    request.mode = m_mode;
    request.purpose = MomentRequest::Purpose::quick;
    request.source = m_source;
    request.direction = toString(direction);
    request.preference = m_preference.promptSummary();
    request.variant = 0;
    return request;
}

void MomentSession::generateQuick(QuickDirection direction)
{
    if (!m_service) {
        return;
    }
    const Ticket ticket{m_generation, nextSerial()};
    const QString key = toString(direction);
    const MomentRequest request = quickRequest(direction);
    QMap<QString, QuickDraft> drafts = m_quickDrafts;
    drafts.insert(key, QuickDraft::placeholder(LoadState::loading()));
    assign(m_quickDrafts, drafts);
    m_quickFor.insert(key, m_source);
    m_quickSerial.insert(key, ticket.serial);
    publish();
    runQuick(QPointer(this), m_service, request, direction, ticket);
}

QCoro::Task<void> MomentSession::runQuick(QPointer<MomentSession> self, std::shared_ptr<MomentGenerating> service,
                                          MomentRequest request, QuickDirection direction, Ticket ticket)
{
    const MomentResult<Checked> outcome = co_await generateFaithful(self, service, request);
    if (!self) {
        co_return;
    }
    const QString key = toString(direction);
    if (self->m_quickSerial.value(key) != ticket.serial || !self->m_quickDrafts.contains(key)) {
        co_return; // a later request owns this direction now
    }
    QMap<QString, QuickDraft> drafts = self->m_quickDrafts;
    if (!self->isCurrent(ticket)) {
        // Dropped; the placeholder this request left loading must not spin for ever.
        if (drafts[key].state.isLoading()) {
            drafts.insert(key, QuickDraft::placeholder(LoadState::idle()));
            self->assign(self->m_quickDrafts, drafts);
            self->publish();
        }
        co_return;
    }
    if (outcome) {
        drafts.insert(key, QuickDraft{outcome->draft.text, outcome->draft.text, LoadState::ready(), outcome->warning});
    } else {
        drafts.insert(key, QuickDraft::placeholder(LoadState::failed(momentErrorMessage(outcome.error()))));
    }
    self->assign(self->m_quickDrafts, drafts);
    self->publish();
}

QCoro::Task<MomentResult<MomentSession::Checked>>
MomentSession::generateFaithful(QPointer<MomentSession> self, std::shared_ptr<MomentGenerating> service,
                                MomentRequest request)
{
    const MomentResult<MomentDraft> first = co_await service->generate(request);
    if (!first) {
        co_return std::unexpected(first.error());
    }
    if (!self || self->m_mode != MomentMode::rewrite) {
        co_return Checked{*first, std::nullopt};
    }
    const auto failure = FaithfulnessChecker::check(self->m_source, first->text, {}, false);
    if (!failure) {
        co_return Checked{*first, std::nullopt};
    }
    MomentRequest corrected = request;
    corrected.correction = toString(*failure);
    const MomentResult<MomentDraft> retry = co_await service->generate(corrected);
    if (!self) {
        co_return Checked{*first, std::nullopt}; // nobody is left to show it
    }
    if (retry && !FaithfulnessChecker::check(self->m_source, retry->text, {}, false)) {
        co_return Checked{*retry, std::nullopt};
    }
    // Neither answer kept the meaning: the user's own text stands, with the notice and no alternative.
    co_return Checked{MomentDraft{self->m_source, std::nullopt}, faithfulnessWarning()};
}

std::optional<MomentSession::QuickDraft> MomentSession::currentQuickDraft() const
{
    const auto it = m_quickDrafts.constFind(toString(m_quickDirection));
    if (it == m_quickDrafts.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void MomentSession::updateQuickText(const QString& text)
{
    const QString key = toString(m_quickDirection);
    if (!m_quickDrafts.contains(key)) {
        return;
    }
    QMap<QString, QuickDraft> drafts = m_quickDrafts;
    drafts[key].text = text;
    assign(m_quickDrafts, drafts);
    publish();
}

void MomentSession::selectQuickDirection(QuickDirection direction)
{
    assign(m_quickDirection, direction);
    publish();
    const auto it = m_quickDrafts.constFind(toString(direction));
    if (it == m_quickDrafts.constEnd() || it->state.isIdle() || it->state.isFailed()) {
        generateQuick(direction);
    }
}

void MomentSession::requestSee()
{
    if (m_entry == MomentEntry::sample) {
        assign(m_seeView, std::optional<SeeView>(sampleSeeView()));
        assign(m_seeState, LoadState::ready());
        m_seeFor = m_source;
        assign(m_step, Step::see);
        publish();
        return;
    }
    if (!m_service) {
        m_pendingSubmit = true;
        if (onLoginRequired) {
            onLoginRequired();
        }
        return;
    }
    assign(m_step, Step::see);
    if (m_seeState.isReady() && m_seeFor == m_source) {
        publish();
        return;
    }
    const Ticket ticket{m_generation, nextSerial()};
    const QString source = m_source;
    assign(m_seeState, LoadState::loading());
    m_seeFor = source;
    m_seeSerial = ticket.serial;
    publish();
    runSee(QPointer(this), m_service, source, ticket);
}

QCoro::Task<void> MomentSession::runSee(QPointer<MomentSession> self, std::shared_ptr<MomentGenerating> service,
                                        QString source, Ticket ticket)
{
    const MomentResult<SeeView> outcome = co_await service->see(source);
    if (!self || self->m_seeSerial != ticket.serial) {
        co_return;
    }
    if (!self->isCurrent(ticket)) {
        if (self->m_seeState.isLoading()) {
            self->assign(self->m_seeState, LoadState::idle());
            self->publish();
        }
        co_return;
    }
    if (outcome) {
        self->assign(self->m_seeView, std::optional<SeeView>(*outcome));
        self->assign(self->m_seeState, LoadState::ready());
    } else {
        self->assign(self->m_seeState, LoadState::failed(momentErrorMessage(outcome.error())));
    }
    self->publish();
}

std::optional<QString> MomentSession::intentText() const
{
    const QString text = trimmed(m_intentFree);
    if (!m_intent) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    if (text.isEmpty()) {
        return intentLabel(*m_intent);
    }
    return intentLabel(*m_intent) + QStringLiteral("：") + text;
}

QStringList MomentSession::anchors() const
{
    const QString supplement = trimmed(m_anchorSupplement);
    if (m_anchorChecked && !supplement.isEmpty()) {
        return {supplement};
    }
    return {};
}

MomentRequest MomentSession::candidatesRequest() const
{
    MomentRequest request;
    request.mode = m_mode;
    request.purpose = MomentRequest::Purpose::intent;
    request.source = m_source;
    request.intent = intentText();
    request.anchors = anchors();
    request.preference = m_preference.promptSummary();
    request.variant = m_variant;
    return request;
}

void MomentSession::generateCandidates()
{
    if (!m_service) {
        // The sample runs without the service: its draft step offers the sample's own drafts instead of an
        // empty card.
        if (m_entry == MomentEntry::sample) {
            sampleCandidates();
        }
        return;
    }
    const Ticket ticket{m_generation, nextSerial()};
    const MomentRequest request = candidatesRequest();
    assign(m_draftState, LoadState::loading());
    assign(m_candidates, {});
    assign(m_feedback, std::optional<Feedback>());
    assign(m_showsFeedbackReason, false);
    assign(m_meaningLocked, false);
    assign(m_adjustError, std::optional<QString>());
    m_candidatesFor = m_source;
    m_draftSerial = ticket.serial;
    m_adjustSerial.clear();
    publish();
    runCandidates(QPointer(this), m_service, request, ticket);
}

QCoro::Task<void> MomentSession::runCandidates(QPointer<MomentSession> self, std::shared_ptr<MomentGenerating> service,
                                               MomentRequest request, Ticket ticket)
{
    const MomentResult<Checked> outcome = co_await generateFaithful(self, service, request);
    if (!self || self->m_draftSerial != ticket.serial) {
        co_return; // a later generation owns the candidates now
    }
    if (!self->isCurrent(ticket)) {
        if (self->m_draftState.isLoading()) {
            self->assign(self->m_draftState, LoadState::idle());
            self->publish();
        }
        co_return;
    }
    if (outcome) {
        QMap<CandidateKind, QuickDraft> candidates;
        const MomentDraft& draft = outcome->draft;
        candidates.insert(CandidateKind::close,
                          QuickDraft{draft.text, draft.text, LoadState::ready(), outcome->warning});
        if (draft.alternative && !draft.alternative->isEmpty()) {
            candidates.insert(CandidateKind::alt,
                              QuickDraft{*draft.alternative, *draft.alternative, LoadState::ready(), std::nullopt});
        }
        self->assign(self->m_candidates, candidates);
        self->assign(self->m_selectedCandidate, CandidateKind::close);
        self->assign(self->m_draftState, LoadState::ready());
    } else {
        self->assign(self->m_draftState, LoadState::failed(momentErrorMessage(outcome.error())));
    }
    self->publish();
}

std::optional<MomentSession::QuickDraft> MomentSession::selectedCandidateDraft() const
{
    const auto it = m_candidates.constFind(m_selectedCandidate);
    if (it == m_candidates.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void MomentSession::selectCandidate(CandidateKind kind)
{
    if (!m_candidates.contains(kind)) {
        return;
    }
    assign(m_selectedCandidate, kind);
    publish();
}

void MomentSession::updateCandidateText(const QString& text)
{
    if (!m_candidates.contains(m_selectedCandidate)) {
        return;
    }
    QMap<CandidateKind, QuickDraft> candidates = m_candidates;
    candidates[m_selectedCandidate].text = text;
    assign(m_candidates, candidates);
    publish();
}

void MomentSession::adjustCandidate(DraftTone tone)
{
    if (!m_candidates.contains(m_selectedCandidate)) {
        return;
    }
    QMap<CandidateKind, QuickDraft> candidates = m_candidates;
    QuickDraft& candidate = candidates[m_selectedCandidate];
    if (tone == DraftTone::keep) {
        candidate.text = candidate.original;
        assign(m_candidates, candidates);
        publish();
        return;
    }
    if (!m_service) {
        return;
    }
    // Re-toning keeps the generation: it is one candidate's change, not a new moment.
    const CandidateKind kind = m_selectedCandidate;
    const Ticket ticket{m_generation, nextSerial()};
    MomentRequest request;
    request.mode = m_mode;
    request.purpose = MomentRequest::Purpose::adjust;
    request.source = m_source;
    request.intent = m_meaningLocked ? std::optional<QString>(candidate.original) : intentText();
    request.preference = m_preference.promptSummary();
    request.tone = tone;
    request.base = candidate.text;
    request.variant = 0;
    candidate.state = LoadState::loading();
    assign(m_candidates, candidates);
    assign(m_adjustError, std::optional<QString>());
    m_adjustSerial.insert(kind, ticket.serial);
    publish();
    runAdjust(QPointer(this), m_service, request, kind, ticket);
}

QCoro::Task<void> MomentSession::runAdjust(QPointer<MomentSession> self, std::shared_ptr<MomentGenerating> service,
                                           MomentRequest request, CandidateKind kind, Ticket ticket)
{
    const MomentResult<MomentDraft> outcome = co_await service->generate(request);
    if (!self || !self->m_candidates.contains(kind)) {
        co_return;
    }
    if (self->m_adjustSerial.value(kind) != ticket.serial) {
        co_return; // a later re-toning of this candidate wins
    }
    QMap<CandidateKind, QuickDraft> candidates = self->m_candidates;
    QuickDraft& candidate = candidates[kind];
    if (!self->isCurrent(ticket)) {
        // Dropped: the candidate keeps its text and can be copied again.
        if (candidate.state.isLoading()) {
            candidate.state = LoadState::ready();
            self->assign(self->m_candidates, candidates);
            self->publish();
        }
        co_return;
    }
    if (outcome) {
        candidate.text = outcome->text;
        candidate.state = LoadState::ready();
    } else {
        // A failed re-tone must not lock the candidate: it stays ready with its text; the error is a notice.
        candidate.state = LoadState::ready();
        self->assign(self->m_adjustError, std::optional<QString>(momentErrorMessage(outcome.error())));
    }
    self->assign(self->m_candidates, candidates);
    self->publish();
}

} // namespace wexora
