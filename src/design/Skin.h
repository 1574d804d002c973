#pragma once

#include "design/FontWeight.h"
#include "design/SkinCopy.h"
#include "platform/ColorScheme.h"
#include "stores/SkinID.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

#include <optional>

namespace wexora {

// A skin: the look and voice of the shield surfaces. A plain value; two skins are the same skin when their
// ids are equal. Six presets exist (glass and soft light and dark, fire, neon), each built once.
struct Skin {
    SkinID id = SkinID::glass;
    QString name;
    QColor background;
    QColor surface;
    QColor card;
    QColor border;
    QColor ink;
    QColor secondary;
    QColor accent;
    QColor onAccent;
    QColor thornBg;
    QColor thornInk;
    QColor safe;
    QColor warning;
    QColor danger;
    QColor outgoing;
    QColor onOutgoing;
    QColor rantBg;
    QColor rantInk;
    double radius = 0;                       // base corner radius, points
    bool usesGlass = false;                  // translucent white surfaces
    std::optional<ColorScheme> forcedScheme; // the only scheme the skin is designed for
    FontWeight displayWeight = FontWeight::bold;
    bool displayRounded = false;
    SkinCopy copy;

    // The skin's font for large display text.
    QFont displayFont(double size) const;
    // True when the skin is made for dark only.
    bool isForcedDark() const { return forcedScheme == ColorScheme::dark; }

    static const Skin& glassLight();
    static const Skin& glassDark();
    static const Skin& softLight();
    static const Skin& softDark();
    static const Skin& fire();
    static const Skin& neon();
    // The preset of a skin for a scheme: glass and soft follow the scheme, fire and neon have one preset.
    static Skin preset(SkinID id, ColorScheme scheme);
    // The skin of surfaces beside a native chat client: neon on a dark system, light glass otherwise.
    static Skin native(bool systemIsDarkMode);
};

} // namespace wexora
