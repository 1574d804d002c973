#pragma once

namespace wexora {

// The weights the design names; DesignFont maps them onto the installed faces.
enum class FontWeight { regular, medium, semibold, bold, heavy, black };

} // namespace wexora
