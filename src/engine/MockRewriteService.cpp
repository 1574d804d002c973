#include "engine/MockRewriteService.h"

#include "base/TextUnits.h"
#include "engine/CounterRules.h"
#include "engine/MessageFingerprint.h"
#include "engine/RantConversion.h"
#include "engine/Softener.h"
#include "engine/ThornDetector.h"

namespace wexora {

using namespace Qt::StringLiterals;

namespace {

// The table's key form: words joined by single blanks, in NFC so that canonically equivalent
// spellings of a sample find it.
QString cannedKey(QStringView text)
{
    return text::nfc(splitWords(text).join(u' '));
}

} // namespace

const QHash<QString, MockRewriteService::Canned>& MockRewriteService::cannedTable()
{
    // The two demonstration messages; the first is also the counter rules' sample hostile message.
    static const QHash<QString, Canned> table{
        {u"这是什么破方案？？做了一周就这？今天下班前必须重新给我一版！"_s,
         Canned{u"这是什么方案？做了一周就这样？今天下班前必须重新给我一版。"_s,
                u"这版方案需要重做，请在今天下班前提交新的一版。"_s,
                {u"重做方案"_s, u"截止：今天下班前"_s}}},
        {u"别跟我解释，我只看结果。"_s, Canned{u"不用解释，我只看结果。"_s, u"不用解释，希望直接看到结果。"_s, {}}},
    };
    return table;
}

RewriteOutput MockRewriteService::ruleBasedRewrite(QStringView text, SoftenLevel level)
{
    const auto canned = cannedTable().constFind(cannedKey(text));
    if (canned != cannedTable().constEnd()) {
        switch (level) {
        case SoftenLevel::light:
            return RewriteOutput{canned->light, canned->points};
        case SoftenLevel::mid:
            return RewriteOutput{canned->mid, canned->points};
        case SoftenLevel::points:
            return RewriteOutput{std::nullopt, canned->points.isEmpty() ? QStringList{canned->mid} : canned->points};
        }
    }
    const QStringList points = Softener::extractPoints(text);
    switch (level) {
    case SoftenLevel::light:
        return RewriteOutput{Softener::softenLight(text), points};
    case SoftenLevel::mid:
        return RewriteOutput{Softener::softenMid(text), points};
    case SoftenLevel::points:
        break;
    }
    return Softener::pointsOutput(text, points);
}

MessageVerdict MockRewriteService::ruleBasedVerdict(QStringView text, SoftenLevel level)
{
    const ThornAnalysis analysis = ThornDetector::analyze(text);
    if (analysis.isEmpty())
        return MessageVerdict{};
    MessageVerdict verdict;
    verdict.thorny = true;
    verdict.tags = analysis.tags;
    for (const Thorn& thorn : analysis.thorns)
        verdict.fragments.append(thorn.fragment);
    verdict.output = ruleBasedRewrite(text, level);
    return verdict;
}

QCoro::Task<RewriteResult<MessageVerdict>> MockRewriteService::judge(QString text, SoftenLevel level)
{
    // A thorn-free text needs no rewrite, so it is answered even while a failure is simulated.
    if (m_simulateFailure && !ThornDetector::analyze(text).isEmpty())
        co_return std::unexpected(RewriteServiceError::unavailable);
    co_return ruleBasedVerdict(text, level);
}

QCoro::Task<RewriteResult<MessageVerdict>> MockRewriteService::rejudge(QString text, SoftenLevel level,
                                                                       FaithfulnessFailure correction)
{
    // The rules give the same answer whatever was wrong last time.
    Q_UNUSED(correction);
    co_return co_await judge(std::move(text), level);
}

QCoro::Task<RewriteResult<RewriteOutput>> MockRewriteService::rewrite(QString text, SoftenLevel level)
{
    if (m_simulateFailure)
        co_return std::unexpected(RewriteServiceError::unavailable);
    co_return ruleBasedRewrite(text, level);
}

QCoro::Task<RewriteResult<QString>> MockRewriteService::convertRant(QString text, RantTone tone,
                                                                    QList<RantIntent> intents)
{
    if (m_simulateFailure)
        co_return std::unexpected(RewriteServiceError::unavailable);
    co_return RantConversion::convert(text, tone, intents);
}

QCoro::Task<RewriteResult<CounterReply>> MockRewriteService::draftCounter(CounterRequest request)
{
    if (m_simulateFailure)
        co_return std::unexpected(RewriteServiceError::unavailable);
    CounterReply reply;
    reply.text = fallbackCounter(request);
    if (!text::isBlank(request.draft))
        reply.stance = stanceSummary(request.draft);
    co_return reply;
}

QCoro::Task<RewriteResult<OutgoingCheck>> MockRewriteService::checkOutgoing(QString text)
{
    // The local review needs no service, so it answers even while a failure is simulated.
    co_return localOutgoingCheck(text);
}

} // namespace wexora
