#pragma once

#include "design/DesignEnvironment.h"

#include <QtCore/QRectF>

class QPainter;

namespace wexora {

// The frame of a banner. Agency look: a radius-14 `fill` under a radius-14 `surface` with a `stroke` hairline
// inside. Skin look: a `fill` of the skin's radius outlined by a centred 1-point `border` line.
void paintBannerCard(QPainter& painter, const QRectF& rect, const DesignEnvironment& environment, const QColor& fill);

// Padding of the content inside the card.
inline constexpr double kBannerCardPadding = 12;

} // namespace wexora
