#pragma once

#include <QtGui/QColor>

namespace wexora {

// The colour with its own alpha scaled by opacity, as the components fade a palette colour.
inline QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace wexora
