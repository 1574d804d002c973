#include "design/BannerCard.h"

#include "design/ContinuousShape.h"

#include <QtGui/QPainter>

namespace wexora {

void paintBannerCard(QPainter& painter, const QRectF& rect, const DesignEnvironment& environment, const QColor& fill)
{
    if (environment.agencyDesign) {
        const auto& p = environment.palette;
        fillContinuous(painter, rect, 14, fill);
        fillContinuous(painter, rect, 14, p.surface);
        strokeInside(painter, rect, 14, p.stroke);
        return;
    }
    const Skin& skin = environment.skin;
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    fillContinuous(painter, shape, skin.radius, fill);
    strokeCentered(painter, shape, skin.radius, skin.border);
}

} // namespace wexora
