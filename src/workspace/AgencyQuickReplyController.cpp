#include "workspace/AgencyQuickReplyController.h"

#include "backend/MomentGenerating.h"
#include "base/EventLog.h"
#include "base/TextUnits.h"
#include "platform/Pasteboard.h"

#include <QtCore/QPointer>

namespace wexora {

AgencyQuickReplyController::AgencyQuickReplyController(Pasteboard* pasteboard, EventLog* log, QObject* parent)
    : QObject(parent), m_pasteboard(pasteboard), m_log(log)
{}

AgencyQuickReplyController::~AgencyQuickReplyController() = default;

void AgencyQuickReplyController::log(const QString& name, LogFields fields, LogLevel level)
{
    if (m_log != nullptr)
        m_log->log(QStringLiteral("agency"), name, {.level = level, .fields = std::move(fields)});
}

void AgencyQuickReplyController::setDraft(const QString& draft)
{
    if (m_draft == draft)
        return;
    m_draft = draft;
    emit changed();
}

void AgencyQuickReplyController::setAppearance(AgencyAppearance appearance)
{
    if (m_appearance == appearance)
        return;
    m_appearance = appearance;
    emit appearanceChanged(appearance);
}

void AgencyQuickReplyController::present(QuickReplyContext context)
{
    ++m_generation;
    m_isOpen = true;
    m_sourceLabel = context.sourceLabel;
    m_conversationTitle = context.conversationTitle;
    m_original = context.original;
    m_putBack = std::move(context.putBack);
    m_canPutBack = static_cast<bool>(m_putBack);
    m_edits.clear();
    m_direction = QuickDirection::clarify;
    m_draft.clear();
    m_notice.reset();
    m_needsLogin = !service;
    if (service)
        generate(QuickDirection::clarify);
    else
        m_state = {};
    emit changed();
    if (showPanel)
        showPanel();
    log(QStringLiteral("quickReplyOpened"),
        {{QStringLiteral("source"), m_sourceLabel},
         {QStringLiteral("putBack"), m_canPutBack ? QStringLiteral("true") : QStringLiteral("false")}});
}

void AgencyQuickReplyController::generate(QuickDirection direction)
{
    if (!service)
        return;
    m_state = MomentLoadState::loading();
    emit changed();
    log(QStringLiteral("quickReplyGenerate"),
        {{QStringLiteral("direction"), QStringView(caseName(direction)).toString()}});
    runGenerate(direction, m_generation, m_draft);
}

QCoro::Task<void> AgencyQuickReplyController::runGenerate(QuickDirection direction, int token, QString draftAtStart)
{
    QPointer self(this);
    std::shared_ptr<MomentGenerating> generator = service;
    MomentRequest request{.mode = MomentMode::reply,
                          .purpose = MomentRequest::Purpose::quick,
                          .source = m_original,
                          .direction = QStringView(caseName(direction)).toString(),
                          .preference = preferenceSummary};
    const MomentResult<MomentDraft> result = co_await generator->generate(std::move(request));
    if (!self || m_generation != token)
        co_return;
    if (!result) {
        if (m_direction == direction) {
            m_state = MomentLoadState::failed(momentErrorMessage(result.error()));
            emit changed();
        }
        co_return;
    }
    // What the user typed for this direction while the request ran wins over the late answer.
    const QString current = m_direction == direction ? m_draft : m_edits.value(direction, draftAtStart);
    if (current != draftAtStart) {
        if (m_direction == direction) {
            m_state = MomentLoadState::ready();
            emit changed();
        }
        co_return;
    }
    m_edits.insert(direction, result->text);
    if (m_direction == direction) {
        m_draft = result->text;
        m_state = MomentLoadState::ready();
        emit changed();
    }
}

void AgencyQuickReplyController::selectDirection(QuickDirection direction)
{
    if (direction == m_direction)
        return;
    m_edits.insert(m_direction, m_draft);
    m_direction = direction;
    m_notice.reset();
    if (m_edits.contains(direction)) {
        m_draft = m_edits.value(direction);
        m_state = MomentLoadState::ready();
    } else if (service) {
        m_draft.clear();
        generate(direction);
    } else {
        m_draft.clear();
        m_state = {};
    }
    emit changed();
}

void AgencyQuickReplyController::putBackDraft()
{
    if (m_puttingBack)
        return;
    const QString text = m_draft.trimmed();
    if (text.isEmpty()) {
        m_notice = emptyDraftNotice();
        emit changed();
        return;
    }
    if (!m_putBack) {
        copyDraft();
        return;
    }
    m_puttingBack = true;
    runPutBack(text, m_generation);
}

QCoro::Task<void> AgencyQuickReplyController::runPutBack(QString text, int token)
{
    QPointer self(this);
    if (m_generation != token) {
        m_puttingBack = false;
        co_return;
    }
    const auto writer = m_putBack;
    const PutBackOutcome outcome = co_await writer(text);
    if (!self)
        co_return;
    m_puttingBack = false;
    if (m_generation != token)
        co_return;
    if (outcome.kind == PutBackOutcome::Kind::refused) {
        log(QStringLiteral("quickReplyPutBackRefused"), {}, LogLevel::warn);
        copyToPasteboard(text);
        m_notice = outcome.text + QStringLiteral("。已复制草稿，你可以自己粘贴。");
        emit changed();
        co_return;
    }
    log(QStringLiteral("quickReplyFilled"), {{QStringLiteral("len"), QString::number(text::characterCount(text))}});
    onToast(QStringLiteral("已放入输入框。请在原会话检查后自行发送。"));
    close(true);
}

void AgencyQuickReplyController::copyDraft()
{
    const QString text = m_draft.trimmed();
    if (text.isEmpty()) {
        m_notice = emptyDraftNotice();
        emit changed();
        return;
    }
    copyToPasteboard(text);
    onToast(QStringLiteral("已复制。回到会话粘贴后，你可以再改。"));
}

void AgencyQuickReplyController::copyToPasteboard(const QString& text)
{
    if (m_pasteboard != nullptr) {
        m_pasteboard->clearContents();
        m_pasteboard->setString(text);
    }
    log(QStringLiteral("quickReplyCopied"), {{QStringLiteral("len"), QString::number(text::characterCount(text))}});
}

void AgencyQuickReplyController::close(bool restore)
{
    ++m_generation;
    m_isOpen = false;
    if (hidePanel)
        hidePanel();
    m_original.clear();
    m_draft.clear();
    m_conversationTitle.clear();
    m_edits.clear();
    m_putBack = nullptr;
    m_notice.reset();
    m_state = {};
    m_needsLogin = false;
    emit changed();
    log(QStringLiteral("quickReplyClosed"));
    if (restore)
        restoreFocus();
}

void AgencyQuickReplyController::continueInMoment()
{
    const QString message = m_original;
    const QString label = m_sourceLabel;
    close(false);
    onContinueInMoment(message, label);
}

} // namespace wexora
