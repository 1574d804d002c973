// The shield session's counter-reply in the Feishu web client: the message answered, its context and the
// start of the draft.

#include "session/ShieldSession.h"

#include "base/TextUnits.h"
#include "session/WebChatRows.h"
#include "stores/EventLogger.h"
#include "stores/ShieldStore.h"

namespace wexora {

namespace {

constexpr int kContextLimit = 15;

} // namespace

std::optional<ShieldedMessage> ShieldSession::counterTarget(const QList<ShieldedMessage>& messages,
                                                            const std::optional<ShieldedMessage>& quote)
{
    if (quote && quote->direction != MessageDirection::outgoing)
        return quote;
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->direction != MessageDirection::outgoing && !text::isBlank(it->original))
            return *it;
    }
    return std::nullopt;
}

std::optional<ShieldedMessage> ShieldSession::counterTarget() const
{
    // Nothing in this client quotes a message yet, so the newest message from others is the one answered.
    return counterTarget(m_messages, std::nullopt);
}

bool ShieldSession::canStartCounter() const
{
    return m_web.currentTitle().has_value() && counterTarget().has_value();
}

QStringList ShieldSession::counterEarlierLines(const ShieldedMessage& target) const
{
    const std::optional<QString>& title = m_web.currentTitle();
    if (title) {
        if (const auto found = m_memory.contextForID(*title, target.id, kContextLimit))
            return ConversationMemory::earlierLines(found->line, found->before, kContextLimit);
    }
    qsizetype end = m_messages.size();
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages.at(i).id == target.id) {
            end = i;
            break;
        }
    }
    QList<ContextLine> before;
    for (qsizetype i = 0; i < end; ++i) {
        if (!m_messages.at(i).original.isEmpty())
            before.append(webrows::contextLine(m_messages.at(i)));
    }
    if (before.size() > kContextLimit - 1)
        before = before.mid(before.size() - (kContextLimit - 1));
    return ConversationMemory::earlierLines(webrows::contextLine(target), before, kContextLimit);
}

void ShieldSession::startCounter()
{
    const std::optional<ShieldedMessage> target = counterTarget();
    if (!canStartCounter() || !target) {
        if (!target && m_web.currentTitle()) {
            if (m_banner != kNothingToCounterText) {
                m_banner = kNothingToCounterText;
                emit changed();
            }
        }
        return;
    }
    const ShieldSettings& settings = m_store.settings();
    CounterContext context{.incoming = target->original,
                           .sender = target->sender ? target->sender : m_web.currentTitle(),
                           .earlier = counterEarlierLines(*target)};
    const qsizetype earlierCount = context.earlier.size();
    // A counter already drafting or drafted keeps the style the user picked in it.
    if (m_counter->phase() == CounterSession::Phase::idle)
        m_counter->setStyle(settings.lastCounterStyle);
    m_counter->setMaskNames(settings.maskNames ? std::optional<QStringList>(namesInView()) : std::nullopt);
    m_counter->start(context, QString());
    logShield(
        QStringLiteral("counterStarted"), LogLevel::info,
        {{QStringLiteral("style"), toString(m_counter->style())},
         {QStringLiteral("polish"), m_counter->hasOriginalDraft() ? QStringLiteral("true") : QStringLiteral("false")},
         {QStringLiteral("context"), QString::number(earlierCount)}});
}

} // namespace wexora
