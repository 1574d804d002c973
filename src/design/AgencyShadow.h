#pragma once

#include <QtGui/QColor>

namespace wexora {

// One drop shadow of a raised panel; its horizontal offset is always 0.
struct AgencyShadow {
    QColor color;
    double radius = 0; // blur radius, points
    double y = 0;      // vertical offset, points, downwards

    bool operator==(const AgencyShadow&) const = default;
};

} // namespace wexora
