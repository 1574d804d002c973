#include "backend/LLMRewriteService.h"

#include "backend/AsyncGate.h"
#include "backend/ModelListRequest.h"
#include "backend/ModelPayloads.h"
#include "backend/ModelReplyParser.h"
#include "backend/SharedTask.h"
#include "base/TextUnits.h"
#include "engine/CounterRedLines.h"
#include "engine/CounterRules.h"
#include "stores/EventLogger.h"

#include <QCoro/QCoroTimer>

#include <QtCore/QHash>

#include <functional>

using namespace Qt::StringLiterals;

namespace wexora {

using VerdictResult = RewriteResult<LLMVerdict>;

struct LLMRewriteService::State {
    State(std::shared_ptr<LLMBackend> relay, EventLogger& logger, std::chrono::milliseconds delay)
        : backend(std::move(relay)), log(logger), retryDelay(delay)
    {}

    const std::shared_ptr<LLMBackend> backend;
    EventLogger& log;
    const std::chrono::milliseconds retryDelay;
    QHash<QString, LLMVerdict> verdicts;
    QHash<QString, SharedTask<VerdictResult>> inFlight;
    // Answers already spent per request (kind, correction, payload): the next attempt of that request asks
    // for a fresh answer beyond them. Unusable answers count (replies the relay could not read too); for a
    // corrected request every answer does, since it is only asked again when the last one did not do.
    QHash<QString, int> spentAnswers;
    AsyncGate gate;
};

namespace {

using State = LLMRewriteService::State;
using StatePtr = std::shared_ptr<State>;

// Gives the place back however the guarded call ends.
class GatePlace {
public:
    explicit GatePlace(AsyncGate& gate) : m_gate(gate) {}
    ~GatePlace() { m_gate.leave(); }
    GatePlace(const GatePlace&) = delete;
    GatePlace& operator=(const GatePlace&) = delete;

private:
    AsyncGate& m_gate;
};

// One model request: when the model is unavailable, wait and send the very same request once more (same
// key: it is a resend, not a request for a fresh answer).
QCoro::Task<LLMResult> complete(StatePtr state, LLMRequestKind kind, QString payload,
                                std::optional<FaithfulnessFailure> correction, int freshAttempt)
{
    const std::shared_ptr<LLMBackend> backend = state->backend;
    LLMResult first = co_await backend->complete(kind, payload, correction, freshAttempt);
    if (first || first.error() != RewriteServiceError::unavailable)
        co_return first;
    co_await QCoro::sleepFor(state->retryDelay);
    co_return co_await backend->complete(kind, payload, correction, freshAttempt);
}

QString requestKey(LLMRequestKind kind, const std::optional<FaithfulnessFailure>& correction, const QString& payload)
{
    return toString(kind) + u'\n' + (correction ? toString(*correction) : QString()) + u'\n' + payload;
}

// Counts an answer to the request as spent; returns the attempt number that asks past it.
int noteSpent(State& state, const QString& key)
{
    return ++state.spentAnswers[key];
}

// complete() inside a place of the gate; the unavailable wait keeps the place. A reply the relay could not
// read (badResponse) was still an answer to the request: the next attempt asks past it.
QCoro::Task<LLMResult> gatedComplete(StatePtr state, LLMRequestKind kind, QString payload,
                                     std::optional<FaithfulnessFailure> correction, int freshAttempt)
{
    co_await state->gate.enter();
    const GatePlace place(state->gate);
    const QString key = requestKey(kind, correction, payload);
    LLMResult result = co_await complete(state, kind, std::move(payload), correction, freshAttempt);
    if (!result && result.error() == RewriteServiceError::badResponse)
        noteSpent(*state, key);
    co_return result;
}

void logUnusable(State& state, LogFields fields, const QString& content, bool retry)
{
    fields.insert(u"chars"_s, QString::number(text::characterCount(content)));
    if (retry)
        fields.insert(u"retry"_s, u"true"_s);
    state.log.log(u"llm"_s, u"responseUnusable"_s, {.level = LogLevel::warn, .fields = std::move(fields)});
}

// How one kind of request reads the model's replies.
template <typename Value>
struct ReplyReading {
    // The value, or why the reply cannot be used.
    std::function<RewriteResult<Value>(const QString& content)> parse;
    // What a "responseUnusable" event says besides the length.
    std::function<LogFields(const QString& content)> unusableFields;
    // Whether an unusable second reply is logged too.
    bool logsSecondUnusable = true;
};

// A parser that gives none for an unusable reply, as a parse that fails with badResponse.
template <typename Value>
std::function<RewriteResult<Value>(const QString&)> parsedOrBadResponse(std::optional<Value> (*parse)(const QString&))
{
    return [parse](const QString& content) -> RewriteResult<Value> {
        if (auto value = parse(content))
            return std::move(*value);
        return std::unexpected(RewriteServiceError::badResponse);
    };
}

LogFields unusableKind(const QString& kind)
{
    return {{u"kind"_s, kind}};
}

// Asks the model through the gate and, when the reply cannot be used, asks once more past that answer; a
// failed call is passed on as it is. A corrected request counts every answer it gets as spent.
template <typename Value>
QCoro::Task<RewriteResult<Value>> askAndRead(StatePtr state, LLMRequestKind kind, QString payload,
                                             std::optional<FaithfulnessFailure> correction, ReplyReading<Value> reading)
{
    const QString key = requestKey(kind, correction, payload);
    int attempt = state->spentAnswers.value(key);
    for (const bool retry : {false, true}) {
        const LLMResult content = co_await gatedComplete(state, kind, payload, correction, attempt);
        if (!content)
            co_return std::unexpected(content.error());
        RewriteResult<Value> value = reading.parse(*content);
        if (value) {
            if (correction)
                noteSpent(*state, key);
            co_return value;
        }
        if (retry) {
            noteSpent(*state, key);
            if (reading.logsSecondUnusable)
                logUnusable(*state, reading.unusableFields(*content), *content, true);
            co_return value;
        }
        logUnusable(*state, reading.unusableFields(*content), *content, false);
        attempt = noteSpent(*state, key);
    }
    co_return std::unexpected(RewriteServiceError::badResponse);
}

QCoro::Task<VerdictResult> fetchVerdict(StatePtr state, QString text, std::optional<FaithfulnessFailure> correction)
{
    return askAndRead<LLMVerdict>(
        std::move(state), LLMRequestKind::judge, encodePayload({{u"message"_s, text}}), correction,
        {.parse = LLMResponseParser::parseVerdict, .unusableFields = [](const QString& content) {
             return LogFields{{u"reason"_s, LLMResponseParser::unusableReason(content)}};
         }});
}

// The task every caller of one text awaits: its outcome goes into the cache (successes only) before any
// caller sees it, and the text leaves the table of requests under way.
QCoro::Task<VerdictResult> fetchAndRecord(StatePtr state, QString text)
{
    VerdictResult result = co_await fetchVerdict(state, text, std::nullopt);
    state->inFlight.remove(text);
    if (result)
        state->verdicts.insert(text, *result);
    co_return result;
}

// No await between the lookups and the registration, so one text never has two requests under way.
QCoro::Task<VerdictResult> verdictFor(StatePtr state, QString text)
{
    if (const auto cached = state->verdicts.constFind(text); cached != state->verdicts.cend())
        co_return *cached;
    if (const auto running = state->inFlight.constFind(text); running != state->inFlight.cend()) {
        const SharedTask<VerdictResult> joined = *running;
        co_return co_await joined.result();
    }
    const SharedTask<VerdictResult> task(fetchAndRecord(state, text));
    // A backend that answers without suspending has already finished (and found nothing to remove).
    if (!task.isDone())
        state->inFlight.insert(text, task);
    co_return co_await task.result();
}

QCoro::Task<RewriteResult<MessageVerdict>> judgeTask(StatePtr state, QString text, SoftenLevel level)
{
    const VerdictResult verdict = co_await verdictFor(state, std::move(text));
    if (!verdict)
        co_return std::unexpected(verdict.error());
    co_return LLMRewriteService::messageVerdict(*verdict, level);
}

QCoro::Task<RewriteResult<MessageVerdict>> rejudgeTask(StatePtr state, QString text, SoftenLevel level,
                                                       FaithfulnessFailure correction)
{
    const VerdictResult verdict = co_await fetchVerdict(state, text, correction);
    if (!verdict)
        co_return std::unexpected(verdict.error());
    state->verdicts.insert(text, *verdict);
    co_return LLMRewriteService::messageVerdict(*verdict, level);
}

QCoro::Task<RewriteResult<RewriteOutput>> rewriteTask(StatePtr state, QString text, SoftenLevel level)
{
    const VerdictResult verdict = co_await verdictFor(state, std::move(text));
    if (!verdict)
        co_return std::unexpected(verdict.error());
    co_return LLMRewriteService::messageVerdict(*verdict, level).output;
}

QCoro::Task<RewriteResult<QString>> convertRantTask(StatePtr state, QString rant, RantTone tone,
                                                    QList<RantIntent> intents)
{
    const QString payload = rantPayload(rant, tone, intents);
    const QString key = requestKey(LLMRequestKind::rant, std::nullopt, payload);
    const LLMResult content =
        co_await gatedComplete(state, LLMRequestKind::rant, payload, std::nullopt, state->spentAnswers.value(key));
    if (!content)
        co_return std::unexpected(content.error());
    if (auto text = LLMResponseParser::parseRant(*content))
        co_return std::move(*text);
    noteSpent(*state, key);
    co_return std::unexpected(RewriteServiceError::badResponse);
}

QCoro::Task<RewriteResult<OutgoingCheck>> checkOutgoingTask(StatePtr state, QString draft)
{
    return askAndRead<OutgoingCheck>(std::move(state), LLMRequestKind::outgoing, encodePayload({{u"reply"_s, draft}}),
                                     std::nullopt,
                                     {.parse = parsedOrBadResponse(LLMResponseParser::parseOutgoingCheck),
                                      .unusableFields = [](const QString&) { return unusableKind(u"outgoing"_s); }});
}

CounterReply ruleCounter(State& state, const CounterRequest& request)
{
    state.log.log(u"llm"_s, u"counterFallbackToRules"_s, {.level = LogLevel::warn});
    CounterReply reply;
    reply.text = fallbackCounter(request);
    if (!text::isBlank(request.draft))
        reply.stance = stanceSummary(request.draft);
    return reply;
}

// A usable model reply, cleaned: red-line clauses go, and the stance is kept only for a draft of the user's
// own. A reply that was nothing but red lines is no draft at all: the rules answer instead.
CounterReply finishCounter(State& state, const CounterRequest& request, CounterReply parsed)
{
    if (!findRedLines(parsed.text).isEmpty()) {
        parsed.text = stripRedLines(parsed.text);
        if (text::isBlank(parsed.text))
            return ruleCounter(state, request);
    }
    parsed.stance = text::isBlank(request.draft) ? std::nullopt : cleanStance(parsed.stance);
    return parsed;
}

// A relay that rejects the counter request (on either attempt) leaves the draft to the rules; a second
// unusable reply is not logged and gets no rule draft.
QCoro::Task<RewriteResult<CounterReply>> draftCounterTask(StatePtr state, CounterRequest request)
{
    const RewriteResult<CounterReply> parsed =
        co_await askAndRead<CounterReply>(state, LLMRequestKind::counter, counterPayload(request), std::nullopt,
                                          {.parse = parsedOrBadResponse(LLMResponseParser::parseCounter),
                                           .unusableFields = [](const QString&) { return unusableKind(u"counter"_s); },
                                           .logsSecondUnusable = false});
    if (!parsed && parsed.error() == RewriteServiceError::modelRejected)
        co_return ruleCounter(*state, request);
    if (!parsed)
        co_return std::unexpected(parsed.error());
    co_return finishCounter(*state, request, *parsed);
}

} // namespace

LLMRewriteService::LLMRewriteService(std::shared_ptr<LLMBackend> backend, EventLogger* log,
                                     std::chrono::milliseconds unavailableRetryDelay, QObject* parent)
    : QObject(parent),
      m_state(std::make_shared<State>(std::move(backend), log ? *log : EventLogger::shared(), unavailableRetryDelay))
{}

LLMRewriteService::~LLMRewriteService() = default;

QCoro::Task<RewriteResult<MessageVerdict>> LLMRewriteService::judge(QString text, SoftenLevel level)
{
    return judgeTask(m_state, std::move(text), level);
}

QCoro::Task<RewriteResult<MessageVerdict>> LLMRewriteService::rejudge(QString text, SoftenLevel level,
                                                                      FaithfulnessFailure correction)
{
    return rejudgeTask(m_state, std::move(text), level, correction);
}

QCoro::Task<RewriteResult<RewriteOutput>> LLMRewriteService::rewrite(QString text, SoftenLevel level)
{
    return rewriteTask(m_state, std::move(text), level);
}

QCoro::Task<RewriteResult<QString>> LLMRewriteService::convertRant(QString text, RantTone tone,
                                                                   QList<RantIntent> intents)
{
    return convertRantTask(m_state, std::move(text), tone, std::move(intents));
}

QCoro::Task<RewriteResult<CounterReply>> LLMRewriteService::draftCounter(CounterRequest request)
{
    return draftCounterTask(m_state, std::move(request));
}

QCoro::Task<RewriteResult<OutgoingCheck>> LLMRewriteService::checkOutgoing(QString text)
{
    return checkOutgoingTask(m_state, std::move(text));
}

QCoro::Task<std::expected<QStringList, RewriteServiceError>> LLMRewriteService::listModels(QUrl baseURL, QString key,
                                                                                           QNetworkAccessManager& http)
{
    return wexora::listModels(std::move(baseURL), std::move(key), http);
}

MessageVerdict LLMRewriteService::messageVerdict(const LLMVerdict& verdict, SoftenLevel level)
{
    return verdictAtLevel(verdict, level);
}

std::optional<LLMVerdict> LLMRewriteService::cachedVerdict(const QString& text) const
{
    const auto found = m_state->verdicts.constFind(text);
    if (found == m_state->verdicts.cend())
        return std::nullopt;
    return *found;
}

bool LLMRewriteService::isInFlight(const QString& text) const
{
    return m_state->inFlight.contains(text);
}

const AsyncGate& LLMRewriteService::gate() const
{
    return m_state->gate;
}

} // namespace wexora
