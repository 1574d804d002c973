#pragma once

namespace wexora {

// The kit's compiled-in resources (symbols, licence, brand art) live in a static library, whose resource
// objects the linker would drop: this registers them, once, before the first use.
void ensureDesignResources();

} // namespace wexora
