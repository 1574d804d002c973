#include "sendguard/NativeSendGuardRules.h"

#include <algorithm>

namespace wexora {

QString allowedName(NativeSendAllowed allowed)
{
    switch (allowed) {
    case NativeSendAllowed::original:
        return QStringLiteral("original");
    case NativeSendAllowed::rant:
        return QStringLiteral("rant");
    case NativeSendAllowed::suggestion:
        return QStringLiteral("suggestion");
    case NativeSendAllowed::none:
        break;
    }
    return {};
}

NativeSendAllowed NativeSendAllowances::allowance(NativeIMApp app, const QString& text)
{
    if (allowedOriginal && allowedOriginal->first == app) {
        const bool same = allowedOriginal->second == text;
        allowedOriginal.reset();
        if (same)
            return NativeSendAllowed::original;
    }
    if (rantText && rantText->first == app && rantText->second == text) {
        rantText.reset();
        return NativeSendAllowed::rant;
    }
    if (const auto it = pending.find(app); it != pending.end() && it->suggestion && *it->suggestion == text) {
        pending.erase(it);
        return NativeSendAllowed::suggestion;
    }
    return NativeSendAllowed::none;
}

bool composerInArea(const std::optional<QRectF>& frame, const QRectF& area)
{
    if (!frame || frame->width() <= 0 || frame->height() <= 0 || area.width() <= 0)
        return false;
    const double overlap = std::min(frame->right(), area.right()) - std::max(frame->left(), area.left());
    const bool overlaps = overlap >= std::min(frame->width(), area.width()) / 2;
    return overlaps && frame->top() >= area.center().y();
}

std::optional<double> coolCheckCardHeight(const NativeCoolCheckModel::State& state)
{
    using Kind = NativeCoolCheckModel::State::Kind;
    switch (state.kind) {
    case Kind::blocked:
        return 150.0;
    case Kind::noSuggestion:
        return 120.0;
    case Kind::restored:
        return 52.0;
    case Kind::feishuReview:
    case Kind::hidden:
    case Kind::feishuApproved:
        break;
    }
    return std::nullopt;
}

QRectF coolCheckCardFrame(const QRectF& composer, double height)
{
    const double width = std::clamp(composer.width() - 24, 360.0, 640.0);
    return {composer.left() + 12, composer.top() - 8 - height, width, height};
}

} // namespace wexora
