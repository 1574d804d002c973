#pragma once

#include "app/BrowserParts.h"

namespace wexora {

// The browser parts built over the engine, in the browser module (and linked into tests).
BrowserParts& browserEngineParts();

} // namespace wexora
