#include "overlay/NativeShieldStateRules.h"

#include "stores/ProtectedChat.h"

namespace wexora {

NativeShieldChoice chooseShieldState(const std::optional<QDateTime>& pausedUntil, const QDateTime& now,
                                     const std::optional<ProtectedChat>& chat, bool settlerHasCandidate)
{
    if (pausedUntil && *pausedUntil > now)
        return {.state = NativeShieldState::paused, .status = NativePetStatus::paused};
    if (!chat)
        return {.state = NativeShieldState::unprotected, .status = NativePetStatus::unprotected};
    if (chat->pauseWhilePresenting) {
        return {.state = NativeShieldState::presentationPaused,
                .status = NativePetStatus::presentationPaused,
                .pauseWhilePresenting = true};
    }
    // While a switch settles nothing of the old chat may show: cover the whole message area.
    if (settlerHasCandidate)
        return {.state = NativeShieldState::protectedChat, .status = NativePetStatus::takeover, .opaque = true};
    return {.state = NativeShieldState::protectedChat, .opaque = true, .buildsLayout = true};
}

NativePetStatus nativePetStatus(bool unreadable, const std::optional<NativePetStatus>& renderIssue,
                                bool renderProcessing, bool renderThorn)
{
    if (unreadable)
        return NativePetStatus::unreadable;
    if (renderIssue)
        return *renderIssue;
    if (renderProcessing)
        return NativePetStatus::processing;
    if (renderThorn)
        return NativePetStatus::thorn;
    return NativePetStatus::idle;
}

std::optional<QString> nativeBlockedReason(bool nativeShield, bool onboardingDone, bool updateRequired, bool trusted)
{
    if (!nativeShield)
        return QStringLiteral("已关闭");
    if (!onboardingDone)
        return QStringLiteral("完成引导后开启");
    if (updateRequired)
        return QStringLiteral("需要升级");
    if (!trusted)
        return QStringLiteral("需要辅助功能权限");
    return std::nullopt;
}

bool nativeShieldActive(bool nativeShield, bool onboardingDone, bool updateRequired, bool trusted)
{
    return trusted && onboardingDone && nativeShield && !updateRequired;
}

bool feishuReviewAllowed(bool coolCheck, bool onboardingDone, bool updateRequired, bool trusted)
{
    return trusted && onboardingDone && coolCheck && !updateRequired;
}

} // namespace wexora
