#pragma once

namespace wexora {

// The two colour schemes a surface can be drawn in.
enum class ColorScheme { light, dark };

} // namespace wexora
