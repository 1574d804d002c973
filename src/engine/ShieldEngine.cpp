#include "engine/ShieldEngine.h"

#include "base/Regex.h"
#include "base/TextUnits.h"
#include "engine/MessageFingerprint.h"
#include "engine/MockRewriteService.h"
#include "engine/NameMasking.h"
#include "engine/RewriteOutcome.h"
#include "engine/ThornDetector.h"

#include <QtCore/QDateTime>

#include <unicode/uchar.h>

#include <exception>

namespace wexora {

using Outcome = ShieldEngine::Outcome;

struct ShieldEngine::State {
    std::shared_ptr<RewriteService> service;
    std::shared_ptr<JudgmentCache> judgments;
    // Both only grow during the engine's life; outcomes stay valid as long as the service does.
    QHash<QString, Outcome> cache;
    QHash<QString, ThornAnalysis> analysisCache;
    std::optional<RewriteServiceError> lastServiceError;

    ThornAnalysis analyze(const QString& text, const QString& fingerprint)
    {
        const auto found = analysisCache.constFind(fingerprint);
        if (found != analysisCache.constEnd())
            return *found;
        ThornAnalysis analysis = ThornDetector::analyze(text);
        analysisCache.insert(fingerprint, analysis);
        return analysis;
    }

    std::optional<Outcome> cached(const QString& text, const QString& fingerprint, const QString& key,
                                  SoftenLevel level)
    {
        const auto found = cache.constFind(key);
        if (found != cache.constEnd())
            return *found;
        if (service->judgesAllMessages() && judgments) {
            if (const auto stored = judgments->lookup(text)) {
                Outcome outcome = outcomeFromStoredJudgment(text, fingerprint, *stored, level);
                cache.insert(key, outcome);
                return outcome;
            }
        }
        return std::nullopt;
    }

    Outcome outcomeFromStoredJudgment(const QString& text, const QString& fingerprint, const StoredJudgment& stored,
                                      SoftenLevel level)
    {
        if (!stored.thorny) {
            analysisCache.insert(fingerprint, ThornAnalysis{});
            return Outcome::clean();
        }
        analysisCache.insert(fingerprint, modelAnalysis(stored.fragments, stored.tags));
        return RewriteOutcome::fromVerdict(text, verdictAtLevel(stored, level), level, nullptr);
    }

    void storeJudgment(const QString& text, const MessageVerdict& verdict, const MaskMap* names)
    {
        if (!judgments)
            return;
        StoredJudgment stored;
        stored.thorny = verdict.thorny;
        stored.tags = verdict.tags;
        stored.fragments = restoredList(verdict.fragments, names);
        stored.light = restoredText(verdict.light, names);
        stored.mid = restoredText(verdict.mid, names);
        stored.points = restoredList(verdict.output.points, names);
        // The cache dates every entry with its own clock; this is only a sensible default.
        stored.at = QDateTime::currentDateTimeUtc();
        judgments->store(stored, text);
    }
};

namespace {

// The outcome key of a text whose fingerprint is already known.
QString outcomeKeyOf(const QString& fingerprint, SoftenLevel level, bool maskNames)
{
    return fingerprint + u'|' + toString(level) + u'|' + (maskNames ? QStringLiteral("true") : QStringLiteral("false"));
}

bool longerThanJudgeLimit(QStringView text)
{
    // A character is at least one UTF-16 unit, so short texts need no grapheme count.
    if (text.size() <= ShieldEngine::kMaxJudgedCharacters)
        return false;
    return text::characterCount(text) > ShieldEngine::kMaxJudgedCharacters;
}

// Awaits a service call; anything that is not a service failure (an exception out of the task)
// counts as the service being unavailable.
template <typename T, typename Call>
QCoro::Task<RewriteResult<T>> guardedCall(Call call)
{
    try {
        co_return co_await call();
    } catch (...) {
        co_return std::unexpected(RewriteServiceError::unavailable);
    }
}

} // namespace

ShieldEngine::ShieldEngine(std::shared_ptr<RewriteService> service, std::shared_ptr<JudgmentCache> judgments)
    : m_state(std::make_shared<State>())
{
    Q_ASSERT(service);
    m_state->service = std::move(service);
    m_state->judgments = std::move(judgments);
}

ShieldEngine::~ShieldEngine() = default;

const std::shared_ptr<RewriteService>& ShieldEngine::service() const
{
    return m_state->service;
}

std::optional<RewriteServiceError> ShieldEngine::lastServiceError() const
{
    return m_state->lastServiceError;
}

void ShieldEngine::clearLastServiceError()
{
    m_state->lastServiceError.reset();
}

QString ShieldEngine::outcomeKey(QStringView text, SoftenLevel level, bool maskNames)
{
    return outcomeKeyOf(messageFingerprint(text), level, maskNames);
}

bool ShieldEngine::isTrivial(QStringView text)
{
    static const Regex trivialPattern = requireRegex(u"^(https?://\\S+|[\\d\\s.,:\uFF1A/+\\-]+)$");
    const QString trimmed = text::trimmedWhitespaceAndNewlines(text);
    if (trimmed.isEmpty())
        return true;
    if (trivialPattern.matchesIn(trimmed))
        return true;
    // Fewer than three letters (judged by each character's first scalar); stop at the third.
    const std::vector<qsizetype> boundaries = text::characterBoundaries(trimmed);
    int letters = 0;
    for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const char32_t scalar =
            QStringView(trimmed).mid(boundaries[i], boundaries[i + 1] - boundaries[i]).toUcs4().value(0);
        if (u_isalpha(static_cast<UChar32>(scalar)) && ++letters >= 3)
            return false;
    }
    return true;
}

ThornAnalysis ShieldEngine::modelAnalysis(const QStringList& fragments, const QList<ToneTag>& tags)
{
    ThornAnalysis analysis;
    if (fragments.isEmpty()) {
        analysis.thorns.append(Thorn{Thorn::Kind::judgedByModel, QString()});
    } else {
        for (const QString& fragment : fragments)
            analysis.thorns.append(Thorn{Thorn::Kind::judgedByModel, fragment});
    }
    analysis.tags = tags.isEmpty() ? QList<ToneTag>{ToneTag::strongDispleasure} : tags;
    return analysis;
}

ThornAnalysis ShieldEngine::analyze(const QString& text)
{
    return m_state->analyze(text, messageFingerprint(text));
}

std::optional<Outcome> ShieldEngine::immediateOutcome(const QString& text)
{
    const qsizetype thorns = analyze(text).thorns.size();
    if (!m_state->service->judgesAllMessages())
        return thorns > 0 ? std::nullopt : std::optional<Outcome>(Outcome::clean());
    const bool overLong = longerThanJudgeLimit(text);
    if (thorns == 0 && (isTrivial(text) || overLong))
        return Outcome::clean();
    if (overLong)
        return std::nullopt;
    if (m_state->lastServiceError)
        return thorns > 0 ? Outcome::serviceUnavailable() : Outcome::clean();
    return std::nullopt;
}

std::optional<Outcome> ShieldEngine::cachedOutcome(const QString& text, SoftenLevel level, bool maskNames)
{
    const QString fingerprint = messageFingerprint(text);
    const QString key = outcomeKeyOf(fingerprint, level, maskNames);
    return m_state->cached(text, fingerprint, key, level);
}

QCoro::Task<Outcome> ShieldEngine::resolveOutcome(QString text, SoftenLevel level, bool maskNames,
                                                  QStringList memberNames)
{
    // The state travels with the task, so the engine may be dropped while the service answers.
    return resolve(m_state, std::move(text), level, maskNames, std::move(memberNames));
}

QCoro::Task<Outcome> ShieldEngine::resolve(std::shared_ptr<State> state, QString text, SoftenLevel level,
                                           bool maskNames, QStringList memberNames)
{
    const QString fingerprint = messageFingerprint(text);
    const QString key = outcomeKeyOf(fingerprint, level, maskNames);
    if (auto cached = state->cached(text, fingerprint, key, level))
        co_return *cached;

    if (state->service->judgesAllMessages()) {
        if (!longerThanJudgeLimit(text)) {
            if (!isTrivial(text) || !state->analyze(text, fingerprint).isEmpty())
                co_return co_await judgeMessage(state, text, fingerprint, key, level, maskNames, memberNames);
            // Trivial and thorn-free: not remembered, so a later judgment can still apply.
            co_return Outcome::clean();
        }
        // Too long for the service.
        if (state->analyze(text, fingerprint).isEmpty())
            co_return Outcome::clean();
        Outcome outcome = rewriteLocally(text, level);
        state->cache.insert(key, outcome);
        co_return outcome;
    }

    if (state->analyze(text, fingerprint).isEmpty()) {
        state->cache.insert(key, Outcome::clean());
        co_return Outcome::clean();
    }

    MaskMap names;
    const QString sent = maskNames ? wexora::maskNames(text, memberNames, names) : text;
    std::shared_ptr<RewriteService> service = state->service;
    const RewriteResult<RewriteOutput> result =
        co_await guardedCall<RewriteOutput>([&service, &sent, level] { return service->rewrite(sent, level); });
    // A failed rewrite is not remembered and leaves lastServiceError alone.
    if (!result)
        co_return Outcome::serviceUnavailable();
    Outcome outcome = RewriteOutcome::fromServiceRewrite(*result, text, level, maskNames ? &names : nullptr);
    state->cache.insert(key, outcome);
    co_return outcome;
}

QCoro::Task<Outcome> ShieldEngine::judgeMessage(std::shared_ptr<State> state, QString text, QString fingerprint,
                                                QString key, SoftenLevel level, bool maskNames, QStringList memberNames)
{
    // A fresh scan, not the analysis cache: it decides the fallback when the service fails.
    const bool locallyThorny = !ThornDetector::analyze(text).isEmpty();

    MaskMap names;
    const QString sent = maskNames ? wexora::maskNames(text, memberNames, names) : text;
    const MaskMap* map = maskNames ? &names : nullptr;
    std::shared_ptr<RewriteService> service = state->service;

    const RewriteResult<MessageVerdict> judged =
        co_await guardedCall<MessageVerdict>([&service, &sent, level] { return service->judge(sent, level); });
    if (!judged) {
        if (judged.error() == RewriteServiceError::badResponse) {
            state->lastServiceError.reset();
            const Outcome outcome = Outcome::unsafe(FaithfulnessFailure::noRewrite);
            state->cache.insert(key, outcome);
            co_return outcome;
        }
        state->lastServiceError = judged.error();
        co_return locallyThorny ? Outcome::serviceUnavailable() : Outcome::clean();
    }
    state->lastServiceError.reset();
    const MessageVerdict& verdict = *judged;

    if (!verdict.thorny) {
        // The model's word overrides the local lexicon.
        state->storeJudgment(text, verdict, nullptr);
        state->analysisCache.insert(fingerprint, ThornAnalysis{});
        state->cache.insert(key, Outcome::clean());
        co_return Outcome::clean();
    }

    state->analysisCache.insert(fingerprint, modelAnalysis(restoredList(verdict.fragments, map), verdict.tags));
    const Outcome first = RewriteOutcome::fromVerdict(text, verdict, level, map);

    const Outcome::Unsafe* unsafe = first.asUnsafe();
    if (unsafe && unsafe->failure != FaithfulnessFailure::noRewrite) {
        // One more try, told what was wrong; never more than one per resolve.
        const FaithfulnessFailure correction = unsafe->failure;
        const RewriteResult<MessageVerdict> rejudged = co_await guardedCall<MessageVerdict>(
            [&service, &sent, level, correction] { return service->rejudge(sent, level, correction); });
        if (rejudged && rejudged->thorny) {
            const Outcome outcome = RewriteOutcome::fromVerdict(text, *rejudged, level, map);
            state->storeJudgment(text, *rejudged, map);
            state->cache.insert(key, outcome);
            co_return outcome;
        }
    }

    state->storeJudgment(text, verdict, map);
    state->cache.insert(key, first);
    co_return first;
}

Outcome ShieldEngine::rewriteLocally(QStringView text, SoftenLevel level)
{
    return RewriteOutcome::fromServiceRewrite(MockRewriteService::ruleBasedRewrite(text, level), text, level, nullptr);
}

} // namespace wexora
