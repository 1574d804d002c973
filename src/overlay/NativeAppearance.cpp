#include "overlay/NativeAppearance.h"

namespace wexora {

bool systemIsDarkMode(const Appearance* appearance)
{
    return appearance && appearance->colorScheme() == ColorScheme::dark;
}

} // namespace wexora
