#pragma once

#include "platform/ColorScheme.h"

#include <QtCore/QString>
#include <QtGui/QIcon>
#include <QtGui/QImage>

namespace wexora {

// The status item's 18 × 18 mark. The artwork is a template: one colour whose alpha is the shape.
class MenuBarIcon {
public:
    static constexpr int kSide = 18;

    // The template image; dimmed draws it at 50 % opacity. A missing asset gives an empty (clear) 18 × 18
    // template. Rendered at `devicePixelRatio` × 18 pixels.
    static QImage image(bool dimmed, qreal devicePixelRatio = 1.0);
    static QImage imageFrom(const QString& assetPath, bool dimmed, qreal devicePixelRatio = 1.0);

    // The tray has no template images: the mark recoloured for the tray's background (white on a dark tray,
    // near-black on a light one), at the sizes trays ask for.
    static QIcon trayIcon(bool dimmed, ColorScheme trayScheme);
    static QColor trayColor(ColorScheme trayScheme);

    static QString assetPath();
};

} // namespace wexora
