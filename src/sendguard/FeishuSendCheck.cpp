#include "sendguard/FeishuSendCheck.h"

#include "base/EventLog.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/FeishuDesktopPutBack.h"
#include "design/Skin.h"
#include "engine/OutgoingReview.h"
#include "engine/ThornDetector.h"
#include "overlay/NativeAppearance.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "platform/gui/ScreenCoordinates.h"
#include "sendguard/CoolCheckWording.h"
#include "sendguard/NativeCoolCheckPanel.h"
#include "sendguard/NativeSendGuardRules.h"

#include <QtCore/QThread>
#include <QtCore/QTimer>

namespace wexora {

namespace Feishu = FeishuDesktopQuickReply;

namespace {

constexpr double kFeishuApprovedCardHeight = 65;
constexpr double kFeishuReviewCardHeight = 180;

} // namespace

bool FeishuReview::allows(const Feishu::SendDraft& captured, qint64 nowNs) const
{
    return approvalExpiresNs && nowNs < *approvalExpiresNs && draft.matches(captured);
}

FeishuSendVerdict feishuSendVerdict(const std::optional<FeishuReview>& review, const Feishu::SendDraft& captured,
                                    bool thorny, qint64 nowNs)
{
    if (!thorny || (review && review->allows(captured, nowNs)))
        return FeishuSendVerdict::pass;
    // A lapsed approval of the same draft starts over, as any other draft does.
    if (review && !review->approvalExpiresNs && review->draft.matches(captured))
        return FeishuSendVerdict::swallow;
    return FeishuSendVerdict::swallowNew;
}

std::optional<QString> feishuCleanSuggestion(const QString& candidate, const QString& draftText)
{
    const QString trimmed = candidate.trimmed();
    if (trimmed.isEmpty() || trimmed == draftText.trimmed() || !ThornDetector::analyze(trimmed).isEmpty())
        return std::nullopt;
    return trimmed;
}

QRectF feishuReviewCardFrame(const QRectF& composer, const NativeCoolCheckModel::State& state)
{
    const bool approved = state.kind == NativeCoolCheckModel::State::Kind::feishuApproved;
    return coolCheckCardFrame(composer, approved ? kFeishuApprovedCardHeight : kFeishuReviewCardHeight);
}

FeishuSendCheck::FeishuSendCheck(FeishuSendCheckSession session, Layers layers, QObject* parent)
    : QObject(parent), m_session(std::move(session)), m_layers(std::move(layers))
{}

FeishuSendCheck::~FeishuSendCheck()
{
    if (m_suggestionToken)
        m_suggestionToken->cancel();
    if (m_fillToken)
        m_fillToken->cancel();
}

// ---- the tap ----

bool FeishuSendCheck::handle(const EventTap::KeyEvent& event, qint64 feishuPid)
{
    std::optional<Feishu::SendTrigger> trigger;
    if (event.leftButton) {
        trigger = Feishu::SendClickTrigger{*event.leftButton};
    } else if (event.key == Qt::Key_Return || event.key == Qt::Key_Enter) {
        trigger = Feishu::SendKeyTrigger{event.modifiers};
    } else if (event.key == Qt::Key_Escape) {
        std::optional<QUuid> ended;
        {
            std::lock_guard lock(m_lock);
            if (!m_review || m_review->draft.pid != feishuPid)
                return false;
            ended = takeReview(std::nullopt);
        }
        if (ended)
            dismiss(*ended);
        return true; // Escape ends the review and never reaches the client
    } else {
        return false;
    }
    // A send whose draft cannot be read passes, as with any unreadable composer; the log says why.
    const auto passUnread = [&](const QString& reason) {
        if (m_layers.log) {
            m_layers.log->log(QStringLiteral("native"), QStringLiteral("sendCheck"),
                              {.platform = ChatSource::feishu,
                               .fields = {{QStringLiteral("trigger"),
                                           event.leftButton ? QStringLiteral("button") : QStringLiteral("keyboard")},
                                          {QStringLiteral("composer"), reason},
                                          {QStringLiteral("action"), QStringLiteral("pass")}}});
        }
        return false;
    };
    if (!frontIs(feishuPid))
        return passUnread(QStringLiteral("notInFront"));
    const auto draft = Feishu::captureSendDraft(m_layers.context, qint32(feishuPid), *trigger);
    if (!draft)
        return passUnread(QStringLiteral("none"));
    const ThornAnalysis analysis = ThornDetector::analyze(draft->text);
    const qint64 now = nowNs();
    FeishuSendVerdict verdict;
    std::optional<QUuid> passed;
    {
        std::lock_guard lock(m_lock);
        verdict = feishuSendVerdict(m_review, *draft, !analysis.isEmpty(), now);
        if (verdict == FeishuSendVerdict::pass)
            passed = takeReview(std::nullopt); // an approval is used up by the one send it lets through
    }
    // The key is claimed before a review begins: one that went on at the tap's time-out has sent the draft, and
    // whatever review there was is over with it.
    if (verdict != FeishuSendVerdict::pass && event.answer && !event.answer(true)) {
        {
            std::lock_guard lock(m_lock);
            passed = takeReview(std::nullopt);
        }
        if (m_layers.log) {
            m_layers.log->log(QStringLiteral("native"), QStringLiteral("sendDecisionLate"),
                              {.level = LogLevel::warn,
                               .platform = ChatSource::feishu,
                               .fields = {{QStringLiteral("trigger"),
                                           event.leftButton ? QStringLiteral("button") : QStringLiteral("keyboard")},
                                          {QStringLiteral("droppedHeld"), logFlag(passed.has_value())}}});
        }
        verdict = FeishuSendVerdict::pass;
    } else if (verdict == FeishuSendVerdict::swallowNew) {
        std::lock_guard lock(m_lock);
        m_review = FeishuReview{*draft, std::nullopt};
    }
    if (verdict == FeishuSendVerdict::pass) {
        if (passed)
            dismiss(*passed);
        return false;
    }
    if (verdict == FeishuSendVerdict::swallowNew) {
        if (m_layers.log) {
            m_layers.log->log(QStringLiteral("native"), QStringLiteral("sendIntercepted"),
                              {.platform = ChatSource::feishu,
                               .fields = {{QStringLiteral("trigger"),
                                           event.leftButton ? QStringLiteral("button") : QStringLiteral("keyboard")},
                                          {QStringLiteral("len"), QString::number(draft->text.toUcs4().size())}}});
        }
        QStringList fragments;
        for (const Thorn& thorn : analysis.thorns)
            fragments.append(thorn.fragment);
        onMain([this, draft = *draft, tags = analysis.tags, fragments] { beginReview(draft, tags, fragments); });
    }
    return true;
}

void FeishuSendCheck::endAnyReview()
{
    std::optional<QUuid> ended;
    {
        std::lock_guard lock(m_lock);
        ended = takeReview(std::nullopt);
    }
    if (ended)
        dismiss(*ended);
}

std::optional<QUuid> FeishuSendCheck::takeReview(const std::optional<QUuid>& id)
{
    if (!m_review || (id && *id != m_review->draft.id))
        return std::nullopt;
    const QUuid taken = m_review->draft.id;
    m_review.reset();
    return taken;
}

void FeishuSendCheck::dismiss(const QUuid& id)
{
    onMain([this, id] {
        if (m_visibleReview == id)
            hideReviewPanel();
    });
}

void FeishuSendCheck::endReview(const QUuid& id)
{
    std::optional<QUuid> ended;
    {
        std::lock_guard lock(m_lock);
        ended = takeReview(id);
    }
    if (ended)
        dismiss(*ended);
}

// ---- the card ----

void FeishuSendCheck::beginReview(const Feishu::SendDraft& draft, const QList<ToneTag>& tags,
                                  const QStringList& fragments)
{
    bool current = false;
    {
        std::lock_guard lock(m_lock);
        current = m_review && m_review->draft.id == draft.id;
    }
    if (!current) {
        endReview(draft.id);
        return;
    }
    hideReviewPanel();
    if (!frontIs(draft.pid) || !draft.isUnchanged()) {
        endReview(draft.id);
        return;
    }
    m_visibleReview = draft.id;
    const std::optional<QString> rule =
        feishuCleanSuggestion(OutgoingReview::coolCheckSuggestion(draft.text, RantTone::firm), draft.text);
    m_model.setSkin(Skin::native(systemIsDarkMode(m_layers.appearance)));
    m_model.setState(NativeCoolCheckModel::State::feishuReview(draft.text, rule, tags));
    QPointer<FeishuSendCheck> self(this);
    m_model.onEditMore = [self, draft] {
        if (self)
            self->editMore(draft);
    };
    m_model.onSendOriginal = [self, draft] {
        if (self)
            self->sendOriginal(draft);
    };
    m_model.onUseSuggestion = [self, draft] {
        if (self)
            self->useSuggestion(draft);
    };
    placePanel(draft);
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(kFeishuTickMs);
    connect(m_timer.get(), &QTimer::timeout, this, [this, draft] { tick(draft); });
    m_timer->start();
    const bool modelInUse = m_session.modelInUse && m_session.modelInUse();
    const auto service = modelInUse && m_session.service ? m_session.service() : nullptr;
    if (!service)
        return;
    std::optional<QStringList> names;
    if (m_session.maskNames && m_session.maskNames())
        names = QStringList{draft.title};
    m_model.setThinking(true);
    CancellationToken token;
    m_suggestionToken = token;
    runSuggestion(self, token, draft, rule, tags, fragments, service, names);
}

QCoro::Task<void> FeishuSendCheck::runSuggestion(QPointer<FeishuSendCheck> self, CancellationToken token,
                                                 Feishu::SendDraft draft, std::optional<QString> rule,
                                                 QList<ToneTag> tags, QStringList fragments,
                                                 std::shared_ptr<RewriteService> service,
                                                 std::optional<QStringList> names)
{
    const double limit = self->m_layers.suggestionLimitSeconds.value_or(kFeishuSuggestionLimitSeconds);
    auto asking = askCoolCheckWording(draft.text, std::move(service), std::move(names), fragments, limit, token);
    const std::optional<QString> modelText = co_await asking;
    if (!self || token.isCancelled())
        co_return;
    self->m_suggestionToken.reset();
    if (self->m_visibleReview != draft.id)
        co_return;
    bool pending = false;
    {
        std::lock_guard lock(self->m_lock);
        pending = self->m_review && self->m_review->draft.id == draft.id && !self->m_review->approvalExpiresNs;
    }
    if (!pending || !draft.isUnchanged())
        co_return;
    const std::optional<QString> cleaned = modelText ? feishuCleanSuggestion(*modelText, draft.text) : std::nullopt;
    self->m_model.setThinking(false);
    self->m_model.setState(NativeCoolCheckModel::State::feishuReview(draft.text, cleaned ? cleaned : rule, tags));
}

void FeishuSendCheck::placePanel(const Feishu::SendDraft& draft)
{
    const auto composer = axFrame(draft.composer);
    if (!composer)
        return; // the card keeps its last frame and visibility
    const QRectF frame = qtRectFromScreen(screenRectFromAX(feishuReviewCardFrame(*composer, m_model.state())));
    if (!m_panel)
        m_panel = m_layers.makePanel ? m_layers.makePanel(m_model) : std::make_unique<NativeCoolCheckPanel>(m_model);
    m_panel->setFrame(frame);
    if (!m_panel->isVisible())
        m_panel->orderFront();
}

void FeishuSendCheck::tick(const Feishu::SendDraft& draft)
{
    bool live = false;
    {
        std::lock_guard lock(m_lock);
        live = m_review && m_review->draft.id == draft.id &&
               (!m_review->approvalExpiresNs || nowNs() < *m_review->approvalExpiresNs);
    }
    if (!live || !frontIs(draft.pid)) {
        endReview(draft.id);
        return;
    }
    if (m_fillToken)
        return;
    if (draft.isUnchanged())
        placePanel(draft);
    else
        endReview(draft.id);
}

void FeishuSendCheck::hideReviewPanel()
{
    if (m_suggestionToken) {
        m_suggestionToken->cancel();
        m_suggestionToken.reset();
    }
    if (m_fillToken) {
        m_fillToken->cancel();
        m_fillToken.reset();
    }
    m_timer.reset();
    m_visibleReview.reset();
    m_model.setThinking(false);
    m_model.setReviewNote(std::nullopt);
    m_model.setState(NativeCoolCheckModel::State::hidden());
    if (m_panel)
        m_panel->orderOut();
}

void FeishuSendCheck::editMore(const Feishu::SendDraft& draft)
{
    endReview(draft.id);
}

void FeishuSendCheck::sendOriginal(const Feishu::SendDraft& draft)
{
    bool approved = false;
    if (!m_fillToken && frontIs(draft.pid) && draft.isUnchanged()) {
        std::lock_guard lock(m_lock);
        if (m_review && m_review->draft.id == draft.id) {
            m_review->approvalExpiresNs = nowNs() + kFeishuApprovalNs;
            approved = true;
        }
    }
    if (!approved) {
        endReview(draft.id);
        return;
    }
    if (m_suggestionToken) {
        m_suggestionToken->cancel();
        m_suggestionToken.reset();
    }
    m_model.setThinking(false);
    m_model.setState(NativeCoolCheckModel::State::feishuApproved());
    placePanel(draft);
}

void FeishuSendCheck::useSuggestion(const Feishu::SendDraft& draft)
{
    const auto& state = m_model.state();
    if (m_fillToken || state.kind != NativeCoolCheckModel::State::Kind::feishuReview || !state.suggestion)
        return;
    if (!frontIs(draft.pid) || !draft.isUnchanged())
        return;
    if (m_suggestionToken) {
        m_suggestionToken->cancel();
        m_suggestionToken.reset();
    }
    m_model.setThinking(true);
    CancellationToken token;
    m_fillToken = token;
    runFill(QPointer<FeishuSendCheck>(this), token, draft, *state.suggestion);
}

QCoro::Task<void> FeishuSendCheck::runFill(QPointer<FeishuSendCheck> self, CancellationToken token,
                                           Feishu::SendDraft draft, QString suggestion)
{
    auto filling = Feishu::putBack(self->m_layers.context, suggestion, draft.app, draft.text, draft.selection(), token);
    const std::optional<QString> refusal = co_await filling;
    if (!self || token.isCancelled() || self->m_visibleReview != draft.id)
        co_return;
    self->m_fillToken.reset();
    if (refusal) {
        self->m_model.setThinking(false);
        self->m_model.setReviewNote(refusal);
        co_return;
    }
    self->endReview(draft.id); // the composer holds the suggestion, which passes, being free of thorns
}

// ---- helpers ----

std::optional<FeishuReview> FeishuSendCheck::review() const
{
    std::lock_guard lock(m_lock);
    return m_review;
}

bool FeishuSendCheck::frontIs(qint64 pid) const
{
    const Workspace* workspace = m_layers.context.workspace.get();
    if (m_layers.tapWorkspace && QThread::currentThread() != thread())
        workspace = m_layers.tapWorkspace.get();
    const auto front = workspace ? workspace->frontmostApplication() : std::nullopt;
    return front && front->pid == pid;
}

qint64 FeishuSendCheck::nowNs() const
{
    return (m_layers.clock ? *m_layers.clock : static_cast<const Clock&>(SystemClock::shared())).monotonicNanoseconds();
}

void FeishuSendCheck::onMain(std::function<void()> work)
{
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // Queued to this object: a review destroyed meanwhile drops the work.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

} // namespace wexora
