#include "overlay/NativeCoordinatorRules.h"

#include "chatapps/ConversationMemory.h"
#include "chatapps/ConversationSnapshot.h"

#include <algorithm>

namespace wexora {

namespace {

constexpr double kChromeBandTop = 44;
constexpr double kChromeBandEdge = 6;
constexpr double kEntryWidth = 76;
constexpr double kEntryHeight = 28;
constexpr double kEntryGap = 8;
constexpr int kContextLimit = 15;

} // namespace

NativeShieldOutcome nativeShieldOutcome(const NativeShieldInputs& in)
{
    NativeShieldOutcome out;
    if (!in.nativeShield)
        out.blockedReason = QStringLiteral("已关闭");
    else if (!in.onboardingDone)
        out.blockedReason = QStringLiteral("完成引导后开启");
    else if (in.updateRequired)
        out.blockedReason = QStringLiteral("需要升级");
    else if (!in.trusted)
        out.blockedReason = QStringLiteral("需要辅助功能权限");
    out.shieldActive = in.trusted && in.onboardingDone && in.nativeShield && !in.updateRequired;
    out.feishuReviewAllowed = in.trusted && in.onboardingDone && in.coolCheck && !in.updateRequired;
    out.counterKeysWanted = in.trusted && (in.nativeShield || in.quickReplyInstalled);
    return out;
}

bool isOnWindowChrome(const QRectF& frame, QPointF location)
{
    const bool inside = location.x() >= frame.left() && location.x() < frame.right() && location.y() >= frame.top() &&
                        location.y() < frame.bottom();
    if (!inside)
        return false;
    return location.y() - frame.top() < kChromeBandTop || location.x() - frame.left() < kChromeBandEdge ||
           frame.right() - location.x() < kChromeBandEdge || frame.bottom() - location.y() < kChromeBandEdge;
}

QRectF feishuEntryFrame(const QRectF& composer)
{
    return QRectF(composer.right() - kEntryWidth, composer.top() - kEntryHeight - kEntryGap, kEntryWidth, kEntryHeight);
}

std::optional<CounterContext> counterContext(const std::optional<ConversationSnapshot>& snapshot, const QString& title,
                                             const ConversationMemory* memory)
{
    if (!snapshot)
        return std::nullopt;
    const QList<ContextLine> lines = snapshot->contextLines(title);
    qsizetype target = lines.size() - 1;
    while (target >= 0 && lines[target].direction != MessageDirection::incoming)
        --target;
    if (target < 0)
        return std::nullopt;
    const ContextLine& line = lines[target];

    CounterContext context{.incoming = line.text, .sender = line.sender.value_or(title)};
    std::optional<ConversationMemory::Context> stored;
    if (memory)
        stored = memory->contextForLine(title, line, kContextLimit);
    if (stored) {
        context.earlier = ConversationMemory::earlierLines(stored->line, stored->before, kContextLimit);
    } else {
        const qsizetype first = std::max<qsizetype>(0, target - (kContextLimit - 1));
        context.earlier = ConversationMemory::earlierLines(line, lines.mid(first, target - first), kContextLimit);
    }
    return context;
}

} // namespace wexora
