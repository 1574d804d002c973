#pragma once

namespace wexora {

// The design kit's artwork (logo, tray mark, symbols) is compiled into its static library as Qt resources,
// which the linker leaves out unless something asks for them: this registers them, once.
void ensureDesignResources();

} // namespace wexora
