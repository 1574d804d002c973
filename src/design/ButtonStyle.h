#pragma once

#include "design/ButtonLook.h"
#include "design/DesignEnvironment.h"

namespace wexora {

// Every button look of the kit, chosen at run time: the four agency styles and the two skinned ones. The
// skinned styles draw with the agency palette when the environment's agency look is on.
enum class ButtonStyle { agencyPrimary, agencyBrand, agencySecondary, agencyGhost, skinPrimary, skinSecondary };

// How a button of a style is drawn in an environment, enabled or not, pressed or not.
ButtonLook buttonLook(ButtonStyle style, const DesignEnvironment& environment, bool enabled, bool pressed);

} // namespace wexora
