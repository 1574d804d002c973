#pragma once

#include "design/AgencyPalette.h"
#include "design/Skin.h"
#include "platform/ColorScheme.h"

namespace wexora {

// What every component reads when it draws: the agency palette, whether the agency look is on, the skin, the
// colour scheme around it and whether motion is reduced. One value per DesignScope; a widget finds its
// scope by walking up its parents, and outside all scopes it gets the defaults.
struct DesignEnvironment {
    AgencyPalette palette = AgencyPalette::light();
    bool agencyDesign = false;
    Skin skin = Skin::glassLight();
    ColorScheme colorScheme = ColorScheme::light;
    bool reduceMotion = false;

    // Skins have no equality of their own; a preset is told apart by id and background.
    bool sameAs(const DesignEnvironment& other) const;

    static const DesignEnvironment& defaults();
};

} // namespace wexora
