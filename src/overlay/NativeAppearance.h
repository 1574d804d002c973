#pragma once

#include "platform/Appearance.h"

namespace wexora {

// The light or dark variant the native surfaces were last drawn in; a controller keeps it to notice a
// switch of the desktop's scheme.
enum class NativeAppearance { light, dark };

// Whether the desktop asks for dark surfaces: its colour scheme as the appearance layer reports it, read
// afresh on every call. No appearance layer (nothing can be read) counts as light.
bool systemIsDarkMode(const Appearance* appearance);
inline bool systemIsDarkMode(const Appearance& appearance)
{
    return systemIsDarkMode(&appearance);
}

inline NativeAppearance nativeAppearance(bool dark)
{
    return dark ? NativeAppearance::dark : NativeAppearance::light;
}

} // namespace wexora
