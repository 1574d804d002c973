#include "session/CounterSession.h"

#include "base/TextUnits.h"
#include "engine/CounterRedLines.h"
#include "engine/CounterReply.h"
#include "engine/CounterRules.h"
#include "engine/NameMasking.h"
#include "engine/ReplacementOrder.h"
#include "engine/RewriteService.h"

#include <QtCore/QPointer>

#include <exception>

namespace wexora {

CounterSession::CounterSession(std::shared_ptr<RewriteService> service, CounterStyle style, QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_style(style)
{}

CounterSession::~CounterSession() = default;

template <typename T>
void CounterSession::publish(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    emit changed();
}

void CounterSession::setText(const QString& text)
{
    publish(m_text, text);
}

void CounterSession::setStyle(CounterStyle style)
{
    publish(m_style, style);
}

void CounterSession::setVariant(int variant)
{
    publish(m_variant, variant);
}

void CounterSession::setService(std::shared_ptr<RewriteService> service)
{
    m_service = std::move(service);
}

void CounterSession::reset()
{
    ++m_generation;
    publish(m_text, QString());
    publish(m_result, std::optional<CounterDraft>());
    publish(m_context, std::optional<CounterContext>());
    publish(m_originalDraft, QString());
    publish(m_variant, 0);
    publish(m_phase, Phase::idle);
}

void CounterSession::start(const CounterContext& context, const QString& originalDraft)
{
    publish(m_context, std::optional<CounterContext>(context));
    publish(m_originalDraft, originalDraft);
    publish(m_variant, 0);
    generate();
}

void CounterSession::generate()
{
    if (!m_context || !m_service)
        return;
    // A request still under way is left to finish; the raised generation drops its answer.
    const quint64 generation = ++m_generation;
    publish(m_phase, Phase::loading);
    CounterRequest original{
        .context = *m_context, .draft = m_originalDraft, .style = m_style, .edge = m_edge, .variant = m_variant};
    Prepared prepared = prepare(*m_context, m_originalDraft, m_style, m_edge, m_variant, m_maskNames);
    run(m_service, std::move(prepared), std::move(original), generation);
}

QCoro::Task<void> CounterSession::run(std::shared_ptr<RewriteService> service, Prepared prepared,
                                      CounterRequest original, quint64 generation)
{
    const QPointer<CounterSession> self(this);
    std::optional<RewriteResult<CounterReply>> answer;
    try {
        auto drafting = service->draftCounter(prepared.request);
        answer = co_await drafting;
    } catch (const std::exception&) {
        // A service that throws instead of answering an error fails the same way.
    }
    if (!self)
        co_return;
    if (answer && answer->has_value())
        applyResult(original, **answer, prepared.names, generation);
    else
        applyFailure(generation);
}

void CounterSession::applyResult(const CounterRequest& original, const CounterReply& reply, const MaskMap& names,
                                 quint64 generation)
{
    if (generation != m_generation)
        return;
    CounterDraft draft = draftFor(original, reply, names);
    const QString text = draft.text;
    publish(m_result, std::optional<CounterDraft>(std::move(draft)));
    publish(m_text, text);
    publish(m_phase, Phase::ready);
}

void CounterSession::applyFailure(quint64 generation)
{
    if (generation != m_generation)
        return;
    publish(m_result, std::optional<CounterDraft>());
    publish(m_text, QString());
    publish(m_phase, Phase::failed);
}

void CounterSession::selectStyle(CounterStyle style)
{
    if (style == m_style && m_phase != Phase::failed)
        return;
    publish(m_style, style);
    publish(m_variant, 0);
    generate();
}

void CounterSession::soften()
{
    if (m_edge == CounterEdge::restrained)
        return;
    publish(m_edge, static_cast<CounterEdge>(toInt(m_edge) - 1));
    generate();
}

void CounterSession::sharpen()
{
    if (m_edge == CounterEdge::sharp)
        return;
    publish(m_edge, static_cast<CounterEdge>(toInt(m_edge) + 1));
    generate();
}

bool CounterSession::canFill() const
{
    return m_phase == Phase::ready && !text::isBlank(m_text) && findPlaceholders(m_text).isEmpty() &&
           findRedLines(m_text).isEmpty();
}

bool CounterSession::hasOriginalDraft() const
{
    return !text::isBlank(m_originalDraft);
}

bool CounterSession::showsSharpWarning() const
{
    return m_phase == Phase::ready && m_edge == CounterEdge::sharp;
}

CounterSession::Prepared CounterSession::prepare(const CounterContext& context, const QString& draft,
                                                 CounterStyle style, CounterEdge edge, int variant,
                                                 const std::optional<QStringList>& maskNames)
{
    Prepared prepared{
        .request = {.context = context, .draft = draft, .style = style, .edge = edge, .variant = variant}};
    if (!maskNames)
        return prepared;
    CounterRequest& request = prepared.request;
    request.context.incoming = wexora::maskNames(context.incoming, *maskNames, prepared.names);
    for (QString& line : request.context.earlier)
        line = wexora::maskNames(line, *maskNames, prepared.names);
    request.draft = wexora::maskNames(draft, *maskNames, prepared.names);
    request.context.sender.reset();
    return prepared;
}

QString CounterSession::unmask(const QString& text, const MaskMap& names)
{
    QList<ReplacementPair> pairs = names.entries();
    sortReplacementsLongestFirst(pairs);
    QString result = text;
    for (const auto& [name, placeholder] : pairs)
        result.replace(placeholder, name);
    return result;
}

CounterDraft CounterSession::draftFor(const CounterRequest& request, const CounterReply& reply, const MaskMap& names)
{
    CounterDraft draft;
    draft.text = unmask(reply.text, names);
    draft.style = request.style;
    draft.edge = request.edge;
    draft.isPolish = !text::isBlank(request.draft);
    if (draft.isPolish && reply.stance)
        draft.stance = QStringLiteral("立场没变：") + unmask(*reply.stance, names);
    draft.tip = counterTip(request);
    return draft;
}

} // namespace wexora
